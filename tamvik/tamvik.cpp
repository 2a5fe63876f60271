#include "tamvik.hpp"

#include "modkit/module.hpp"

using modkit::service;

namespace {

// A character as the host's services take it: the 8-bit value widened with its sign.
std::int16_t widen(char c) { return static_cast<std::int16_t>(static_cast<signed char>(c)); }

} // namespace

const char* tamvik::findNoCase(const char* haystack, const char* needle) {
    const char first = static_cast<char>(service<50>(widen(needle[0])));
    const std::uint16_t length = service<105>(needle);
    for (const char* at = haystack;; ++at) {
        if (service<50>(widen(*at)) == widen(first) && service<109>(at, needle, length) == 0) {
            return at;
        }
        if (*at == '\0') {
            return nullptr;
        }
    }
}

// Builds "*Z" (for a batch file) or nothing, then a blank and each parameter, reports the line
// and hands it to the host with action code 7. A line that would not fit the buffer is refused
// rather than cut, since a cut line could run a different command.
std::int16_t moduleMain(std::int16_t count, const char* const* params) {
    if (count < 2) {
        service<135>(0, "tamvik: no parameters specified!");
        return 0;
    }

    char line[tamvik::lineSize];
    if (tamvik::findNoCase(params[1], ".bat") != nullptr ||
        tamvik::findNoCase(params[1], ".cmd") != nullptr) {
        service<89>(line, "*Z");
    } else {
        line[0] = '\0';
    }

    for (std::int16_t i = 1; i < count; ++i) {
        const unsigned used = service<105>(line);
        const unsigned added = 1u + service<105>(params[i]);
        if (used + added > tamvik::lineSize - 1) {
            service<135>(0, "tamvik: command line longer than 511 characters, not executed");
            return 0;
        }
        service<31>(line + used, " %s", params[i]);
    }

    service<135>(0, "tamvik: exec '%s'", static_cast<const char*>(line));
    service<131>(7, static_cast<const char*>(line));
    return 0;
}
