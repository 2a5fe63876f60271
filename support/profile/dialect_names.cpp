// The names of a dialect's lookups, spelled as its reader records them (dialect_read.cpp),
// and the lookups of a Snapshot read in a dialect by those names.
#include <algorithm>

#include "profile_internal.h"

namespace vorlex::profile_detail {

namespace {

bool hasCapital(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c - 'A') < 26; });
}

} // namespace

std::string_view dialectSection(const DialectRules& rules, std::string_view name,
                                std::string& scratch) {
    if (rules.header == DialectRules::HeaderEnd::subsection) {
        // Most names are in lower case already, and hold no quote.
        if (!std::any_of(name.begin(), name.end(), [](char c) {
                return static_cast<unsigned char>(c - 'A') < 26 || c == '"';
            }))
            return name;
        // The section part ends at the first "." (section.subsection), or at a quote
        // ('section "subsection"', as the header spells it).
        std::size_t end = 0;
        while (end < name.size() && name[end] != '.' && name[end] != '"')
            ++end;
        if (end < name.size() && name[end] == '"' && name.size() - end >= 2 && name.back() == '"') {
            scratch.assign(trimmed(name.substr(0, end)));
            lowerInPlace(scratch);
            scratch += '.';
            for (std::size_t i = end + 1; i + 1 < name.size(); ++i) {
                if (name[i] == '\\' && i + 2 < name.size())
                    ++i;
                scratch += name[i];
            }
            return scratch;
        }
        if (!hasCapital(name.substr(0, end)))
            return name;
        scratch.assign(name);
        for (std::size_t i = 0; i < end; ++i)
            scratch[i] = lowerAscii(scratch[i]);
        return scratch;
    }
    if (rules.sectionCase != DialectRules::NameCase::folded)
        return name;
    scratch.assign(name);
    lowerInPlace(scratch);
    return scratch;
}

std::string_view dialectKey(const DialectRules& rules, std::string_view key, std::string& scratch) {
    if (rules.keyCase != DialectRules::NameCase::folded)
        return key;
    if (!hasCapital(key))
        return key;
    scratch.assign(key);
    lowerInPlace(scratch);
    return scratch;
}

const EntryRecord* Snapshot::lookupInDialect(std::string_view section, std::string_view key) const {
    std::string sectionScratch, keyScratch;
    std::string_view spelledKey = dialectKey(*rules, key, keyScratch);
    std::size_t s = findSection(dialectSection(*rules, section, sectionScratch));
    if (s == notFound)
        return nullptr;
    std::size_t e = findEntry(s, spelledKey);
    if (e == notFound && defaultSection != notFound)
        e = findEntry(defaultSection, spelledKey);
    return e == notFound ? nullptr : &entries[e];
}

std::vector<const EntryRecord*> Snapshot::lookupAll(std::string_view section,
                                                    std::string_view key) const {
    std::vector<const EntryRecord*> all;
    std::string sectionScratch, keyScratch;
    std::string_view spelledKey = dialectKey(*rules, key, keyScratch);
    std::size_t s = findSection(dialectSection(*rules, section, sectionScratch));
    if (s == notFound || spelledKey.empty())
        return all;
    for (std::size_t from : {s, defaultSection}) {
        if (from == notFound)
            continue;
        const SectionRecord& record = sections[from];
        for (std::size_t e = record.firstEntry; e < record.endEntry; ++e)
            if (keyOf(entries[e]) == spelledKey)
                all.push_back(&entries[e]);
        if (!all.empty())
            break;
    }
    return all;
}

} // namespace vorlex::profile_detail
