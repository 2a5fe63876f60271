// Reading a text in a dialect: each line by the dialect's rules into the Snapshot's records,
// the names and values it decodes kept beside the text.
#include <algorithm>
#include <cstring>

#include "line_scan.h"
#include "profile_internal.h"

namespace vorlex::profile_detail {

namespace {

using Rules = DialectRules;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAlpha(c) || (c >= '0' && c <= '9'); }

std::string_view trimmedBlanks(const char* from, const char* to) {
    return trimmed(std::string_view(from, static_cast<std::size_t>(to - from)));
}

// What a backslash before c stands for where c is among the escapes a dialect reads
// (letters): \n, \t, \r and \b their control characters, \s a space, any other (\" \' \\)
// the character itself; 0 where the dialect does not read it.
char escapeOf(char c, std::string_view letters) {
    if (c == '\0' || letters.find(c) == std::string_view::npos)
        return 0;
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'b':
        return '\b';
    case 's':
        return ' ';
    default:
        return c;
    }
}

class Reader {
public:
    Reader(Snapshot& snapshot, const Rules& rules)
        : s(snapshot), r(rules), text(snapshot.text), limit(snapshot.text + snapshot.size) {
        auto mark = [](bool* set, std::string_view chars) {
            for (char c : chars)
                set[static_cast<unsigned char>(c)] = true;
        };
        std::string specials;
        auto markSpecial = [&](std::string_view chars) {
            mark(special, chars);
            specials.append(chars);
        };
        mark(lineComments, r.lineComments);
        mark(inlineComments, r.inlineComments);
        colonSeparates = r.separators.find(':') != std::string_view::npos;
        markSpecial(r.inlineComments);
        if (r.quotes == Rules::Quotes::escaped)
            markSpecial("\\");
        else if (r.quotes == Rules::Quotes::bracketed)
            markSpecial("\"'\\");
        else if (r.quotes != Rules::Quotes::none)
            markSpecial("\"\\");
        if (r.quotes == Rules::Quotes::toggled) {
            // Tabs become spaces; the other blanks are ends that the decoding looks at.
            mark(special, "\t\v\f\r");
            controlsSpecial = true;
        }
#if VORLEX_PROFILE_SSE2
        // At most four characters besides the controls, the first repeated where fewer.
        for (std::size_t i = 0; i < 4; ++i)
            wanted[i] =
                _mm_set1_epi8(specials.empty() ? '\n' : specials[std::min(i, specials.size() - 1)]);
        controlBound = _mm_set1_epi8(controlsSpecial ? 0x1F : 0);
#endif
    }

    // False, having stopped, at a CR that ends no line: the text is to be read without them.
    bool read() {
        // Room enough for most texts, as the classic scan makes; only the pages used count.
        s.entries.reserve(s.size / 16 + 16);
        s.keyHashes.reserve(s.size / 16 + 16);
        s.spans.reserve(s.size / 16 + 16);
        sectionOf.reserve(s.size / 16 + 16);
        sections.push_back({0, 0, 0, 0, 0});
        current = r.keysAboveHeaders ? 0 : none;
        const char* p = text;
        line = 1;
        while (p < limit) {
            p = readLine(p);
            if (p == nullptr)
                return false;
        }
        closeValue();
        finish();
        return true;
    }

private:
    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

    struct Found {
        std::uint32_t section;
        std::uint32_t keyAt, keyEnd, valueAt, valueEnd; // in names
        std::uint32_t line, lastLine;
        std::uint32_t at, end; // the lines in text
    };
    struct Header {
        std::uint32_t nameAt, nameEnd, at, end, line;
    };

