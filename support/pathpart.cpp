// Directory part.
#include "vorlex/support.h"

namespace support {

namespace {
std::string directoryPart;
}

const char* pathOfFile(const char* path) {
    directoryPart.assign(path);
    auto separator = directoryPart.rfind('\\');
    if (separator == std::string::npos)
        separator = directoryPart.rfind('/');
    if (separator != std::string::npos)
        directoryPart.resize(separator + 1);
    else
        directoryPart.assign(".\\");
    return directoryPart.c_str();
}

} // namespace support
