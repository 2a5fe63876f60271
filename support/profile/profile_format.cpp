// The line rules of the profile format as a Profile reads them, and the names' hash.
#include <cstdio>
#include <cstring>

#include "profile_internal.h"

namespace vorlex::profile_detail {

// An empty start matches every text.
bool startsNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(start[i]))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only the front is trimmed; blanks at the end stay. A byte order mark counts as one on the first
// line alone.
std::string_view significant(std::string_view text, bool firstLine) {
    if (firstLine && text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// The first character is skipped unchecked, so the caller must know it is '['. The first ']' ends
// the name: "[ a ]b]" gives "a".
std::optional<std::string_view> exactSection(std::string_view text) {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimmed(text.substr(1, close - 1));
}

// Without an '=' the whole line is the key, since substr then runs to the end. A line "=x" gives
// an empty key, not nullopt.
std::optional<std::string_view> exactKey(std::string_view text) {
    if (!text.empty() && (text[0] == '[' || text[0] == ';' || text[0] == '#'))
        return std::nullopt;
    return trimmed(text.substr(0, text.find('=')));
}

// A line without '=' and one with nothing after it both give an empty value. Blanks at the end are
// kept, and later '=' signs belong to the value: "k = a=b" gives "a=b".
std::string_view valueOf(std::string_view text) {
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::string_view();
    std::size_t at = equals + 1;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return text.substr(at);
}

bool headerIs(std::string_view text, std::string_view section, bool prefix) {
    // The size test keeps the index of the ']' inside the text. No blanks are skipped here, so "[
    // a ]" is not section "a", though the exact rule below accepts it.
    if (prefix)
        return text.size() >= section.size() + 2 && startsNoCase(text.substr(1), section) &&
               text[section.size() + 1] == ']';
    auto name = exactSection(text);
    return name && sameNoCase(*name, section);
}

bool keyTextIs(std::string_view text, std::string_view key, bool prefix) {
    // The key is compared with the start of the whole line, so "Col" matches "Color=1".
    if (prefix)
        return startsNoCase(text, key);
    return sameNoCase(trimmed(text.substr(0, text.find('='))), key);
}

bool keyLineIs(std::string_view text, std::string_view key, bool prefix) {
    if (isComment(text) || (!text.empty() && text[0] == '['))
        return false;
    // An empty key matches no line by the exact rule, not even "=x".
    return (prefix || !key.empty()) && keyTextIs(text, key, prefix);
}

std::string headerOf(std::string_view section) {
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).append(1, ']');
    return header;
}

std::string keyLineOf(std::string_view key, std::string_view value) {
    std::string line(key);
    // An empty value leaves the key alone on its line, which valueOf reads back as empty.
    if (!value.empty())
        line.append(keyValueSeparator).append(value);
    return line;
}

std::string quoted(std::string_view text) {
    std::string result = "'";
    for (char c : text) {
        // A plain char may be signed; without the cast a byte such as 0xC3 could fail the range
        // test's intent and print as more than two digits. A tab becomes \x09 and a backslash
        // \x5C.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            result += escape;
        } else {
            result += c;
        }
    }
    return result + "'";
}

} // namespace vorlex::profile_detail
