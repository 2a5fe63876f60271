// The profile module: two classes over one file format. vorlex::Profile reads a profile once
// into memory and answers from there; IniFile reads and rewrites it line by line, as the
// programs of old did. What they share is here; what IniFile's files share besides is in
// inifile_internal.h.
//
// The module's words:
// - piece: what IniFile's scans see as one line: a line, or a part of at most pieceLength
//   characters of a longer one (its line end counted), the next part beginning the next piece.
// - image: the whole text of the profile that an IniFile keeps in memory from its second lookup
//   on, with its headers and key lines indexed, for as long as the file stays that version.
// - settled: a file whose last change lies far enough back that its times would tell any later
//   one; only a settled file is imaged where no change watch can be armed.
// - passed: the lines a write's scan has read and let go by, which go to the copy as they were.
// - scope: what a lookup or enumeration reads: a section (from its first header up to the next
//   header), or, without a section, the whole file.
// - mark: the byte order mark (EF BB BF) that may begin the file; it belongs to no line.
//
// The files:
// - profile_internal.h    this map; the text rules and constants both classes share
// - profile_format.cpp    the line rules: white space, headers, keys, values, matching
// - profile_index.cpp     reading a text into a Snapshot: the line scan, records, hash tables
//                         and problems
// - dialect_rules.cpp     the dialects: one row of rules for each, their names, and the
//                         dialect a path tells
// - dialect_read.cpp      reading a text in a dialect into a Snapshot's records
// - dialect_names.cpp     the names of a dialect's lookups as its reader spells them, and the
//                         lookups of a Snapshot read in a dialect
// - profile.cpp           Profile itself: load, parse, lookups, sections, refresh
// - profile_scan.cpp     scanProfile: one lookup by a single pass over the bytes, each line
//                         read whole by the rules above, memory not growing with the file
// - typed_read.cpp        the conversions of get<T>
// - profile_error.cpp     ProfileError and the messages of every failure
// - profile_storable.cpp  what an edit of either class may store; the checks that throw
//                         Profile's unstorable
// - profile_edit.cpp      Edit: the changes, and the commit that streams the file through
//                         StreamedEdit into the temporary that replaces it
// - profile_permission.cpp whether either class may write a profile: its read-only mark
// - inifile_internal.h    IniFile's constants and IniFile::Impl, the state of one object
// - inifile.cpp           IniFile's public calls and its list of edits
// - inifile_open.cpp      naming, opening and closing the profile (and deleting an empty one)
// - inifile_read.cpp      the reader: blocks of the file or the image, cut into pieces
// - inifile_copy.cpp      the copy-writer: passed lines and a write's own text to the temporary
// - inifile_image.cpp     the image, its header index and the sorted key lines of each section
//                         and of the whole text
// - inifile_lookup.cpp    the scans for a section and a key, readString and the typed reads
// - inifile_write.cpp     the replace step, writeString's rewrite and the one-edit copy
// - inifile_storable.cpp  what IniFile can store, and the phrase for what would be lost; what
//                         writeString refuses
// - inifile_batch.cpp     a batch of edits made in memory and written from its first change
// - edited_profile.h/.cpp EditedProfile: the text read in blocks, with the edits made on it
// - edited_render.cpp     the text after the edits, handed on in runs
// - streamed_edit.h/.cpp  StreamedEdit: a batch of edits made on whole lines as the file's
//                         bytes stream through, for Edit's commit and IniFile set to whole
//                         lines
// - inifile_enumerate.cpp the enumerations: each line's parts, each name of a scope once
// - seen_keys.h           SeenKeys: the names a scope has given so far
// - line_scan.h           the line scans of both classes, with SSE2 and as scalar twins
// - line_ends.cpp         what reading drops (lone CRs, all from a Ctrl-Z) and bare line feeds
// - unified_diff.h/.cpp   what a rewrite changes: whether any byte differs, and the unified
//                         diff of the old and the new bytes, read from both sides at offsets
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "vorlex/inifile.h"
#include "vorlex/profile.h"

