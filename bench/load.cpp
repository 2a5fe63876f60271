// Loads every key of a generated profile through one IniFile, key by key, as a program reading
// its settings does: prints the best time of REPEAT loads in nanoseconds and a checksum of the
// values, so that no lookup can be left out.
//
//   bench_load FILE SECTIONS KEYS REPEAT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vorlex/inifile.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_load FILE SECTIONS KEYS REPEAT\n");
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
        IniFile profile;
        profile.setFileName(argv[1], nullptr);
        if (profile.open(0) != 1)
            return 1;
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                checksum += std::strlen(profile.readString(section.c_str(), key.c_str(), ""));
        profile.close();
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %zu\n", best, checksum);
    return 0;
}
