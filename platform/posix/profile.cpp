// POSIX implementation of the profile services: stat for identity, readlink for links, lchown
// for the owner.
#include "platform/profile.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

#include "directory.h"

namespace platform {

bool statusOf(const char* path, FileStatus& status) {
    struct stat st {};
    if (::stat(systemPath(path).c_str(), &st) != 0)
        return false;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    status.regular = S_ISREG(st.st_mode);
    return true;
}

bool isSymbolicLink(const char* path) {
    struct stat st {};
    return ::lstat(systemPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string finalTarget(const char* path) {
    std::string name = systemPath(path);
    // Each link is read in turn and a relative target is taken from the link's directory, so
    // that the result stays as close to the name the caller gave as the links allow.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name;
        char target[PATH_MAX];
        ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return systemPath(path);
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            auto slash = name.find_last_of('/');
            if (slash != std::string::npos)
                next = name.substr(0, slash + 1) + next;
        }
        name = next;
    }
    return systemPath(path);
}

bool copyOwner(const char* model, const char* path) {
    struct stat modelStatus {};
    struct stat st {};
    std::string name = systemPath(path);
    if (::stat(systemPath(model).c_str(), &modelStatus) != 0 || ::stat(name.c_str(), &st) != 0)
        return false;
    if (st.st_uid == modelStatus.st_uid && st.st_gid == modelStatus.st_gid)
        return true;
    return ::lchown(name.c_str(), modelStatus.st_uid, modelStatus.st_gid) == 0;
}

DirectoryLock::~DirectoryLock() {
    if (handle_ >= 0)
        ::close(handle_);
}

bool DirectoryLock::acquire(const char* path) {
    int handle = posix::openDirectoryOf(path);
    if (handle < 0)
        return false;
    while (::flock(handle, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(handle);
            return false;
        }
    }
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = handle;
    return true;
}

} // namespace platform
