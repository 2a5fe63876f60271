// Loads every key of a generated profile through one IniFile, key by key, as a program reading
// its settings does: prints the best time of REPEAT loads in nanoseconds and a checksum of the
// values, so that no lookup can be left out.
//
//   bench_load FILE SECTIONS KEYS REPEAT
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "load_loop.h"
#include "vorlex/inifile.h"

namespace {

struct Load {
    IniFile profile;

    bool load(const char* file, const std::vector<std::string>& sectionNames,
              const std::vector<std::string>& keyNames, std::size_t& checksum) {
        profile.setFileName(file, nullptr);
        if (profile.open(0) != 1)
            return false;
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                checksum += std::strlen(profile.readString(section.c_str(), key.c_str(), ""));
        profile.close();
        return true;
    }
};

} // namespace

int main(int argc, char** argv) { return timeLoads<Load>(argc, argv, "bench_load"); }
