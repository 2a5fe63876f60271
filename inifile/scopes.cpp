// The keys of a scope of a profile read whole, each once, as the listings give them.
#include <unordered_set>

#include "command_internal.h"

namespace inifile_command {

namespace {

// The keys already given in a scope, by their names with ASCII capitals made small.
class SeenKeys {
public:
    // True the first time the key is offered.
    bool first(std::string_view key) {
        lowered_.assign(key);
        for (char& c : lowered_)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return seen_.insert(lowered_).second;
    }

private:
    std::unordered_set<std::string> seen_;
    std::string lowered_;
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
