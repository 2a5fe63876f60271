// IniFile's enumerations: one pass over the profile that splits each line into its parts
// (header, key and value), with each section and each key of a scope given once.
#include <algorithm>
#include <array>
#include <cstring>

#include "inifile_internal.h"
#include "line_scan.h"
#include "seen_keys.h"

using namespace vorlex::profile_detail;

namespace {

// A line (or piece) of the profile as the enumerations read it: a header, with its significant
// text from its "[", a key line, with its exact key and the value a lookup reads, or neither
// (a comment, a blank line, a line without key text); with the line's whole text as read.
struct LineParts {
    enum class Kind : unsigned char { none, header, key };
    Kind kind = Kind::none;
    std::string_view header;
    std::string_view key;
    std::string_view value;
    std::string_view line;
    bool cut = false; // more text of its line follows in the next piece
};

// The parts of a line's text from begin to end (its line end and a byte order mark that began
// the file left out), equals being its first "=", or null when it has none.
// What partsOf tells of a byte at a glance: white space, and what cannot begin a key's text
// (white space, the ";" or "#" of a comment, the "[" of a header).
enum : unsigned char { spaceByte = 1, noKeyStart = 2 };
constexpr std::array<unsigned char, 256> byteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (std::size_t c = 0; c < classes.size(); ++c) {
        char byte = static_cast<char>(static_cast<unsigned char>(c));
        if (isSpace(byte))
            classes[c] = spaceByte | noKeyStart;
        else if (byte == ';' || byte == '#' || byte == '[')
            classes[c] = noKeyStart;
    }
    return classes;
}();

[[gnu::always_inline]] inline unsigned char classOf(char c) {
    return byteClasses[static_cast<unsigned char>(c)];
}

[[gnu::always_inline]] inline LineParts partsOf(const char* begin, const char* end,
                                                const char* equals) {
    LineParts parts;
    // The common "key = value": one blank on either side of the "=", none before the key.
    if (equals != nullptr && equals - begin >= 2 && end - equals >= 3 && equals[-1] == ' ' &&
        equals[1] == ' ' &&
        ((classOf(*begin) & noKeyStart) |
         ((classOf(equals[-2]) | classOf(equals[2])) & spaceByte)) == 0) {
        parts.kind = LineParts::Kind::key;
        parts.key = std::string_view(begin, static_cast<std::size_t>(equals - 1 - begin));
        parts.value = std::string_view(equals + 2, static_cast<std::size_t>(end - equals - 2));
        return parts;
    }
    while (begin < end && isSpace(*begin))
        ++begin;
    if (begin == end || *begin == ';' || *begin == '#')
        return parts;
    if (*begin == '[') {
        parts.kind = LineParts::Kind::header;
        parts.header = std::string_view(begin, static_cast<std::size_t>(end - begin));
        return parts;
    }
    const char* keyEnd = equals != nullptr ? equals : end;
    while (keyEnd > begin && isSpace(keyEnd[-1]))
        --keyEnd;
    if (keyEnd == begin)
        return parts;
    parts.kind = LineParts::Kind::key;
    parts.key = std::string_view(begin, static_cast<std::size_t>(keyEnd - begin));
    if (equals != nullptr) {
        const char* value = equals + 1;
        while (value < end && isSpace(*value))
            ++value;
        parts.value = std::string_view(value, static_cast<std::size_t>(end - value));
    }
    return parts;
}

} // namespace

