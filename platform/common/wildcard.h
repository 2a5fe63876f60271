// The wildcard matcher every system's directory search shares; each system says whether
// letters match without regard to case, as its file system compares names.
#pragma once

#include <string_view>

namespace platform::common {

// True when name matches pattern: "*" any run, "?" one character, and a pattern ending in
// ".*" also matches a name without any dot (so "*.*" matches every name). With foldCase, ASCII
// letters match either case.
bool matchWildcard(std::string_view pattern, std::string_view name, bool foldCase);

} // namespace platform::common
