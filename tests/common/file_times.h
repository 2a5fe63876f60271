// Test helpers: changing a file the way tools that keep its times do.
#pragma once

#include <stdexcept>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {

// Writes bytes over the start of a file in place and puts its access and modification times
// back as they were, as an edit followed by `touch -r` does: only the change time shows the
// write. Writes again until the change time has moved, since a coarse file-system clock may not
// have ticked since the file last changed.
inline void rewriteKeepingTimes(const std::string& path, const std::string& bytes) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        throw std::runtime_error("cannot examine " + path);
    for (;;) {
        int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path);
        struct stat after {};
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        bool done =
            ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
            ::futimens(fd, times) == 0 && ::fstat(fd, &after) == 0;
        ::close(fd);
        if (!done)
            throw std::runtime_error("cannot rewrite " + path);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
        const struct timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace testing_support
#endif
