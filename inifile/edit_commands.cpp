// The editing commands: set, del, del-section, merge, rename-section and rename, each one batch
// of edits in one rewrite, which decides every condition of its edits (set --existing, a
// rename) on the file as it rewrites it.
#include "command_internal.h"

namespace inifile_command {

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
        if (request.existing)
            edits.setExisting(request.section, request.operands[i], value);
        else
            edits.set(request.section, request.operands[i], value);
    }
    return applyEdits(path, !request.existing, request.prefix, edits, *request.commit);
}

int runDel(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    for (std::size_t i = 1; i < request.operands.size(); ++i) {
        if (request.all)
            edits.removeAll(request.section, request.operands[i]);
        else
            edits.remove(request.section, request.operands[i]);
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
    IniFile::Edits edits;
    edits.renameSection(request.operands[1], request.operands[2]);
    return applyEdits(request.operands[0], false, false, edits, *request.commit);
}

int runRename(const Request& request) {
    if (request.section == nullptr)
        return usageError("rename: -s SECTION names the key's section ('' above every header)");
    IniFile::Edits edits;
    edits.renameKey(request.section, request.operands[1], request.operands[2]);
    return applyEdits(request.operands[0], false, false, edits, *request.commit);
}

} // namespace inifile_command
