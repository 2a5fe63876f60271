// A module file started as a program, where the system can start one: on ELF systems a module
// built with the platform's start part (vorlex_platform_module_start, which the build's
// modkit_add_module adds) names the system's dynamic loader, so that the kernel runs it, and
// enters at a routine that writes the module's banner on standard output and ends the process
// with status 1; nothing else of the module runs. A Windows DLL cannot be started, so there
// the banner is never shown.
#pragma once

// Defined by the module: its banner, a zero-terminated text.
extern "C" const char* const platform_module_banner;
