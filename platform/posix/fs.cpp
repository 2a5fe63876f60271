// POSIX implementation of the file-system services: MS-DOS attributes mapped onto permission
// bits, dot names and file types; wildcard searches over readdir; no-replace renames.
#include "platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include "directory.h"

namespace platform {

namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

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

std::string systemPath(std::string_view path) {
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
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

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // A pattern ending in ".*" also matches a name without any extension, as "*.*" and
    // "README.*" do for MS-DOS users.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos &&
        wildcardMatch(pattern.substr(0, pattern.size() - 2), name))
        return true;

    // Iterative glob match with backtracking to the last star: linear in practice.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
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

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

bool File::open(const char* path, unsigned mode, unsigned permissions) {
    close();
    int flags = O_CLOEXEC;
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
    int result;
    do {
        result = ::open(name.c_str(), flags, static_cast<mode_t>(permissions));
    } while (result < 0 && retryable(errno));
    if (result < 0)
        return false;
    struct stat st {};
    if (::fstat(result, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(result);
        errno = EISDIR;
        return false;
    }
    handle_ = result;
    return true;
}

std::ptrdiff_t File::read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd(handle_), buffer, size);
        if (got >= 0 || !retryable(errno))
            return got;
    }
}

bool File::writeAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = ::write(fd(handle_), p, size);
        if (put < 0) {
            if (retryable(errno))
                continue;
            return false;
        }
        if (put == 0)
            return false;
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::rewind() { return ::lseek(fd(handle_), 0, SEEK_SET) == 0; }

bool File::sync() { return ::fsync(fd(handle_)) == 0; }

std::int64_t File::size() const {
    struct stat st {};
    if (::fstat(fd(handle_), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int File::permissions() const {
    struct stat st {};
    if (::fstat(fd(handle_), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

bool File::setPermissions(unsigned permissions) {
    return ::fchmod(fd(handle_), static_cast<mode_t>(permissions)) == 0;
}

bool File::lock(bool exclusiveLock) {
    for (;;) {
        if (::flock(fd(handle_), exclusiveLock ? LOCK_EX : LOCK_SH) == 0)
            return true;
        if (!retryable(errno))
            return false;
    }
}

bool File::close() {
    if (handle_ < 0)
        return true;
    int result = ::close(fd(handle_));
    handle_ = -1;
    return result == 0 || errno == EINTR;
}

bool File::copyFrom(File& source) {
#if defined(__linux__)
    // The kernel copies file to file without a trip through user memory, and may share
    // extents on file systems that can; it declines for devices, pipes and append mode.
    for (;;) {
        ssize_t copied = ::copy_file_range(fd(source.handle_), nullptr, fd(handle_), nullptr,
                                           std::size_t{1} << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (retryable(errno))
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == ETXTBSY || errno == EPERM)
            break;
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
