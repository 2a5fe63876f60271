// Shared by the Windows implementation files: the handle behind a File, the translation of the
// system's error codes into the layer's Error, and names and texts crossing between the
// interface's UTF-8 and the wide-character calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

// A profile opened for reading (a regular-only open) is read whole when it is opened and its
// handle closed at once: Windows cannot rename a file over one that any handle holds, so only
// a reader that holds none lets a writer replace the file while it reads on, as on POSIX. A
// rewind reads the file again when its name still leads to the same file (changed in place,
// as a descriptor would see it), and keeps the old content when another file took its place.
struct File::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;          // the code of the last failed call, 0 when none failed
    bool snapshot = false;    // the content below stands in for the handle
    std::string content;      // the file as it was when opened
    std::size_t position = 0; // of the next read within content
    FileIdentity identity;    // of the file that was read
    std::wstring name;        // the name it was opened by, to read it again
};

// Lets the implementation hand a handle to a File and read it back.
struct NativeAccess {
    static HANDLE handle(const File& file);
    // Makes file own handle (closing what it had).
    static void adopt(File& file, HANDLE handle);
};

namespace windows {

// The layer's error for a system error code.
Error errorFrom(DWORD error);

// The layer's error for the code of the call that just failed.
inline Error lastSystemError() { return errorFrom(::GetLastError()); }

// The identity of the file an information block describes.
FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info, bool disk);

// The directory part of a path in the layer's form ("." for a bare name, "C:" kept whole).
inline std::string directoryOf(const std::string& name) {
    auto separator = name.find_last_of("/\\:");
    if (separator == std::string::npos)
        return ".";
    if (name[separator] == ':')
        return name.substr(0, separator + 1);
    // The root keeps its separator, as "C:/" and "/" must.
    bool root = separator == 0 || (separator == 2 && name[1] == ':');
    return name.substr(0, root ? separator + 1 : separator);
}

// The wide form of a UTF-8 text; a text that is not valid UTF-8 is read in the ANSI code page,
// so that names from older programs still reach their files.
inline std::wstring wide(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    int length =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (length <= 0) {
        codePage = CP_ACP;
        flags = 0;
        length = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    }
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(codePage, flags, text.data(), size, result.data(), length);
    return result;
}

// The UTF-8 form of a wide text.
inline std::string narrow(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr,
                              nullptr);
    return result;
}

// The system's text for an error code, in UTF-8, without its closing line end or full stop.
inline std::string errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr)
        text = narrow(std::wstring_view(buffer, length));
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty())
        text = "system error " + std::to_string(error);
    return text;
}

inline HANDLE toHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
inline std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Both 64-bit halves of a Windows size in one number.
inline std::int64_t joined(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Opens an existing file or directory (following links) only to ask about it, sharing it with
// everyone; INVALID_HANDLE_VALUE when it cannot. The caller closes the handle.
HANDLE openForQuery(const char* path);

// The file a chain of symbolic links starting at name ends at: the name itself when it is no
// link, else the system's final path of the file the links reach.
Error resolveLinks(const std::string& name, std::string& target);

// The full wide form of a path (the path itself where the system gives none), as a rename by
// handle and the module loader need it.
std::wstring fullPath(const std::string& path);

// The name of a named object of the given kind that belongs to the file at target (links
// resolved): its full path with letters folded, as the file system compares names, hashed.
std::wstring fileObjectName(const wchar_t* kind, const std::string& target);

// Waits, for at most ten seconds, until no writer is putting a new copy in the file's place:
// a reader that opened the file then would keep the rename from succeeding.
void waitForCommits(const std::string& target);

// The handle value that marks "no handle" in the interface's integers.
inline constexpr std::intptr_t noHandle = -1;

} // namespace windows
} // namespace platform
