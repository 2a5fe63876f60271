// The command relay module: joins its parameters into one command line and hands the line to
// the host. Every string step is a call of a host service through the module's service table.
#pragma once

#include <cstdint>

namespace tamvik {

// The command line buffer holds this many characters, the terminating zero included.
inline constexpr unsigned lineSize = 512;

// The first position in haystack at which needle begins, without regard to case as the host's
// services 50 and 109 decide it, or a null pointer when there is none.
const char* findNoCase(const char* haystack, const char* needle);

} // namespace tamvik
