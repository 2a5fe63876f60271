// POSIX implementation of the writers' lock (flock on the file, polled so that the wait has a
// time bound) and of the replacement through a temporary beside the file (created with O_EXCL
// and O_NOFOLLOW, flocked while it lives, fsync'd, renamed, the directory fsync'd).
#include "platform/replace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "native.h"
#include "replacement.h"
#include "temporary.h"

namespace platform {

namespace {

constexpr int deepestLinkChain = 40; // as the system's own limit on following links
constexpr int creationAttempts = 16;

// The file that a chain of symbolic links starting at name ends at, which may be missing (a
// dangling link); a relative link is read from its own directory, so that the result stays as
// close to the given name as the links allow.
Error resolveLinks(std::string name, std::string& target) {
    for (int depth = 0; depth < deepestLinkChain; ++depth) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return posix::lastSystemError();
            target = name;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            target = name;
            return {};
        }
        char link[PATH_MAX];
        ssize_t length = ::readlink(name.c_str(), link, sizeof link - 1);
        if (length <= 0)
            return posix::lastSystemError();
        std::string next(link, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            auto slash = name.find_last_of('/');
            if (slash != std::string::npos)
                next = name.substr(0, slash + 1) + next;
        }
        name = next;
    }
    return posix::errorFrom(ELOOP);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Random bits for a temporary's name.
std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // Without the system's randomness the time and the process still keep writers apart;
        // the exclusive creation catches what they do not.
        static std::uint64_t counter = 0;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) ^
               (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
               (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
    }
    return bits;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporaries of earlier writers in directory whose names begin with prefix and
// that no live writer holds: each live one is locked by its writer, so a lock taken here
// proves its writer gone.
void removeLeftovers(const std::string& directory, const std::string& prefix) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!detail::isTemporaryName(name, prefix))
            continue;
        std::string path = directory + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            sameFile(held, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Closes a descriptor, keeping errno as it was.
void closeQuietly(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// Makes a directory's entries durable; a directory this user may not read cannot be flushed
// and is left to the system.
Error syncDirectory(const std::string& directory) {
    Error result;
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0)
            result = posix::lastSystemError();
        closeQuietly(dir);
    }
    return result;
}

// Whether a failed link() says only that this file system gives no second names.
bool noHardLinks(int error) {
    return error == EPERM || error == EMLINK || error == EXDEV || error == ENOTSUP ||
           error == EOPNOTSUPP || error == ENOSYS;
}

// Puts a durable copy of the bytes of the file at source into a new file at path, with the
// source's permissions and, as far as the process may give it, its owner.
Error copyInto(const std::string& source, const std::string& path) {
    int from = ::open(source.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (from < 0)
        return posix::lastSystemError();
    struct stat model {};
    int to = ::fstat(from, &model) == 0
                 ? ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                 : -1;
    if (to < 0) {
        Error error = posix::lastSystemError();
        closeQuietly(from);
        return error;
    }
    if (::fchown(to, model.st_uid, model.st_gid) != 0) {
        // A process that may not give a file away keeps it as its own: no failure.
    }
    std::vector<char> block(1 << 16);
    bool copied = ::fchmod(to, model.st_mode & 07777) == 0;
    while (copied) {
        ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t put = 0; copied && put < got;) {
            ssize_t now = ::write(to, block.data() + put, static_cast<std::size_t>(got - put));
            if (now < 0 && errno == EINTR)
                continue;
            copied = now > 0;
            put += now > 0 ? now : 0;
        }
    }
    copied = copied && ::fsync(to) == 0;
    Error error = copied ? Error() : posix::lastSystemError();
    closeQuietly(from);
    if (::close(to) != 0 && !error)
        error = posix::lastSystemError();
    if (error)
        ::unlink(path.c_str());
    return error;
}

// Gives the file at target a second name, durable, at a fresh temporary beside it whose name
// begins with prefix; the temporary's path in temporary.
Error linkTemporary(const std::string& target, const std::string& directory,
                    const std::string& prefix, std::string& temporary) {
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        temporary = directory + "/" + detail::temporaryName(prefix, randomBits());
        if (::link(target.c_str(), temporary.c_str()) == 0) {
            // The old bytes are durable before any name depends on them.
            int fd = ::open(target.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
            Error error = fd < 0 || ::fsync(fd) != 0 ? posix::lastSystemError() : Error();
            if (fd >= 0)
                closeQuietly(fd);
            if (error)
                ::unlink(temporary.c_str());
            return error;
        }
        if (errno == EEXIST)
            continue;
        if (!noHardLinks(errno))
            return posix::lastSystemError();
        Error error = copyInto(target, temporary);
        if (error.code() != ErrorCode::alreadyExists)
            return error;
    }
    return posix::errorFrom(EEXIST);
}

