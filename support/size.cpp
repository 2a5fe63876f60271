// Wildcard size.
#include "vorlex/support.h"

#include <limits>

#include "platform/fs.h"

namespace support {

std::int32_t totalFileSize(const char* pattern) {
    std::int64_t total = 0;
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    platform::DirSearch search(pattern, 0);
    platform::DirEntry entry;
    while (search.next(entry) && total < largest)
        total += entry.size;
    return static_cast<std::int32_t>(total < largest ? total : largest);
}

} // namespace support
