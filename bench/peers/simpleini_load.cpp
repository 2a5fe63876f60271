// Peer: SimpleIni reads the whole profile into memory and parses it in place, then every key is
// looked up; prints the best time of REPEAT loads in nanoseconds and a checksum of the values.
//
//   peer_simpleini_load FILE SECTIONS KEYS REPEAT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define SI_NO_CONVERSION // plain bytes: the fastest way the library reads
#include <SimpleIni.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: peer_simpleini_load FILE SECTIONS KEYS REPEAT\n");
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
        CSimpleIniA ini;
        if (ini.LoadFile(argv[1]) < 0)
            return 1;
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                checksum += std::strlen(ini.GetValue(section.c_str(), key.c_str(), ""));
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %zu\n", best, checksum);
    return 0;
}
