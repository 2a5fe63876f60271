// Looks one key up again and again through one IniFile, as a program that reads a setting
// whenever it needs it does: prints the best time per lookup in nanoseconds, of REPEAT runs of
// COUNT lookups each, after the first two (the first scans the file, the second may keep its
// text), and the value's length, so that no lookup can be left out.
//
//   bench_repeat FILE SECTION KEY COUNT REPEAT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorlex/inifile.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_repeat FILE SECTION KEY COUNT REPEAT\n");
        return 2;
    }
    const char* section = argv[2];
    const char* key = argv[3];
    long count = std::atol(argv[4]);
    int repeat = std::atoi(argv[5]);
    IniFile profile;
    profile.setFileName(argv[1], nullptr);
    if (profile.open(0) != 1) {
        std::fprintf(stderr, "bench_repeat: cannot open %s\n", argv[1]);
        return 1;
    }
    std::size_t length = 0;
    for (int i = 0; i < 2; ++i)
        length += std::strlen(profile.readString(section, key, ""));
    long long best = -1;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i)
            length += std::strlen(profile.readString(section, key, ""));
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %zu\n", count > 0 ? best / count : 0, length);
    return 0;
}
