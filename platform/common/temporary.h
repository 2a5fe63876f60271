// The names of the temporary copies a Replacement makes, the same on every system: the form
// is promised in replace.h, and only names of that form are ever taken for leftovers.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// What every temporary of the file named name (its last component) begins with.
std::string temporaryPrefix(const std::string& name);

// A temporary's name: the prefix, twelve hexadecimal digits of the random bits, the ending.
std::string temporaryName(const std::string& prefix, std::uint64_t randomBits);

// True when entry is a name temporaryName gives for this prefix.
bool isTemporaryName(const std::string& entry, const std::string& prefix);

} // namespace platform::detail
