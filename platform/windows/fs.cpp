// Windows implementation of the file-system services: the files' own attributes, directory
// searches over FindFirstFileExW checked by the shared matcher, renames through MoveFileExW,
// and file handles opened so that a profile can be replaced while it is open.
#include "platform/fs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "internal.h"
#include "native.h"

namespace platform {

using windows::narrow;
using windows::wide;

namespace {

// The MS-DOS attribute bits have the same values as Windows' own.
constexpr DWORD dosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                FILE_ATTRIBUTE_ARCHIVE;

unsigned attributesOf(DWORD attributes, std::wstring_view name) {
    unsigned result = static_cast<unsigned>(attributes & dosAttributes);
    // The directory's own entries are dot names, hidden as on every system.
    if (name == L"." || name == L"..")
        result |= attrHidden;
    return result;
}

bool hasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

} // namespace

bool isAbsolutePath(std::string_view path) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    return (!path.empty() && separator(path.front())) ||
           (path.size() >= 3 && path[1] == ':' && separator(path[2]));
}

bool getAttributes(const char* path, unsigned& attributes) {
    std::wstring name = wide(systemPath(path));
    DWORD found = ::GetFileAttributesW(name.c_str());
    if (found == INVALID_FILE_ATTRIBUTES)
        return false;
    std::wstring_view last = name;
    auto separator = last.find_last_of(L"/\\:");
    if (separator != std::wstring_view::npos)
        last.remove_prefix(separator + 1);
    attributes = attributesOf(found, last);
    return true;
}

