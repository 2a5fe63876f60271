// The module container: the exported header, the entry the host calls, and the start routine
// that runs when the module file is started as a program.
#include <cstdint>

#include "modkit/module.hpp"

#if defined(MODKIT_INTERPRETER)
#include <unistd.h>
#endif

namespace {

// Runs the module's main routine; the host always receives 0.
std::int16_t moduleEntry(std::int16_t count, const char* const* params) {
    moduleMain(count, params);
    return 0;
}

} // namespace

#if defined(MODKIT_INTERPRETER)
// The loader named here lets the kernel start the module file as a program.
extern "C" __attribute__((used, section(".interp"))) const char modkitInterpreter[] =
    MODKIT_INTERPRETER;
#endif

extern "C" MODKIT_EXPORT const modkit::ModuleHeader modkit_header = {
    modkit::headerSignature,
    modkit::kitVersion,
    moduleEntry,
    &modkit::services,
};

// Only a system whose modules are programs as well (ELF, with a loader to name) has a start
// routine; a Windows DLL cannot be started.
#if defined(MODKIT_INTERPRETER)

// The loader enters with the stack aligned as before a call, not as inside a function; x86
// code needs it realigned. The routine runs before any sanitizer setup of this file.
#if defined(__i386__) || defined(__x86_64__)
#define MODKIT_START_ATTRIBUTES                                                                    \
    __attribute__((force_align_arg_pointer, no_sanitize("address", "undefined")))
#else
#define MODKIT_START_ATTRIBUTES __attribute__((no_sanitize("address", "undefined")))
#endif

// Entered straight from the loader, with no C runtime set up for this file and no return
// address: it prints the kit's banner and ends the process with status 1. It only uses write
// and _exit, which need nothing of the runtime beyond the loaded C library.
extern "C" [[noreturn]] MODKIT_START_ATTRIBUTES void modkit_start() {
    const char* text = modkit::kitBanner;
    std::size_t left = sizeof modkit::kitBanner - 1;
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0) {
            break;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    _exit(1);
}
#endif
