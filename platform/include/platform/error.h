// The one error value of the platform layer: what kind of failure the system reported, in the
// layer's own terms, and its reason in the system's words. Every system number is translated
// into it once, where the layer calls the system; nothing above the layer sees such a number.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// The kinds of failure callers tell apart; the system's own reason stays in the value for its
// message.
enum class ErrorCode {
    none,         // no failure
    notFound,     // the file, a directory on its path or a link's target does not exist
    linkLoop,     // symbolic links refer to each other in a loop (or nest too deeply)
    notRegular,   // the file is a directory, device, FIFO, socket or the like
    accessDenied, // the user may not read, write or create it
    alreadyExists,
    noSpace,     // the file system (or the user's quota) is full
    ioFailed,    // the device reported a read or write error
    timedOut,    // a wait ended at its time bound
    unsupported, // the system offers no such service for this file here
    other,       // any other reason the system gave
};

// A failure, or none. The convention is std::error_code's: the value converts to true when it
// holds a failure, so `if (Error e = f()) report(e.message());`.
class [[nodiscard]] Error {
public:
    Error() = default;
    // A failure of the given kind; reason is the system's own number for it when the system
    // reported it (kept only for message()), or 0 when the layer itself found the failure.
    Error(ErrorCode code, int reason) : code_(code), reason_(reason) {}

    ErrorCode code() const { return code_; }
    explicit operator bool() const { return code_ != ErrorCode::none; }

    // The reason in words, as the system's error messages give it ("No space left on device"),
    // for a user to read after the name of what failed; empty for no failure.
    std::string message() const;
    // The failure as the standard library's code: the system's own number where the system
    // reported it, so that it compares equal to its std::errc (a missing file to
    // std::errc::no_such_file_or_directory); the nearest std::errc for a failure the layer
    // found itself; no error for none.
    std::error_code systemCode() const;

private:
    ErrorCode code_ = ErrorCode::none;
    int reason_ = 0;
};

} // namespace platform
