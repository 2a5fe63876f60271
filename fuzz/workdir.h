// The fuzz targets' working directory: one per process (so that parallel fuzzing jobs never
// meet), in memory where the system offers /dev/shm, emptied before each input.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "../tests/common/scratch.h"

namespace fuzz_workdir {

inline testing_support::ScratchDir& directory() {
    static testing_support::ScratchDir dir = [] {
        if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0)
            ::setenv("TMPDIR", "/dev/shm", 1);
        return testing_support::ScratchDir();
    }();
    return dir;
}

// Removes the directory and everything in it, for a process about to end without running
// destructors. (A sanitizer's report leaves the directory behind: its one death callback is
// libFuzzer's, which saves the input.)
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
