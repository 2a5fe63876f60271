// POSIX implementation of the file-system services: MS-DOS attributes mapped onto permission
// bits, dot names and file types; wildcard searches over readdir; no-replace renames.
#include "platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include "internal.h"
#include "native.h"

namespace platform {

namespace {

// Attribute set of an entry from its status and the name it is listed under.
unsigned attributesOf(const struct stat& st, std::string_view name) {
    unsigned attributes = 0;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= attrReadOnly;
    if (!name.empty() && name.front() == '.')
        attributes |= attrHidden;
    if (S_ISDIR(st.st_mode))
        attributes |= attrDirectory;
    else if (!S_ISREG(st.st_mode))
        attributes |= attrSystem;
    else
        attributes |= attrArchive;
    return attributes;
}

// Status of an entry, following a link; a dangling link is described by the link itself.
bool statEntry(const char* path, struct stat& st) {
    if (::stat(path, &st) == 0)
        return true;
    return ::lstat(path, &st) == 0;
}

std::string_view lastComponent(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool retryable(int error) { return error == EINTR; }

} // namespace

bool isAbsolutePath(std::string_view path) {
    // A drive letter is part of a name here.
    return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

bool getAttributes(const char* path, unsigned& attributes) {
    std::string name = systemPath(path);
    struct stat st {};
    if (!statEntry(name.c_str(), st))
        return false;
    attributes = attributesOf(st, lastComponent(name));
    return true;
}

bool setReadOnly(const char* path, bool readOnly) {
    std::string name = systemPath(path);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}) : (mode | S_IWUSR);
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(name.c_str(), mode) == 0;
}

bool sameFile(const char* first, const char* second) {
    struct stat a {
    }, b{};
    return ::stat(systemPath(first).c_str(), &a) == 0 &&
           ::stat(systemPath(second).c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int removeFile(const char* path) {
    std::string name = systemPath(path);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return -1;
    return ::unlink(name.c_str()) == 0 ? 0 : -1;
}

int renameNoReplace(const char* from, const char* to) {
    std::string source = systemPath(from);
    std::string target = systemPath(to);
#if defined(__linux__) && defined(SYS_renameat2)
    if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
#endif
    // Where the file system cannot rename without replacing, a hard link claims the new name
    // atomically (it fails when the name exists) and the old name is then let go.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (::link(source.c_str(), target.c_str()) != 0)
        return -1;
    if (::unlink(source.c_str()) != 0) {
        ::unlink(target.c_str());
        return -1;
    }
    return 0;
}

int renameReplace(const char* from, const char* to) {
    return ::rename(systemPath(from).c_str(), systemPath(to).c_str()) == 0 ? 0 : -1;
}

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool changeDirectory(const char* path) { return ::chdir(systemPath(path).c_str()) == 0; }

// ---------------------------------------------------------------------------------------------

// POSIX names compare byte for byte, letters' case included.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    return detail::matchWildcard(pattern, name, false);
}

struct DirSearch::State {
    std::string directory;   // as the pattern wrote it, with its separator, or empty
    std::string systemDir;   // the directory handed to the system
    std::string namePattern; // the last component
    unsigned attributeSet = 0;
    DIR* dir = nullptr;
    bool single = false; // the last component has no wildcards: one lookup, no listing
    bool done = false;

    bool accept(const struct stat& st, const std::string& name, DirEntry& entry) const {
        unsigned attributes = attributesOf(st, name);
        unsigned excluding = attributes & (attrHidden | attrSystem | attrDirectory);
        if ((excluding & ~attributeSet) != 0)
            return false;
        entry.name = name;
        entry.attributes = attributes;
        entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        return true;
    }
};

DirSearch::DirSearch(const char* pattern, unsigned attributeSet) : state_(new State) {
    std::string_view written(pattern);
    auto separator = written.find_last_of("/\\");
    state_->directory = separator == std::string_view::npos
                            ? std::string()
                            : std::string(written.substr(0, separator + 1));
    state_->namePattern =
        std::string(separator == std::string_view::npos ? written : written.substr(separator + 1));
    state_->systemDir =
        state_->directory.empty() ? std::string(".") : systemPath(state_->directory);
    state_->attributeSet = attributeSet;
    state_->single = !hasWildcards(state_->namePattern);
    if (state_->namePattern.empty()) {
        state_->done = true;
    } else if (!state_->single) {
        state_->dir = ::opendir(state_->systemDir.c_str());
        state_->done = state_->dir == nullptr;
    }
}

DirSearch::~DirSearch() {
    if (state_->dir != nullptr)
        ::closedir(state_->dir);
}

const std::string& DirSearch::directory() const { return state_->directory; }

bool DirSearch::next(DirEntry& entry) {
    State& s = *state_;
    if (s.done)
        return false;
    if (s.single) {
        s.done = true;
        std::string full = s.systemDir + "/" + s.namePattern;
        struct stat st {};
        return statEntry(full.c_str(), st) && s.accept(st, s.namePattern, entry);
    }
    while (dirent* d = ::readdir(s.dir)) {
        std::string name = d->d_name;
        if (!wildcardMatch(s.namePattern, name))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(s.dir), d->d_name, &st, 0) != 0 &&
            ::fstatat(::dirfd(s.dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (s.accept(st, name, entry))
            return true;
    }
    s.done = true;
    return false;
}

// ---------------------------------------------------------------------------------------------

Error identityOf(const char* path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(systemPath(path).c_str(), &st) != 0)
        return posix::lastSystemError();
    identity = posix::identityFrom(st);
    return {};
}

int NativeAccess::fd(const File& file) { return file.native_->fd; }

void NativeAccess::adopt(File& file, int fd) {
    file.close();
    file.native_->fd = fd;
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

bool File::isOpen() const { return native_->fd >= 0; }

namespace {

// Fails with the given errno, keeping it for the caller.
bool failWith(Error* reason, int error) {
    if (reason != nullptr)
        *reason = posix::errorFrom(error);
    errno = error;
    return false;
}

} // namespace

bool File::open(const char* path, unsigned mode, Error* reason, FileIdentity* opened) {
    close();
    int flags = O_CLOEXEC | O_NOCTTY;
    if ((mode & forRead) && (mode & forWrite))
        flags |= O_RDWR;
    else if (mode & forWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & create)
        flags |= O_CREAT;
    if (mode & truncate)
        flags |= O_TRUNC;
    if (mode & append)
        flags |= O_APPEND;
    if (mode & exclusive)
        flags |= O_EXCL;
    if (mode & noFollow)
        flags |= O_NOFOLLOW;
    std::string name = systemPath(path);
    if (mode & regularOnly) {
        // Told beforehand, a FIFO or device is not even opened (which could wait for a writer
        // or act on the device); the non-blocking open and the check of what was opened below
        // cover a name that changes in between.
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return failWith(reason, S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
        } else if (errno == ELOOP || !(mode & create)) {
            return failWith(reason, errno);
        }
        flags |= O_NONBLOCK;
    }
    int result;
    do {
        result = ::open(name.c_str(), flags, 0666);
    } while (result < 0 && retryable(errno));
    if (result < 0)
        return failWith(reason, errno);
    struct stat st {};
    if (::fstat(result, &st) != 0 || S_ISDIR(st.st_mode) ||
        ((mode & regularOnly) && !S_ISREG(st.st_mode))) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(result);
        return failWith(reason, error);
    }
    // A regular file reads and writes alike whether or not it is non-blocking: the flag is
    // cleared only where it would matter, which saves two calls on every profile opened.
    if ((flags & O_NONBLOCK) && !S_ISREG(st.st_mode))
        ::fcntl(result, F_SETFL, ::fcntl(result, F_GETFL) & ~O_NONBLOCK);
    native_->fd = result;
    native_->error = 0;
    if (opened != nullptr)
        *opened = posix::identityFrom(st);
    return true;
}

Error File::lastError() const { return posix::errorFrom(native_->error); }

std::ptrdiff_t File::read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(native_->fd, buffer, size);
        if (got >= 0)
            return got;
        if (!retryable(errno)) {
            native_->error = errno;
            return got;
        }
    }
}

