// Fatal error.
#include "vorlex/support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace support {

void fatalError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::exit(1);
}

} // namespace support
