// Windows implementation of the writers' lock (a mutex named after the file's full path, since
// no handle may stay on a file that is to be replaced) and of the replacement through a
// temporary beside the file (created new without delete sharing, flushed, renamed over the
// file through its own handle, again while a reader's brief hold on the file lasts).
#include "platform/replace.h"

#include <algorithm>
#include <cwchar>
#include <random>
#include <thread>
#include <vector>

#include "native.h"
#include "replacement.h"
#include "temporary.h"

namespace platform {

using windows::narrow;
using windows::wide;

namespace {

constexpr int creationAttempts = 16;

// How long a commit tries again while readers hold the file open for the moment it takes them
// to read it whole.
constexpr auto longestReaderHold = std::chrono::seconds(5);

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

// Puts the old content of the file at target in the backup's place, durably: a copy under a
// fresh temporary's name beside it, flushed, then moved over the backup, writing through.
Error keepBackup(const std::string& target, const std::string& temporaryBase,
                 const std::string& backup) {
    const std::string prefix = detail::temporaryPrefix(nameOf(target));
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        std::string temporary = temporaryBase + detail::temporaryName(prefix, randomBits());
        std::wstring name = wide(temporary);
        if (!::CopyFileExW(wide(target).c_str(), name.c_str(), nullptr, nullptr, nullptr,
                           COPY_FILE_FAIL_IF_EXISTS)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return windows::errorFrom(error);
        }
        HANDLE copy = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = copy == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (copy != INVALID_HANDLE_VALUE) {
            if (!::FlushFileBuffers(copy))
                error = ::GetLastError();
            ::CloseHandle(copy);
        }
        if (error == 0 && !::MoveFileExW(name.c_str(), wide(backup).c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = ::GetLastError();
        if (error != 0) {
            ::DeleteFileW(name.c_str());
            return windows::errorFrom(error);
        }
        return {};
    }
    return Error(ErrorCode::alreadyExists, ERROR_FILE_EXISTS);
}

// The directory's path as the start of a name in it.
std::string inDirectory(const std::string& directory) {
    return directory.back() == '/' || directory.back() == '\\' || directory.back() == ':'
               ? directory
               : directory + "\\";
}

} // namespace

// The file a chain of symbolic links starting at name ends at: the name itself when it is no
// link, else the system's final path of the file the links reach.
Error windows::resolveLinks(const std::string& name, std::string& target) {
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

// The full wide form of a path (the path itself where the system gives none), as a rename by
// handle and the module loader need it.
std::wstring windows::fullPath(const std::string& path) {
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

std::wstring windows::fileObjectName(const wchar_t* kind, const std::string& target) {
    std::wstring full = fullPath(target);
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 1469598103934665603u; // FNV-1a over the name's UTF-16 units
    for (wchar_t c : full) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211u;
    }
    wchar_t name[80];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\vorlex-%ls-%016llx", kind,
                  static_cast<unsigned long long>(hash));
    return name;
}

void windows::waitForCommits(const std::string& target) {
    HANDLE turnstile = ::CreateMutexW(nullptr, FALSE, fileObjectName(L"commit", target).c_str());
    if (turnstile == nullptr)
        return;
    DWORD waited = ::WaitForSingleObject(turnstile, 10000);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ::ReleaseMutex(turnstile);
    ::CloseHandle(turnstile);
}

// ---------------------------------------------------------------------------------------------

struct WriterLock::Native {
    HANDLE mutex = nullptr;
};

WriterLock::WriterLock() : native_(std::make_unique<Native>()) {}

WriterLock::~WriterLock() { release(); }

bool WriterLock::held() const { return native_->mutex != nullptr; }

void WriterLock::release() {
    if (native_->mutex != nullptr) {
        ::ReleaseMutex(native_->mutex);
        ::CloseHandle(native_->mutex);
    }
    native_->mutex = nullptr;
}

Error WriterLock::acquire(const char* path, std::chrono::milliseconds limit) {
    release();
    // The file must exist and be a regular file, as a lock on the file itself would need.
    std::string target;
    if (Error error = windows::resolveLinks(systemPath(path), target))
        return error;
    FileIdentity identity;
    if (Error error = identityOf(target.c_str(), identity))
        return error;
    if (!identity.regular)
        return Error(ErrorCode::notRegular, 0);
    // A handle on the file would keep every writer from renaming its copy over it, so the lock
    // is a mutex named after the file's full path, letters folded as the file system compares
    // them: it belongs to whatever file bears that name, the one that replaced the file a
    // writer waited for included.
    HANDLE mutex =
        ::CreateMutexW(nullptr, FALSE, windows::fileObjectName(L"writers", target).c_str());
    if (mutex == nullptr)
        return windows::lastSystemError();
    auto milliseconds = limit.count() < 0 ? 0 : limit.count();
    DWORD wait = milliseconds >= static_cast<long long>(INFINITE)
                     ? INFINITE - 1
                     : static_cast<DWORD>(milliseconds);
    // A writer that died holding the lock leaves it abandoned; the next one takes it over.
    DWORD waited = ::WaitForSingleObject(mutex, wait);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        DWORD error = ::GetLastError();
        ::CloseHandle(mutex);
        return waited == WAIT_TIMEOUT ? Error(ErrorCode::timedOut, 0) : windows::errorFrom(error);
    }
    native_->mutex = mutex;
    return {};
}

// ---------------------------------------------------------------------------------------------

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
    if (Error error = windows::resolveLinks(systemPath(path), n.target))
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
        n.temporary = inDirectory(n.directory) + detail::temporaryName(prefix, randomBits());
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

Error Replacement::commit(const std::string& backupSuffix) {
    Native& n = *native_;
    if (!n.active)
        return Error(ErrorCode::other, ERROR_INVALID_HANDLE);
    if (!n.file.sync()) {
        Error error = n.file.lastError();
        abandon();
        return error;
    }
    if (!backupSuffix.empty() &&
        ::GetFileAttributesW(wide(n.target).c_str()) != INVALID_FILE_ATTRIBUTES)
        if (Error error = keepBackup(n.target, inDirectory(n.directory), n.target + backupSuffix)) {
            abandon();
            return error;
        }
    // The rename goes through the temporary's own handle, so that no other writer can take the
    // temporary between the last write and the rename.
    std::wstring target = windows::fullPath(n.target);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    rename->FileName[target.size()] = L'\0';
    HANDLE handle = NativeAccess::handle(n.file);
    // While the rename is tried no new reader opens the file (readers pass this turnstile
    // first), so that those holding it finish and let it go.
    struct Turnstile {
        HANDLE mutex;
        ~Turnstile() {
            if (mutex != nullptr) {
                ::ReleaseMutex(mutex);
                ::CloseHandle(mutex);
            }
        }
    } turnstile{
        ::CreateMutexW(nullptr, FALSE, windows::fileObjectName(L"commit", n.target).c_str())};
    if (turnstile.mutex != nullptr) {
        DWORD waited = ::WaitForSingleObject(turnstile.mutex, INFINITE);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            ::CloseHandle(turnstile.mutex);
            turnstile.mutex = nullptr;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + longestReaderHold;
    auto pause = std::chrono::microseconds(100);
    BOOL renamed = FALSE;
    for (;;) {
        renamed = ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                               static_cast<DWORD>(buffer.size()));
        DWORD error = renamed ? 0 : ::GetLastError();
        if (renamed || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    if (!renamed) {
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
