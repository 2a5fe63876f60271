// A crash of a module's code reported on POSIX systems: a handler for each signal that a fault
// of the running code raises, on a stack of its own, writes a line made in advance and ends
// the process. The handler calls only write and _exit, both safe in a signal handler.
#include "platform/module.h"

#include <cstddef>
#include <iterator>
#include <string>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// The signals that a fault of the running code raises, each with the words that say which.
constexpr struct {
    int number;
    const char* words;
} crashSignals[] = {
    {SIGILL, "illegal instruction"},
    {SIGSEGV, "segmentation fault"},
    {SIGBUS, "bus error"},
    {SIGFPE, "floating point exception"},
    {SIGABRT, "abort"},
    {SIGTRAP, "breakpoint trap"},
    {SIGSYS, "bad system call"},
};
constexpr std::size_t crashSignalCount = std::size(crashSignals);

// Each signal's whole line, made before any crash, and the status to end with.
struct Report {
    int number;
    const std::string* line;
};
Report reports[crashSignalCount];
int crashStatus = 1;

extern "C" void reportCrash(int number) {
    for (const Report& report : reports)
        if (report.number == number && report.line != nullptr) {
            const char* at = report.line->data();
            std::size_t left = report.line->size();
            while (left > 0) {
                const ssize_t written = ::write(STDERR_FILENO, at, left);
                if (written <= 0)
                    break;
                at += written;
                left -= static_cast<std::size_t>(written);
            }
        }
    ::_exit(crashStatus);
}

// A stack for the handler, so that a crash that overran the thread's own stack is reported
// too; it stays for as long as the process.
void useAlternateStack() {
    const std::size_t size = 64 * 1024 + static_cast<std::size_t>(SIGSTKSZ);
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return; // the handlers still serve every crash but an overrun stack
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, size);
}

} // namespace

void reportModuleCrashes(const char* program, int status) {
    crashStatus = status;
    useAlternateStack();
    for (std::size_t i = 0; i < crashSignalCount; ++i) {
        reports[i] = {crashSignals[i].number,
                      new std::string(std::string(program) +
                                      ": the module crashed: " + crashSignals[i].words + "\n")};
        struct sigaction action {};
        action.sa_handler = reportCrash;
        sigfillset(&action.sa_mask);
        // A crash in the handler itself ends the process by the signal, as without one.
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        ::sigaction(crashSignals[i].number, &action, nullptr);
    }
}

} // namespace platform
