// Times the change check that every lookup served from memory makes, alone: COUNT checks of
// one armed watch on FILE, best of REPEAT runs, in nanoseconds. The floor under key-by-key
// loading, whatever the lookup itself costs. With "unwatched", the check a lookup makes where
// no watch can be armed instead: the identity of the file its name leads to.
//
//   bench_check FILE COUNT REPEAT [unwatched]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/fs.h"
#include "platform/watch.h"

int main(int argc, char** argv) {
    bool unwatched = argc == 5 && std::string_view(argv[4]) == "unwatched";
    if (argc != 4 && !unwatched) {
        std::fprintf(stderr, "usage: bench_check FILE COUNT REPEAT [unwatched]\n");
        return 2;
    }
    std::string path = std::filesystem::absolute(argv[1]).string();
    long count = std::atol(argv[2]);
    int repeat = std::atoi(argv[3]);
    platform::FileIdentity before;
    if (unwatched && platform::identityOf(path.c_str(), before)) {
        std::fprintf(stderr, "bench_check: cannot read %s\n", path.c_str());
        return 1;
    }
    platform::File file;
    platform::ChangeWatch watch;
    if (!unwatched &&
        (!file.open(path.c_str(), platform::File::forRead | platform::File::regularOnly) ||
         watch.arm(path.c_str(), file))) {
        std::fprintf(stderr, "bench_check: cannot watch %s\n", path.c_str());
        return 1;
    }
    long long best = -1;
    long changes = 0;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            platform::FileIdentity now;
            changes +=
                unwatched
                    ? (platform::identityOf(path.c_str(), now) || !now.unchanged(before) ? 1 : 0)
                    : (watch.changed() ? 1 : 0);
        }
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld %ld\n", best, changes);
    return 0;
}
