// Text conventions of the operating system the programs run on.
#pragma once

namespace platform {

// The line end that a new text file gets on this system.
#ifdef _WIN32
inline constexpr char nativeLineEnd[] = "\r\n";
#else
inline constexpr char nativeLineEnd[] = "\n";
#endif

} // namespace platform
