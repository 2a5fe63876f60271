// Module files: code that a program loads into itself while it runs and whose exported names
// it looks up (a shared object on POSIX, a DLL on Windows). A module, once loaded, stays
// loaded until the process ends: the program may hold its code and data, and the module may
// have handlers that run at exit.
//
// A file reaches the system's loader only after the layer has checked its structure, so that
// no file that is cut short, or whose parts do not hold together, makes the loader wait for
// ever or end the process by a signal; what a well-formed module's code then does is its own.
//
// How each system keeps the contract (for its implementer):
// - POSIX (ELF): the file is opened with O_NONBLOCK (a FIFO never waits) and must be a regular
//   file of this machine's ELF class and byte order; its ELF header, program headers,
//   segments, section headers and sections, its dynamic section and the tables that section
//   names (strings, symbols, hash tables, relocations, init and fini arrays), each
//   relocation's place, symbol and target, must lie within the file and its loaded segments
//   (the loader trusts them all; a file cut short would end it by SIGBUS). Then
//   dlopen(RTLD_NOW | RTLD_LOCAL) loads the very descriptor that was checked (through
//   /proc/self/fd where there is one), and dlsym finds names.
// - Windows: the file is opened with CreateFileW and must be a disk file, not a directory;
//   its MZ and PE headers, section table and sections must lie within the file. Then
//   LoadLibraryExW on its full path (LOAD_WITH_ALTERED_SEARCH_PATH, so that its own directory
//   serves its dependencies), GetProcAddress finds names, FormatMessageW words the loader's
//   refusal. What the module holds is its image's sections, read from the PE headers at the
//   module's base (IMAGE_SCN_MEM_EXECUTE marks code). No FreeLibrary.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

// One module file, loaded by load and never unloaded.
class Module {
public:
    Module();
    // Leaves the module loaded.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Checks the file at path and loads it. The path names a file: it is never searched for on
    // the system's library path, even when it holds no directory separator. On failure
    // nothing is loaded and detail (when given) says in words what is wrong with the file,
    // naming no path; the error is notFound, accessDenied, notRegular (a directory, FIFO,
    // device or the like), ioFailed, or other for a file whose structure does not hold
    // together (truncated, say) or that the system's loader refuses.
    [[nodiscard]] Error load(const char* path, std::string* detail = nullptr);

    // True once load has succeeded.
    bool loaded() const;

    // The address of the routine or data of size bytes that the module itself exports under
    // name, or null when it exports no such name, when the module's own memory does not hold
    // size bytes there (a name it takes from another module included), or when no module is
    // loaded. It stays valid until the process ends.
    [[nodiscard]] void* find(const char* name, std::size_t size) const;

    // True when the module's own memory holds size bytes at address, in a part that can run
    // as code when code is set: what the module's data points to is checked so before the
    // program follows it.
    [[nodiscard]] bool holds(const void* address, std::size_t size, bool code = false) const;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

} // namespace platform
