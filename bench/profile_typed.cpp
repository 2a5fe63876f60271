// What get<int> costs beside get and the standard parse of the view it gives, over every key
// of a generated profile of integer values ("keyN = NUMBER"). The profile is loaded once; the
// two ways take turns for PASSES passes over every key, so that both meet the same moments of
// a busy machine. Prints the best pass of get<int> and the best pass of get with
// std::from_chars, in nanoseconds, and a checksum of the numbers.
//
//   bench_profile_typed FILE SECTIONS KEYS PASSES
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorlex/profile.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Names {
    std::vector<std::string> sections, keys;
};

long long typed(const vorlex::Profile& profile, const Names& names, long long& sum) {
    auto start = Clock::now();
    for (const std::string& section : names.sections)
        for (const std::string& key : names.keys)
            if (std::optional<int> value = profile.get<int>(section, key))
                sum += *value;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

long long parsed(const vorlex::Profile& profile, const Names& names, long long& sum) {
    auto start = Clock::now();
    for (const std::string& section : names.sections)
        for (const std::string& key : names.keys)
            if (std::optional<std::string_view> text = profile.get(section, key)) {
                int value = 0;
                std::from_chars(text->data(), text->data() + text->size(), value);
                sum += value;
            }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_profile_typed FILE SECTIONS KEYS PASSES\n");
        return 2;
    }
    Names names;
    for (int s = 0; s < std::atoi(argv[2]); ++s)
        names.sections.push_back("section" + std::to_string(s));
    for (int k = 0; k < std::atoi(argv[3]); ++k)
        names.keys.push_back("key" + std::to_string(k));
    int passes = std::atoi(argv[4]);
    const vorlex::Profile profile = vorlex::Profile::load(argv[1]);
    long long bestTyped = -1, bestParsed = -1, typedSum = 0, parsedSum = 0;
    for (int pass = 0; pass < passes; ++pass) {
        long long a = typed(profile, names, typedSum);
        long long b = parsed(profile, names, parsedSum);
        if (bestTyped < 0 || a < bestTyped)
            bestTyped = a;
        if (bestParsed < 0 || b < bestParsed)
            bestParsed = b;
    }
    if (typedSum != parsedSum)
        return 1;
    std::printf("%lld %lld %lld\n", bestTyped, bestParsed, typedSum);
    return 0;
}
