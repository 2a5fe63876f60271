// POSIX streams translate nothing.
#include "platform/stdio.h"

namespace platform {

void useBinaryStandardStreams() {}

} // namespace platform
