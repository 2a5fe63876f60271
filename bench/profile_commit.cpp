// The cost of an Edit's commit on a loaded profile: COUNT commits, each setting one key of
// the section to a new value (so that every one rewrites the file). Prints the best and the
// mean time of one commit, in nanoseconds.
//
//   bench_profile_commit FILE SECTION KEY COUNT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorlex/profile.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    using Clock = std::chrono::steady_clock;
    vorlex::Profile profile = vorlex::Profile::load(argv[1]);
    long count = std::max(1L, std::atol(argv[4]));
    long long best = -1, total = 0;
    for (long i = 0; i < count; ++i) {
        std::string value = "value" + std::to_string(i);
        auto start = Clock::now();
        bool changed = profile.edit().set(argv[2], argv[3], value).commit();
        long long took =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        if (!changed)
            return 1;
        total += took;
        best = best < 0 || took < best ? took : best;
    }
    std::printf("%lld %lld\n", best, total / count);
    return 0;
}
