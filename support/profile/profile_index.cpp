// Reading a profile's text into a Snapshot: one scan of its lines into compact records, the
// hash tables of its sections and keys built from them, and the problems met on the way.
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "line_scan.h"
#include "profile_internal.h"

namespace vorlex::profile_detail {

namespace {

// Whether a text holds a CR that ends no line.
bool holdsLoneCr(const char* text, std::size_t size) {
    for (const char* p = text;
         (p = static_cast<const char*>(std::memchr(p, '\r', size - (p - text)))) != nullptr; ++p)
        if (p + 1 == text + size || p[1] != '\n')
            return true;
    return false;
}

// Points a snapshot's text at a copy of it without the CRs that end no line.
void withoutLoneCrs(Snapshot& s) {
    s.translated.reset(new char[s.size]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.size; ++i)
        if (s.text[i] != '\r' || (i + 1 < s.size && s.text[i + 1] == '\n'))
            s.translated[kept++] = s.text[i];
    s.text = s.translated.get();
    s.names = s.text;
    s.size = kept;
}

// The table size for count names: a power of two at least twice as large.
std::size_t tableSize(std::size_t count) { return std::bit_ceil(count * 2 + 2); }

// The most entries a section may have and still be searched entry by entry: its key hashes
// then fill one cache line, which a probe of the key table would not beat.
constexpr std::uint32_t searchedLimit = 16;

bool searched(const SectionRecord& section) {
    return section.endEntry - section.firstEntry <= searchedLimit;
}

// Where a key of a larger section starts its probe of the key table: its hash mixed with the
// section's index, so that the same key of two sections lands apart.
std::uint64_t keySlot(std::uint32_t keyHash, std::size_t section) {
    std::uint64_t h = (static_cast<std::uint64_t>(section) << 32 | keyHash) * 0x9E3779B97F4A7C15u;
    return h ^ h >> 29;
}

// The hash a key is kept and looked up by, beside its entry.
std::uint32_t keyHash(std::string_view key) { return static_cast<std::uint32_t>(hashName(key, 0)); }

class Builder {
public:
    explicit Builder(Snapshot& snapshot) : s(snapshot) {}

    // Records every line of the read text; false when a CR that ends no line calls for the
    // translated text first.
    bool scan(bool translatedAlready) {
        const char* text = s.text;
        const char* const limit = text + s.size;
        const char* p = text;
        std::uint32_t line = 1;
        // Room enough for most texts (a key line of 16 bytes, a section of 64), so that the
        // records are not moved as they grow; only the pages used count.
        s.entries.reserve(s.size / 16 + 16);
        s.keyHashes.reserve(s.size / 16 + 16);
        s.sections.reserve(s.size / 64 + 16);
        s.sections.push_back(SectionRecord{0, 0, 0, 0, 0, 0, 0, true});
        bool inSection = true;
        for (; p < limit; ++line) {
            LineScan found = scanLine(p, limit);
            const char* end = found.lineFeed;
            const char* next = end < limit ? end + 1 : limit;
            if (end < limit && end > p && end[-1] == '\r')
                --end;
            bool problem = false;
            if (found.odd) {
                std::string_view whole(p, static_cast<std::size_t>(end - p));
                if (!translatedAlready && holdsLoneCr(whole.data(), whole.size()))
                    return false;
                if (whole.find('\0') != std::string_view::npos) {
                    note(line, "NUL byte in the line");
                    problem = true;
                }
            }
            const char* q = p;
            if (line == 1 && static_cast<std::size_t>(end - q) >= byteOrderMark.size() &&
                std::memcmp(q, byteOrderMark.data(), byteOrderMark.size()) == 0)
                q += byteOrderMark.size();
            while (q < end && isSpace(*q))
                ++q;
            if (q == end || *q == ';' || *q == '#') {
                // a blank line or a comment
            } else if (*q == '[') {
                if (inSection)
                    closeSection();
                const void* close = std::memchr(q, ']', static_cast<std::size_t>(end - q));
                if (close == nullptr) {
                    if (!problem)
                        note(line, "header without its closing ']'");
                    inSection = false;
                } else {
                    const char* nameAt = q + 1;
                    const char* nameEnd = static_cast<const char*>(close);
                    while (nameAt < nameEnd && isSpace(*nameAt))
                        ++nameAt;
                    while (nameEnd > nameAt && isSpace(nameEnd[-1]))
                        --nameEnd;
                    auto entry = static_cast<std::uint32_t>(s.entries.size());
                    s.sections.push_back(SectionRecord{offset(nameAt), offset(nameEnd), offset(q),
                                                       offset(end), line, entry, entry, true});
                    inSection = true;
                    if (problem)
                        flagged.push_back(static_cast<std::uint32_t>(s.sections.size() - 1));
                }
            } else {
                const char* keyEnd =
                    found.equals != nullptr && found.equals < end ? found.equals : end;
                const char* valueAt = end;
                if (keyEnd < end) {
                    valueAt = keyEnd + 1;
                    while (valueAt < end && isSpace(*valueAt))
                        ++valueAt;
                }
                while (keyEnd > q && isSpace(keyEnd[-1]))
                    --keyEnd;
                if (keyEnd == q) {
                    if (!problem)
                        note(line, "key line without a key before its '='");
                } else {
                    // Below a header without its "]" a key line is held by no section, only
                    // by the profile as one scope (Profile::entries).
                    s.entries.push_back(
                        EntryRecord{offset(q), offset(keyEnd), offset(valueAt), offset(end), line});
                    s.keyHashes.push_back(
                        keyHash(std::string_view(q, static_cast<std::size_t>(keyEnd - q))));
                    if (problem)
                        flaggedEntries.push_back(static_cast<std::uint32_t>(s.entries.size() - 1));
                }
            }
            p = next;
        }
        if (inSection)
            closeSection();
        return true;
    }

