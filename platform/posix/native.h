// Shared by the POSIX implementation files: the descriptor behind a File, the translation of
// errno into the layer's Error, and the directory that holds a file, opened.
#pragma once

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

struct File::Native {
    int fd = -1;
    int error = 0; // errno of the last failed call, 0 when none failed
};

// Lets the implementation hand a descriptor to a File and read it back.
struct NativeAccess {
    static int fd(const File& file);
    // Makes file own fd (closing what it had).
    static void adopt(File& file, int fd);
};

namespace posix {

// The layer's error for an errno value.
Error errorFrom(int error);

// The layer's error for the errno of the call that just failed.
inline Error lastSystemError() { return errorFrom(errno); }

// The identity of the file a status describes.
FileIdentity identityFrom(const struct stat& st);

// The directory part of a system path ("." for a bare name, "/" for a name under the root).
inline std::string directoryOf(const std::string& name) {
    auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
}

// Opens the directory that holds the file at path (written with either separator) for
// reading; the descriptor, or -1.
inline int openDirectoryOf(const char* path) {
    return ::open(directoryOf(systemPath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace posix
} // namespace platform
