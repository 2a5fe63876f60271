// A small model of the profile format, written from its rules rather than from the class: what
// a lookup answers and which bytes a write leaves on disk, for any profile bytes.
//
// The rules: the data ends at the first Ctrl-Z and has no carriage returns (a CR LF reads as a
// line feed, a lone CR is dropped); it is seen in pieces, each a line up to and including its
// line feed, or the next 1023 characters of a longer one. A byte order mark that begins the
// data belongs to the first piece but not to what that piece is taken for. A piece is a header
// or a comment by its first character that is not white space ("[", or ";" and "#"); every
// other piece is a candidate key line. Sections and keys match by prefix, ASCII letters without
// regard to case, the first match winning; a named section's keys end at the next header,
// while without a section every piece but a comment is a candidate. A value is the text after
// the line's first "=", without the white space after it and without its line feed. A write
// copies every piece, puts "key = value" (or the key alone) in place of the key's piece or at
// the end of its scope, a "[section]" header at the end when the section is missing, begins
// each line it adds on a line of its own, and writes every line feed as CR LF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile_model {

inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::size_t pieceLength = 1023;

inline bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text a reader sees in the file's bytes.
inline std::string textOf(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t cr = std::min(bytes.find('\r', at), bytes.size());
        text.append(bytes.substr(at, cr - at));
        at = cr + 1;
    }
    return text;
}

// The bytes a writer puts on disk for a text: every line feed as CR LF.
inline std::string bytesOf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = std::min(text.find('\n', at), text.size());
        bytes.append(text.substr(at, lf - at));
        if (lf < text.size())
            bytes.append("\r\n");
        at = lf + 1;
    }
    return bytes;
}

struct Piece {
    std::string_view whole; // as read, a leading byte order mark included
    std::string_view body;  // what the piece is classified by: without that mark
    std::size_t start;      // the first character of body that is not white space

    bool header() const { return start < body.size() && body[start] == '['; }
    bool comment() const {
        return start < body.size() && (body[start] == ';' || body[start] == '#');
    }
    bool hasMark() const { return whole.size() != body.size(); }

    // By prefix, the header's text from its "[" begins with "[section]"; exactly, the text
    // between the "[" and the first "]", without white space around it, is the section.
    bool headerOf(std::string_view section, bool exact) const {
        if (!header())
            return false;
        if (exact) {
            const std::size_t close = body.find(']', start);
            return close != std::string_view::npos &&
                   sameNoCase(trimmed(body.substr(start + 1, close - start - 1)), section);
        }
        return body.size() - start >= section.size() + 2 &&
               sameNoCase(body.substr(start + 1, section.size()), section) &&
               body[start + 1 + section.size()] == ']';
    }
    // By prefix, the text from the first non-blank character begins with the key; exactly,
    // the text up to the first "=", without white space around it, is the key.
    bool lineOf(std::string_view key, bool exact) const {
        if (comment())
            return false;
        if (exact) {
            const std::string_view text = body.substr(start);
            return sameNoCase(trimmed(text.substr(0, text.find('='))), key);
        }
        return body.size() - start >= key.size() && sameNoCase(body.substr(start, key.size()), key);
    }

    // The value of this piece taken as a key line: a read gives it as a zero-terminated text,
    // while a batch of edits compares it whole (zero bytes included) with the value it sets.
    std::string value(bool withZeros = false) const {
        std::string_view line = withZeros ? whole : whole.substr(0, whole.find('\0'));
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return "";
        std::size_t from = equals + 1;
        while (from < line.size() && blank(line[from]))
            ++from;
        line.remove_prefix(from);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        return std::string(line);
    }
};

// A piece of the given text, taken as a line that no byte order mark begins.
inline Piece pieceOf(std::string_view text) {
    Piece piece{text, text, 0};
    while (piece.start < text.size() && blank(text[piece.start]))
        ++piece.start;
    return piece;
}

inline std::vector<Piece> piecesOf(std::string_view text) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (end - at > pieceLength)
            end = at + pieceLength;
        Piece piece;
        piece.whole = text.substr(at, end - at);
        piece.body = piece.whole;
        if (at == 0 && piece.body.substr(0, byteOrderMark.size()) == byteOrderMark)
            piece.body.remove_prefix(byteOrderMark.size());
        piece.start = 0;
        while (piece.start < piece.body.size() && blank(piece.body[piece.start]))
            ++piece.start;
        pieces.push_back(piece);
        at = end;
    }
    return pieces;
}

