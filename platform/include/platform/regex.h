// Regular expressions of the POSIX extended syntax (as grep -E reads them in the C locale),
// compiled once and searched for in texts of bytes, by the layer's own matcher, the same on
// every system. It reads alternation, groups, "*", "+", "?", bounds ("{m}", "{m,}", "{m,n}",
// "{,n}"), "^" and "$" (the text's ends, wherever they stand), ".", bracket expressions (a
// "]" first is a member; classes such as "[:alpha:]" of ASCII, "[=c=]" and "[.c.]" of one
// character, ranges by byte value; a backslash is a member there), and outside brackets "\c"
// for the character c, with GNU's "\w", "\W", "\s", "\S", "\b", "\B", "\<", "\>", "\`" and
// "\'". A bounded repetition stands for its copies: x{m,n} for n copies of x, x{m,} for m (the
// last looping back to itself), x*, x+ and x? for one, so that bounds nested in bounds multiply.
//
// Every pattern ends in an answer or a refusal, never a hang, an exhausted memory or a crash.
// Refused are back-references ("\1" to "\9"), which extended expressions do not have and
// whose search takes time exponential in the text; a count above maxCount; groups nested more
// than maxNesting deep; a pattern of more than maxPositions positions once its bounds are
// written out ("((a{0,255}){0,255}){0,255}" stands for over 16 million); and a NUL character.
// A search runs every path through the pattern at once, one byte at a time: its time is at
// most the text's length times the pattern's positions (some 20 ms for a text of 1,000 bytes
// at the largest pattern), its memory the pattern's, whatever the text.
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

    static constexpr int maxCount = 255;      // POSIX's least RE_DUP_MAX, which every grep takes
    static constexpr int maxNesting = 256;    // groups inside groups
    static constexpr int maxPositions = 1000; // characters, brackets, anchors, groups and '|'s

    // Compiles the pattern, ASCII letters without regard to case when ignoreCase is set; true
    // when it is a valid expression within the bounds above, else false and the object matches
    // nothing, with the reason in one line in reason ("the back-reference \\1 is refused:
    // back-references are not part of extended regular expressions", "the repetition {0,255}
    // nested in another ({0,255}) makes the pattern too large: it stands for 65536 positions,
    // more than 1000", "a '(' without its ')'", ...).
    bool compile(std::string_view pattern, bool ignoreCase, std::string& reason);
    // Whether the expression matches anywhere in the text ("^" and "$" at its ends), as a line
    // of grep -E would; the text up to its first NUL byte is searched. False before compile.
    bool search(std::string_view text) const;

    struct Native; // the compiled expression of each implementation

private:
    std::unique_ptr<Native> native_;
};

} // namespace platform