bool setReadOnly(const char* path, bool readOnly) {
    std::wstring name = wide(systemPath(path));
    DWORD found = ::GetFileAttributesW(name.c_str());
    if (found == INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD wanted =
        readOnly ? (found | FILE_ATTRIBUTE_READONLY) : (found & ~FILE_ATTRIBUTE_READONLY);
    if (wanted == found)
        return true;
    // A file with no attribute left must say so with the one that stands for none.
    wanted &= ~DWORD{FILE_ATTRIBUTE_DIRECTORY};
    return ::SetFileAttributesW(name.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

namespace windows {

HANDLE openForQuery(const char* path) {
    return ::CreateFileW(wide(systemPath(path)).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace windows

bool sameFile(const char* first, const char* second) {
    HANDLE a = windows::openForQuery(first);
    if (a == INVALID_HANDLE_VALUE)
        return false;
    HANDLE b = windows::openForQuery(second);
    bool same = false;
    if (b != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION infoA{}, infoB{};
        same = ::GetFileInformationByHandle(a, &infoA) && ::GetFileInformationByHandle(b, &infoB) &&
               infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
               infoA.nFileIndexLow == infoB.nFileIndexLow;
        ::CloseHandle(b);
    }
    ::CloseHandle(a);
    return same;
}

int removeFile(const char* path) { return ::DeleteFileW(wide(systemPath(path)).c_str()) ? 0 : -1; }

int renameNoReplace(const char* from, const char* to) {
    return ::MoveFileExW(wide(systemPath(from)).c_str(), wide(systemPath(to)).c_str(), 0) ? 0 : -1;
}

int renameReplace(const char* from, const char* to) {
    return ::MoveFileExW(wide(systemPath(from)).c_str(), wide(systemPath(to)).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : -1;
}

std::string currentDirectory() {
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::wstring buffer(size, L'\0');
    DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
    if (length == 0 || length >= size)
        return {};
    buffer.resize(length);
    return narrow(buffer);
}

bool changeDirectory(const char* path) {
    return ::SetCurrentDirectoryW(wide(systemPath(path)).c_str()) != 0;
}

// ---------------------------------------------------------------------------------------------

// Windows compares names without regard to case, and so does its search.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    return detail::matchWildcard(pattern, name, true);
}

struct DirSearch::State {
    std::string directory;   // as the pattern wrote it, with its separator, or empty
    std::string namePattern; // the last component
    std::wstring systemDir;  // the directory handed to the system, ending in a separator
    unsigned attributeSet = 0;
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW pending{}; // the entry FindFirstFileExW returned, not yet looked at
    bool havePending = false;
    bool single = false; // the last component has no wildcards: one lookup, no listing
    bool done = false;

    bool accept(DWORD attributes, std::int64_t size, std::wstring_view systemName, std::string name,
                DirEntry& entry) const {
        unsigned found = attributesOf(attributes, systemName);
        unsigned excluding = found & (attrHidden | attrSystem | attrDirectory);
        if ((excluding & ~attributeSet) != 0)
            return false;
        entry.name = std::move(name);
        entry.attributes = found;
        entry.size = (found & attrDirectory) != 0 ? 0 : size;
        return true;
    }
};

DirSearch::DirSearch(const char* pattern, unsigned attributeSet) : state_(new State) {
    std::string_view written(pattern);
    // A drive letter alone ("C:*.txt") is a directory part as well.
    auto separator = written.find_last_of("/\\");
    if (separator == std::string_view::npos && written.size() >= 2 && written[1] == ':')
        separator = 1;
    State& s = *state_;
    s.directory = separator == std::string_view::npos
                      ? std::string()
                      : std::string(written.substr(0, separator + 1));
    s.namePattern =
        std::string(separator == std::string_view::npos ? written : written.substr(separator + 1));
    s.systemDir = wide(systemPath(s.directory));
    s.attributeSet = attributeSet;
    s.single = !hasWildcards(s.namePattern);
    if (s.namePattern.empty()) {
        s.done = true;
    } else if (!s.single) {
        // The system's own matching would also accept short 8.3 names, so every entry is
        // listed and each long name checked here.
        std::wstring all = s.systemDir + L"*";
        s.find = ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &s.pending, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
        s.done = s.find == INVALID_HANDLE_VALUE;
        s.havePending = !s.done;
    }
}

DirSearch::~DirSearch() {
    if (state_->find != INVALID_HANDLE_VALUE)
        ::FindClose(state_->find);
}

const std::string& DirSearch::directory() const { return state_->directory; }

bool DirSearch::next(DirEntry& entry) {
    State& s = *state_;
    if (s.done)
        return false;
    if (s.single) {
        s.done = true;
        std::wstring full = s.systemDir + wide(s.namePattern);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data))
            return false;
        std::int64_t size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) |
                            static_cast<std::int64_t>(data.nFileSizeLow);
        std::wstring systemName = wide(s.namePattern);
        return s.accept(data.dwFileAttributes, size, systemName, s.namePattern, entry);
    }
    for (;;) {
        if (!s.havePending && !::FindNextFileW(s.find, &s.pending)) {
            s.done = true;
            return false;
        }
        s.havePending = false;
        const WIN32_FIND_DATAW& d = s.pending;
        std::string name = narrow(d.cFileName);
        if (!wildcardMatch(s.namePattern, name))
            continue;
        std::int64_t size = (static_cast<std::int64_t>(d.nFileSizeHigh) << 32) |
                            static_cast<std::int64_t>(d.nFileSizeLow);
        if (s.accept(d.dwFileAttributes, size, d.cFileName, std::move(name), entry))
            return true;
    }
}

// ---------------------------------------------------------------------------------------------

Error identityOf(const char* path, FileIdentity& identity) {
    HANDLE handle = windows::openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE)
        return windows::lastSystemError();
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    Error error = ok ? Error() : windows::lastSystemError();
    bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    if (ok)
        identity = windows::identityFrom(info, disk);
    return error;
}

HANDLE NativeAccess::handle(const File& file) { return file.native_->handle; }

void NativeAccess::adopt(File& file, HANDLE handle) {
    file.close();
    file.native_->handle = handle;
    file.native_->error = 0;
}

File::File() : native_(std::make_unique<Native>()) {}

File::~File() {
    if (native_)
        close();
}

File::File(File&& other) noexcept : native_(std::make_unique<Native>()) {
    std::swap(native_, other.native_);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        std::swap(native_, other.native_);
    }
    return *this;
}

bool File::isOpen() const { return native_->handle != INVALID_HANDLE_VALUE || native_->snapshot; }

namespace {

// Reads the whole file through the open handle into the snapshot and lets the handle go.
bool readWhole(File::Native& native) {
    std::string content(static_cast<std::size_t>(native.identity.size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() + 4096);
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(native.handle, content.data() + filled, want, &got, nullptr)) {
            native.error = ::GetLastError();
            return false;
        }
        if (got == 0)
            break;
        filled += got;
    }
    content.resize(filled);
    ::CloseHandle(native.handle);
    native.handle = INVALID_HANDLE_VALUE;
    native.identity.size = static_cast<std::int64_t>(filled);
    native.content = std::move(content);
    native.position = 0;
    native.snapshot = true;
    return true;
}

bool failWith(Error* reason, DWORD error) {
    if (reason != nullptr)
        *reason = windows::errorFrom(error);
    ::SetLastError(error);
    return false;
}

} // namespace

