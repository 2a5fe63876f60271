// The cost of refresh() of an unchanged profile beside its floor, the one look at the file
// that it makes: COUNT calls of each in batches of a thousand, in turns. Prints the mean time
// of one refresh() in its best batch and of one look alone in its best batch, in nanoseconds,
// as the other benchmarks take the best of their runs, and the number of refresh() calls that
// read the file again (0).
//
//   bench_profile_refresh FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/fs.h"
#include "vorlex/profile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long batch = 1000;

// The time of one batch of calls.
template <class Call> long long timed(Call&& call) {
    auto start = Clock::now();
    for (long i = 0; i < batch; ++i)
        call();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    vorlex::Profile profile = vorlex::Profile::load(argv[1]);
    long batches = std::atol(argv[2]) / batch;
    long long bestRefresh = -1, bestLook = -1;
    long changed = 0;
    bool lookFailed = false;
    for (long b = 0; b < (batches > 0 ? batches : 1); ++b) {
        long long a = timed([&] { changed += profile.refresh() ? 1 : 0; });
        long long c = timed([&] {
            platform::FileIdentity identity;
            if (platform::identityOf(argv[1], identity))
                lookFailed = true;
        });
        if (bestRefresh < 0 || a < bestRefresh)
            bestRefresh = a;
        if (bestLook < 0 || c < bestLook)
            bestLook = c;
    }
    if (lookFailed)
        return 1;
    std::printf("%lld %lld %ld\n", bestRefresh / batch, bestLook / batch, changed);
    return 0;
}