namespace vorlex::profile_detail {

inline constexpr char ctrlZ = 26;
// What a search through the index gives when it finds nothing.
inline constexpr std::size_t notFound = static_cast<std::size_t>(-1);
inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::size_t markLength = byteOrderMark.size();
// The longest piece of a line IniFile's scans see: a longer line is read as several pieces.
inline constexpr std::size_t pieceLength = IniFile::pieceLength;
// How long a writer of a profile waits for the writers before it (of either class); beyond it
// the write fails and says so.
inline constexpr std::chrono::milliseconds writerWait = std::chrono::minutes(10);

// Tab, line feed, vertical tab, form feed, carriage return and space; bytes of 128 and up
// never.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Puts the text's ASCII letters from from on in lower case.
inline void lowerInPlace(std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i)
        text[i] = lowerAscii(text[i]);
}
std::string_view trimmed(std::string_view text);
// A line's text from its first non-blank character, past the byte order mark of the first.
std::string_view significant(std::string_view text, bool firstLine);
// The name of a header's significant text (it begins with "["): between "[" and the first
// "]", trimmed; none without a "]".
std::optional<std::string_view> exactSection(std::string_view text);
// The key of a significant text that is no header or comment: up to the first "=", trimmed
// (perhaps empty); none for a header or comment.
std::optional<std::string_view> exactKey(std::string_view text);
// The value of a key line's significant text: after its first "=" and the white space that
// follows it; empty without "=".
std::string_view valueOf(std::string_view text);
// Whether a header's significant text is the section's, or a key line's the key's, by the
// rule chosen.
bool headerIs(std::string_view text, std::string_view section, bool prefix);
bool keyLineIs(std::string_view text, std::string_view key, bool prefix);
// Whether a significant text that is no comment is the key's by the rule chosen, as IniFile's
// lookups test every such line: by prefix, it begins with the key; else its text before the
// first "=", trimmed, is the key. (keyLineIs is this, for a text that is no header either and
// a key that is not empty.)
bool keyTextIs(std::string_view text, std::string_view key, bool prefix);
// Whether a significant text is a comment: it begins with ";" or "#".
constexpr bool isComment(std::string_view text) {
    return !text.empty() && (text[0] == ';' || text[0] == '#');
}
// The key line an edit writes, without its line end: the key, then keyValueSeparator and the
// value unless the value is empty.
inline constexpr std::string_view keyValueSeparator = " = ";
std::string keyLineOf(std::string_view key, std::string_view value);

// Whether text begins with start but for ASCII case.
bool startsNoCase(std::string_view text, std::string_view start);

// The names' comparison and hash, which every lookup makes, are here to be inlined.

// Eight bytes with their ASCII capitals in lower case.
inline std::uint64_t lowerWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::uint64_t low = word & ~highBits;
    std::uint64_t fromA = low + (0x80 - 'A') * ones;     // high bit: at least 'A'
    std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * ones; // high bit: beyond 'Z'
    std::uint64_t capitals = fromA & ~pastZ & ~word & highBits;
    return word | capitals >> 2;
}

// The bytes at p as one word of the processor.
template <class Word> Word loadWord(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The last step of hashName: every bit of h moves the low bits a table looks at.
inline std::uint64_t mixHash(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185u;
    h ^= h >> 27;
    return h;
}

// Whether two names are the same but for ASCII case.
inline bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    std::size_t n = a.size();
    if (n >= 8) {
        // Word by word, the last word overlapping the one before where the size asks.
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (lowerWord(loadWord<std::uint64_t>(p + i)) !=
                lowerWord(loadWord<std::uint64_t>(q + i)))
                return false;
        return lowerWord(loadWord<std::uint64_t>(p + n - 8)) ==
               lowerWord(loadWord<std::uint64_t>(q + n - 8));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAscii(p[i]) != lowerAscii(q[i]))
            return false;
    return true;
}

