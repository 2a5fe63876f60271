// Peer: inih parses the profile once into a hash map, then every key is looked up in it; prints
// the best time of REPEAT loads in nanoseconds and a checksum of the values.
//
//   peer_inih_load FILE SECTIONS KEYS REPEAT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <ini.h>

namespace {

using Map = std::unordered_map<std::string, std::string>;

int keep(void* user, const char* section, const char* name, const char* value) {
    // The first line of a key wins, as in the other loaders.
    static_cast<Map*>(user)->emplace(std::string(section) + '\n' + name, value);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: peer_inih_load FILE SECTIONS KEYS REPEAT\n");
        return 2;
    }
    int sections = std::atoi(argv[2]);
    int keys = std::atoi(argv[3]);
    int repeat = std::atoi(argv[4]);
    std::vector<std::string> names;
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < keys; ++k)
            names.push_back("section" + std::to_string(s) + '\n' + "key" + std::to_string(k));
    long long best = -1;
    std::size_t checksum = 0;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        checksum = 0;
        Map map;
        if (ini_parse(argv[1], keep, &map) < 0)
            return 1;
        for (const std::string& name : names) {
            auto found = map.find(name);
            checksum += found != map.end() ? found->second.size() : 0;
        }
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %zu\n", best, checksum);
    return 0;
}