// Puts the old content of the file at target in the backup's place, durably: a temporary
// holding it, renamed over the backup, the directory flushed.
Error keepBackup(const std::string& target, const std::string& directory,
                 const std::string& backup) {
    std::string temporary;
    if (Error error =
            linkTemporary(target, directory, detail::temporaryPrefix(nameOf(target)), temporary))
        return error;
    if (::rename(temporary.c_str(), backup.c_str()) != 0) {
        Error error = posix::lastSystemError();
        ::unlink(temporary.c_str());
        return error;
    }
    return syncDirectory(directory);
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct WriterLock::Native {
    int fd = -1;
};

WriterLock::WriterLock() : native_(std::make_unique<Native>()) {}

WriterLock::~WriterLock() { release(); }

bool WriterLock::held() const { return native_->fd >= 0; }

void WriterLock::release() {
    if (native_->fd >= 0)
        ::close(native_->fd);
    native_->fd = -1;
}

Error WriterLock::acquire(const char* path, std::chrono::milliseconds limit) {
    release();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string name = systemPath(path);
    // The wait polls, so that it can end at its bound: short pauses at first, since a writer
    // holds the lock for one rewrite, growing to a few milliseconds, with the process's own
    // jitter so that waiting writers do not wake in step.
    auto pause = std::chrono::microseconds(50 + ::getpid() % 50);
    const auto longestPause = std::chrono::microseconds(4000);
    for (;;) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0)
            return posix::lastSystemError();
        if (!S_ISREG(st.st_mode))
            return Error(ErrorCode::notRegular, 0);
        int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return posix::lastSystemError();
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Error(ErrorCode::notRegular, 0);
        }
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                Error error = posix::lastSystemError();
                ::close(fd);
                return error;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return Error(ErrorCode::timedOut, 0);
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, longestPause);
        }
        // The lock counts only while the name still refers to the locked file: one that was
        // replaced while this writer waited is let go, and the new one is locked instead.
        struct stat now {};
        if (::stat(name.c_str(), &now) == 0 && sameFile(now, opened)) {
            native_->fd = fd;
            return {};
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            return Error(ErrorCode::timedOut, 0);
    }
}

// ---------------------------------------------------------------------------------------------

void Replacement::abandon() {
    Native& n = *native_;
    if (!n.active)
        return;
    n.file.close();
    ::unlink(n.temporary.c_str());
    n.active = false;
}

Error Replacement::begin(const char* path) {
    abandon();
    Native& n = *native_;
    n.replaced = false;
    if (Error error = resolveLinks(systemPath(path), n.target))
        return error;
    struct stat model {};
    bool exists = ::stat(n.target.c_str(), &model) == 0;
    if (!exists && errno != ENOENT)
        return posix::lastSystemError();
    if (exists && !S_ISREG(model.st_mode))
        return Error(ErrorCode::notRegular, 0);

    n.directory = posix::directoryOf(n.target);
    const std::string prefix = detail::temporaryPrefix(nameOf(n.target));
    removeLeftovers(n.directory, prefix);

    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt == creationAttempts)
            return posix::errorFrom(EEXIST);
        n.temporary = n.directory + "/" + detail::temporaryName(prefix, randomBits());
        // Only the owner may open it until it carries the file's own permissions.
        fd = ::open(n.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return posix::lastSystemError();
        }
        // The lock tells other writers that this temporary is alive. A writer cleaning up may
        // have taken it, and removed the name, between the creation and here: then another name.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
            ::lstat(n.temporary.c_str(), &named) != 0 || !sameFile(held, named)) {
            ::close(fd);
            fd = -1;
        }
    }
    NativeAccess::adopt(n.file, fd);
    n.active = true;
    if (exists) {
        // The owner first, where the process may give it away, then the permission bits, which
        // a change of owner may have cut.
        struct stat own {};
        if (::fstat(fd, &own) == 0 && (own.st_uid != model.st_uid || own.st_gid != model.st_gid) &&
            ::fchown(fd, model.st_uid, model.st_gid) != 0) {
            // A process that may not give a file away keeps it as its own: no failure.
        }
        if (::fchmod(fd, model.st_mode & 07777) != 0) {
            Error error = posix::lastSystemError();
            abandon();
            return error;
        }
    }
    return {};
}

Error Replacement::commit(const std::string& backupSuffix) {
    Native& n = *native_;
    if (!n.active)
        return Error(ErrorCode::other, EBADF);
    if (!n.file.sync()) {
        Error error = n.file.lastError();
        abandon();
        return error;
    }
    struct stat old {};
    if (!backupSuffix.empty() && ::stat(n.target.c_str(), &old) == 0)
        if (Error error = keepBackup(n.target, n.directory, n.target + backupSuffix)) {
            abandon();
            return error;
        }
    if (::rename(n.temporary.c_str(), n.target.c_str()) != 0) {
        Error error = posix::lastSystemError();
        abandon();
        return error;
    }
    n.active = false;
    n.replaced = true;
    // The rename is durable once the directory is.
    Error result = syncDirectory(n.directory);
    if (!n.file.close() && !result)
        result = n.file.lastError();
    return result;
}

} // namespace platform
