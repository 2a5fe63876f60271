// Regular expressions of the POSIX extended syntax (as grep -E and regcomp read them),
// compiled once and searched for in texts. Each operating system has one implementation: the
// system's regcomp where there is one, else the standard library's engine in its POSIX
// extended grammar, whose messages for a bad pattern are its own.
//
// Every pattern ends in an answer or a refusal, never a hang, an exhausted memory or a crash:
// before any system sees a pattern, one check the same on every system reads it and refuses
// - back-references ("\1" to "\9"), which extended expressions do not have and which make a
//   search take time exponential in the text;
// - a count in a bound ("{m}", "{m,}", "{m,n}", "{,n}") above maxCount;
// - groups nested more than maxNesting deep;
// - a pattern that stands for more than maxPositions positions once each bound is written out
//   as the systems compile it: x{m,n} is n copies of x, x{m,} is m + 1, x+ is 2, so bounds
//   nested in bounds multiply ("((a{0,255}){0,255}){0,255}" stands for over 16 million).
// - a NUL character, which no system's pattern can hold.
// Within these bounds a compile takes at most a fraction of a second and some 100 MB (bounds
// nested in optional bounds cost most), and a search time linear in the text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Regex {
public:
    Regex();
    ~Regex();
    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    static constexpr int maxCount = 255;      // POSIX's least RE_DUP_MAX: every system has it
    static constexpr int maxNesting = 256;    // groups inside groups
    static constexpr int maxPositions = 1000; // characters, brackets, anchors, groups and '|'s

    // Compiles the pattern, ASCII letters without regard to case when ignoreCase is set; true
    // when it is a valid expression within the bounds above, else false and the object matches
    // nothing, with the reason in reason: what the check refused, in its words ("the
    // back-reference \\1 is refused: back-references are not part of extended regular
    // expressions", "the repetition {0,255} nested in another ({0,255}) makes the pattern too
    // large: it stands for 65281 positions, more than 1000", "a '(' without its ')'", ...), or
    // what only the system judges (a class name, the order of a range's ends) in the system's.
    bool compile(std::string_view pattern, bool ignoreCase, std::string& reason);
    // Whether the expression matches anywhere in the text ("^" and "$" at its ends), as a line
    // of grep -E would; the text up to its first NUL byte is searched. False before compile.
    bool search(std::string_view text) const;

    struct Native; // the compiled expression of each implementation

private:
    std::unique_ptr<Native> native_;
};

} // namespace platform
