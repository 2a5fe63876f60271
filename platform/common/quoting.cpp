// Which characters a name handed to the command interpreter may not hold: each system names
// its interpreter's special characters; control characters are refused everywhere, since they
// would also reach the console as they stand.
#include <cstring>

#include "internal.h"
#include "platform/process.h"

namespace platform {

bool unsafeInQuotedArgument(char character) {
    const auto code = static_cast<unsigned char>(character);
    return code < 32 || code == 127 ||
           std::strchr(detail::interpreterSpecials, character) != nullptr;
}

} // namespace platform
