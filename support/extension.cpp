// Extension forcing.
#include "vorlex/support.h"

namespace support {

std::string& forceExtension(std::string& destination, const char* source, const char* extension) {
    destination.assign(source);
    auto dot = destination.rfind('.');
    bool hasExtension = dot != std::string::npos && destination.size() - dot <= 4 &&
                        destination.find_first_of("\\/", dot) == std::string::npos;
    if (hasExtension)
        destination.resize(dot);
    if (extension != nullptr)
        destination.append(extension);
    return destination;
}

} // namespace support