// A profile's bytes as the rules see them, under one matching rule: its text and that text's
// pieces.
class Profile {
public:
    Profile(std::string_view bytes, bool exactMatching)
        : exact(exactMatching), text(textOf(bytes)), pieces(piecesOf(text)) {}
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::string& textSeen() const { return text; }

    // The value a lookup finds, or nothing.
    std::optional<std::string> lookup(const std::string* section, std::string_view key) const {
        const std::size_t at = find(section, key);
        if (at >= pieces.size())
            return std::nullopt;
        return pieces[at].value();
    }

    // The text after a write of the key (a null value removes it), line feeds as such.
    std::string written(const std::string* section, std::string_view key,
                        const std::string* value) const {
        std::string out;
        std::size_t i = 0;
        if (section != nullptr) {
            while (i < pieces.size() && !pieces[i].headerOf(*section, exact))
                out += pieces[i++].whole;
            if (i < pieces.size()) {
                out += pieces[i++].whole;
            } else {
                ownLine(out);
                out += "[" + *section + "]\n";
            }
        }
        bool found = false;
        bool stopped = false;
        for (; i < pieces.size(); ++i) {
            if (section != nullptr && pieces[i].header()) {
                stopped = true;
                break;
            }
            if (pieces[i].lineOf(key, exact)) {
                found = true;
                break;
            }
            out += pieces[i].whole;
        }
        if (found && pieces[i].hasMark())
            out += byteOrderMark;
        if (value != nullptr) {
            ownLine(out);
            out += key;
            if (!value->empty())
                out += " = " + *value;
            out += '\n';
        }
        if (stopped)
            out += pieces[i].whole;
        if (found || stopped)
            for (++i; i < pieces.size(); ++i)
                out += pieces[i].whole;
        return out;
    }

    // The text after a removal that adds nothing: the key's piece dropped, the line end it
    // carried kept when the piece before it belongs to the same line; none when the section or
    // the key is missing.
    std::optional<std::string> removed(const std::string* section, std::string_view key) const {
        const std::size_t at = find(section, key);
        if (at >= pieces.size())
            return std::nullopt;
        std::string out;
        for (std::size_t i = 0; i < at; ++i)
            out += pieces[i].whole;
        dropped(out, pieces[at]);
        for (std::size_t i = at + 1; i < pieces.size(); ++i)
            out += pieces[i].whole;
        return out;
    }

    // The text after every header of the section has gone with the lines up to the next
    // header, with the line ends that removal keeps; none when there is no such header (or
    // the section is empty, which names no header).
    std::optional<std::string> sectionRemoved(std::string_view section) const {
        std::string out;
        bool any = false;
        bool removing = false;
        for (const Piece& piece : pieces) {
            if (piece.header())
                removing = !section.empty() && piece.headerOf(section, exact);
            if (removing) {
                dropped(out, piece);
                any = true;
            } else {
                out += piece.whole;
            }
        }
        if (!any)
            return std::nullopt;
        return out;
    }

private:
    static bool atLineStart(const std::string& out) {
        return out.empty() || out.back() == '\n' || out == byteOrderMark;
    }
    // A dropped piece leaves the mark that began the file, and the line end it carried where
    // a kept piece began that line, so that no two lines join.
    static void dropped(std::string& out, const Piece& piece) {
        if (piece.hasMark())
            out += byteOrderMark;
        if (piece.whole.back() == '\n' && !atLineStart(out))
            out += '\n';
    }
    static void ownLine(std::string& out) {
        if (!atLineStart(out))
            out += '\n';
    }

    // The index of the key's piece, or the number of pieces.
    std::size_t find(const std::string* section, std::string_view key) const {
        std::size_t i = 0;
        if (section != nullptr) {
            while (i < pieces.size() && !pieces[i].headerOf(*section, exact))
                ++i;
            if (i == pieces.size())
                return i;
            ++i;
        }
        for (; i < pieces.size(); ++i) {
            if (section != nullptr && pieces[i].header())
                return pieces.size();
            if (pieces[i].lineOf(key, exact))
                return i;
        }
        return pieces.size();
    }

    bool exact;
    std::string text;
    std::vector<Piece> pieces; // views into text
};