bool File::open(const char* path, unsigned mode, Error* reason, FileIdentity* opened) {
    close();
    std::wstring name = wide(systemPath(path));
    if (mode & regularOnly) {
        // Told beforehand, a device or pipe is not even opened; the check of what was opened
        // below covers a name that changes in between.
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failWith(reason, ERROR_DIRECTORY);
    }
    DWORD access = 0;
    if (mode & forRead)
        access |= GENERIC_READ;
    // Append access without write access makes the system put every write at the end.
    if (mode & append)
        access |= FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    else if (mode & forWrite)
        access |= GENERIC_WRITE;
    if (access == 0)
        access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if ((mode & create) && (mode & exclusive))
        disposition = CREATE_NEW;
    else if ((mode & create) && (mode & truncate))
        disposition = CREATE_ALWAYS;
    else if (mode & create)
        disposition = OPEN_ALWAYS;
    else if (mode & truncate)
        disposition = TRUNCATE_EXISTING;
    DWORD flags = (mode & noFollow) != 0 ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    // A profile is read whole and let go; it is not opened while a writer renames over it.
    std::string target;
    if ((mode & regularOnly) != 0 && !windows::resolveLinks(systemPath(path), target))
        windows::waitForCommits(target);
    // Sharing every access, deletion included, lets a writer put a new copy in the file's place
    // while readers and the writer itself still hold it open.
    HANDLE handle =
        ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // A directory named for writing is refused as access denied; it is no regular file.
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            error = ERROR_DIRECTORY;
        return failWith(reason, error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    if ((mode & regularOnly) != 0 && ::GetFileType(handle) != FILE_TYPE_DISK)
        error = ERROR_BAD_FILE_TYPE; // a device or pipe
    else if (!::GetFileInformationByHandle(handle, &info))
        error = ::GetLastError();
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = ERROR_DIRECTORY;
    else if ((mode & noFollow) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        error = ERROR_CANT_ACCESS_FILE;
    if (error != 0) {
        ::CloseHandle(handle);
        return failWith(reason, error);
    }
    native_->handle = handle;
    native_->error = 0;
    if (opened != nullptr)
        *opened = windows::identityFrom(info, ::GetFileType(handle) == FILE_TYPE_DISK);
    if ((mode & regularOnly) == 0)
        return true;
    native_->name = name;
    native_->identity = windows::identityFrom(info, true);
    if (!readWhole(*native_)) {
        error = native_->error;
        close();
        return failWith(reason, error);
    }
    return true;
}

Error File::lastError() const { return windows::errorFrom(native_->error); }

std::ptrdiff_t File::read(void* buffer, std::size_t size) {
    if (native_->snapshot) {
        std::size_t left = native_->content.size() - native_->position;
        std::size_t count = size < left ? size : left;
        std::copy_n(native_->content.data() + native_->position, count, static_cast<char*>(buffer));
        native_->position += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    // One call reads at most what a DWORD counts.
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(native_->handle, buffer, want, &got, nullptr)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        native_->error = error;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t File::readAt(std::int64_t offset, void* buffer, std::size_t size) {
    if (native_->snapshot) {
        auto from = static_cast<std::size_t>(offset);
        if (offset < 0 || from >= native_->content.size())
            return 0;
        std::size_t count = std::min(size, native_->content.size() - from);
        std::copy_n(native_->content.data() + from, count, static_cast<char*>(buffer));
        return static_cast<std::ptrdiff_t>(count);
    }
    // A positioned read of a handle opened for synchronous use moves its pointer too, which
    // is put back afterwards.
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(native_->handle, zero, &position, FILE_CURRENT)) {
        native_->error = ::GetLastError();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    BOOL done = ::ReadFile(native_->handle, buffer, want, &got, &at);
    DWORD error = done ? 0 : ::GetLastError();
    ::SetFilePointerEx(native_->handle, position, nullptr, FILE_BEGIN);
    if (!done) {
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        native_->error = error;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool File::writeAll(const void* data, std::size_t size) {
    if (native_->snapshot) {
        native_->error = ERROR_ACCESS_DENIED; // a profile is changed only by its replacement
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!::WriteFile(native_->handle, p, chunk, &put, nullptr)) {
            native_->error = ::GetLastError();
            return false;
        }
        if (put == 0) {
            native_->error = ERROR_DISK_FULL;
            return false;
        }
        p += put;
        size -= put;
    }
    return true;
}

bool File::rewind() {
    if (native_->snapshot) {
        native_->position = 0;
        // The name may still lead to this file, changed in place: then it is read again.
        std::string target;
        if (!windows::resolveLinks(narrow(native_->name), target))
            windows::waitForCommits(target);
        HANDLE handle = ::CreateFileW(native_->name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return true;
        BY_HANDLE_FILE_INFORMATION info{};
        FileIdentity now;
        if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info))
            now = windows::identityFrom(info, true);
        if (!now.sameFile(native_->identity) || now.unchanged(native_->identity)) {
            ::CloseHandle(handle);
            return true;
        }
        Native fresh;
        fresh.handle = handle;
        fresh.identity = now;
        if (!readWhole(fresh)) {
            ::CloseHandle(handle);
            native_->error = fresh.error;
            return false;
        }
        native_->content = std::move(fresh.content);
        native_->identity = fresh.identity;
        return true;
    }
    LARGE_INTEGER zero{};
    if (::SetFilePointerEx(native_->handle, zero, nullptr, FILE_BEGIN))
        return true;
    native_->error = ::GetLastError();
    return false;
}

bool File::sync() {
    if (native_->snapshot)
        return true;
    if (::FlushFileBuffers(native_->handle))
        return true;
    DWORD error = ::GetLastError();
    // Only a handle that may write can flush; one opened for reading borrows such a handle.
    if (error == ERROR_ACCESS_DENIED) {
        HANDLE writable = ::ReOpenFile(native_->handle, GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (writable != INVALID_HANDLE_VALUE) {
            bool flushed = ::FlushFileBuffers(writable) != 0;
            error = flushed ? 0 : ::GetLastError();
            ::CloseHandle(writable);
            if (flushed)
                return true;
        }
    }
    native_->error = error;
    return false;
}

// Windows offers no write-out that does not wait, short of FlushFileBuffers itself.
void File::startSync(std::int64_t, std::int64_t) {}

// A write through a mapping changes the file's time as it is made.
void File::writeOutPages() {}

std::int64_t File::size() const {
    if (native_->snapshot)
        return static_cast<std::int64_t>(native_->content.size());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(native_->handle, &size))
        return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

Error File::identity(FileIdentity& identity) const {
    if (native_->snapshot) {
        identity = native_->identity;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(native_->handle, &info))
        return windows::lastSystemError();
    identity = windows::identityFrom(info, ::GetFileType(native_->handle) == FILE_TYPE_DISK);
    return {};
}

bool File::close() {
    if (native_->snapshot) {
        native_->snapshot = false;
        native_->content = std::string();
        native_->position = 0;
        native_->name.clear();
    }
    if (native_->handle == INVALID_HANDLE_VALUE)
        return true;
    bool ok = ::CloseHandle(native_->handle) != 0;
    native_->handle = INVALID_HANDLE_VALUE;
    if (!ok)
        native_->error = ::GetLastError();
    return ok;
}

bool File::copyFrom(File& source) {
    // A large buffer keeps the loop's system calls few; its size bounds the memory.
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::vector<char> block(blockSize);
    for (;;) {
        std::ptrdiff_t got = source.read(block.data(), blockSize);
        if (got == 0)
            return true;
        if (got < 0) {
            native_->error = source.native_->error;
            return false;
        }
        if (!writeAll(block.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

bool syncDirectoryOf(const char* path) {
    // A directory's entries are durable once MoveFileExW with MOVEFILE_WRITE_THROUGH or
    // FlushFileBuffers on the file returns; the directory only has to be there.
    std::string directory = windows::directoryOf(systemPath(path));
    DWORD attributes = ::GetFileAttributesW(wide(directory).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace platform
