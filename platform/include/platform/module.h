// Module files: code that a program loads into itself while it runs and whose exported names
// it looks up (a shared object on POSIX, a DLL on Windows). A module, once loaded, stays
// loaded until the process ends: the program may hold its code and data, and the module may
// have handlers that run at exit.
//
// A file reaches the system's loader only after the layer has checked its structure, so that
// no file that is cut short, or whose parts do not hold together, makes the loader wait for
// ever or end the process by a signal; what a well-formed module's code then does is its own.
// A program that must outlive even that can have the load tried first in a child process
// (LoadTrial::inChild), which ends at once, and be told how the load ended it.
//
// How each system keeps the contract (for its implementer):
// - POSIX (ELF): the file is opened with O_NONBLOCK (a FIFO never waits) and must be a regular
//   file of this machine's ELF class and byte order; its ELF header, program headers,
//   segments, section headers and sections, its dynamic section and the tables that section
//   names (strings, symbols, hash tables, relocations, init and fini arrays), each
//   relocation's place, symbol and target, must lie within the file and its loaded segments
//   (the loader trusts them all; a file cut short would end it by SIGBUS). What the loader
//   asserts or follows without a check holds as well: the linkage relocations are of the
//   machine's form (DT_PLTREL is DT_RELA on x86-64, and there is no DT_REL table, which the
//   loader would pass over) and come with their table, the count of relative relocations
//   (DT_RELACOUNT) takes in only relative ones, every relocation is of a kind the machine's
//   loader carries out in a module (no copy relocation), a loadable segment is no larger in
//   the file than in memory, and the init and fini arrays lie in writable memory with every
//   entry set by a relocation to the module's code. Then
//   dlopen(RTLD_NOW | RTLD_LOCAL) loads the very descriptor that was checked (through
//   /proc/self/fd where there is one), and dlsym finds names. A trial load forks; the child
//   points its standard streams at /dev/null, allows itself no core file, calls dlopen (which
//   runs the module's init routines) and _exit(0) whatever dlopen answered, and the parent
//   waits for it: any other end is the module's fault.
// - Windows: the file is opened with CreateFileW and must be a disk file, not a directory;
//   its MZ and PE headers, section table and sections must lie within the file. Then
//   LoadLibraryExW on its full path (LOAD_WITH_ALTERED_SEARCH_PATH, so that its own directory
//   serves its dependencies), GetProcAddress finds names, FormatMessageW words the loader's
//   refusal. What the module holds is its image's sections, read from the PE headers at the
//   module's base (IMAGE_SCN_MEM_EXECUTE marks code). No FreeLibrary. No trial either: the
//   file is loaded directly whatever the trial asked.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

// Whether a load is first tried in a child process.
enum class LoadTrial {
    none,    // the file is loaded here at once
    inChild, // a child process loads it first (its init routines run there) and ends; only
             // when the child came through is the file loaded here
};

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
    //
    // With LoadTrial::inChild the checked file is loaded first in a child process, which does
    // nothing else and ends; when loading it ended the child otherwise (a signal, an exit of
    // its own), the error is other and detail says how: "loading it killed a trial process by
    // SIGSEGV", "loading it ended a trial process with status 127". Nothing of the module's
    // runs here then. Its output in the child is discarded, so init routines that write run
    // twice but are seen once. The file loaded here is the one the child loaded, whatever
    // becomes of the path meanwhile. The trial is for a program that runs one thread when it
    // loads, as a child of a program with several may not use the loader safely; a child that
    // never ends keeps load waiting, as the same module would keep the program itself.
    [[nodiscard]] Error load(const char* path, std::string* detail = nullptr,
                             LoadTrial trial = LoadTrial::none);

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

// Makes a crash of the code this process runs from now on a report, not a silent death: when
// the code executes an illegal instruction, accesses memory it may not, divides by zero or
// aborts, the process writes one line to standard error, "PROGRAM: the module crashed: WHAT"
// (WHAT: "illegal instruction", "segmentation fault", "bus error", "floating point exception",
// "abort", ...; on Windows the exception's name, such as "access violation"), and ends at
// once with status, running no handler at exit and flushing no stream. It is for a program
// that is about to call into a module and does nothing of its own that could crash after:
// every such crash is taken for the module's. Call it once, from the thread that runs the
// module's code; a crash that overruns that thread's stack is reported too. Output that the
// program has buffered is lost, so a program flushes what it prints before the module goes on.
// A module that handles these itself (installs its own handlers) keeps its own.
void reportModuleCrashes(const char* program, int status);

} // namespace platform
