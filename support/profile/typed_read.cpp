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

// An integer as read: its sign and magnitude, or not one.
struct Integer {
    bool valid;
    bool negative;
    unsigned long long magnitude;
};

// An integer of decimal or "0x" hexadecimal digits after an optional sign; not valid when the
// text is not one, or its magnitude exceeds 64 bits.
Integer parseInteger(std::string_view text) {
    Integer read{false, false, 0};
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        read.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return read;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), read.magnitude, base);
    read.valid = error == std::errc() && end == text.data() + text.size();
    return read;
}

// The usual value, decimal digits alone: true with their magnitude for 1 to 19 of them, which
// cannot pass 64 bits; false for anything else, which parseInteger reads.
bool plainDecimal(std::string_view text, unsigned long long& magnitude) {
    if (text.empty() || text.size() > 19)
        return false;
    unsigned long long read = 0;
    for (char c : text) {
        auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9)
            return false;
        read = read * 10 + digit;
    }
    magnitude = read;
    return true;
}

} // namespace

std::optional<long long> Profile::getSigned(std::string_view section, std::string_view key,
                                            long long low, long long high) const {
    const profile_detail::EntryRecord* entry = snapshot_->lookup(section, key);
    if (entry == nullptr)
        return std::nullopt;
    std::string_view value = snapshot_->entryValue(*entry);
    unsigned long long plain;
    if (plainDecimal(value, plain) && plain <= static_cast<unsigned long long>(high))
        return static_cast<long long>(plain);
    Integer read = parseInteger(withoutTrailingBlanks(value));
    if (read.valid) {
        if (!read.negative && read.magnitude <= static_cast<unsigned long long>(high))
            return static_cast<long long>(read.magnitude);
        // The magnitude of the lowest, -(low + 1) + 1, without overflow.
        if (read.negative && read.magnitude <= static_cast<unsigned long long>(-(low + 1)) + 1)
            return read.magnitude == 0 ? 0 : -static_cast<long long>(read.magnitude - 1) - 1;
    }
    profile_detail::throwBadInteger(snapshot_->path, section, key, entry->line, value, low,
                                    static_cast<unsigned long long>(high));
}

std::optional<unsigned long long> Profile::getUnsigned(std::string_view section,
                                                       std::string_view key,
                                                       unsigned long long high) const {
    const profile_detail::EntryRecord* entry = snapshot_->lookup(section, key);
    if (entry == nullptr)
        return std::nullopt;
    std::string_view value = snapshot_->entryValue(*entry);
    unsigned long long plain;
    if (plainDecimal(value, plain) && plain <= high)
        return plain;
    Integer read = parseInteger(withoutTrailingBlanks(value));
    if (read.valid && read.magnitude <= high && (!read.negative || read.magnitude == 0))
        return read.magnitude;
    profile_detail::throwBadInteger(snapshot_->path, section, key, entry->line, value, 0, high);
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
