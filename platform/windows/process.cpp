// Windows processes: the program's file as the system loaded it, and the command interpreter
// (COMSPEC, else cmd.exe) started with CreateProcessW and waited for.
#include "platform/process.h"

#include <cstdio>
#include <vector>

#include "internal.h"
#include "native.h"

namespace platform {

namespace {

// The value of an environment variable, or an empty text when it is unset or empty.
std::wstring environmentValue(const wchar_t* name) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size)
        return {};
    value.resize(length);
    return value;
}

std::wstring runningExecutable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Lets the child inherit one of this process's standard handles, when it has one.
HANDLE inheritable(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

} // namespace

std::string programPath(const char* argumentZero) {
    // The system found the program by its own rules (its extension may be left out), so the
    // loaded file itself is the answer; a copy under another name reports that name.
    std::wstring executable = runningExecutable();
    if (!executable.empty())
        return windows::narrow(executable);
    return argumentZero != nullptr ? argumentZero : "";
}

CommandOutcome runCommand(const char* command) {
    CommandOutcome outcome;
    std::wstring interpreter = environmentValue(L"COMSPEC");
    if (interpreter.empty())
        interpreter = L"cmd.exe";
    outcome.interpreter = windows::narrow(interpreter);

    // The line reaches the interpreter as the MS-DOS shell got it: "INTERPRETER /c LINE".
    std::wstring line = L"\"" + interpreter + L"\" /c " + windows::wide(command);
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');

    std::fflush(nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &child)) {
        outcome.reason = detail::systemMessage(static_cast<int>(::GetLastError()));
        return outcome;
    }
    outcome.started = true;
    ::CloseHandle(child.hThread);
    DWORD code = 1;
    if (::WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(child.hProcess, &code))
        code = 1;
    ::CloseHandle(child.hProcess);
    outcome.status = static_cast<int>(code);
    return outcome;
}

} // namespace platform
