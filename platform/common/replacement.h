// What a Replacement holds, the same on every system; each system's replace.cpp makes, commits
// and abandons the temporary, and common/replace.cpp gives the rest.
#pragma once

#include <string>

#include "platform/fs.h"
#include "platform/replace.h"

namespace platform {

struct Replacement::Native {
    std::string target;    // the file replaced
    std::string directory; // its directory
    std::string temporary; // the temporary's path
    File file;
    bool active = false;
    bool replaced = false;
};

} // namespace platform
