// Whole-file copy.
#include "vorlex/support.h"

#include <cstring>

#include "platform/fs.h"

namespace support {

int copyOrAppend(const char* target, const char* source, const char* mode) {
    platform::File from;
    if (!from.open(source, platform::File::forRead))
        return -1;
    unsigned targetMode = platform::File::forWrite | platform::File::create;
    if (std::strcmp(mode, "ab") == 0)
        targetMode |= platform::File::append;
    else if (std::strcmp(mode, "wb") == 0)
        targetMode |= platform::File::truncate;
    else
        return -1;
    // Emptying or appending to the very file being read would lose or endlessly grow it.
    if (platform::sameFile(target, source))
        return -1;
    platform::File to;
    if (!to.open(target, targetMode))
        return -1;
    bool copied = to.copyFrom(from);
    from.close();
    // A close can be the first to report a failed write-back, so it counts as well.
    bool closed = to.close();
    return copied && closed ? 0 : -1;
}

int copyFile(const char* target, const char* source) { return copyOrAppend(target, source, "wb"); }

int appendFile(const char* target, const char* source) {
    return copyOrAppend(target, source, "ab");
}

} // namespace support
