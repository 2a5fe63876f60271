// Runs a built program as a user would from a shell, in its own session so that it has no
// terminal (on Windows: without a console), and collects its exit status and what it wrote to
// its two streams.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scratch.h"

#if defined(_WIN32)
#include <cwchar>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace testing_support {

struct Outcome {
    int status = -1; // exit status, or 128 plus the signal that ended the program
    std::string out;
    std::string err;
};

#if defined(_WIN32)
// One argument as the C runtime's parser reads it back: quoted when it holds a blank, a tab or
// a quote or is empty, with the backslashes before a quote doubled.
inline std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

inline std::wstring widened(const std::string& text) {
    if (text.empty())
        return {};
    int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

inline std::string narrowed(const std::wstring& text) {
    if (text.empty())
        return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length, nullptr, nullptr);
    return result;
}

// A program's text stream read as text: the C runtime ends each line with CR LF on Windows.
inline std::string asText(std::string stream) {
    std::string text;
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (!(stream[i] == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n'))
            text += stream[i];
    return text;
}

// Starts file with the argument vector args (args[0] as the program sees it) in directory,
// standard input from the file input (NUL unless given), without a console, and waits for it.
inline Outcome runProgram(const std::string& file, const std::vector<std::string>& args,
                          const std::string& directory, const std::vector<std::string>& environment,
                          const std::string& input = "NUL") {
    ScratchDir streams;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::wstring& name, DWORD access, DWORD disposition) {
        return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const std::string outPath = streams / "out";
    const std::string errPath = streams / "err";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open(widened(input), GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = open(widened(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = open(widened(errPath), GENERIC_WRITE, CREATE_ALWAYS);

    std::wstring line;
    for (const auto& arg : args)
        line += (line.empty() ? L"" : L" ") + quotedArgument(widened(arg));
    std::vector<wchar_t> lineStore(line.begin(), line.end());
    lineStore.push_back(L'\0');
    std::wstring block;
    for (const auto& entry : environment)
        block += widened(entry) + L'\0';
    block += L'\0';
    std::wstring where = widened(directory);

    PROCESS_INFORMATION child{};
    BOOL started = FALSE;
    DWORD error = 0;
    // Wine, when loaded, now and then fails to bring up a new process and says only
    // ERROR_INTERNAL_ERROR; a program that cannot start fails with another code, so such a start
    // is tried again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        started = ::CreateProcessW(widened(file).c_str(), lineStore.data(), nullptr, nullptr, TRUE,
                                   DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, block.data(),
                                   where.c_str(), &startup, &child);
        error = started ? 0 : ::GetLastError();
        if (started || error != ERROR_INTERNAL_ERROR)
            break;
        ::Sleep(100);
    }
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    Outcome outcome;
    if (!started) {
        outcome.err = "cannot start " + file + ": error " + std::to_string(error);
        return outcome;
    }
    ::CloseHandle(child.hThread);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    outcome.status = static_cast<int>(code);
    outcome.out = asText(readFile(outPath));
    outcome.err = asText(readFile(errPath));
    return outcome;
}

// This process's own environment.
inline std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1)
        environment.push_back(narrowed(entry));
    if (block != nullptr)
        ::FreeEnvironmentStringsW(block);
    return environment;
}
#else
// Starts file with the argument vector args (args[0] as the program sees it) in directory,
// standard input from the file input (/dev/null unless given), and waits for it.
inline Outcome runProgram(const std::string& file, const std::vector<std::string>& args,
                          const std::string& directory, const std::vector<std::string>& environment,
                          const std::string& input = "/dev/null") {
    ScratchDir streams;
    const std::string outPath = streams / "out";
    const std::string errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> argStore(args), envStore(environment);
    std::vector<char*> argv, envp;
    for (auto& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    int error = posix_spawn(&child, file.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    Outcome outcome;
    if (error != 0) {
        outcome.err = std::string("cannot start ") + file + ": " + std::strerror(error);
        return outcome;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

// This process's own environment.
inline std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}
#endif

// Sets an environment variable of this process, or unsets it for null (on Windows an empty
// value unsets it too, since Windows keeps no empty variables).
inline void setVariable(const char* name, const char* value) {
#if defined(_WIN32)
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

// Runs args[0] with args in the current directory and this process's environment.
inline Outcome runProgram(const std::vector<std::string>& args) {
    return runProgram(args.at(0), args, ".", currentEnvironment());
}

} // namespace testing_support
