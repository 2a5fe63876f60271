// The regular expressions of --match against their stated rules: any pattern compiles or is
// refused with a reason, and a search of any text ends (the fuzzer's time limit and the
// sanitizers see to the rest). A short pattern without bounds, which the C library's regcomp
// reads in no time, is also compiled there and must give the same answers in the C locale.
//
// Input: the pattern, 0x00, the text (escapes and runs as in input.h), a last byte whose bit
// 0x01 asks for ASCII letters of either case.
#include <regex.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input.h"
#include "platform/regex.h"

namespace {

[[noreturn]] void wrong(const std::string& pattern, const std::string& what) {
    std::fprintf(stderr, "fuzz_regex: pattern '%s': %s\n", pattern.c_str(), what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Decoder input(data, size);
    std::string pattern, text;
    input.field(pattern, std::string_view("\0", 1), 1 << 12);
    input.field(text, std::string_view("\0", 1), 1 << 12);
    const bool ignoreCase = size > 0 && (data[size - 1] & 1) != 0;

    platform::Regex regex;
    std::string reason;
    const bool compiled = regex.compile(pattern, ignoreCase, reason);
    if (!compiled && (reason.empty() || reason.find('\n') != std::string::npos))
        wrong(pattern, "refused without a reason of one line: '" + reason + "'");
    const bool found = regex.search(text);
    if (!compiled && found)
        wrong(pattern, "a refused pattern matches");

    if (pattern.size() > 16 ||
        pattern.find_first_of(std::string_view("{\0", 2)) != std::string::npos || text.size() > 256)
        return 0;
    // (regcomp reads some escapes otherwise when case is ignored: there (a*)\b\a finds no -a.)
    if (ignoreCase && pattern.find('\\') != std::string::npos)
        return 0;
    regex_t system;
    const int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
    if (::regcomp(&system, pattern.c_str(), flags) != 0)
        return 0; // (a range that begins with a leading "]" is refused there, taken here)
    if (!compiled) {
        ::regfree(&system);
        if (reason.rfind("the back-reference", 0) == 0)
            return 0; // which regcomp takes, beyond extended expressions
        wrong(pattern, "refused (" + reason + "), where regcomp takes it");
    }
    const std::string subject = text.substr(0, text.find('\0'));
    const bool systemFound = ::regexec(&system, subject.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&system);
    if (found != systemFound)
        wrong(pattern, std::string(found ? "matches" : "does not match") + " text '" + subject +
                           "', where regexec says the opposite");
    return 0;
}
