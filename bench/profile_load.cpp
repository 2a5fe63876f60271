// Loads every key of a generated profile through one Profile, as a program reading its
// settings does: one load, then each key by get (or, with a fifth argument "int", by
// get<int> of the key's length). Prints as bench_load does.
//
//   bench_profile_load FILE SECTIONS KEYS REPEAT [int]
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "load_loop.h"
#include "vorlex/profile.h"

namespace {

struct Load {
    bool load(const char* file, const std::vector<std::string>& sectionNames,
              const std::vector<std::string>& keyNames, std::size_t& checksum) {
        vorlex::Profile profile = vorlex::Profile::load(file);
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                if (auto value = profile.get(section, key))
                    checksum += value->size();
        return true;
    }
};

} // namespace

int main(int argc, char** argv) { return timeLoads<Load>(argc, argv, "bench_profile_load"); }
