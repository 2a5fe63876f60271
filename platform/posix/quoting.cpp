// What the POSIX shell takes for more than text inside single or double quotes.
#include "platform/process.h"

#include <cstring>

namespace platform {

bool unsafeInQuotedArgument(char character) {
    // A single quote ends a single-quoted text. Within double quotes the dollar sign and the
    // back quote expand, and the backslash escapes, so that a name ending in one swallows the
    // closing quote.
    static constexpr char special[] = "'\"`$\\";
    const auto code = static_cast<unsigned char>(character);
    return code < 32 || code == 127 || std::strchr(special, character) != nullptr;
}

} // namespace platform
