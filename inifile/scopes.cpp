// The keys of a scope of a profile read whole, each once, as the listings give them.
#include <unordered_set>

#include "command_internal.h"

namespace inifile_command {

namespace {

// The keys already given in a scope: a few compared one by one (a section holds a few), more by
// a hash of their names with ASCII capitals made small. The views stay valid as the profile's.
class SeenKeys {
public:
    // True the first time the key is offered.
    bool first(std::string_view key) {
        if (many_.empty()) {
            for (std::string_view seen : few_)
                if (sameName(seen, key))
                    return false;
            if (few_.size() < fewest) {
                few_.push_back(key);
                return true;
            }
            for (std::string_view seen : few_)
                many_.insert(lowered(seen));
            few_.clear();
        }
        return many_.insert(lowered(key)).second;
    }

private:
    static constexpr std::size_t fewest = 32;
    static std::string lowered(std::string_view key) {
        std::string name(key);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return name;
    }
    std::vector<std::string_view> few_;
    std::unordered_set<std::string> many_;
};

void visitOnce(const vorlex::Section& section, SeenKeys& seen, const KeyVisit& visit) {
    for (vorlex::Entry entry : section)
        if (seen.first(entry.key))
            visit(section.name(), entry.key, entry.value);
}

// A profile read whole.
class Whole : public Listed {
public:
    explicit Whole(vorlex::Profile profile) : profile_(std::move(profile)) {}

    bool forEachKey(const char* section, const KeyVisit& visit) override {
        SeenKeys seen;
        if (section == nullptr) {
            // The whole file is one scope: every header in it an ordinary line.
            for (vorlex::Section part : profile_.sections())
                for (vorlex::Entry entry : part)
                    if (seen.first(entry.key))
                        visit(part.line() == 0 ? std::string_view() : part.name(), entry.key,
                              entry.value);
            return true;
        }
        for (vorlex::Section part : profile_.sections())
            if (isTopScope(section)
                    ? part.line() == 0
                    : part.line() != 0 && part.first() && sameName(part.name(), section)) {
                visitOnce(part, seen, visit);
                return true;
            }
        return false;
    }

    void forEachSection(const SectionVisit& onSection, const KeyVisit& onKey) override {
        for (vorlex::Section part : profile_.sections()) {
            if (part.line() != 0 && !part.first())
                continue;
            if (part.line() != 0)
                onSection(part.name());
            SeenKeys seen;
            visitOnce(part, seen, onKey);
        }
    }

    // A header "[]" names section "" as the first of its headers, though no lookup reads its
    // lines: the name goes once among the others, as the scanned reading gives it.
    void forEachSectionName(const SectionVisit& visit) override {
        bool emptyNamed = false;
        for (vorlex::Section part : profile_.sections()) {
            if (part.line() == 0)
                continue;
            if (part.first())
                visit(part.name());
            else if (part.name().empty() && !emptyNamed)
                visit(part.name());
            emptyNamed = emptyNamed || part.name().empty();
        }
    }

private:
    vorlex::Profile profile_;
};

// A profile scanned by IniFile's enumerations, which give each key once themselves.
class Scanned : public Listed {
public:
    explicit Scanned(IniFile& profile) : profile_(profile) {}

    bool forEachKey(const char* section, const KeyVisit& visit) override {
        if (!isTopScope(section))
            return profile_.forEachKey(section, visit) == 1;
        forEachTopEntry(profile_,
                        [&](const IniFile::Entry& entry) { visit("", entry.name, entry.value); });
        return true;
    }
    void forEachSection(const SectionVisit& onSection, const KeyVisit& onKey) override {
        profile_.forEachSectionKey(onSection, onKey);
    }
    void forEachSectionName(const SectionVisit& visit) override { profile_.forEachSection(visit); }
    IniFile* lines() override { return &profile_; }

private:
    IniFile& profile_;
};

} // namespace

std::unique_ptr<Listed> listedWhole(vorlex::Profile profile) {
    return std::make_unique<Whole>(std::move(profile));
}

std::unique_ptr<Listed> listedScanned(IniFile& profile) {
    return std::make_unique<Scanned>(profile);
}

} // namespace inifile_command
