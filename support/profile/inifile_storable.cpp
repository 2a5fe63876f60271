// What IniFile can store: what either class can (profile_storable.cpp), on lines no longer than
// a piece; and what writeString, which writes the key line as it is given, refuses: only the
// bytes no line can hold.
#include <utility>

#include "inifile_internal.h"

namespace vorlex::profile_detail {

// A section is checked once for the edits of it that follow one another; an edit's key line
// after its section.
std::string editsLoss(const IniFile::Edits& edits, std::size_t longestLine) {
    using Kind = IniFile::Edits::Kind;
    const std::string* checkedSection = nullptr; // the last section found storable
    for (const IniFile::Edits::Edit& edit : edits.all()) {
        std::string loss;
        if (edit.section && !(checkedSection != nullptr && *checkedSection == *edit.section)) {
            loss = sectionLoss(*edit.section, longestLine);
            checkedSection = &*edit.section;
        }
        if (edit.kind == Kind::renameSection) {
            if (loss.empty() && (edit.section->empty() || edit.value.empty()))
                loss = "a rename from or to section '', which has no header";
            if (loss.empty())
                loss = sectionLoss(edit.value, longestLine);
        } else if (loss.empty() && edit.kind != Kind::removeSection &&
                   edit.kind != Kind::renameKey) {
            loss = keyLineLoss(edit.key, edit.value, longestLine);
        }
        if (!loss.empty())
            return loss;
    }
    return {};
}

std::string writeLoss(const char* section, const char* key, const char* value) {
    const std::pair<const char*, const char*> parts[] = {
        {"section", section}, {"key", key}, {"value", value}};
    for (const auto& [part, text] : parts) {
        if (text == nullptr)
            continue;
        if (std::string_view what = breakIn(text); !what.empty())
            return std::string("the ") + part + " holds " + std::string(what);
    }
    return {};
}

} // namespace vorlex::profile_detail

using namespace vorlex::profile_detail;

std::string IniFile::unstorable(const char* section, const char* key, const char* value) const {
    std::string loss = section != nullptr ? sectionLoss(section, pieceLength) : std::string();
    return loss.empty() ? keyLineLoss(key, value != nullptr ? value : "", pieceLength) : loss;
}
std::string IniFile::unstorable(const Edits& edits) const { return editsLoss(edits); }
