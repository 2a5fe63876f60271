// File-system services that a profile rewritten through a temporary copy needs beyond fs.h:
// telling whether a name still refers to the file that was opened through it, finding the file
// that a symbolic link finally names, and handing a file's owner on to its replacement.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What identifies a file independently of its names, its size and when it last changed.
struct FileStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // last change of the data, ns since 1970; 0 when not known
    bool regular = false;      // a plain file, not a directory, device or the like

    bool sameFile(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
    // The same file, still of the same size and last changed at the same moment.
    bool sameVersion(const FileStatus& other) const {
        return sameFile(other) && size == other.size && modified == other.modified;
    }
};

// The status of the file a path names, following symbolic links; false when there is none.
bool statusOf(const char* path, FileStatus& status);

// True when the path's last component is a symbolic link.
bool isSymbolicLink(const char* path);

// The path of the file that a chain of symbolic links ends at, so that a rewrite can replace
// that file and leave the links in place; the path itself when it is no link or the chain
// cannot be followed.
std::string finalTarget(const char* path);

// Gives the file at path the owner and group of the file at model, as far as the process may;
// false when it could not.
bool copyOwner(const char* model, const char* path);

// An exclusive lock on the directory that holds a file, held while the object lives: writers
// whose temporary copies share one name in that directory take turns through it.
class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Waits for the lock on the directory of the file at path; false when it cannot be had.
    bool acquire(const char* path);

private:
    int handle_ = -1;
};

} // namespace platform
