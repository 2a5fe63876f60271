// inifile: reads and edits one key of a profile file from the command line.
//
//   inifile get [-s SECTION] [-t bool|long|int] [-d DEFAULT] FILE KEY
//   inifile set [-s SECTION] [-t bool|long|int] FILE KEY VALUE
//   inifile del [-s SECTION] FILE KEY
//
// Exit status 0 when done, 1 when get finds nothing and has no default, 2 on a usage error, a
// profile that cannot be opened or written, or a value out of its type's range.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "vorlex/inifile.h"

namespace {

constexpr int exitDone = 0;
constexpr int exitNotFound = 1;
constexpr int exitFailed = 2;

// Lengths that keep every line the command writes within what a lookup reads back whole.
constexpr std::size_t longestKeyLine = 1019; // key and value, besides " = " and the line end
constexpr std::size_t longestSection = 77;

const char usage[] = "usage: inifile get [-s SECTION] [-t bool|long|int] [-d DEFAULT] FILE KEY | "
                     "set [-s SECTION] [-t bool|long|int] FILE KEY VALUE | "
                     "del [-s SECTION] FILE KEY";

enum class Type { text, boolean, longNumber, intNumber };

struct Request {
    std::string command;
    const char* section = nullptr;
    const char* defaultValue = nullptr;
    Type type = Type::text;
    std::vector<const char*> operands;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "inifile: %s\n", message.c_str());
    return exitFailed;
}

int usageError(const char* message) {
    std::fprintf(stderr, "inifile: %s; %s\n", message, usage);
    return exitFailed;
}

// A decimal integer (with an optional sign) within [lowest, highest]; false otherwise.
bool parseInteger(const char* text, std::int64_t lowest, std::int64_t highest,
                  std::int64_t& result) {
    if (*text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < lowest || value > highest)
        return false;
    result = value;
    return true;
}

void rangeOf(Type type, std::int64_t& lowest, std::int64_t& highest) {
    if (type == Type::longNumber) {
        lowest = INT32_MIN;
        highest = INT32_MAX;
    } else {
        lowest = INT16_MIN;
        highest = INT16_MAX;
    }
}

const char* typeName(Type type) {
    switch (type) {
    case Type::boolean:
        return "bool";
    case Type::longNumber:
        return "long";
    case Type::intNumber:
        return "int";
    default:
        return "text";
    }
}

// A text that would break the line structure of the profile if written.
bool breaksLines(const char* text) { return std::strpbrk(text, "\r\n\x1a") != nullptr; }

