// Shared by the portable code and each system's implementation, never seen above the layer.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

// The system's own words for one of its error numbers.
std::string systemMessage(int reason);

// True when name matches pattern by the rules of DirSearch: "*" any run, "?" one character, and
// a pattern ending in ".*" also matches a name without any dot (so "*.*" matches every name).
// With foldCase, ASCII letters match either case, as names do on a system that compares them so.
bool matchWildcard(std::string_view pattern, std::string_view name, bool foldCase);

// The printable characters that this system's command interpreter may take for more than
// text inside a quoted argument, whichever quotes the line uses (each system's quoting.cpp).
extern const char interpreterSpecials[];

} // namespace platform::detail
