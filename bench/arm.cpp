// What arming the change watch costs right after the file was written, where a writer's pages
// may not be on the disk yet. With FILE alone, the time of arming a watch on it; with a
// section and two keys, the time of the IniFile lookup that arms it (of KEY2 right after one of
// KEY1, which makes the object keep the profile's text) and of the first lookup. Times in
// nanoseconds; the lookups' line also gives the values' length.
//
//   bench_arm FILE [SECTION KEY1 KEY2]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/watch.h"
#include "vorlex/inifile.h"

namespace {

using Clock = std::chrono::steady_clock;

long long since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

int timeArm(const char* name) {
    std::string path = std::filesystem::absolute(name).string();
    platform::File file;
    if (!file.open(path.c_str(), platform::File::forRead | platform::File::regularOnly)) {
        std::fprintf(stderr, "bench_arm: cannot open %s\n", name);
        return 1;
    }
    platform::ChangeWatch watch;
    auto start = Clock::now();
    platform::Error failed = watch.arm(path.c_str(), file);
    long long took = since(start);
    if (failed) {
        std::fprintf(stderr, "bench_arm: cannot watch %s\n", name);
        return 1;
    }
    std::printf("%lld\n", took);
    return 0;
}

long long timedLookup(IniFile& profile, const char* section, const char* key, std::size_t& length) {
    auto start = Clock::now();
    length += std::strlen(profile.readString(section, key, ""));
    return since(start);
}

int timeLookups(const char* file, const char* section, const char* key1, const char* key2) {
    IniFile profile;
    profile.setFileName(file, nullptr);
    if (profile.open(0) != 1) {
        std::fprintf(stderr, "bench_arm: cannot open %s\n", file);
        return 1;
    }
    std::size_t length = 0;
    long long first = timedLookup(profile, section, key1, length);
    long long second = timedLookup(profile, section, key2, length);
    std::printf("%lld %lld %zu\n", second, first, length);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return timeArm(argv[1]);
    if (argc == 5)
        return timeLookups(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: bench_arm FILE [SECTION KEY1 KEY2]\n");
    return 2;
}
