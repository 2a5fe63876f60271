// The change watch on Windows: none is kept, so callers check the file's identity and status
// themselves at each use (a directory change notification cannot tell cheaply enough which
// entry changed).
#include "platform/watch.h"

namespace platform {

struct ChangeWatch::Native {};

ChangeWatch::ChangeWatch() noexcept = default;
ChangeWatch::~ChangeWatch() = default;

Error ChangeWatch::arm(const char*, const File&) {
    disarm();
    return Error(ErrorCode::unsupported, 0);
}

bool ChangeWatch::changed() noexcept { return true; }

void ChangeWatch::disarm() noexcept { native_.reset(); }

} // namespace platform