std::ptrdiff_t File::readAt(std::int64_t offset, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::pread(native_->fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (!retryable(errno)) {
            native_->error = errno;
            return got;
        }
    }
}

bool File::writeAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = ::write(native_->fd, p, size);
        if (put < 0) {
            if (retryable(errno))
                continue;
            native_->error = errno;
            return false;
        }
        if (put == 0) {
            native_->error = ENOSPC;
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::rewind() {
    if (::lseek(native_->fd, 0, SEEK_SET) == 0)
        return true;
    native_->error = errno;
    return false;
}

bool File::sync() {
    if (::fsync(native_->fd) == 0)
        return true;
    native_->error = errno;
    return false;
}

void File::startSync(std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
    // Starts the write-out of the range's dirty pages without waiting for any of it.
    ::sync_file_range(native_->fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
}

#if defined(__linux__)
namespace {

// The system's count of a file's pages in memory (since Linux 6.5; its call has the same
// number on every architecture this builds for, and no wrapper in older C libraries).
struct PageCounts {
    std::uint64_t cached, dirty, writingOut, evicted, recentlyEvicted;
};
constexpr long cachestatCall = 451;

// The count of the file's dirty pages, or -1 where the system cannot tell.
long long dirtyPages(int fd) {
    struct {
        std::uint64_t offset, length; // a length of 0: to the end
    } whole{0, 0};
    PageCounts counts{};
    if (::syscall(cachestatCall, fd, &whole, &counts, 0) != 0)
        return -1;
    return static_cast<long long>(counts.dirty);
}

} // namespace
#endif

void File::writeOutPages() {
#if defined(__linux__)
    // What matters is only the pages written through a shared mapping: such a page stays
    // writable, so that later writes to it move no time, until its write-out begins, which
    // makes it read-only again, and the write after that moves the times. Starting the
    // write-out of every dirty page does that for each of them at once, without waiting for
    // the disk: a reader never waits for the pages of a writer (a copy just made, say). A page
    // already on its way to the disk is passed over by that start, though, and it may have
    // been written again through a mapping since its write-out began: only when pages are
    // left dirty (or the system cannot count them) is the write-out waited for, as a sync of
    // the file would, which leaves no page writable.
    if (dirtyPages(native_->fd) == 0)
        return;
    ::sync_file_range(native_->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (dirtyPages(native_->fd) != 0)
        ::sync_file_range(native_->fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
#endif
}

std::int64_t File::size() const {
    struct stat st {};
    if (::fstat(native_->fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

Error File::identity(FileIdentity& identity) const {
    struct stat st {};
    if (::fstat(native_->fd, &st) != 0)
        return posix::lastSystemError();
    identity = posix::identityFrom(st);
    return {};
}

bool File::close() {
    if (native_->fd < 0)
        return true;
    int result = ::close(native_->fd);
    native_->fd = -1;
    // After EINTR the descriptor is gone on Linux; what was written is not known to be lost.
    if (result == 0 || errno == EINTR)
        return true;
    native_->error = errno;
    return false;
}

bool File::copyFrom(File& source) {
    int from = source.native_->fd;
    int to = native_->fd;
#if defined(__linux__)
    // The kernel copies file to file without a trip through user memory, and may share
    // extents on file systems that can; it declines for devices, pipes and append mode.
    for (;;) {
        ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (retryable(errno))
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == ETXTBSY || errno == EPERM)
            break;
        native_->error = errno;
        return false;
    }
#endif
    // A large buffer keeps the loop's system calls few; its size bounds the memory.
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::unique_ptr<char[]> block(new char[blockSize]);
    for (;;) {
        std::ptrdiff_t got = source.read(block.get(), blockSize);
        if (got == 0)
            return true;
        if (got < 0 || !writeAll(block.get(), static_cast<std::size_t>(got)))
            return false;
    }
}

bool syncDirectoryOf(const char* path) {
    int dirFd = posix::openDirectoryOf(path);
    if (dirFd < 0)
        return false;
    bool ok = ::fsync(dirFd) == 0;
    ::close(dirFd);
    return ok;
}

} // namespace platform