    // Indexes the first section of each name, and the first entry of each key in it; the
    // repetitions are problems.
    void index() {
        std::sort(flagged.begin(), flagged.end());
        std::sort(flaggedEntries.begin(), flaggedEntries.end());
        std::size_t sectionMask = tableSize(s.sections.size()) - 1;
        s.sectionTable.assign(sectionMask + 1, 0);
        // Section "" is the first of its name, and so is its slot.
        auto place = [&](std::vector<std::uint32_t>& table, std::size_t mask, std::uint64_t hash,
                         auto&& same, std::uint32_t value) -> std::uint32_t {
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                if (table[at] == 0) {
                    table[at] = value + 1;
                    return value;
                }
                if (same(table[at] - 1))
                    return table[at] - 1;
            }
        };
        std::size_t keyCount = 0;
        for (std::uint32_t i = 0; i < s.sections.size(); ++i) {
            SectionRecord& section = s.sections[i];
            std::string_view name = s.nameOf(section);
            std::uint32_t first = place(
                s.sectionTable, sectionMask, hashName(name, 0),
                [&](std::uint32_t other) { return s.sameName(s.nameOf(s.sections[other]), name); },
                i);
            if (first != i) {
                section.first = false;
                if (!std::binary_search(flagged.begin(), flagged.end(), i)) {
                    std::string what = "section " + quoted(name) + " repeated";
                    if (s.sections[first].line != 0)
                        what += " (first on line " + std::to_string(s.sections[first].line) + ")";
                    note(section.line, what + ": no lookup reads its lines");
                }
            } else if (!searched(section)) {
                keyCount += section.endEntry - section.firstEntry;
            }
        }
        std::size_t keyMask = tableSize(keyCount) - 1;
        s.keyTable.assign(keyMask + 1, 0);
        for (std::uint32_t i = 0; i < s.sections.size(); ++i) {
            const SectionRecord& section = s.sections[i];
            if (!section.first)
                continue;
            if (s.rules != nullptr) {
                indexInDialect(section, i, keyMask);
                continue;
            }
            for (std::uint32_t e = section.firstEntry; e < section.endEntry; ++e) {
                std::string_view key = s.keyOf(s.entries[e]);
                std::uint32_t hash = s.keyHashes[e];
                auto same = [&](std::uint32_t other) {
                    return s.keyHashes[other] == hash && other >= section.firstEntry &&
                           other < section.endEntry && sameNoCase(s.keyOf(s.entries[other]), key);
                };
                std::uint32_t first = e;
                if (searched(section)) {
                    for (std::uint32_t other = section.firstEntry; other < e; ++other)
                        if (same(other)) {
                            first = other;
                            break;
                        }
                } else {
                    first = place(s.keyTable, keyMask, keySlot(hash, i), same, e);
                }
                if (first != e &&
                    !std::binary_search(flaggedEntries.begin(), flaggedEntries.end(), e))
                    note(s.entries[e].line, "key " + quoted(key) + " repeated in section " +
                                                quoted(s.nameOf(section)) + " (first on line " +
                                                std::to_string(s.entries[first].line) +
                                                "): get() reads the first");
            }
        }
        std::stable_sort(s.problems.begin(), s.problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
    }

    void note(std::size_t line, std::string what) { s.problems.push_back({line, std::move(what)}); }

    // A section read in a dialect into the key table: a repeated key is no problem, and the
    // table holds the entry lookups read, the last where the dialect reads the last.
    void indexInDialect(const SectionRecord& section, std::size_t index, std::size_t keyMask) {
        if (searched(section))
            return;
        bool last = s.rules->lastKeyWins;
        for (std::uint32_t n = 0; n < section.endEntry - section.firstEntry; ++n) {
            std::uint32_t e = last ? section.endEntry - 1 - n : section.firstEntry + n;
            std::string_view key = s.keyOf(s.entries[e]);
            std::uint32_t hash = s.keyHashes[e];
            for (std::size_t at = keySlot(hash, index) & keyMask;; at = (at + 1) & keyMask) {
                std::uint32_t other = s.keyTable[at];
                if (other == 0) {
                    s.keyTable[at] = e + 1;
                    break;
                }
                if (s.keyHashes[other - 1] == hash && other - 1 >= section.firstEntry &&
                    other - 1 < section.endEntry && s.keyOf(s.entries[other - 1]) == key)
                    break;
            }
        }
    }

private:
    std::uint32_t offset(const char* at) const { return static_cast<std::uint32_t>(at - s.text); }
    void closeSection() {
        s.sections.back().endEntry = static_cast<std::uint32_t>(s.entries.size());
    }

