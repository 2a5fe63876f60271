// Windows implementation of the writers' lock (LockFileEx on one byte past any data, polled so
// that the wait has a time bound) and of the replacement through a temporary beside the file
// (created new without delete sharing, flushed, renamed over the file through its own handle).
#include "platform/replace.h"

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "native.h"
#include "temporary.h"

namespace platform {

using windows::narrow;
using windows::wide;

namespace {

constexpr int creationAttempts = 16;

// A lock on the whole file would keep readers out as well, since Windows enforces byte-range
// locks; writers lock one byte far beyond any real file's end instead, which only they ask for.
constexpr DWORD lockOffsetHigh = 0x40000000;

std::string nameOf(const std::string& path) {
    auto separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::uint64_t randomBits() {
    // The system's randomness, mixed with the process and the clock so that writers differ
    // even where the generator is deterministic; the exclusive creation catches the rest.
    static std::mt19937_64 generator = [] {
        std::random_device seed;
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        std::seed_seq mixed{seed(), seed(), static_cast<unsigned>(::GetCurrentProcessId()),
                            static_cast<unsigned>(now.QuadPart),
                            static_cast<unsigned>(now.QuadPart >> 32)};
        return std::mt19937_64(mixed);
    }();
    return generator();
}

// The file a chain of symbolic links starting at name ends at: the name itself when it is no
// link, else the system's final path of the file the links reach.
Error resolveLinks(const std::string& name, std::string& target) {
    DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        target = name;
        return {};
    }
    HANDLE handle = windows::openForQuery(name.c_str());
    if (handle == INVALID_HANDLE_VALUE)
        return windows::lastSystemError();
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length =
        ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
    }
    Error error = length == 0 ? windows::lastSystemError() : Error();
    ::CloseHandle(handle);
    if (error)
        return error;
    buffer.resize(length);
    // The answer comes in the long-path form, "\\?\C:\..."; the plain form serves every call.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0)
        buffer = buffer.substr(4);
    target = narrow(buffer);
    return {};
}

// Removes the temporaries of earlier writers in directory whose names begin with prefix. A
// live writer holds its temporary open without delete sharing, so only the dead writers' ones
// can be deleted.
void removeLeftovers(const std::string& directory, const std::string& prefix) {
    std::wstring pattern = wide(directory + "\\" + prefix + "*");
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = narrow(found.cFileName);
        if (detail::isTemporaryName(name, prefix) &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ::DeleteFileW(wide(directory + "\\" + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The full wide form of a path, as a rename by handle needs it.
std::wstring fullPath(const std::string& path) {
    std::wstring name = wide(path);
    DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return name;
    std::wstring full(size, L'\0');
    DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return name;
    full.resize(length);
    return full;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct WriterLock::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

WriterLock::WriterLock() : native_(std::make_unique<Native>()) {}

WriterLock::~WriterLock() { release(); }

bool WriterLock::held() const { return native_->handle != INVALID_HANDLE_VALUE; }

void WriterLock::release() {
    // Closing the handle gives its locks back.
    if (native_->handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(native_->handle);
    native_->handle = INVALID_HANDLE_VALUE;
}

Error WriterLock::acquire(const char* path, std::chrono::milliseconds limit) {
    release();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string name = systemPath(path);
    const std::wstring wideName = wide(name);
    // The wait polls, so that it can end at its bound: short pauses at first, since a writer
    // holds the lock for one rewrite, growing to a few milliseconds, with the process's own
    // jitter so that waiting writers do not wake in step.
    auto pause = std::chrono::microseconds(50 + ::GetCurrentProcessId() % 50);
    const auto longestPause = std::chrono::microseconds(4000);
    for (;;) {
        DWORD attributes = ::GetFileAttributesW(wideName.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return windows::lastSystemError();
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Error(ErrorCode::notRegular, 0);
        HANDLE handle = ::CreateFileW(wideName.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return windows::lastSystemError();
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(handle) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(handle, &info)) {
            ::CloseHandle(handle);
            return Error(ErrorCode::notRegular, 0);
        }
        for (;;) {
            OVERLAPPED where{};
            where.OffsetHigh = lockOffsetHigh;
            if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &where))
                break;
            DWORD error = ::GetLastError();
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                ::CloseHandle(handle);
                return windows::errorFrom(error);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::CloseHandle(handle);
                return Error(ErrorCode::timedOut, 0);
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, longestPause);
        }
        // The lock counts only while the name still refers to the locked file: one that was
        // replaced while this writer waited is let go, and the new one is locked instead.
        FileIdentity now;
        if (!identityOf(path, now) && now.sameFile(windows::identityFrom(info, true))) {
            native_->handle = handle;
            return {};
        }
        ::CloseHandle(handle);
        if (std::chrono::steady_clock::now() >= deadline)
            return Error(ErrorCode::timedOut, 0);
    }
}

// ---------------------------------------------------------------------------------------------

struct Replacement::Native {
    std::string target;    // the file replaced
    std::string directory; // its directory
    std::string temporary; // the temporary's path
    File file;
    bool active = false;
    bool replaced = false;
};

Replacement::Replacement() : native_(std::make_unique<Native>()) {}

Replacement::~Replacement() { abandon(); }

bool Replacement::active() const { return native_->active; }

File& Replacement::file() { return native_->file; }

const std::string& Replacement::target() const { return native_->target; }

bool Replacement::replaced() const { return native_->replaced; }

void Replacement::abandon() {
    Native& n = *native_;
    if (!n.active)
        return;
    // The temporary goes when its handle closes, before any other writer could take its name.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    HANDLE handle = NativeAccess::handle(n.file);
    bool marked =
        handle != INVALID_HANDLE_VALUE &&
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    n.file.close();
    if (!marked)
        ::DeleteFileW(wide(n.temporary).c_str());
    n.active = false;
}

Error Replacement::begin(const char* path) {
    abandon();
    Native& n = *native_;
    n.replaced = false;
    if (Error error = resolveLinks(systemPath(path), n.target))
        return error;
    const std::wstring target = wide(n.target);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return windows::errorFrom(error);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Error(ErrorCode::notRegular, 0);
    if (exists) {
        FileIdentity identity;
        if (Error error = identityOf(n.target.c_str(), identity))
            return error;
        if (!identity.regular)
            return Error(ErrorCode::notRegular, 0);
    }

    n.directory = windows::directoryOf(n.target);
    const std::string prefix = detail::temporaryPrefix(nameOf(n.target));
    removeLeftovers(n.directory, prefix);

    // The temporary carries the file's own attributes (hidden, system, archive); a read-only
    // one stays writable until it has taken the file's place.
    DWORD carried = exists
                        ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
                        : 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        if (attempt == creationAttempts)
            return Error(ErrorCode::alreadyExists, ERROR_FILE_EXISTS);
        std::string separator =
            n.directory.back() == '/' || n.directory.back() == '\\' || n.directory.back() == ':'
                ? ""
                : "\\";
        n.temporary = n.directory + separator + detail::temporaryName(prefix, randomBits());
        // Without delete sharing no other writer can remove the temporary while it lives.
        handle = ::CreateFileW(wide(n.temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                               carried == 0 ? FILE_ATTRIBUTE_NORMAL : carried, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return windows::errorFrom(error);
        }
    }
    NativeAccess::adopt(n.file, handle);
    n.active = true;
    return {};
}

Error Replacement::commit() {
    Native& n = *native_;
    if (!n.active)
        return Error(ErrorCode::other, ERROR_INVALID_HANDLE);
    if (!n.file.sync()) {
        Error error = n.file.lastError();
        abandon();
        return error;
    }
    // The rename goes through the temporary's own handle, so that no other writer can take the
    // temporary between the last write and the rename.
    std::wstring target = fullPath(n.target);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    rename->FileName[target.size()] = L'\0';
    HANDLE handle = NativeAccess::handle(n.file);
    if (!::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()))) {
        // Where the file system cannot rename an open file, the handle closes first and the
        // rename goes by name, writing through.
        n.file.close();
        if (!::MoveFileExW(wide(n.temporary).c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Error error = windows::lastSystemError();
            ::DeleteFileW(wide(n.temporary).c_str());
            n.active = false;
            return error;
        }
        n.active = false;
        n.replaced = true;
        return {};
    }
    n.active = false;
    n.replaced = true;
    // The rename is durable once the file's metadata is flushed; directories need no step of
    // their own.
    Error result;
    if (!n.file.sync())
        result = n.file.lastError();
    if (!n.file.close() && !result)
        result = n.file.lastError();
    return result;
}

} // namespace platform
