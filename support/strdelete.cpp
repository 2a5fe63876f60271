// String delete.
#include "vorlex/support.h"

#include <cstring>

namespace support {

char* strDelete(char* string, std::size_t position, std::size_t count) {
    std::size_t length = std::strlen(string);
    if (position >= length)
        return string;
    if (count > length - position)
        count = length - position;
    std::memmove(string + position, string + position + count, length - position - count + 1);
    return string;
}

} // namespace support
