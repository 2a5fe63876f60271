// The reading commands: get, sections, keys and dump.
#include <functional>

#include "command_internal.h"

namespace inifile_command {

namespace {

// What a listing writes from the open profile: its status, and the messages about what it
// left out, said after the output.
using Listing =
    std::function<int(IniFile& profile, Output& out, std::vector<std::string>& leftOut)>;

// Opens the request's FILE, runs the listing on it in one pass with the exact rule, and ends
// the output.
int runListing(const Request& request, const Listing& list) {
    const char* path = request.operands[0];
    IniFile profile;
    StandardInputCopy input;
    if (int status = openForReading(profile, path, input); status != exitDone)
        return status;
    profile.setMatching(IniFile::Matching::exact);
    Output out(stdout);
    std::vector<std::string> leftOut;
    int status = list(profile, out, leftOut);
    profile.close();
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
    std::int64_t typedDefault = 0;
    if (request.defaultValue != nullptr && request.type != Type::text &&
        !typedValue(request.type, request.defaultValue, typedDefault))
        return fail(std::string("default '") + request.defaultValue +
                    "' is no decimal number in the range of type " + typeName(request.type));
    auto found = [&](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::putchar('\n');
        return exitDone;
    };
    auto absent = [&]() {
        if (request.defaultValue == nullptr)
            return exitNotFound;
        if (request.type == Type::text)
            return found(request.defaultValue);
        return found(std::to_string(typedDefault));
    };

    IniFile profile;
    StandardInputCopy input;
    if (int status = openForReading(profile, path, input); status != exitDone)
        return status;
    profile.setMatching(request.prefix ? IniFile::Matching::prefix : IniFile::Matching::exact);
    // Each type's own read answers in one scan of the profile where it can tell an absent key.
    switch (request.type) {
    case Type::text: {
        // Every byte of the value, a NUL byte among them, as the dumps give it.
        const char* value = profile.readString(request.section, key, nullptr);
        return value != nullptr ? found(profile.valueRead()) : absent();
    }
    case Type::boolean: {
        // A value that is no flag has no result of this type, as an absent key.
        constexpr int neither = 2;
        int flag = profile.readBool(request.section, key, neither);
        return flag == neither ? absent() : found(std::to_string(flag));
    }
    case Type::longNumber:
    case Type::intNumber:
        // A number read gives its default for an absent key, which is the answer when a
        // default was asked for; without one, absence is told by the text read first.
        if (request.defaultValue == nullptr &&
            profile.readString(request.section, key, nullptr) == nullptr)
            return absent();
        if (request.type == Type::longNumber)
            return found(std::to_string(
                profile.readLong(request.section, key, static_cast<std::int32_t>(typedDefault))));
        return found(std::to_string(
            profile.readInt(request.section, key, static_cast<std::int16_t>(typedDefault))));
    }
    return exitFailed;
}

int runSections(const Request& request) {
    return runListing(request, [](IniFile& profile, Output& out, std::vector<std::string>&) {
        profile.forEachSection([&](std::string_view section) {
            out.put(section);
            out.put('\n');
        });
        return exitDone;
    });
}

int runKeys(const Request& request) {
    return runListing(request, [&](IniFile& profile, Output& out, std::vector<std::string>&) {
        int found = profile.forEachKey(
            request.section, [&](std::string_view, std::string_view key, std::string_view) {
                out.put(key);
                out.put('\n');
            });
        return found == 1 ? exitDone : exitNotFound;
    });
}

int runDump(const Request& request) {
    return runListing(request,
                      [&](IniFile& profile, Output& out, std::vector<std::string>& leftOut) {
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

} // namespace inifile_command
