// POSIX errno values in the layer's terms, and their words.
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "native.h"

namespace platform {

std::string detail::systemMessage(int reason) { return std::strerror(reason); }

std::error_code detail::systemCode(int reason, ErrorCode) {
    return std::error_code(reason, std::generic_category());
}

Error posix::errorFrom(int error) {
    ErrorCode code;
    switch (error) {
    case 0:
        return {};
    case ENOENT:
    case ENOTDIR:
        code = ErrorCode::notFound;
        break;
    case ELOOP:
        code = ErrorCode::linkLoop;
        break;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        code = ErrorCode::notRegular;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = ErrorCode::accessDenied;
        break;
    case EEXIST:
        code = ErrorCode::alreadyExists;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        code = ErrorCode::noSpace;
        break;
    case EIO:
        code = ErrorCode::ioFailed;
        break;
    case ETIMEDOUT:
        code = ErrorCode::timedOut;
        break;
    default:
        code = ErrorCode::other;
        break;
    }
    return Error(code, error);
}

FileIdentity posix::identityFrom(const struct stat& st) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.file = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    identity.regular = S_ISREG(st.st_mode);
    return identity;
}

} // namespace platform
