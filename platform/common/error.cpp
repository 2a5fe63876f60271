// The error value's message: the system's words for what it reported, the layer's own for
// what it found itself.
#include "platform/error.h"

#include "internal.h"

namespace platform {

std::string Error::message() const {
    if (code_ == ErrorCode::none)
        return {};
    if (reason_ != 0)
        return detail::systemMessage(reason_);
    switch (code_) {
    case ErrorCode::notFound:
        return "No such file or directory";
    case ErrorCode::linkLoop:
        return "Too many levels of symbolic links";
    case ErrorCode::notRegular:
        return "Not a regular file";
    case ErrorCode::accessDenied:
        return "Permission denied";
    case ErrorCode::alreadyExists:
        return "File exists";
    case ErrorCode::noSpace:
        return "No space left on device";
    case ErrorCode::ioFailed:
        return "Input/output error";
    case ErrorCode::timedOut:
        return "Timed out waiting for the other writers";
    case ErrorCode::unsupported:
        return "Not supported here";
    default:
        return "Unknown error";
    }
}

std::errc detail::portableCode(ErrorCode kind) {
    switch (kind) {
    case ErrorCode::notFound:
        return std::errc::no_such_file_or_directory;
    case ErrorCode::linkLoop:
        return std::errc::too_many_symbolic_link_levels;
    case ErrorCode::notRegular:
        return std::errc::invalid_argument;
    case ErrorCode::accessDenied:
        return std::errc::permission_denied;
    case ErrorCode::alreadyExists:
        return std::errc::file_exists;
    case ErrorCode::noSpace:
        return std::errc::no_space_on_device;
    case ErrorCode::ioFailed:
        return std::errc::io_error;
    case ErrorCode::timedOut:
        return std::errc::timed_out;
    case ErrorCode::unsupported:
        return std::errc::not_supported;
    default:
        return std::errc::io_error;
    }
}

std::error_code Error::systemCode() const {
    if (code_ == ErrorCode::none)
        return {};
    if (reason_ != 0)
        return detail::systemCode(reason_, code_);
    return std::make_error_code(detail::portableCode(code_));
}

} // namespace platform
