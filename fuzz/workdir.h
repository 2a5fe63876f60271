// The fuzz targets' working directory: one per process (so that parallel fuzzing jobs never
// meet), in memory where the system offers /dev/shm, emptied before each input.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "../tests/common/scratch.h"

namespace fuzz_workdir {

inline void removeAll();

inline testing_support::ScratchDir& directory() {
    static testing_support::ScratchDir dir = [] {
        if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0)
            ::setenv("TMPDIR", "/dev/shm", 1);
        // A sanitizer's report ends the process without destructors: the directory goes first.
        __sanitizer_set_death_callback(removeAll);
        return testing_support::ScratchDir();
    }();
    return dir;
}

// Removes the directory and everything in it; for a process about to die.
inline void removeAll() {
    std::error_code ignored;
    std::filesystem::remove_all(directory().path(), ignored);
}

// Removes everything in the directory; its path.
inline const std::filesystem::path& emptied() {
    const std::filesystem::path& path = directory().path();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return path;
}

} // namespace fuzz_workdir