    const char* lineEnd(const char* p) const {
        const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(limit - p));
        return feed == nullptr ? limit : static_cast<const char*>(feed);
    }
    static const char* withoutCr(const char* from, const char* end) {
        return end > from && end[-1] == '\r' ? end - 1 : end;
    }
    std::uint32_t offset(const char* at) const { return static_cast<std::uint32_t>(at - text); }
    void note(std::size_t at, std::string what) { s.problems.push_back({at, std::move(what)}); }

    // Where a name or value is kept: in the text itself where it is a view of it or stands
    // at rawAt as decoded, else appended to the decoded names. Gives its offset in names.
    std::uint32_t keep(std::string_view decoded, const char* rawAt) {
        if (decoded.data() >= text && decoded.data() <= limit)
            return offset(decoded.data());
        if (rawAt + decoded.size() <= limit &&
            std::memcmp(rawAt, decoded.data(), decoded.size()) == 0)
            return offset(rawAt);
        auto at = static_cast<std::uint32_t>(s.size + extra.size());
        extra.append(decoded);
        return at;
    }

    // Reads the line at p, and the lines that continue it; gives where the next begins, or
    // null at a CR that ends no line.
    const char* readLine(const char* p) {
        LineScan scan = scanLine(p, limit);
        const char* feed = scan.lineFeed;
        if (scan.odd)
            for (const char* c = p; c < feed; ++c)
                if (*c == '\r' && (c + 1 == limit || c[1] != '\n'))
                    return nullptr;
        lineEquals = scan.equals != nullptr ? scan.equals : feed;
        const char* end = withoutCr(p, feed);
        const char* next = feed < limit ? feed + 1 : limit;
        const char* q = p;
        if (line == 1 && static_cast<std::size_t>(end - q) >= byteOrderMark.size() &&
            std::memcmp(q, byteOrderMark.data(), byteOrderMark.size()) == 0)
            q += byteOrderMark.size();
        const char* first = q;
        while (q < end && isSpace(*q))
            ++q;
        if (scan.odd && std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr) {
            note(line, "NUL byte in the line");
            closeValue();
        } else if (open && r.continuation == Rules::Continuation::indented) {
            continueIndented(p, q, end, static_cast<std::size_t>(q - first));
        } else if (q == end || lineComments[static_cast<unsigned char>(*q)]) {
            // a blank line or a comment
        } else if (*q == '!' && r.include == Rules::Include::mysql) {
            note(line, "include, which is not read");
        } else {
            indent = static_cast<std::size_t>(q - first);
            if (*q == '[') {
                const char* rest = header(q, end);
                if (rest != nullptr && rest < end)
                    next = keyLine(p, rest, end, next);
            } else {
                next = keyLine(p, q, end, next);
            }
        }
        ++line;
        return next;
    }

    // A line while an indented value is open: blank lines and comments are kept for later or
    // passed; a deeper line continues the value; any other line closes it and is read anew.
    void continueIndented(const char* p, const char* q, const char* end, std::size_t depth) {
        if (q == end) {
            ++blankLines;
            return;
        }
        if (lineComments[static_cast<unsigned char>(*q)])
            return;
        if (depth > indent) {
            Found& f = openEntry;
            std::string_view part = trimmedBlanks(q, end);
            if (!continued)
                value.assign(firstLine);
            continued = true;
            value.append(blankLines + 1, '\n').append(part);
            blankLines = 0;
            f.lastLine = static_cast<std::uint32_t>(line);
            f.end = offset(end);
            return;
        }
        closeValue();
        indent = depth;
        if (*q == '[') {
            header(q, end);
        } else {
            keyLine(p, q, end, end);
        }
    }

    // Ends the value being read (an indented one), keeping it.
    void closeValue() {
        if (!open)
            return;
        open = false;
        blankLines = 0;
        Found& f = openEntry;
        std::string_view read = continued ? std::string_view(value) : firstLine;
        f.valueAt = keep(read, text + f.valueAt);
        f.valueEnd = f.valueAt + static_cast<std::uint32_t>(read.size());
        add(f);
    }

    // The name at offsets of names as it stands so far.
    std::string_view namedSoFar(std::uint32_t at, std::uint32_t to) const {
        const char* base = at < s.size ? text : extra.data() - s.size;
        return std::string_view(base + at, to - at);
    }

    // Records an entry, in the order of its line; finish() puts them in section order where
    // the file's order is not.
    void add(const Found& f) {
        if (!s.entries.empty() && f.section < sectionOf.back())
            ordered = false;
        s.entries.push_back(EntryRecord{f.keyAt, f.keyEnd, f.valueAt, f.valueEnd, f.line});
        s.keyHashes.push_back(
            static_cast<std::uint32_t>(hashName(namedSoFar(f.keyAt, f.keyEnd), 0)));
        s.spans.push_back(Snapshot::Span{f.at, f.end, f.lastLine});
        sectionOf.push_back(f.section);
    }

    // The section a header at q names, made current; gives where the text after its "]" that
    // the dialect reads on begins, or null.
    const char* header(const char* q, const char* end) {
        name.clear();
        const char* nameAt = q + 1;
        const char* rest = nullptr;
        bool good = true;
        switch (r.header) {
        case Rules::HeaderEnd::firstBracket:
        case Rules::HeaderEnd::firstUntrimmed:
        case Rules::HeaderEnd::firstLeftBlank: {
            const void* close = std::memchr(q, ']', static_cast<std::size_t>(end - q));
            good = close != nullptr;
            if (good) {
                auto closeAt = static_cast<const char*>(close);
                std::string_view spelled(nameAt, static_cast<std::size_t>(closeAt - nameAt));
                if (r.header == Rules::HeaderEnd::firstBracket)
                    spelled = trimmedBlanks(nameAt, closeAt);
                while (r.header == Rules::HeaderEnd::firstLeftBlank && !spelled.empty() &&
                       isSpace(spelled.back()))
                    spelled.remove_suffix(1);
                nameAt = spelled.data();
                name.assign(spelled);
            }
            break;
        }
        case Rules::HeaderEnd::lastBracket: {
            const char* closeAt = end;
            while (closeAt > nameAt && isSpace(closeAt[-1]))
                --closeAt;
            while (closeAt > nameAt && closeAt[-1] != ']')
                --closeAt;
            good = closeAt > nameAt + 1;
            if (good)
                name.assign(nameAt, static_cast<std::size_t>(closeAt - 1 - nameAt));
            break;
        }
        case Rules::HeaderEnd::wholeLine: {
            const char* closeAt = end;
            while (closeAt > nameAt && isSpace(closeAt[-1]))
                --closeAt;
            good = closeAt > nameAt && closeAt[-1] == ']';
            if (good) {
                name.assign(nameAt, static_cast<std::size_t>(closeAt - 1 - nameAt));
                good = name.find_first_of("[]") == std::string::npos;
            }
            break;
        }
        case Rules::HeaderEnd::subsection:
            rest = subsectionHeader(q, end);
            good = rest != nullptr;
            break;
        }
        if (!good) {
            note(line,
                 r.header == Rules::HeaderEnd::subsection || r.header == Rules::HeaderEnd::wholeLine
                     ? "header that the dialect does not read"
                     : "header without its closing ']'");
            current = none;
            return nullptr;
        }
        if (r.sectionCase == Rules::NameCase::folded && r.header != Rules::HeaderEnd::subsection)
            lowerInPlace(name);
        enter(nameAt, q, end);
        if (rest != nullptr) {
            while (rest < end && isBlank(*rest))
                ++rest;
            if (rest < end && inlineComments[static_cast<unsigned char>(*rest)])
                rest = end;
        }
        return rest;
    }

    // '[section]' or '[section "subsection"]' into name, section folded; gives the text after
    // the "]", or null for a header of any other form.
    const char* subsectionHeader(const char* q, const char* end) {
        const char* c = q + 1;
        while (c < end && (isAlnum(*c) || *c == '-' || *c == '.'))
            ++c;
        name.assign(q + 1, static_cast<std::size_t>(c - q - 1));
        lowerInPlace(name);
        if (name.empty() || c == end)
            return nullptr;
        if (*c == ']')
            return c + 1;
        if (!isBlank(*c))
            return nullptr;
        while (c < end && isBlank(*c))
            ++c;
        if (c == end || *c != '"')
            return nullptr;
        name += '.';
        for (++c; c < end && *c != '"'; ++c) {
            if (*c == '\\' && ++c == end)
                return nullptr;
            name += *c;
        }
        if (c + 1 >= end || c[1] != ']')
            return nullptr;
        return c + 2;
    }

    // Makes the section named name current, a new one unless the dialect merges an earlier.
    void enter(const char* nameAt, const char* q, const char* end) {
        std::size_t mask = bySection.size() - 1;
        auto hash = static_cast<std::uint32_t>(hashName(name, 0));
        std::size_t slot = hash & mask;
        for (; bySection[slot].index != 0; slot = (slot + 1) & mask) {
            if (bySection[slot].hash != hash)
                continue;
            const Header& known = sections[bySection[slot].index - 1];
            if (namedSoFar(known.nameAt, known.nameEnd) == name) {
                if (r.mergeSections) {
                    current = bySection[slot].index - 1;
                    return;
                }
                break;
            }
        }
        std::uint32_t at = keep(name, nameAt);
        current = static_cast<std::uint32_t>(sections.size());
        sections.push_back({at, at + static_cast<std::uint32_t>(name.size()), offset(q),
                            offset(end), static_cast<std::uint32_t>(line)});
        if (bySection[slot].index == 0)
            bySection[slot] = {current + 1, hash};
        if (sections.size() * 2 > bySection.size())
            rehashSections();
    }

    // The table of the sections by name, twice as large.
    void rehashSections() {
        std::vector<Slot> larger(bySection.size() * 2);
        std::size_t mask = larger.size() - 1;
        for (const Slot& known : bySection) {
            if (known.index == 0)
                continue;
            std::size_t slot = known.hash & mask;
            while (larger[slot].index != 0)
                slot = (slot + 1) & mask;
            larger[slot] = known;
        }
        bySection = std::move(larger);
    }

    // A key line from q, the text of its line at p; gives where the next line begins (past
    // the lines a value continued onto).
    const char* keyLine(const char* p, const char* q, const char* end, const char* next) {
        const char* separator = q;
        if (r.quotes == Rules::Quotes::toggled) {
            while (separator < end && (isAlnum(*separator) || *separator == '-'))
                ++separator;
            const char* after = separator;
            while (after < end && isBlank(*after))
                ++after;
            if (!isAlpha(*q) || (after < end && *after != '=')) {
                note(line, "key line that the dialect does not read");
                return next;
            }
            separator = after;
        } else {
            // A line without a comment character, quote or backslash reads as it stands.
            if (r.quotes == Rules::Quotes::bracketed) {
                linePlain = plain(q, end);
                if (!linePlain)
                    end = beforeComment(q, end);
            }
            // The line's first "=", or an earlier ":" where that separates too.
            separator = lineEquals < end ? lineEquals : end;
            if (colonSeparates)
                for (const char* c = q; c < separator; ++c)
                    if (*c == ':') {
                        separator = c;
                        break;
                    }
        }
        std::string_view key = trimmedBlanks(q, separator);
        if (separator == end && r.quotes != Rules::Quotes::toggled && !r.valuelessKeys) {
            if (r.quotes != Rules::Quotes::enclosing)
                note(line, r.separators.size() > 1 ? "key line without '=' or ':'"
                                                   : "key line without its '='");
            return next;
        }
        if (key.empty()) {
            note(line, "key line without a key before its '" +
                           std::string(1, separator < end ? *separator : '=') + "'");
            return next;
        }
        if (current == none) {
            note(line, "key line above the first header, or below one the dialect does not read");
            return next;
        }
        if (r.keyCase == Rules::NameCase::folded &&
            std::any_of(key.begin(), key.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            name.assign(key);
            lowerInPlace(name);
            key = name;
        }
        Found f{};
        f.section = current;
        f.keyAt = keep(key, q);
        f.keyEnd = f.keyAt + static_cast<std::uint32_t>(key.size());
        f.line = f.lastLine = static_cast<std::uint32_t>(line);
        f.at = offset(p);
        f.end = offset(end);
        const char* valueAt = separator < end ? separator + 1 : end;
        while (valueAt < end && isSpace(*valueAt))
            ++valueAt;
        std::string_view read;
        switch (r.quotes) {
        case Rules::Quotes::toggled: {
            if (plain(valueAt, end)) {
                read = trimmedBlanks(valueAt, end);
                break;
            }
            value.clear();
            bool good = true;
            const char* stop = toggledValue(valueAt, good);
            if (!good)
                return stop < limit ? stop + 1 : limit;
            end = withoutCr(valueAt, stop);
            next = stop < limit ? stop + 1 : limit;
            f.end = offset(end);
            f.lastLine = static_cast<std::uint32_t>(line);
            read = value;
            break;
        }
        case Rules::Quotes::enclosing:
            if (plain(valueAt, end)) {
                read = trimmedBlanks(valueAt, end);
                break;
            }
            if (!enclosedValue(valueAt, end, read))
                return next;
            break;
        case Rules::Quotes::bracketed:
            read = trimmedBlanks(valueAt, end);
            if (linePlain)
                break;
            if (read.size() >= 2 && (read.front() == '"' || read.front() == '\'') &&
                read.back() == read.front())
                read = read.substr(1, read.size() - 2);
            if (read.find('\\') != std::string_view::npos) {
                bracketedEscapes(read);
                read = value;
            }
            break;
        case Rules::Quotes::escaped:
            if (plain(valueAt, end)) {
                read = r.trailingBlanks
                           ? std::string_view(valueAt, static_cast<std::size_t>(end - valueAt))
                           : trimmedBlanks(valueAt, end);
                break;
            }
            if (!escapedValue(valueAt, end))
                return next;
            read = value;
            break;
        case Rules::Quotes::none:
            read = trimmedBlanks(valueAt, end);
            if (r.continuation == Rules::Continuation::backslashSpaced && continues(valueAt, end)) {
                next = spacedValue(valueAt, end, next, f);
                read = trimmedBlanks(value.data(), value.data() + value.size());
            }
            break;
        }
        if (r.continuation == Rules::Continuation::indented) {
            // Kept when the lines that continue it have been read.
            firstLine = read;
            continued = false;
            f.valueAt = offset(valueAt);
            openEntry = f;
            open = true;
            return next;
        }
        f.valueAt = keep(read, valueAt);
        f.valueEnd = f.valueAt + static_cast<std::uint32_t>(read.size());
        add(f);
        return next;
    }

    // Whether a line's text from at to end ends in an odd number of backslashes.
    static bool continues(const char* at, const char* end) {
        const char* c = end;
        while (c > at && c[-1] == '\\')
            --c;
        return (end - c) % 2 == 1;
    }

    // A value from at whose line continues: into value, each continued line without its last
    // backslash and with a space in its place, the comment lines between passed, up to the
    // first line that does not continue. Gives where the line after it begins, the entry's
    // span made to end there.
    const char* spacedValue(const char* at, const char* end, const char* next, Found& f) {
        value.assign(at, static_cast<std::size_t>(end - 1 - at)).append(1, ' ');
        while (next < limit) {
            const char* p = next;
            const char* feed = lineEnd(p);
            const char* lineEndAt = withoutCr(p, feed);
            next = feed < limit ? feed + 1 : limit;
            ++line;
            f.end = offset(lineEndAt);
            f.lastLine = static_cast<std::uint32_t>(line);
            const char* q = p;
            while (q < lineEndAt && isSpace(*q))
                ++q;
            if (q < lineEndAt && lineComments[static_cast<unsigned char>(*q)])
                continue;
            if (!continues(p, lineEndAt)) {
                value.append(p, static_cast<std::size_t>(lineEndAt - p));
                break;
            }
            value.append(p, static_cast<std::size_t>(lineEndAt - 1 - p)).append(1, ' ');
        }
        return next;
    }

    // Whether a value holds none of the characters its dialect decodes or that end it: then
    // it reads as it stands, but for the blanks at its ends.
    bool plain(const char* at, const char* end) const {
        const char* c = at;
#if VORLEX_PROFILE_SSE2
        // Sixteen bytes at a time, each compared with every special character; the bytes
        // short of a whole sixteen byte by byte.
        for (; end - c >= 16; c += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            // A control character is one of at most 0x1F (where controls are not special,
            // the bound is 0, which no byte of a line's text is).
            __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(bytes, controlBound), bytes);
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[0]));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[1]));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[2]));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[3]));
            if (_mm_movemask_epi8(hits) != 0)
                return false;
        }
