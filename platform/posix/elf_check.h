// The checks a POSIX module file passes before the system's loader sees it (elf_check.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loaded_parts.h"

namespace platform::posix {

// Checks the open ELF file fd, of size bytes, against its own headers: the fault in words,
// such as "not a shared object", or none, with the loadable segments in parts.
std::optional<std::string> checkModule(int fd, std::uint64_t size,
                                       std::vector<detail::LoadedPart>& parts);

} // namespace platform::posix
