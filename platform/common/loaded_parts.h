// The parts of a loaded module and the address checks over them, the same on every system;
// each system's module.cpp finds the parts in its own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

// One part of a loaded module (a segment or section): its offset from the module's base
// address, its size in memory, and whether it may run as code.
struct LoadedPart {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    bool code = false;
};

// A range [start, start + size) lies within [0, limit), without overflow.
inline bool within(std::uint64_t start, std::uint64_t size, std::uint64_t limit) {
    return start <= limit && size <= limit - start;
}

// True when the size bytes at address lie wholly inside one of the parts of the module loaded
// at base (inside one that may run as code, when code is set).
inline bool partsHold(std::uintptr_t base, const std::vector<LoadedPart>& parts,
                      const void* address, std::size_t size, bool code) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (at < base)
        return false;
    const std::uint64_t offset = at - base;
    for (const LoadedPart& part : parts)
        if (offset >= part.start && within(offset - part.start, size, part.size) &&
            (!code || part.code))
            return true;
    return false;
}

} // namespace platform::detail
