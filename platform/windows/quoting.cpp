// What cmd.exe takes for more than text inside double quotes, or around them.
#include "platform/process.h"

#include <cstring>

namespace platform {

bool unsafeInQuotedArgument(char character) {
    // A double quote ends the quoted text, and cmd.exe strips or moves quotes by rules of its
    // own, so that what follows may stand unquoted: the operators and the escape character are
    // refused with it. The per cent sign expands variables within quotes too, and the
    // exclamation mark does where delayed expansion is on.
    static constexpr char special[] = "\"%!^&|<>";
    const auto code = static_cast<unsigned char>(character);
    return code < 32 || code == 127 || std::strchr(special, character) != nullptr;
}

} // namespace platform
