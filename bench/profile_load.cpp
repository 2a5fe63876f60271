// Loads every key of a generated profile through one Profile, as a program reading its
// settings does: one load, then each key by get. Prints as bench_load does.
//
//   bench_profile_load FILE SECTIONS KEYS REPEAT
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "load_loop.h"
#include "vorlex/profile.h"

namespace {

struct Load {
    // Kept until the time is taken, as the peers keep what they read.
    std::optional<vorlex::Profile> profile;

    bool load(const char* file, const std::vector<std::string>& sectionNames,
              const std::vector<std::string>& keyNames, std::size_t& checksum) {
        profile = vorlex::Profile::load(file);
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                if (auto value = profile->get(section, key))
                    checksum += value->size();
        return true;
    }
};

} // namespace

int main(int argc, char** argv) { return timeLoads<Load>(argc, argv, "bench_profile_load"); }