#endif
        for (; c < end; ++c)
            if (special[static_cast<unsigned char>(*c)])
                return false;
        return true;
    }

    // A value whose quotes toggle, decoded into value from at: white space outside quotes
    // trimmed and each blank inside one space, a comment character outside quotes ending it,
    // the escapes decoded and a backslash at the line end joining the next. Gives the line
    // feed (or the end of the text) that ends it, counting the lines it joins; good false,
    // with a problem, for an escape it does not know or a quote left open.
    const char* toggledValue(const char* at, bool& good) {
        bool quote = false, comment = false;
        std::size_t spaces = 0;
        auto endsLine = [&](const char* c) {
            return c == limit || *c == '\n' || (*c == '\r' && c + 1 < limit && c[1] == '\n');
        };
        const char* c = at;
        for (;;) {
            if (endsLine(c)) {
                if (quote) {
                    note(line, "value with a quote left open");
                    good = false;
                }
                return c == limit ? limit : lineEnd(c);
            }
            char ch = *c++;
            if (comment)
                continue;
            if ((ch == ' ' || ch == '\t') && !quote) {
                if (!value.empty())
                    ++spaces;
                continue;
            }
            if (!quote && inlineComments[static_cast<unsigned char>(ch)]) {
                comment = true;
                continue;
            }
            value.append(spaces, ' ');
            spaces = 0;
            if (ch == '\\') {
                if (endsLine(c)) {
                    if (c < limit) {
                        c = lineEnd(c) + 1;
                        ++line;
                    }
                    continue;
                }
                char decoded = escapeOf(*c, "tbn\\\"");
                if (decoded == 0) {
                    note(line, "value with an escape that the dialect does not read");
                    good = false;
                    return lineEnd(c);
                }
                value += decoded;
                ++c;
                continue;
            }
            if (ch == '"') {
                quote = !quote;
                continue;
            }
            value += ch;
        }
    }

    // Where a line's comment begins: its first comment character outside quotes of either
    // kind (a backslash in quotes keeps the next character from closing them), or end; the
    // blanks before it dropped.
    const char* beforeComment(const char* q, const char* end) const {
        char quote = 0;
        bool escape = false;
        const char* c = q;
        for (; c < end; ++c) {
            if ((*c == '\'' || *c == '"') && !escape) {
                if (quote == 0)
                    quote = *c;
                else if (quote == *c)
                    quote = 0;
            }
            if (quote == 0 && inlineComments[static_cast<unsigned char>(*c)])
                break;
            escape = quote != 0 && *c == '\\' && !escape;
        }
        while (c > q && isSpace(c[-1]))
            --c;
        return c;
    }

    // A value's escapes decoded into value: \n \t \r \b, \s a space, \" \' \\ the
    // character itself; any other, and a backslash that ends the value, kept as it stands.
    void bracketedEscapes(std::string_view read) {
        value.clear();
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (read[i] != '\\' || i + 1 == read.size()) {
                value += read[i];
                continue;
            }
            char c = read[++i];
            if (char decoded = escapeOf(c, "ntrbs\"'\\"); decoded != 0)
                value += decoded;
            else
                value.append(1, '\\').append(1, c);
        }
    }

    // A value with its escapes decoded into value: \s a space, \n \t \r, \\ a backslash;
    // false, with a problem, for any other escape or a backslash that ends the line.
    bool escapedValue(const char* at, const char* end) {
        value.clear();
        for (const char* c = at; c < end; ++c) {
            if (*c != '\\') {
                value += *c;
                continue;
            }
            char decoded = ++c == end ? '\0' : escapeOf(*c, "sntr\\");
            if (decoded == 0) {
                note(line, "value with an escape that the dialect does not read");
                return false;
            }
            value += decoded;
        }
        return true;
    }

    // A value up to a comment character outside double quotes (in which a backslash keeps the
    // next character from closing them), trimmed, one pair of double quotes around all of it
    // removed, into read; false, with a problem, for a quote left open.
    bool enclosedValue(const char* at, const char* end, std::string_view& read) {
        bool quote = false;
        const char* c = at;
        for (; c < end; ++c) {
            if (*c == '\\' && quote && c + 1 < end)
                ++c;
            else if (*c == '"')
                quote = !quote;
            else if (!quote && inlineComments[static_cast<unsigned char>(*c)])
                break;
        }
        if (quote) {
            note(line, "value with a quote left open");
            return false;
        }
        read = trimmedBlanks(at, c);
        if (read.size() >= 2 && read.front() == '"' && read.back() == '"')
            read = read.substr(1, read.size() - 2);
        return true;
    }

    // The records from what was found: sections in the order of their first headers, the
    // entries of each together in file order, and those of no section after them all.
    void finish() {
        if (!extra.empty()) {
            s.decoded = std::make_unique<std::string>();
            s.decoded->reserve(s.size + extra.size());
            s.decoded->append(text, s.size).append(extra);
            s.names = s.decoded->data();
        }
        std::vector<std::uint32_t> starts(sections.size() + 2, 0);
        auto group = [&](std::uint32_t section) {
            return section == none ? sections.size() : section;
        };
        for (std::uint32_t section : sectionOf)
            ++starts[group(section) + 1];
        for (std::size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        if (!ordered) {
            std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
            std::vector<EntryRecord> entries(s.entries.size());
            std::vector<std::uint32_t> hashes(s.entries.size());
            std::vector<Snapshot::Span> spans(s.entries.size());
            for (std::size_t e = 0; e < s.entries.size(); ++e) {
                std::uint32_t at = fill[group(sectionOf[e])]++;
                entries[at] = s.entries[e];
                hashes[at] = s.keyHashes[e];
                spans[at] = s.spans[e];
            }
            s.entries = std::move(entries);
            s.keyHashes = std::move(hashes);
            s.spans = std::move(spans);
        }
        s.sections.reserve(sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const Header& h = sections[i];
            s.sections.push_back(SectionRecord{h.nameAt, h.nameEnd, h.at, h.end, h.line, starts[i],
                                               starts[i + 1], true});
            if (!r.defaultSection.empty() && i > 0 &&
                std::string_view(s.names + h.nameAt, h.nameEnd - h.nameAt) == r.defaultSection)
                s.defaultSection = i;
        }
        std::stable_sort(s.problems.begin(), s.problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
    }

    Snapshot& s;
    const Rules& r;
    const char* const text;
    const char* const limit;
    std::size_t line = 1;
    std::uint32_t current = 0;
    std::vector<Header> sections;
    // Open addressing: the index + 1 of the first section of each name (0 is empty), beside
    // the hash of its name.
    struct Slot {
        std::uint32_t index = 0, hash = 0;
    };
    std::vector<Slot> bySection = std::vector<Slot>(64);
    // The section of each entry, and whether they follow in section order.
    std::vector<std::uint32_t> sectionOf;
    bool ordered = true;
    Found openEntry{}; // the entry of an indented value being read
    // The characters of each kind by the rules, and those that make a value other than plain.
    bool lineComments[256] = {}, inlineComments[256] = {}, special[256] = {};
    bool controlsSpecial = false; // every control character is special
#if VORLEX_PROFILE_SSE2
    __m128i wanted[4];    // the special characters, for the vector scan
    __m128i controlBound; // the highest control character that is special, or 0
#endif
    bool colonSeparates;    // ":" separates as "=" does
    bool linePlain = false; // the key line being read holds nothing a bracketed value decodes
    const char* lineEquals; // the first "=" of the line being read, or its line feed
    std::string extra;      // the decoded names and values that the text does not hold as they are
    std::string name;       // the name being read
    std::string value;      // the value being read
    // An indented value being read: the depth of its key line, and the blank lines met since
    // its last line.
    bool open = false;
    std::string_view firstLine; // the value on its key line
    bool continued = false;     // whether value holds it and its later lines
    std::size_t indent = 0;
    std::size_t blankLines = 0;
};

} // namespace

bool readDialect(Snapshot& s) {
    s.names = s.text;
    return Reader(s, *s.rules).read();
}

} // namespace vorlex::profile_detail
