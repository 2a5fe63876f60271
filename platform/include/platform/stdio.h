// The process's standard streams as streams of bytes.
#pragma once

namespace platform {

// Makes standard input and standard output pass every byte as it is, where the system would
// translate line ends in them (Windows' text mode turns CR LF into LF on reading); elsewhere
// it does nothing. Call it before either stream is used.
void useBinaryStandardStreams();

} // namespace platform