// A batch of edits made in one rewrite: the profile's pieces, each edit dropping some and adding
// whole lines, under the rules of a lookup; the lines each edit adds begin lines of their own,
// and a dropped piece keeps the line end it carried where a kept piece began that line, both
// decided when the result is written out, so that a line an edit adds and a later one drops
// leaves nothing behind.
class Batch {
public:
    Batch(std::string_view text, bool exactMatching) : exact(exactMatching) {
        for (const Piece& piece : piecesOf(text)) {
            if (piece.hasMark())
                mark = true;
            if (!piece.body.empty())
                items.push_back({std::string(piece.body), false, false});
        }
    }

    void set(const std::string* section, const std::string& key, const std::string& value) {
        const Scope scope = find(section, key);
        const std::string line = key + (value.empty() ? "" : " = " + value) + "\n";
        if (scope.found < items.size()) {
            if (pieceOf(items[scope.found].text).value(true) == value)
                return;
            items[scope.found].removed = true;
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(scope.found) + 1,
                         {line, true, false});
        } else if (scope.end <= items.size()) {
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(scope.end),
                         {line, true, false});
        } else {
            items.push_back({"[" + *section + "]\n", true, false});
            items.push_back({line, true, false});
        }
    }

    void remove(const std::string* section, const std::string& key) {
        const Scope scope = find(section, key);
        if (scope.found < items.size())
            items[scope.found].removed = true;
    }

    void removeSection(const std::string& section) {
        if (section.empty())
            return;
        bool removing = false;
        for (Item& item : items) {
            if (item.removed)
                continue;
            const Piece piece = pieceOf(item.text);
            if (piece.header())
                removing = piece.headerOf(section, exact);
            if (removing)
                item.removed = true;
        }
    }

    // The text the batch leaves, line feeds as such.
    std::string text() const {
        std::string out = mark ? std::string(byteOrderMark) : std::string();
        bool atLineStart = true;
        for (const Item& item : items) {
            const bool ended = item.text.back() == '\n';
            if (item.removed) {
                // Only a piece of the file carried a line end; a line added and dropped again
                // leaves nothing.
                if (ended && !item.added && !atLineStart) {
                    out += '\n';
                    atLineStart = true;
                }
                continue;
            }
            if (item.added && !atLineStart)
                out += '\n';
            out += item.text;
            atLineStart = ended;
        }
        return out;
    }

private:
    struct Item {
        std::string text; // a piece, or a line an edit added
        bool added;
        bool removed;
    };
    // Where a key stands: the index of its line, or beyond the items; where its scope ends (the
    // place a new line of it goes), or beyond the items when its section has no header. The
    // empty section is the lines above the first header.
    struct Scope {
        std::size_t found = SIZE_MAX;
        std::size_t end = SIZE_MAX;
    };

    Scope find(const std::string* section, std::string_view key) const {
        Scope scope;
        std::size_t i = 0;
        if (section != nullptr && !section->empty()) {
            while (i < items.size() &&
                   (items[i].removed || !pieceOf(items[i].text).headerOf(*section, exact)))
                ++i;
            if (i == items.size())
                return scope;
            ++i;
        }
        for (; i < items.size(); ++i) {
            if (items[i].removed)
                continue;
            const Piece piece = pieceOf(items[i].text);
            if (section != nullptr && piece.header())
                break;
            if (scope.found == SIZE_MAX && piece.lineOf(key, exact))
                scope.found = i;
        }
        scope.end = i;
        return scope;
    }

    bool exact;
    bool mark = false;
    std::vector<Item> items;
};

// The typed readings of a value, as the reads define them.
inline int flagOf(const std::optional<std::string>& value, int defaultValue) {
    if (!value)
        return defaultValue;
    switch (value->empty() ? '\0' : lower((*value)[0])) {
    case '\0':
    case '1':
    case 't':
    case 'y':
        return 1;
    case '0':
    case 'f':
    case 'n':
        return 0;
    default:
        return defaultValue;
    }
}

inline std::int32_t numberOf(const std::optional<std::string>& value, std::int32_t defaultValue) {
    if (!value)
        return defaultValue;
    std::string_view rest = *value;
    while (!rest.empty() && blank(rest[0]))
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (rest.size() >= 2 && rest[0] == '0' && lower(rest[1]) == 'x') {
        base = 16;
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '0') {
        base = 8;
    }
    const std::int64_t most = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : rest) {
        const char l = lower(c);
        const int digit = c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'z' ? l - 'a' + 10 : 99;
        if (digit >= base)
            break;
        magnitude = magnitude * base + digit;
        if (magnitude > most)
            magnitude = most;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

inline std::int16_t shortOf(std::int32_t number) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xffff));
}

} // namespace profile_model
