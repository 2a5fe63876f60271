// String insert.
#include "vorlex/support.h"

#include <cstring>

namespace support {

char* strInsert(char* string, const char* text, std::size_t position) {
    std::size_t length = std::strlen(string);
    std::size_t textLength = std::strlen(text);
    if (position > length)
        position = length;
    std::memmove(string + position + textLength, string + position, length - position + 1);
    std::memcpy(string + position, text, textLength);
    return string;
}

} // namespace support
