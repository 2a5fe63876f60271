// Lookups in any scope: one key's value by IniFile's scan, every value of a key in a profile
// read whole, and the rules of names they share.
#include <algorithm>

#include "command_internal.h"

namespace inifile_command {

namespace {

bool sameLetters(char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// Whether the key line is the key's by the prefix rule: its text from the first non-blank
// character (after a byte order mark) begins with the key.
bool beginsWithKey(std::string_view line, std::string_view key) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.size() < key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (!sameLetters(line[i], key[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::string_view> lookUp(IniFile& profile, const char* section, const char* key,
                                       bool prefix, std::string& held) {
    profile.setMatching(prefix ? IniFile::Matching::prefix : IniFile::Matching::exact);
    if (!isTopScope(section)) {
        if (profile.readString(section, key, nullptr) == nullptr)
            return std::nullopt;
        return profile.valueRead();
    }
    // Above the first header: the first key line of the key there.
    std::optional<std::string> value;
    std::string_view name(key);
    forEachTopEntry(profile, [&](const IniFile::Entry& entry) {
        if (value)
            return;
        bool same = prefix ? beginsWithKey(entry.line, name) : sameName(entry.name, name);
        if (same)
            value.emplace(entry.value);
    });
    if (!value)
        return std::nullopt;
    held = std::move(*value);
    return std::string_view(held);
}

void forEachTopEntry(IniFile& profile, const std::function<void(const IniFile::Entry&)>& visit) {
    bool above = true;
    profile.forEachEntry([&](const IniFile::Entry* run, std::size_t count) {
        for (std::size_t i = 0; i < count && above; ++i) {
            if (run[i].isSection)
                above = false;
            else
                visit(run[i]);
        }
    });
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetters);
}

std::vector<std::string_view> valuesOf(const vorlex::Profile& profile, const char* section,
                                       std::string_view key, bool prefix) {
    if (section != nullptr)
        return profile.getAll(section, key);
    // The whole file is one scope, every header in it an ordinary line, one without its "]"
    // too.
    std::vector<std::string_view> values;
    for (const vorlex::Entry& entry : profile.entries())
        if (prefix ? beginsWithKey(entry.text, key) : sameName(entry.key, key))
            values.push_back(entry.value);
    return values;
}

} // namespace inifile_command
