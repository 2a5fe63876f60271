// Shared by the POSIX implementation files: the directory that holds a file, opened.
#pragma once

#include <string>

#include <fcntl.h>

#include "platform/fs.h"

namespace platform::posix {

// Opens the directory that holds the file at path (written with either separator) for
// reading; the descriptor, or -1.
inline int openDirectoryOf(const char* path) {
    std::string name = systemPath(path);
    auto slash = name.find_last_of('/');
    std::string directory =
        slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace platform::posix
