// The part of an ELF module file that lets the kernel start it as a program. It is built into
// each module rather than into the platform library, and needs nothing of the C runtime.
#include "platform/module_start.h"

#include <cstddef>

#include <unistd.h>

#ifndef PLATFORM_MODULE_INTERPRETER
#error "PLATFORM_MODULE_INTERPRETER must name the dynamic loader"
#endif

// The loader named here lets the kernel start the module file as a program.
extern "C" __attribute__((used, section(".interp"))) const char platformModuleInterpreter[] =
    PLATFORM_MODULE_INTERPRETER;

// The loader enters with the stack aligned as before a call, not as inside a function; x86
// code needs it realigned. The routine runs before any sanitizer setup of this file.
#if defined(__i386__) || defined(__x86_64__)
#define PLATFORM_START_ATTRIBUTES                                                                  \
    __attribute__((force_align_arg_pointer, no_sanitize("address", "undefined")))
#else
#define PLATFORM_START_ATTRIBUTES __attribute__((no_sanitize("address", "undefined")))
#endif

// Entered straight from the loader, with no C runtime set up for this file and no return
// address: it writes the banner and ends the process with status 1. It only uses write and
// _exit, which need nothing of the runtime beyond the loaded C library.
extern "C" [[noreturn]] PLATFORM_START_ATTRIBUTES void platform_module_start() {
    const char* text = platform_module_banner;
    std::size_t left = 0;
    while (text[left] != '\0')
        ++left;
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0)
            break;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    _exit(1);
}
