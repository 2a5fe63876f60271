// Wildcard delete.
#include "vorlex/support.h"

#include "platform/fs.h"

namespace support {

int removeFiles(const char* pattern) {
    // Each entry is named through the directory the search reads, so that a pattern whose
    // separators or drive prefix pathOfFile would read otherwise never points elsewhere.
    platform::DirSearch search(pattern, platform::attrReadOnly | platform::attrHidden |
                                            platform::attrSystem | platform::attrDirectory |
                                            platform::attrArchive);
    platform::DirEntry entry;
    while (search.next(entry)) {
        if (entry.name.front() == '.' || (entry.attributes & platform::attrDirectory) != 0)
            continue;
        std::string fullName = search.directory() + entry.name;
        bool readOnly = (entry.attributes & platform::attrReadOnly) != 0;
        if (readOnly)
            platform::setReadOnly(fullName.c_str(), false);
        if (platform::removeFile(fullName.c_str()) != 0) {
            // A file that stays keeps the attribute it had.
            if (readOnly)
                platform::setReadOnly(fullName.c_str(), true);
            return -1;
        }
    }
    return 0;
}

} // namespace support
