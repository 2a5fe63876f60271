// Standard input and output out of the C runtime's text mode.
#include "platform/stdio.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace platform {

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace platform
