// What the library gives its users. VORLEX_EXPORT marks each class and function of the public
// headers, and a shared build of the library makes exactly these visible to programs that link
// it: everything else in it, the platform layer too, stays inside. VORLEX_HIDDEN keeps a class
// declared inside an exported one, such as its private implementation, inside the library as
// well.
//
// A user of the static library defines nothing. A user of the shared library on Windows defines
// VORLEX_SHARED (the CMake package does it), and links the C++ runtime's DLLs as the library
// does, not a runtime of its own; elsewhere VORLEX_SHARED changes nothing. The library's own
// build defines VORLEX_BUILDING.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(VORLEX_SHARED) && defined(VORLEX_BUILDING)
#define VORLEX_EXPORT __declspec(dllexport)
#elif defined(VORLEX_SHARED)
#define VORLEX_EXPORT __declspec(dllimport)
#else
#define VORLEX_EXPORT
#endif
#define VORLEX_HIDDEN
#elif defined(__GNUC__)
#define VORLEX_EXPORT __attribute__((visibility("default")))
#define VORLEX_HIDDEN __attribute__((visibility("hidden")))
#else
#define VORLEX_EXPORT
#define VORLEX_HIDDEN
#endif