// A hash of a name that ignores ASCII case, seeded.
inline std::uint64_t hashName(std::string_view name, std::uint64_t seed) {
    const char* p = name.data();
    const std::size_t size = name.size();
    std::size_t n = size;
    std::uint64_t h = (seed + 1) * 0x9E3779B97F4A7C15u ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ lowerWord(loadWord<std::uint64_t>(p))) * 0xbf58476d1ce4e5b9u;
        h ^= h >> 29;
    }
    if (n > 0) {
        // The last bytes are read in whole words, never byte by byte: the eight that end the
        // name when it has as many, two words of four that overlap, or the first, middle and
        // last byte. The length, in h already, tells the ways apart.
        std::uint64_t word;
        if (size >= 8)
            word = loadWord<std::uint64_t>(p + n - 8) >> (8 - n) * 8;
        else if (n >= 4)
            word = loadWord<std::uint32_t>(p) | std::uint64_t{loadWord<std::uint32_t>(p + n - 4)}
                                                    << 32;
        else
            word = std::uint64_t{static_cast<unsigned char>(p[0])} |
                   std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                   std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
        h = (h ^ lowerWord(word)) * 0x94d049bb133111ebu;
    }
    return mixHash(h);
}

// A text as a message quotes it: bytes that are not printable ASCII as \xNN.
std::string quoted(std::string_view text);
// The header line of a section, without its line end: "[" section "]".
std::string headerOf(std::string_view section);

// How a dialect reads its lines: one row for each Dialect (dialect_rules.cpp), read by one
// reader (dialect_read.cpp). Classic's row describes what the line scan of profile_index.cpp
// does, which reads classic by itself, fast.
struct DialectRules {
    enum class Continuation {
        none,
        backslashJoined, // a backslash at the line end joins the next line to it, nothing between
        backslashSpaced, // an odd number of backslashes at the line end: the last becomes a
                         // space and the next line follows (comment lines passed)
        indented,        // a line indented deeper than its key line continues the value
    };
    enum class Quotes {
        none,
        toggled,   // '"' opens and closes quoted runs anywhere; backslash escapes decoded
        enclosing, // one pair of '"' around the whole value is removed, nothing else decoded
        escaped,   // backslash escapes decoded (\s \n \t \r \\), quotes none
        bracketed, // the comment ends the line outside '"' or "'" quotes; one pair of either
                   // around the whole value removed; \n \t \r \b \s \" \' \\ decoded
    };
    enum class NameCase {
        ignored, // compared without regard to ASCII case, kept as spelled
        folded,  // lower-cased as read and looked up, then compared byte for byte
        exact,   // compared byte for byte
    };
    enum class HeaderEnd {
        firstBracket,   // the name runs to the first "]", trimmed
        firstUntrimmed, // to the first "]", blanks kept
        firstLeftBlank, // to the first "]", the blanks before it dropped, those after "[" kept
        lastBracket,    // to the line's last "]", blanks kept; text after it ignored
        subsection,     // "[section]" or '[section "subsection"]', text after "]" read on
        wholeLine,      // the line is "[" name "]", blanks kept, no bracket in the name
    };
    enum class Include { none, gitPath, mysql };

    Dialect dialect;
    bool built;                      // whether reading in it is done
    std::string_view lineComments;   // begin a comment line, after blanks
    std::string_view inlineComments; // begin a comment inside a value, outside quotes
    Continuation continuation;
    Quotes quotes;
    std::string_view separators; // the first of them on a line separates key and value
    NameCase sectionCase, subsectionCase, keyCase;
    bool lastKeyWins;   // get() reads a key's last line, not its first
    bool mergeSections; // a repeated header continues its section
    HeaderEnd header;
    Include include;
    std::string_view defaultSection; // gives its keys to every section; empty for none
    bool keysAboveHeaders;           // key lines above the first header are section ""
    bool trailingBlanks;             // the blanks that end a value belong to it
    bool valuelessKeys;              // a key line without its separator has the empty value
};
const DialectRules& rulesOf(Dialect dialect);

