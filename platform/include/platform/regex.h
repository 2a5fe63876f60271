// Regular expressions of the POSIX extended syntax (as grep -E and regcomp read them),
// compiled once and searched for in texts. Each operating system has one implementation: the
// system's regcomp where there is one, else the standard library's engine in its POSIX
// extended grammar, whose messages for a bad pattern are its own.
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

    // Compiles the pattern, ASCII letters without regard to case when ignoreCase is set; true
    // when it is a valid expression, else false with the system's reason in its words ("Unmatched
    // ( or \\(", ...) in reason, and the object matches nothing.
    bool compile(std::string_view pattern, bool ignoreCase, std::string& reason);
    // Whether the expression matches anywhere in the text ("^" and "$" at its ends), as a line
    // of grep -E would; the text up to its first NUL byte is searched. False before compile.
    bool search(std::string_view text) const;

    struct Native; // the compiled expression of each implementation

private:
    std::unique_ptr<Native> native_;
};

} // namespace platform
