// Windows error codes in the layer's terms, and their words; file identity from the system's
// information block.
#include "internal.h"
#include "native.h"

namespace platform {

std::string detail::systemMessage(int reason) {
    // The failures users meet most are worded as on POSIX, so that a message reads the same on
    // every system; the others keep the system's own words.
    switch (static_cast<DWORD>(reason)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Permission denied";
    case ERROR_DIRECTORY:
        return "Is a directory";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    default:
        return windows::errorText(static_cast<DWORD>(reason));
    }
}

std::error_code detail::systemCode(int reason, ErrorCode kind) {
    // The kinds the layer tells apart compare equal to their std::errc; any other keeps the
    // system's own number.
    if (kind == ErrorCode::other)
        return std::error_code(reason, std::system_category());
    return std::make_error_code(portableCode(kind));
}

Error windows::errorFrom(DWORD error) {
    ErrorCode code;
    switch (error) {
    case 0:
        return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
        code = ErrorCode::notFound;
        break;
    case ERROR_CANT_RESOLVE_FILENAME:
        code = ErrorCode::linkLoop;
        break;
    case ERROR_DIRECTORY:
    case ERROR_BAD_FILE_TYPE:
    case ERROR_CANT_ACCESS_FILE:
        code = ErrorCode::notRegular;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        code = ErrorCode::accessDenied;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        code = ErrorCode::alreadyExists;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        code = ErrorCode::noSpace;
        break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
        code = ErrorCode::ioFailed;
        break;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
        code = ErrorCode::timedOut;
        break;
    default:
        code = ErrorCode::other;
        break;
    }
    return Error(code, static_cast<int>(error));
}

FileIdentity windows::identityFrom(const BY_HANDLE_FILE_INFORMATION& info, bool disk) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = static_cast<std::uint64_t>(joined(info.nFileIndexHigh, info.nFileIndexLow));
    identity.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    // The system counts in steps of 100 nanoseconds.
    identity.modified =
        joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100;
    // The information block holds no time of the last change of status.
    identity.changed = identity.modified;
    identity.regular = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return identity;
}

} // namespace platform
