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

} // namespace platform