int runGet(const Request& request) {
    const char* path = request.operands[0];
    const char* key = request.operands[1];
    std::int64_t typedDefault = 0;
    if (request.defaultValue != nullptr && request.type != Type::text) {
        std::int64_t lowest, highest;
        rangeOf(request.type, lowest, highest);
        if (!parseInteger(request.defaultValue, lowest, highest, typedDefault))
            return fail(std::string("default out of range for type ") + typeName(request.type));
    }
    auto found = [&](const std::string& text) {
        std::printf("%s\n", text.c_str());
        return exitDone;
    };
    auto absent = [&]() {
        if (request.defaultValue == nullptr)
            return exitNotFound;
        if (request.type == Type::text)
            return found(request.defaultValue);
        return found(std::to_string(typedDefault));
    };

    // An empty profile holds no key; it is left alone rather than opened, since closing an
    // empty profile deletes it and a lookup should change nothing.
    // A missing file is an absent key; a loop of links or a file that is no plain file is an
    // error.
    platform::FileIdentity identity;
    if (platform::Error error = platform::identityOf(path, identity)) {
        if (error.code() == platform::ErrorCode::notFound)
            return absent();
        return fail(std::string("cannot open ") + path + ": " + error.message());
    }
    if (identity.regular && identity.size == 0)
        return absent();
    IniFile profile;
    profile.setFileName(path, nullptr);
    if (profile.open(0) == 0)
        return fail(std::string("cannot open ") + path + ": " + profile.lastError());
    // Each type's own read answers in one scan of the profile where it can tell an absent key.
    switch (request.type) {
    case Type::text: {
        const char* value = profile.readString(request.section, key, nullptr);
        return value != nullptr ? found(value) : absent();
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

int runWrite(const Request& request) {
    bool remove = request.command == "del";
    const char* path = request.operands[0];
    const char* key = request.operands[1];
    const char* value = remove ? nullptr : request.operands[2];
    std::int64_t number = 0;
    if (value != nullptr && request.type != Type::text) {
        std::int64_t lowest, highest;
        rangeOf(request.type, lowest, highest);
        if (!parseInteger(value, lowest, highest, number))
            return fail(std::string("value out of range for type ") + typeName(request.type));
    }
    if (value != nullptr && std::strlen(key) + std::strlen(value) > longestKeyLine)
        return fail("key and value longer than 1019 characters");

    IniFile profile;
    profile.setFileName(path, nullptr);
    if (profile.open(remove ? 0 : 1) == 0)
        return fail(std::string("cannot open ") + path + ": " + profile.lastError());
    int done;
    if (remove) {
        done = profile.writeString(request.section, key, nullptr);
    } else {
        switch (request.type) {
        case Type::boolean:
            done = profile.writeBool(request.section, key, static_cast<int>(number));
            break;
        case Type::longNumber:
            done = profile.writeLong(request.section, key, static_cast<std::int32_t>(number));
            break;
        case Type::intNumber:
            done = profile.writeInt(request.section, key, static_cast<std::int16_t>(number));
            break;
        default:
            done = profile.writeString(request.section, key, value);
            break;
        }
    }
    std::string reason = profile.lastError();
    profile.close();
    if (done == 0)
        return fail(std::string("cannot write ") + path + ": " + reason);
    // The change is made; a step that makes it durable failed, which the user should know.
    if (!reason.empty())
        std::fprintf(stderr, "inifile: warning: %s written, but it might not survive a crash: %s\n",
                     path, reason.c_str());
    return exitDone;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usageError("no command");
    Request request;
    request.command = argv[1];
    if (request.command != "get" && request.command != "set" && request.command != "del")
        return usageError("unknown command");

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        // Options come before the operands, so that a value such as -5 is an operand.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            optionsEnded = true;
            request.operands.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        char option = argument[1];
        bool allowed = option == 's' || (option == 't' && request.command != "del") ||
                       (option == 'd' && request.command == "get");
        if (!allowed)
            return usageError("unknown option");
        const char* optionValue = argument[2] != '\0' ? argument + 2 : nullptr;
        if (optionValue == nullptr) {
            if (++i >= argc)
                return usageError("option without its value");
            optionValue = argv[i];
        }
        if (option == 's') {
            request.section = optionValue;
        } else if (option == 'd') {
            request.defaultValue = optionValue;
        } else if (std::strcmp(optionValue, "bool") == 0) {
            request.type = Type::boolean;
        } else if (std::strcmp(optionValue, "long") == 0) {
            request.type = Type::longNumber;
        } else if (std::strcmp(optionValue, "int") == 0) {
            request.type = Type::intNumber;
        } else {
            return usageError("type must be bool, long or int");
        }
    }

    std::size_t wanted = request.command == "set" ? 3 : 2;
    if (request.operands.size() != wanted)
        return usageError("wrong number of operands");
    const char* key = request.operands[1];
    if (*request.operands[0] == '\0' || *key == '\0')
        return usageError("empty file name or key");
    if (request.section != nullptr &&
        (*request.section == '\0' || std::strlen(request.section) > longestSection ||
         std::strchr(request.section, ']') != nullptr || breaksLines(request.section)))
        return usageError("section must be 1 to 77 characters without ']' or line ends");
    if (breaksLines(key) || (wanted == 3 && breaksLines(request.operands[2])))
        return usageError("key and value must not hold line ends");
    // A key that a lookup would take for a header or a comment, or that ends before its own
    // "=", could never be found again.
    if (std::strchr("[;# \t\v\f", *key) != nullptr || std::strchr(key, '=') != nullptr)
        return usageError("key must not begin with '[', ';', '#' or a blank, nor hold '='");
    return request.command == "get" ? runGet(request) : runWrite(request);
}
