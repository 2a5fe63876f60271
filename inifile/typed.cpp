// The values of -t: bool, long and int.
#include <cerrno>
#include <cstdlib>

#include "command_internal.h"

namespace inifile_command {

namespace {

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

} // namespace

bool typedValue(Type type, const char* text, std::int64_t& number) {
    std::int64_t lowest = type == Type::longNumber ? INT32_MIN : INT16_MIN;
    std::int64_t highest = type == Type::longNumber ? INT32_MAX : INT16_MAX;
    return parseInteger(text, lowest, highest, number);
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

} // namespace inifile_command
