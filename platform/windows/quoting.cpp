// What cmd.exe takes for more than text inside double quotes, or around them: a double quote
// ends the quoted text, and cmd.exe strips or moves quotes by rules of its own, so that what
// follows may stand unquoted, so the operators and the escape character are refused with it.
// The per cent sign expands variables within quotes too, the exclamation mark where delayed
// expansion is on.
#include "internal.h"

namespace platform {

const char detail::interpreterSpecials[] = "\"%!^&|<>";

} // namespace platform
