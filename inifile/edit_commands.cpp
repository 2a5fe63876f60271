// The editing commands: set, del, del-section and merge, each one batch of edits in one rewrite,
// and rename-section and rename, each one Profile edit.
#include "command_internal.h"

namespace inifile_command {

namespace {

// Whether every key that set names is in its scope already: exitDone, exitNotFound when one is
// not, or the status after the message when the file cannot be read.
int checkExisting(const Request& request) {
    if (hasLongLine(request.operands[0])) {
        std::optional<vorlex::Profile> whole;
        if (int status = loadProfile(request.operands[0], request.prefix, whole);
            status != exitDone)
            return status;
        for (std::size_t i = 1; i + 1 < request.operands.size(); i += 2)
            if (valuesOf(*whole, request.section, request.operands[i], request.prefix).empty())
                return exitNotFound;
        return exitDone;
    }
    IniFile profile;
    StandardInputCopy input;
    if (int status = openForReading(profile, request.operands[0], input); status != exitDone)
        return status;
    std::string held;
    for (std::size_t i = 1; i + 1 < request.operands.size(); i += 2)
        if (!lookUp(profile, request.section, request.operands[i], request.prefix, held))
            return exitNotFound;
    return exitDone;
}

} // namespace

int runSet(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    std::vector<std::string> values;
    values.reserve(request.operands.size() / 2);
    for (std::size_t i = 1; i + 1 < request.operands.size(); i += 2) {
        const char* value = request.operands[i + 1];
        if (request.type != Type::text) {
            std::optional<std::int64_t> number = typedValue(request.type, value);
            if (!number)
                return fail("value " + quoted(value) + " is no " + typeName(request) + ": " +
                            typeRule(request.type));
            values.push_back(request.type == Type::boolean ? (*number != 0 ? "True" : "False")
                                                           : std::to_string(*number));
            value = values.back().c_str();
        }
        edits.set(request.section, request.operands[i], value);
    }
    if (request.existing)
        if (int status = checkExisting(request); status != exitDone)
            return status;
    return applyEdits(path, !request.existing, request.prefix, edits, *request.commit);
}

int runDel(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    // With --all, each key's first line is removed as many times as the key has lines.
    std::optional<vorlex::Profile> profile;
    if (request.all)
        if (int status = loadProfile(path, request.prefix, profile); status != exitDone)
            return status;
    for (std::size_t i = 1; i < request.operands.size(); ++i) {
        const char* key = request.operands[i];
        std::size_t lines =
            request.all ? valuesOf(*profile, request.section, key, request.prefix).size() : 1;
        for (std::size_t line = 0; line < lines; ++line)
            edits.remove(request.section, key);
    }
    return applyEdits(path, false, request.prefix, edits, *request.commit);
}

int runDelSection(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    edits.removeSection(request.operands[1]);
    return applyEdits(path, false, false, edits, *request.commit);
}

int runMerge(const Request& request) {
    const char* path = request.operands[0];
    const char* sourceName = request.operands[1];
    std::optional<vorlex::Profile> source;
    if (int status = loadProfile(sourceName, false, source); status != exitDone)
        return status;
    // The keys above the first header of the source go above the first header of the file.
    IniFile::Edits edits;
    std::string current;
    listedWhole(std::move(*source))
        ->forEachSection([&](std::string_view section) { current.assign(section); },
                         [&](std::string_view, std::string_view key, std::string_view value) {
                             edits.set(current.c_str(), std::string(key).c_str(),
                                       std::string(value).c_str());
                         });
    return applyEdits(path, true, false, edits, *request.commit);
}

int runRenameSection(const Request& request) {
    const char* path = request.operands[0];
    std::string_view from = request.operands[1];
    std::optional<vorlex::Profile> profile;
    if (int status = loadProfile(path, false, profile); status != exitDone)
        return status;
    bool found = false;
    for (vorlex::Section section : profile->sections())
        found = found || (section.line() != 0 && sameName(section.name(), from));
    if (!found)
        return exitNotFound;
    vorlex::Edit edit = profile->edit();
    edit.renameSection(from, request.operands[2]);
    return commitEdit(path, edit, *request.commit);
}

int runRename(const Request& request) {
    const char* path = request.operands[0];
    if (request.section == nullptr)
        return usageError("rename: -s SECTION names the key's section ('' above every header)");
    std::optional<vorlex::Profile> profile;
    if (int status = loadProfile(path, false, profile); status != exitDone)
        return status;
    if (!profile->get(request.section, request.operands[1]))
        return exitNotFound;
    vorlex::Edit edit = profile->edit();
    edit.renameKey(request.section, request.operands[1], request.operands[2]);
    return commitEdit(path, edit, *request.commit);
}

} // namespace inifile_command
