// What an edit may store: a section name, key and value that read back exactly as given.
#include "profile_internal.h"

namespace vorlex::profile_detail {

namespace {

bool holdsBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

// Why a header of the section would not read back as it: empty when it would.
std::string sectionLoss(std::string_view section) {
    if (holdsBreak(section))
        return "a line end or Ctrl-Z in section " + quoted(section);
    std::string header = headerOf(section);
    std::string_view name = *exactSection(header);
    if (name != section)
        return "section " + quoted(section) + ", which would read back as " + quoted(name);
    return {};
}

// Why a key line of the key and value would not read back as them: empty when it would.
std::string keyLineLoss(std::string_view key, std::string_view value) {
    if (key.empty())
        return "an empty key";
    if (holdsBreak(key) || holdsBreak(value))
        return "a line end or Ctrl-Z in key " + quoted(key) + " or its value";
    std::string line = keyLineOf(key, value);
    // Read back as the file's first line too, where a byte order mark would be taken away.
    std::string_view text = significant(line, true);
    auto readKey = exactKey(text);
    if (!readKey || text.size() != line.size())
        return "key " + quoted(key) + ", which would not read back as a key";
    if (*readKey != key)
        return "key " + quoted(key) + ", which would read back as " + quoted(*readKey);
    std::string_view readValue = valueOf(text);
    if (readValue != value)
        return "value " + quoted(value) + ", which would read back as " + quoted(readValue);
    return {};
}

} // namespace

void checkStorable(const std::vector<Edit::Change>& changes, const std::string& file) {
    using Kind = Edit::Change::Kind;
    for (const Edit::Change& change : changes) {
        std::string loss = sectionLoss(change.section);
        if (loss.empty() && change.kind == Kind::renameSection) {
            if (change.section.empty() || change.key.empty())
                loss = "a rename from or to section '', which has no header";
            else
                loss = sectionLoss(change.key);
        }
        if (loss.empty() && (change.kind == Kind::set || change.kind == Kind::remove))
            loss = keyLineLoss(change.key, change.kind == Kind::set ? change.value : "");
        if (!loss.empty())
            throwUnstorable(file, loss);
    }
}

} // namespace vorlex::profile_detail
