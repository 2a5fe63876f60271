// The console's formatted output, the same on every system: it formats, then each system's
// Console::write puts the text out.
#include "platform/console.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

void Console::print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        write(text.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

} // namespace platform
