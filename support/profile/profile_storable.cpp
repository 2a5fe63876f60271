// What an edit of either class may store: a section name, key and value that read back exactly
// as given, by either matching rule, under their header and as the file's first line.
#include "profile_internal.h"

namespace vorlex::profile_detail {

std::string_view breakIn(std::string_view text) {
    std::size_t at = text.find_first_of(std::string_view("\r\n\x1a", 3));
    if (at == std::string_view::npos)
        return {};
    if (text[at] == '\x1a')
        return "a Ctrl-Z";
    if (text[at] == '\r' && text.substr(at + 1, 1) != "\n")
        return "a CR";
    return "a line end";
}

namespace {

bool holdsBreak(std::string_view text) { return !breakIn(text).empty(); }

// Whether a line of the given length, with its line feed, is longer than longestLine allows.
bool tooLong(std::size_t length, std::size_t longestLine) {
    return longestLine != 0 && length + 1 > longestLine;
}

} // namespace

std::string sectionLoss(std::string_view section, std::size_t longestLine) {
    if (holdsBreak(section))
        return "a line end or Ctrl-Z in section " + quoted(section);
    std::string header = headerOf(section);
    if (tooLong(header.size(), longestLine))
        return "a section name longer than " + std::to_string(longestLine - 3) + " characters";
    std::string_view name = *exactSection(header); // it begins with "[" and holds a "]"
    if (name != section)
        return "section " + quoted(section) + ", which would read back as " + quoted(name);
    return {};
}

std::string keyLineLoss(std::string_view key, std::string_view value, std::size_t longestLine) {
    if (key.empty())
        return "an empty key";
    if (holdsBreak(key) || holdsBreak(value))
        return "a line end or Ctrl-Z in key " + quoted(key) + " or its value";
    std::string line = keyLineOf(key, value);
    if (tooLong(line.size(), longestLine))
        return "a key and value longer than " + std::to_string(longestLine - 4) + " characters";
    // Read back as the file's first line too, where a byte order mark would be taken away.
    std::string_view text = significant(line, true);
    auto readKey = exactKey(text);
    if (!readKey)
        return "key " + quoted(key) + ", which would not read back as a key";
    if (*readKey != key)
        return "key " + quoted(key) + ", which would read back as " + quoted(*readKey);
    // A lookup by prefix finds the line only when it begins with the key itself.
    if (text.size() != line.size())
        return "key " + quoted(key) + ", which a lookup by prefix would not find";
    std::string_view readValue = valueOf(text);
    if (readValue != value)
        return "value " + quoted(value) + ", which would read back as " + quoted(readValue);
    return {};
}

void checkStorable(const std::vector<Edit::Change>& changes, const std::string& file) {
    using Kind = Edit::Change::Kind;
    for (const Edit::Change& change : changes) {
        std::string loss = sectionLoss(change.section, 0);
        if (loss.empty() && change.kind == Kind::renameSection) {
            if (change.section.empty() || change.key.empty())
                loss = "a rename from or to section '', which has no header";
            else
                loss = sectionLoss(change.key, 0);
        }
        bool sets = change.kind == Kind::set || change.kind == Kind::setInFile;
        if (loss.empty() &&
            (sets || change.kind == Kind::remove || change.kind == Kind::removeInFile))
            loss = keyLineLoss(change.key, sets ? change.value : "", 0);
        if (!loss.empty())
            throwUnstorable(file, loss);
    }
}

} // namespace vorlex::profile_detail
