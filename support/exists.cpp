// Existence tests.
#include "vorlex/support.h"

#include "platform/fs.h"

namespace support {

int fileExists(const char* path) {
    unsigned attributes = 0;
    return platform::getAttributes(path, attributes) ? 1 : 0;
}

int dirExists(const char* path) {
    std::string saved = platform::currentDirectory();
    if (!platform::changeDirectory(path))
        return 0;
    platform::changeDirectory(saved.c_str());
    return 1;
}

} // namespace support