    Snapshot& s;
    std::vector<std::uint32_t> flagged;        // sections whose header line has a problem
    std::vector<std::uint32_t> flaggedEntries; // entries whose line has one
};

} // namespace

std::unique_ptr<Snapshot> makeSnapshot(std::unique_ptr<char[]> raw, std::size_t size,
                                       const ProfileOptions& options) {
    if (size > 0xFFFFFFF0u)
        throw ProfileError(ProfileError::Kind::io, std::make_error_code(std::errc::file_too_large),
                           "", 0, "a profile of more than 4 GiB");
    const DialectRules& rules = rulesOf(options.dialect);
    if (!rules.built)
        throw std::invalid_argument("reading in the dialect " +
                                    std::string(dialectName(options.dialect)) +
                                    " is not built yet");
    auto s = std::make_unique<Snapshot>();
    s->options = options;
    s->raw = std::move(raw);
    s->rawSize = size;
    s->text = s->raw.get();
    s->names = s->text;
    const void* stop = std::memchr(s->text, ctrlZ, size);
    const std::size_t cut =
        stop == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(stop) - s->text);
    s->size = cut;
    if (options.dialect != Dialect::classic) {
        s->rules = &rules;
        if (!readDialect(*s)) {
            s->entries.clear();
            s->keyHashes.clear();
            s->spans.clear();
            s->sections.clear();
            s->problems.clear();
            s->decoded.reset();
            s->defaultSection = notFound;
            withoutLoneCrs(*s);
            readDialect(*s);
        }
        Builder(*s).index();
    } else {
        Builder builder(*s);
        if (builder.scan(false)) {
            builder.index();
        } else {
            // A CR that ends no line is dropped from what lookups read: they read a copy.
            s->entries.clear();
            s->keyHashes.clear();
            s->sections.clear();
            s->problems.clear();
            withoutLoneCrs(*s);
            Builder again(*s);
            again.scan(true);
            again.index();
        }
    }
    if (stop != nullptr && s->rawSize - cut > 1) {
        auto line = static_cast<std::size_t>(std::count(s->raw.get(), s->raw.get() + cut, '\n'));
        s->problems.push_back({line + 1, "text after a Ctrl-Z, which is never read"});
    }
    return s;
}

std::size_t Snapshot::findSection(std::string_view name) const {
    if (name.empty())
        return 0;
    if (options.prefixMatching && rules == nullptr) {
        for (std::size_t i = 1; i < sections.size(); ++i)
            if (headerIs(view(sections[i].headerAt, sections[i].headerEnd), name, true))
                return i;
        return notFound;
    }
    std::size_t mask = sectionTable.size() - 1;
    for (std::size_t at = hashName(name, 0) & mask; sectionTable[at] != 0; at = (at + 1) & mask) {
        std::uint32_t i = sectionTable[at] - 1;
        if (sameName(nameOf(sections[i]), name))
            return i;
    }
    return notFound;
}

std::size_t Snapshot::findEntry(std::size_t section, std::string_view key) const {
    if (key.empty())
        return notFound;
    const SectionRecord& s = sections[section];
    if (options.prefixMatching && rules == nullptr) {
        for (std::size_t e = s.firstEntry; e < s.endEntry; ++e)
            if (startsNoCase(view(entries[e].keyAt, entries[e].end), key))
                return e;
        return notFound;
    }
    const std::uint32_t hash = keyHash(key);
    if (searched(s)) {
        if (rules != nullptr && rules->lastKeyWins) {
            for (std::uint32_t e = s.endEntry; e-- > s.firstEntry;)
                if (keyHashes[e] == hash && keyOf(entries[e]) == key)
                    return e;
            return notFound;
        }
        for (std::uint32_t e = s.firstEntry; e < s.endEntry; ++e)
            if (keyHashes[e] == hash && sameName(keyOf(entries[e]), key))
                return e;
        return notFound;
    }
    std::size_t mask = keyTable.size() - 1;
    for (std::size_t at = keySlot(hash, section) & mask; keyTable[at] != 0; at = (at + 1) & mask) {
        std::uint32_t e = keyTable[at] - 1;
        if (keyHashes[e] == hash && e >= s.firstEntry && e < s.endEntry &&
            sameName(keyOf(entries[e]), key))
            return e;
    }
    return notFound;
}

} // namespace vorlex::profile_detail
