// The temporaries' names.
#include "temporary.h"

#include <algorithm>

namespace platform::detail {

namespace {

constexpr std::size_t longestNamePart = 200; // of the file's name within a temporary's name
constexpr char temporaryMark[] = ".vorlex-";
constexpr char temporaryEnd[] = ".tmp";
constexpr std::size_t endLength = sizeof temporaryEnd - 1;
constexpr std::size_t randomDigits = 12;

} // namespace

std::string temporaryPrefix(const std::string& name) {
    // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict) for a literal added
    // to a temporary string.
    std::string prefix(1, '.');
    prefix.append(name, 0, longestNamePart).append(temporaryMark);
    return prefix;
}

std::string temporaryName(const std::string& prefix, std::uint64_t randomBits) {
    static const char digits[] = "0123456789abcdef";
    std::string name = prefix;
    for (std::size_t i = 0; i < randomDigits; ++i, randomBits >>= 4)
        name += digits[randomBits & 0xF];
    return name + temporaryEnd;
}

bool isTemporaryName(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + randomDigits + endLength ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - endLength, endLength, temporaryEnd) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       entry.end() - static_cast<std::ptrdiff_t>(endLength),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace platform::detail
