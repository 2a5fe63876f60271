// The cost of refresh() of an unchanged profile: prints the best time of one call in
// nanoseconds over COUNT calls, and 0.
//
//   bench_profile_refresh FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vorlex/profile.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    vorlex::Profile profile = vorlex::Profile::load(argv[1]);
    long count = std::atol(argv[2]);
    auto start = std::chrono::steady_clock::now();
    long changed = 0;
    for (long i = 0; i < count; ++i)
        changed += profile.refresh() ? 1 : 0;
    auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    std::printf("%lld %ld\n", static_cast<long long>(took / (count > 0 ? count : 1)), changed);
    return 0;
}
