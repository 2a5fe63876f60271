// The keys above the first header as IniFile's enumeration gives them, and the rule of names
// the listings share.
#include <algorithm>

#include "command_internal.h"

namespace inifile_command {

namespace {

bool sameLetters(char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

} // namespace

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

} // namespace inifile_command
