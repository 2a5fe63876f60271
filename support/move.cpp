// Move.
#include "vorlex/support.h"

#include <cctype>

#include "platform/fs.h"

namespace support {

namespace {

bool hasDriveLetter(const char* path) { return path[0] != '\0' && path[1] == ':'; }

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Copies source to target and makes the copy durable before the source may go.
int copyDurably(const char* target, const char* source) {
    if (copyFile(target, source) != 0)
        return -1;
    platform::File copy;
    if (!copy.open(target, platform::File::forRead) || !copy.sync())
        return -1;
    copy.close();
    platform::syncDirectoryOf(target);
    return 0;
}

} // namespace

int moveFile(const char* source, const char* target) {
    bool crossesDrives =
        (hasDriveLetter(source) || hasDriveLetter(target)) && upper(source[0]) != upper(target[0]);
    if (!crossesDrives)
        return platform::renameNoReplace(source, target);

    int result = copyDurably(target, source);
    if (result == 0) {
        // Exactly the file that was copied goes, never what its name would match as a pattern.
        unsigned attributes = 0;
        if (platform::getAttributes(source, attributes) && (attributes & platform::attrReadOnly))
            platform::setReadOnly(source, false);
        platform::removeFile(source);
    }
    return result;
}

} // namespace support
