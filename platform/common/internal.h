// Shared by the portable code and each system's implementation, never seen above the layer.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/error.h"

namespace platform::detail {

// The system's own words for one of its error numbers.
std::string systemMessage(int reason);

// The standard library's code for one of the system's error numbers, of the kind the layer
// gave it, comparing equal to the std::errc of the failure (std::errc::no_such_file_or_directory
// for a missing file, ...) wherever the standard library can tell.
std::error_code systemCode(int reason, ErrorCode kind);

// The std::errc of a kind of failure, for one the layer found itself.
std::errc portableCode(ErrorCode kind);

// True when name matches pattern by the rules of DirSearch: "*" any run, "?" one character, and
// a pattern ending in ".*" also matches a name without any dot (so "*.*" matches every name).
// With foldCase, ASCII letters match either case, as names do on a system that compares them so.
bool matchWildcard(std::string_view pattern, std::string_view name, bool foldCase);

// The printable characters that this system's command interpreter may take for more than
// text inside a quoted argument, whichever quotes the line uses (each system's quoting.cpp).
extern const char interpreterSpecials[];

} // namespace platform::detail
