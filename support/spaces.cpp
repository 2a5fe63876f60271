// White space.
#include "vorlex/support.h"

namespace support {

namespace {
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

const char* skipSpaces(const char* pointer) {
    if (pointer == nullptr)
        return nullptr;
    while (isSpace(*pointer))
        ++pointer;
    return pointer;
}

char* skipSpaces(char* pointer) {
    return const_cast<char*>(skipSpaces(static_cast<const char*>(pointer)));
}

} // namespace support
