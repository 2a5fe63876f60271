// The reading commands: get, sections, keys and dump.
#include <algorithm>
#include <functional>
#include <optional>

#include "command_internal.h"

namespace inifile_command {

namespace {

// What a listing writes from the profile: its status, and the messages about what it left
// out, said after the output.
using Listing = std::function<int(Listed& profile, Output& out, std::vector<std::string>& leftOut)>;

// Reads the request's FILE with the exact rule, runs the listing on it and ends the output. A
// profile whose lines all fit a scan's piece (IniFile::holdsLongLine) is scanned with memory that
// does not grow with it; one with a longer line is read whole, so that the line is whole.
int runListing(const Request& request, const Listing& list) {
    const char* name = request.operands[0];
    IniFile scanned;
    StandardInputCopy input;
    if (int status = openForReading(scanned, name, input); status != exitDone)
        return status;
    scanned.setMatching(IniFile::Matching::exact);
    std::string path = input.path().empty() ? name : input.path();
    std::unique_ptr<Listed> profile;
    if (scanned.holdsLongLine() == 1) {
        scanned.close();
        std::optional<vorlex::Profile> whole;
        if (int status = loadProfile(path.c_str(), false, whole); status != exitDone)
            return status;
        profile = listedWhole(std::move(*whole));
    } else {
        profile = listedScanned(scanned);
    }
    Output out(stdout);
    std::vector<std::string> leftOut;
    int status = list(*profile, out, leftOut);
    profile.reset();
    scanned.close();
    if (status == exitFailed)
        return status;
    if (!out.finish())
        return failWith("cannot write", "standard output", out.reason());
    for (const std::string& message : leftOut)
        tell(message);
    if (!leftOut.empty())
        return exitFailed;
    return status;
}

} // namespace

int runGet(const Request& request) {
    const char* path = request.operands[0];
    const char* key = request.operands[1];
    std::optional<std::int64_t> typedDefault;
    if (request.defaultValue != nullptr && request.type != Type::text) {
        typedDefault = typedValue(request.type, request.defaultValue);
        if (!typedDefault)
            return fail("default " + quoted(request.defaultValue) + " is no " + typeName(request) +
                        ": " + typeRule(request.type));
    }
    // Every value found, or the default for none, one a line; every byte of a text value,
    // a NUL byte among them, as the dumps give it. A value that is not of its type is an error
    // of the file's, never taken for an absent key.
    auto answer = [&](const std::vector<std::string_view>& values) {
        if (values.empty() && request.defaultValue == nullptr)
            return exitNotFound;
        std::vector<std::string> lines;
        if (values.empty())
            lines.push_back(typedDefault ? std::to_string(*typedDefault) : request.defaultValue);
        for (std::string_view value : values) {
            if (request.type == Type::text) {
                lines.emplace_back(value);
                continue;
            }
            std::optional<std::int64_t> number = typedValue(request.type, value);
            if (!number)
                return fail("value " + quoted(value) + " of key " + quoted(key) + " in " + path +
                            " is no " + typeName(request) + ": " + typeRule(request.type));
            lines.push_back(std::to_string(*number));
        }
        Output out(stdout);
        for (const std::string& line : lines)
            out.putLine(line, "", "");
        if (!out.finish())
            return failWith("cannot write", "standard output", out.reason());
        return exitDone;
    };

    vorlex::ScanQuery query;
    if (request.section != nullptr)
        query.section = request.section;
    query.key = key;
    query.prefixMatching = request.prefix;
    query.all = request.all;
    std::vector<std::string> found;
    if (int status = scanValues(path, query, found); status != exitDone)
        return status;
    return answer(std::vector<std::string_view>(found.begin(), found.end()));
}

int runSections(const Request& request) {
    return runListing(request, [](Listed& profile, Output& out, std::vector<std::string>&) {
        profile.forEachSectionName([&](std::string_view section) { out.putLine(section, "", ""); });
        return exitDone;
    });
}

int runKeys(const Request& request) {
    return runListing(request, [&](Listed& profile, Output& out, std::vector<std::string>&) {
        bool found = profile.forEachKey(
            request.section, [&](std::string_view, std::string_view key, std::string_view) {
                if (kept(request, key))
                    out.putLine(key, "", "");
            });
        return found ? exitDone : exitNotFound;
    });
}

int runDump(const Request& request) {
    return runListing(request,
                      [&](Listed& profile, Output& out, std::vector<std::string>& leftOut) {
                          switch (request.format) {
                          case Format::ini:
                              return dumpIni(request, profile, out);
                          case Format::lines:
                              return dumpLines(request, profile, out);
                          case Format::json:
                              return dumpJson(request, profile, out);
                          case Format::sh:
                              return dumpShell(request, profile, out, leftOut);
                          }
                          return exitFailed;
                      });
}

int runCheck(const Request& request) {
    int status = exitDone;
    Output out(stdout);
    for (const char* path : request.operands) {
        std::optional<vorlex::Profile> profile;
        if (loadProfile(path, false, profile) != exitDone) {
            status = exitFailed;
            continue;
        }
        std::string name = std::string_view(path) == "-" ? "(standard input)" : path;
        for (const vorlex::Problem& problem : profile->problems()) {
            out.putLine(name + ":" + std::to_string(problem.line), ": ", problem.what);
            if (status == exitDone)
                status = exitNotFound;
        }
    }
    if (!out.finish())
        return failWith("cannot write", "standard output", out.reason());
    return status;
}

} // namespace inifile_command
