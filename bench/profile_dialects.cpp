// Loads the same generated profile in classic and in each dialect that reads, then every key
// by get, the dialects by turns, and prints one row for each: the dialect, the best time in
// nanoseconds, its ratio to classic's, and the checksum of the values (the same for all: the file
// reads alike in each).
//
//   bench_profile_dialects FILE SECTIONS KEYS REPEAT
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorlex/profile.h"

namespace {

struct Row {
    long long best = -1;
    std::size_t checksum = 0;
};

// One load in the dialect and every key by get, timed into row.
void timeOnce(const char* file, vorlex::Dialect dialect, const std::vector<std::string>& sections,
              const std::vector<std::string>& keys, Row& row) {
    vorlex::ProfileOptions options;
    options.dialect = dialect;
    auto start = std::chrono::steady_clock::now();
    std::size_t checksum = 0;
    vorlex::Profile profile = vorlex::Profile::load(file, options);
    for (const std::string& section : sections)
        for (const std::string& key : keys)
            if (auto value = profile.get(section, key))
                checksum += value->size();
    long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    if (row.best < 0 || took < row.best)
        row.best = took;
    row.checksum = checksum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_profile_dialects FILE SECTIONS KEYS REPEAT\n");
        return 2;
    }
    std::vector<std::string> sections, keys;
    for (int s = 0; s < std::atoi(argv[2]); ++s)
        sections.push_back("section" + std::to_string(s));
    for (int k = 0; k < std::atoi(argv[3]); ++k)
        keys.push_back("key" + std::to_string(k));
    int repeat = std::atoi(argv[4]);
    const std::vector<vorlex::Dialect> dialects{vorlex::Dialect::classic, vorlex::Dialect::git,
                                                vorlex::Dialect::php,     vorlex::Dialect::python,
                                                vorlex::Dialect::desktop, vorlex::Dialect::systemd,
                                                vorlex::Dialect::mysql};
    // The dialects take turns, each round beginning with the next, so that a slower spell of
    // the machine, or what the load before leaves behind, falls on all alike.
    std::vector<Row> rows(dialects.size());
    for (int r = 0; r < repeat; ++r)
        for (std::size_t i = 0; i < dialects.size(); ++i) {
            std::size_t d = (i + static_cast<std::size_t>(r)) % dialects.size();
            timeOnce(argv[1], dialects[d], sections, keys, rows[d]);
        }
    for (std::size_t d = 0; d < dialects.size(); ++d)
        std::printf("%-8s %12lld %6.2f %zu\n",
                    std::string(vorlex::dialectName(dialects[d])).c_str(), rows[d].best,
                    static_cast<double>(rows[d].best) / static_cast<double>(rows[0].best),
                    rows[d].checksum);
    return 0;
}
