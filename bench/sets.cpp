// A run of writes through one IniFile, each setting one key of the profile to a new value:
// prints the time of COUNT writes in nanoseconds.
//
//   bench_sets FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorlex/inifile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_sets FILE COUNT\n");
        return 2;
    }
    int count = std::atoi(argv[2]);
    auto start = std::chrono::steady_clock::now();
    IniFile profile;
    profile.setFileName(argv[1], nullptr);
    if (profile.open(0) != 1)
        return 1;
    for (int i = 0; i < count; ++i) {
        std::string value = "value " + std::to_string(i);
        if (profile.writeString("section0", "key0", value.c_str()) != 1)
            return 1;
    }
    profile.close();
    long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    std::printf("%lld\n", took);
    return 0;
}
