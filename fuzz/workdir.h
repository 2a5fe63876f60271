// The fuzz targets' working directory: one per process (so that parallel fuzzing jobs never
// meet), in memory where the system offers /dev/shm, emptied before each input and removed at
// exit. A process that ends without running destructors (a sanitizer's report, a signal)
// leaves its directory behind; the next target to start removes those of processes gone.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <signal.h>
#include <unistd.h>

#include "../tests/common/scratch.h"

namespace fuzz_workdir {

inline constexpr char prefix[] = "vorlex-fuzz-";

class Directory {
public:
    Directory() {
        std::error_code error;
        std::filesystem::path base = ::access("/dev/shm", W_OK | X_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        // Named after the process, so that a leftover tells whose it was.
        for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + sizeof prefix - 1, nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(entry.path(), error);
        }
        std::string name = (base / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make a directory in " + base.string());
        path = name;
    }
    ~Directory() { removeAll(); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    void removeAll() const {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

inline Directory& directory() {
    static Directory dir;
    return dir;
}

// Removes the directory and everything in it, for a process about to end without running
// destructors.
inline void removeAll() { directory().removeAll(); }

// Removes everything in the directory; its path.
inline const std::filesystem::path& emptied() {
    const std::filesystem::path& path = directory().path;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return path;
}

} // namespace fuzz_workdir