// Passes the parts of each line (or piece) of the profile from its start to visit, which
// returns false to stop, calling beforeMove before the reader's buffer may move on (the views
// visit was given end there); without withKeys, a key line is given as neither header nor key.
// False without an open profile.
template <bool withKeys, class Visit, class BeforeMove>
bool IniFile::Impl::scanParts(Visit&& visit, BeforeMove&& beforeMove) {
    if (!file.isOpen() || !refreshIfReplaced())
        return false;
    rewind();
    copyLines = 0;
    for (;;) {
        // A line that follows whole in the buffer, short enough to be one piece (its line feed
        // among the first pieceLength bytes, by pieceAt's rule), is read straight from it, as
        // nextLine would give it (no mark past the start), its line feed and first "=" found in
        // one pass; any other goes through nextLine.
        const char* start = reader.data + reader.pos;
        std::size_t unread = reader.end - reader.pos;
        const char* equals = nullptr;
        const char* lf =
            reader.offset == 0
                ? nullptr
                : lineFeedAndEquals(start, start + (unread < pieceLength ? unread : pieceLength),
                                    equals);
        const char* begin = start;
        const char* end = lf;
        std::string_view whole;
        if (lf != nullptr) {
            std::size_t at = static_cast<std::size_t>(lf - start);
            reader.pos += at + 1;
            reader.offset += static_cast<std::int64_t>(at + 1);
            if (at > 0 && lf[-1] == '\r')
                --end;
            whole = std::string_view(start, at + 1);
        } else {
            beforeMove();
            if (!nextLine())
                return true;
            std::size_t length = currentLength;
            if (currentHasCr)
                length -= 2;
            else if (length > 0 && current[length - 1] == '\n')
                --length;
            begin = current + (currentHasMark ? markLength : 0);
            end = current + length;
            equals = static_cast<const char*>(
                std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
            whole = std::string_view(current, currentLength);
        }
        LineParts parts;
        if constexpr (withKeys) {
            parts = partsOf(begin, end, equals);
        } else {
            while (begin < end && isSpace(*begin))
                ++begin;
            if (begin < end && *begin == '[') {
                parts.kind = LineParts::Kind::header;
                parts.header = std::string_view(begin, static_cast<std::size_t>(end - begin));
            }
        }
        parts.line = whole;
        parts.cut = lf == nullptr && currentCut;
        if (!visit(parts))
            return true;
    }
}

int IniFile::Impl::forEachSection(const SectionVisitor& visit) {
    SeenKeys seen;
    return scanParts<false>(
               [&](const LineParts& parts) {
                   if (parts.kind == LineParts::Kind::header)
                       if (auto name = exactSection(parts.header); name && seen.add(*name))
                           visit(*name);
                   return true;
               },
               [] {})
               ? 1
               : 0;
}

int IniFile::Impl::forEachKey(const char* section, const KeyVisitor& visit,
                              const LongLineVisitor& longLine) {
    SeenKeys seen;
    std::int64_t lineNumber = 1; // of the piece read next
    bool inLongLine = false;     // the piece read next continues a line
    bool inScope = section == nullptr;
    bool found = section == nullptr;
    std::string name; // the section of the lines being read
    std::size_t length = section != nullptr ? std::strlen(section) : 0;
    bool scanned = scanParts<true>(
        [&](const LineParts& parts) {
            if (longLine) {
                if (parts.cut && !inLongLine)
                    longLine(lineNumber);
                inLongLine = parts.cut;
                if (!parts.line.empty() && parts.line.back() == '\n')
                    ++lineNumber;
            }
            if (parts.kind == LineParts::Kind::header) {
                std::string_view text = parts.header;
                if (section == nullptr) {
                    auto header = exactSection(text);
                    name.assign(header ? *header : std::string_view());
                    return true;
                }
                if (found)
                    return false;
                if (headerIs(text, {section, length}, !exact)) {
                    found = inScope = true;
                    auto header = exactSection(text);
                    name.assign(header ? *header : std::string_view(section, length));
                }
                return true;
            }
            if (inScope && parts.kind == LineParts::Kind::key && seen.add(parts.key))
                visit(name, parts.key, parts.value);
            return true;
        },
        [] {});
    return scanned && found ? 1 : 0;
}

// Passes each section once and each key of its first block once, as forEachSectionKey
// names them, to onSection (its name and line) and onKey (the key, its value and line), with
// beforeMove as scanParts calls it; false without an open profile.
template <class OnSection, class OnKey, class BeforeMove>
bool IniFile::Impl::scanSectionKeys(OnSection&& onSection, OnKey&& onKey, BeforeMove&& beforeMove) {
    SeenKeys seenSections;
    SeenKeys seen;
    // About one section in half a kilobyte, for a start: the table grows as it must.
    seenSections.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(fileIdentity.size / 512, 1 << 16)));
    // The lines above the first header are the section "", so a header "[]" repeats it.
    seenSections.add(std::string_view());
    bool inScope = true; // above the first header, or in a section's first block
    return scanParts<true>(
        [&](const LineParts& parts) {
            if (parts.kind == LineParts::Kind::header) {
                auto header = exactSection(parts.header);
                inScope = header && seenSections.add(*header);
                if (inScope) {
                    seen.clear();
                    onSection(*header, parts.line);
                }
            } else if (inScope && parts.kind == LineParts::Kind::key && seen.add(parts.key)) {
                onKey(parts.key, parts.value, parts.line);
            }
            return true;
        },
        beforeMove);
}

int IniFile::Impl::forEachSectionKey(const SectionVisitor& visitSection,
                                     const KeyVisitor& visitKey) {
    std::string name;
    return scanSectionKeys(
               [&](std::string_view section, std::string_view) {
                   name.assign(section);
                   visitSection(name);
               },
               [&](std::string_view key, std::string_view value, std::string_view) {
                   visitKey(name, key, value);
               },
               [] {})
               ? 1
               : 0;
}

int IniFile::Impl::forEachEntry(const EntryVisitor& visit) {
    // A run ends before the buffer moves on, and at most this long.
    constexpr std::size_t runLimit = 1024;
    std::unique_ptr<Entry[]> store(new Entry[runLimit]);
    Entry* const run = store.get();
    Entry* const limit = run + runLimit;
    Entry* next = run; // past the run's last entry
    auto handOver = [&] {
        if (next != run)
            visit(run, static_cast<std::size_t>(next - run));
        next = run;
    };
    bool scanned = scanSectionKeys(
        [&](std::string_view section, std::string_view text) {
            if (next == limit)
                handOver();
            *next++ = {true, section, std::string_view(), text};
        },
        [&](std::string_view key, std::string_view value, std::string_view text) {
            if (next == limit)
                handOver();
            *next++ = {false, key, value, text};
        },
        handOver);
    handOver();
    return scanned ? 1 : 0;
}
