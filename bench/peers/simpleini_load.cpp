// Peer: SimpleIni reads the whole profile into memory and parses it in place, then every key is
// looked up; prints the best time of REPEAT loads in nanoseconds and a checksum of the values.
//
//   peer_simpleini_load FILE SECTIONS KEYS REPEAT
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#define SI_NO_CONVERSION // plain bytes: the fastest way the library reads
#include <SimpleIni.h>

#include "../load_loop.h"

namespace {

struct Load {
    CSimpleIniA ini;

    bool load(const char* file, const std::vector<std::string>& sectionNames,
              const std::vector<std::string>& keyNames, std::size_t& checksum) {
        if (ini.LoadFile(file) < 0)
            return false;
        for (const std::string& section : sectionNames)
            for (const std::string& key : keyNames)
                checksum += std::strlen(ini.GetValue(section.c_str(), key.c_str(), ""));
        return true;
    }
};

} // namespace

int main(int argc, char** argv) { return timeLoads<Load>(argc, argv, "peer_simpleini_load"); }
