// The change watch where the system keeps none: arming it always fails with
// ErrorCode::unsupported, so callers check the file itself at each use. Included by the one
// implementation file of each such system.
#pragma once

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
