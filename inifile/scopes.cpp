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

} // namespace

bool forEachKeyOf(const vorlex::Profile& profile, const char* section, const KeyVisit& visit) {
    SeenKeys seen;
    if (section == nullptr) {
        // The whole file is one scope: every header in it an ordinary line.
        for (vorlex::Section part : profile.sections())
            for (vorlex::Entry entry : part)
                if (seen.first(entry.key))
                    visit(part.line() == 0 ? std::string_view() : part.name(), entry.key,
                          entry.value);
        return true;
    }
    for (vorlex::Section part : profile.sections())
        if (isTopScope(section)
                ? part.line() == 0
                : part.line() != 0 && part.first() && sameName(part.name(), section)) {
            visitOnce(part, seen, visit);
            return true;
        }
    return false;
}

void forEachSectionOf(const vorlex::Profile& profile,
                      const std::function<void(std::string_view)>& onSection,
                      const KeyVisit& onKey) {
    for (vorlex::Section part : profile.sections()) {
        if (part.line() != 0 && !part.first())
            continue;
        if (part.line() != 0)
            onSection(part.name());
        SeenKeys seen;
        visitOnce(part, seen, onKey);
    }
}

} // namespace inifile_command
