// Whether either class may write a profile: the read-only mark refuses it to every writer.
#include "profile_internal.h"

namespace vorlex::profile_detail {

// The mark is the user's word that the file stays as it is, so it binds root too, whom the
// system's permissions would let through; a replacement that renames a new file over the old
// one would pass it by, since only the directory's permission governs a rename.
platform::Error writeRefusal(const char* path) {
    unsigned attributes = 0;
    if (!platform::getAttributes(path, attributes) || (attributes & platform::attrReadOnly) != 0)
        return platform::Error(platform::ErrorCode::accessDenied, 0);
    return {};
}

} // namespace vorlex::profile_detail