// One key line: offsets into the read text.
struct EntryRecord {
    std::uint32_t keyAt;   // its significant text, which the key begins
    std::uint32_t keyEnd;  // past the key
    std::uint32_t valueAt; // the value, which runs to end
    std::uint32_t end;     // the line's text end, before its line end
    std::uint32_t line;    // 1-based
};

// One header that names a section (or section "", the lines above the first header).
struct SectionRecord {
    std::uint32_t nameAt, nameEnd; // the name in the read text
    std::uint32_t headerAt;        // the header's significant text, from its "["
    std::uint32_t headerEnd;       // its text end
    std::uint32_t line;            // 1-based, 0 for section ""
    std::uint32_t firstEntry, endEntry;
    bool first; // no earlier header bears the name
};

// Everything one Profile holds: the bytes as read, the text lookups read, the index and the
// problems. It never moves once made, so that Edits may point at it.
struct Snapshot {
    ProfileOptions options;
    std::string path; // empty for a text from parse
    bool fromFile = false;
    platform::FileIdentity identity;

    std::unique_ptr<char[]> raw; // every byte as read
    std::size_t rawSize = 0;
    // The text lookups read: raw up to its first Ctrl-Z, or, when that holds a CR that ends no
    // line, a copy without such CRs.
    std::unique_ptr<char[]> translated;
    const char* text = nullptr;
    std::size_t size = 0;

    std::vector<EntryRecord> entries;
    // Beside each entry, hashName of its key (seed 0), taken while the line was scanned: a
    // lookup compares these before any key's bytes.
    std::vector<std::uint32_t> keyHashes;
    std::vector<SectionRecord> sections;
    // Open addressing: the index + 1 of each first section by the hashName of its name, and of
    // the first entry of each key of each first section too large to be searched entry by
    // entry (by its key's hash mixed with the section's index); 0 is empty. A smaller section
    // is searched through its keyHashes, which lie together, as its lines do.
    std::vector<std::uint32_t> sectionTable;
    std::vector<std::uint32_t> keyTable;
    std::vector<Problem> problems;

    // Null for classic; a dialect's rules otherwise.
    const DialectRules* rules = nullptr;
    // What the records' names, keys and values are offsets into: text, or for a dialect whose
    // decoding changed bytes, decoded (text followed by the decoded names and values).
    const char* names = nullptr;
    std::unique_ptr<std::string> decoded;
    // Beside each entry of a dialect's read: where its lines begin and end in text, and the
    // line it ends on. Empty for classic, whose entries are each one line.
    struct Span {
        std::uint32_t at, end, lastLine;
    };
    std::vector<Span> spans;
    // The section that gives its keys to every section (Python's DEFAULT), or notFound.
    std::size_t defaultSection = notFound;

    std::string_view view(std::uint32_t from, std::uint32_t to) const {
        return std::string_view(text + from, to - from);
    }
    std::string_view named(std::uint32_t from, std::uint32_t to) const {
        return std::string_view(names + from, to - from);
    }
    std::string_view keyOf(const EntryRecord& e) const { return named(e.keyAt, e.keyEnd); }
    std::string_view entryValue(const EntryRecord& e) const { return named(e.valueAt, e.end); }
    // Whether two names are the same by the rule of the read.
    bool sameName(std::string_view a, std::string_view b) const {
        return rules == nullptr ? sameNoCase(a, b) : a == b;
    }
    std::size_t lastLineOf(const EntryRecord& e) const {
        return spans.empty() ? e.line : spans[&e - entries.data()].lastLine;
    }
    // The whole line of an entry, from its first byte: only blanks, or the byte order mark of
    // the first line, come before its key.
    std::string_view lineOf(const EntryRecord& e) const {
        if (!spans.empty()) {
            const Span& span = spans[&e - entries.data()];
            return view(span.at, span.end);
        }
        std::uint32_t start = e.keyAt;
        while (start > 0 && text[start - 1] != '\n')
            --start;
        return view(start, e.end);
    }
    std::string_view nameOf(const SectionRecord& s) const { return named(s.nameAt, s.nameEnd); }

