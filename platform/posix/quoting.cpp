// What the POSIX shell takes for more than text inside single or double quotes: a single quote
// ends a single-quoted text; within double quotes the dollar sign and the back quote expand,
// and the backslash escapes, so that a name ending in one swallows the closing quote.
#include "internal.h"

namespace platform {

const char detail::interpreterSpecials[] = "'\"`$\\";

} // namespace platform
