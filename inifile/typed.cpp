// The values of -t: bool, int32 and int64 (long and int, their older names), read by the rule of
// the profile interface's typed reads, so that the command and the library agree on what a number
// or a flag is.
#include <limits>

#include "command_internal.h"
#include "vorlex/profile.h"

namespace inifile_command {

namespace {

// The value as the profile interface's typed read of type T reads it from a key line.
template <class T> std::optional<std::int64_t> readAs(std::string_view text) {
    std::string line = "k=";
    line += text;
    try {
        std::optional<T> value = vorlex::Profile::parse(line).get<T>("", "k");
        if (!value)
            return std::nullopt;
        return static_cast<std::int64_t>(*value);
    } catch (const vorlex::ProfileError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::int64_t> typedValue(Type type, std::string_view text) {
    // A line of its own: nothing may end it early or be left unread.
    if (text.find_first_of(std::string_view("\n\r\x1a\0", 4)) != std::string_view::npos)
        return std::nullopt;
    switch (type) {
    case Type::boolean:
        return readAs<bool>(text);
    case Type::int32:
        return readAs<std::int32_t>(text);
    case Type::int64:
        return readAs<std::int64_t>(text);
    case Type::text:
        break;
    }
    return std::nullopt;
}

const char* typeName(const Request& request) {
    if (request.typeWord != nullptr)
        return request.typeWord;
    switch (request.type) {
    case Type::boolean:
        return "bool";
    case Type::int32:
        return "int32";
    case Type::int64:
        return "int64";
    default:
        return "text";
    }
}

const char* typeRule(Type type) {
    switch (type) {
    case Type::boolean:
        return "1/0, true/false, yes/no or on/off";
    case Type::int32:
        return "a signed 32-bit number, decimal or 0x hexadecimal";
    case Type::int64:
        return "a signed 64-bit number, decimal or 0x hexadecimal";
    default:
        return "any text";
    }
}

} // namespace inifile_command
