// The conversions of Profile::get<T>: strict integers, flags and numbers with a fraction.
#include <charconv>
#include <cmath>

#include "profile_internal.h"

namespace vorlex {

namespace {

// The value without the blanks that may follow it.
std::string_view withoutTrailingBlanks(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

// The magnitude and sign of an integer of decimal or "0x" hexadecimal digits after an
// optional sign; false when the text is not one, or its magnitude exceeds 64 bits.
bool parseInteger(std::string_view text, bool& negative, unsigned long long& magnitude) {
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

long long Profile::readSigned(const Found& found, std::string_view section, std::string_view key,
                              long long low, long long high) const {
    bool negative;
    unsigned long long magnitude;
    std::string_view text = withoutTrailingBlanks(found.value);
    if (parseInteger(text, negative, magnitude)) {
        if (!negative && magnitude <= static_cast<unsigned long long>(high))
            return static_cast<long long>(magnitude);
        // The magnitude of the lowest, -(low + 1) + 1, without overflow.
        if (negative && magnitude <= static_cast<unsigned long long>(-(low + 1)) + 1)
            return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    }
    std::string wanted = "an integer from " + std::to_string(low) + " to " + std::to_string(high);
    profile_detail::throwBadValue(snapshot_->path, section, key, found.line, found.value,
                                  wanted.c_str());
}

unsigned long long Profile::readUnsigned(const Found& found, std::string_view section,
                                         std::string_view key, unsigned long long high) const {
    bool negative;
    unsigned long long magnitude;
    std::string_view text = withoutTrailingBlanks(found.value);
    if (parseInteger(text, negative, magnitude) && magnitude <= high &&
        (!negative || magnitude == 0))
        return magnitude;
    std::string wanted = "an integer from 0 to " + std::to_string(high);
    profile_detail::throwBadValue(snapshot_->path, section, key, found.line, found.value,
                                  wanted.c_str());
}

void Profile::convert(const Found& found, std::string_view section, std::string_view key,
                      bool& value) const {
    static constexpr std::string_view yes[] = {"1", "true", "yes", "on"};
    static constexpr std::string_view no[] = {"0", "false", "no", "off"};
    std::string_view text = withoutTrailingBlanks(found.value);
    for (std::size_t i = 0; i < 4; ++i) {
        if (profile_detail::sameNoCase(text, yes[i])) {
            value = true;
            return;
        }
        if (profile_detail::sameNoCase(text, no[i])) {
            value = false;
            return;
        }
    }
    profile_detail::throwBadValue(snapshot_->path, section, key, found.line, found.value,
                                  "a flag (1/0, true/false, yes/no, on/off)");
}

void Profile::convert(const Found& found, std::string_view section, std::string_view key,
                      double& value) const {
    std::string_view text = withoutTrailingBlanks(found.value);
    if (!text.empty() && text[0] == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        profile_detail::throwBadValue(snapshot_->path, section, key, found.line, found.value,
                                      "a number");
}

void Profile::convert(const Found& found, std::string_view, std::string_view,
                      std::string& value) const {
    value.assign(found.value);
}

} // namespace vorlex
