// The frame of the key-by-key load benchmarks, ours and its peers': takes FILE SECTIONS KEYS
// REPEAT, names the keys as the generated profile does (sectionN, keyN), times REPEAT loads and
// prints the best time in nanoseconds and the last load's checksum of the values.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Runs the benchmark named program. Each timed load makes a fresh Load, whose
// load(file, sectionNames, keyNames, checksum) loads the file once, adds each value's length to
// checksum and returns false when the file cannot be read; the Load is let go after the time
// is taken, so that freeing what it read is not timed. Returns main's status: 0, 1 when a load
// failed, 2 for a wrong command line.
template <typename Load> int timeLoads(int argc, char** argv, const char* program) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE SECTIONS KEYS REPEAT\n", program);
        return 2;
    }
    int sections = std::atoi(argv[2]);
    int keys = std::atoi(argv[3]);
    int repeat = std::atoi(argv[4]);
    std::vector<std::string> sectionNames, keyNames;
    for (int s = 0; s < sections; ++s)
        sectionNames.push_back("section" + std::to_string(s));
    for (int k = 0; k < keys; ++k)
        keyNames.push_back("key" + std::to_string(k));
    long long best = -1;
    std::size_t checksum = 0;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        checksum = 0;
        Load loader;
        if (!loader.load(argv[1], sectionNames, keyNames, checksum))
            return 1;
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %zu\n", best, checksum);
    return 0;
}