    // The index of the section lookups read for the name, or notFound. (A plain index, not an
    // optional one: returned in a register, it costs a lookup nothing.)
    std::size_t findSection(std::string_view name) const;
    // The index of the key's first entry in the section, or notFound.
    std::size_t findEntry(std::size_t section, std::string_view key) const;
    // The entry get() reads for the key of the section, or null.
    const EntryRecord* lookup(std::string_view section, std::string_view key) const {
        if (rules != nullptr)
            return lookupInDialect(section, key);
        std::size_t s = findSection(section);
        if (s == notFound)
            return nullptr;
        std::size_t e = findEntry(s, key);
        return e == notFound ? nullptr : &entries[e];
    }
    // The same in a dialect: the names as the dialect spells them, the last line where it
    // reads the last, the default section's where the section lacks the key.
    const EntryRecord* lookupInDialect(std::string_view section, std::string_view key) const;
    // Every line of the key in the section, in file order (the default section's where the
    // section has none).
    std::vector<const EntryRecord*> lookupAll(std::string_view section, std::string_view key) const;
};

// Fills a snapshot's sections, entries, key hashes, spans, names and problems from its text
// as the dialect of its rules reads it; the index is made after. False, with the records
// partly filled, when the text holds a CR that ends no line, which is to be dropped first.
bool readDialect(Snapshot& s);
// A section's or key's name as a dialect's lookups compare it: text itself when the dialect
// keeps it as given, else a copy in scratch.
std::string_view dialectSection(const DialectRules& rules, std::string_view name,
                                std::string& scratch);
std::string_view dialectKey(const DialectRules& rules, std::string_view key, std::string& scratch);

// Makes a snapshot of raw bytes (taken over), its lookups and problems ready; the path and
// identity are the caller's to fill.
std::unique_ptr<Snapshot> makeSnapshot(std::unique_ptr<char[]> raw, std::size_t size,
                                       const ProfileOptions& options);
// Reads a whole file; throws ProfileError (io).
std::unique_ptr<char[]> readFile(const std::string& path, std::size_t& size,
                                 platform::FileIdentity& identity, bool missingIsEmpty = false);

// What of the bytes no line can hold, since reading ends a line or the data there or drops it,
// the text holds first: "a line end" (a line feed, or a CR before one), "a CR" or "a Ctrl-Z";
// empty when it holds none of them. Every check of a section, key or value asks this.
std::string_view breakIn(std::string_view text);
// Why a header of the section, or a key line of the key and value, would not read back as
// written, by either matching rule and as the file's first line: a phrase naming what would be
// lost, empty when nothing would. longestLine is the longest line, its line feed counted, that
// a reader takes whole (IniFile's pieces), or 0 for lines of any length (Profile's).
std::string sectionLoss(std::string_view section, std::size_t longestLine);
std::string keyLineLoss(std::string_view key, std::string_view value, std::size_t longestLine);
// Throws ProfileError (unstorable) for the first change that asks for what a file cannot
// hold; nothing for the others.
void checkStorable(const std::vector<Edit::Change>& changes, const std::string& file);
// Why neither class may write the profile that path names, which exists, or none: its
// read-only mark refuses it whoever asks, root included, and so does a file whose attributes
// cannot be read (accessDenied either way).
platform::Error writeRefusal(const char* path);

// The failures, worded once.
[[noreturn]] void throwIo(const std::string& file, const char* doing, std::error_code code,
                          const std::string& reason);
[[noreturn]] void throwSyntax(const std::string& file, const Problem& problem);
[[noreturn]] void throwBadValue(const std::string& file, std::string_view section,
                                std::string_view key, std::size_t line, std::string_view value,
                                const char* wanted);
// badValue for an integer outside low to high, or no integer at all. Worded here, away from
// the conversions, so that they stay small.
[[noreturn]] void throwBadInteger(const std::string& file, std::string_view section,
                                  std::string_view key, std::size_t line, std::string_view value,
                                  long long low, unsigned long long high);
[[noreturn]] void throwUnstorable(const std::string& file, const std::string& why);

} // namespace vorlex::profile_detail
