// Replace all.
//
// Every occurrence found searching left to right, each search going on after the replacement
// just inserted, is replaced; this is the same as replacing the non-overlapping occurrences of
// the original text. The work is done in place in one pass over the text (two when the text
// grows), so the cost does not multiply with the number of occurrences.
#include "vorlex/support.h"

#include <cstring>

namespace support {

namespace {

std::size_t countOccurrences(const char* string, const char* token, std::size_t tokenLength) {
    std::size_t count = 0;
    for (const char* at = std::strstr(string, token); at != nullptr;
         at = std::strstr(at + tokenLength, token))
        ++count;
    return count;
}

// Copies the text at read to write, replacing each occurrence; write never passes read.
void replaceForward(char* write, const char* read, const char* token, std::size_t tokenLength,
                    const char* replacement, std::size_t replacementLength) {
    for (const char* at = std::strstr(read, token); at != nullptr; at = std::strstr(read, token)) {
        std::size_t before = static_cast<std::size_t>(at - read);
        std::memmove(write, read, before);
        write += before;
        std::memcpy(write, replacement, replacementLength);
        write += replacementLength;
        read = at + tokenLength;
    }
    std::memmove(write, read, std::strlen(read) + 1);
}

} // namespace

char* strReplaceAll(char* string, const char* token, const char* replacement) {
    std::size_t tokenLength = std::strlen(token);
    std::size_t replacementLength = std::strlen(replacement);
    if (tokenLength == 0)
        return string;
    if (replacementLength <= tokenLength) {
        replaceForward(string, string, token, tokenLength, replacement, replacementLength);
        return string;
    }
    // Growing: move the text up by what it will gain, then rebuild it from the start.
    std::size_t count = countOccurrences(string, token, tokenLength);
    if (count == 0)
        return string;
    std::size_t shift = count * (replacementLength - tokenLength);
    std::memmove(string + shift, string, std::strlen(string) + 1);
    replaceForward(string, string + shift, token, tokenLength, replacement, replacementLength);
    return string;
}

std::string& strReplaceAll(std::string& string, const char* token, const char* replacement) {
    std::size_t tokenLength = std::strlen(token);
    std::size_t replacementLength = std::strlen(replacement);
    if (tokenLength == 0)
        return string;
    std::size_t length = string.size();
    if (replacementLength > tokenLength)
        string.resize(length + countOccurrences(string.c_str(), token, tokenLength) *
                                   (replacementLength - tokenLength));
    strReplaceAll(string.data(), token, replacement);
    string.resize(std::strlen(string.c_str()));
    return string;
}

} // namespace support
