// A crash of a module's code reported on Windows: the filter of exceptions that nothing
// handled, and the C library's handler of an abort, write a line made in advance and end the
// process. A filter of its own sees only what no handler of the module took, unlike a
// vectored one, which would see the exceptions that the module raises and handles itself.
#include "platform/module.h"

#include <csignal>
#include <cstddef>
#include <iterator>
#include <string>

#include "native.h"

namespace platform {

namespace {

// The exceptions that a fault of the running code raises, each with the words that say which.
constexpr struct {
    DWORD code;
    const char* words;
} crashExceptions[] = {
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_IN_PAGE_ERROR, "in-page error"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating point exception"},
    {EXCEPTION_FLT_INVALID_OPERATION, "floating point exception"},
    {EXCEPTION_FLT_OVERFLOW, "floating point exception"},
    {EXCEPTION_FLT_UNDERFLOW, "floating point exception"},
    {EXCEPTION_FLT_INEXACT_RESULT, "floating point exception"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "floating point exception"},
    {EXCEPTION_FLT_STACK_CHECK, "floating point exception"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "noncontinuable exception"},
};

// Every line, made before any crash: one for each exception above, one for an abort and one
// for an exception of another kind.
constexpr std::size_t lineCount = std::size(crashExceptions) + 2;
const std::string* lines[lineCount];
constexpr std::size_t abortLine = lineCount - 2, otherLine = lineCount - 1;
UINT crashStatus = 1;

[[noreturn]] void reportAndEnd(std::size_t line) {
    if (const std::string* text = lines[line]) {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text->data(),
                    static_cast<DWORD>(text->size()), &written, nullptr);
    }
    // Nothing of the module runs any more: no handler at exit, no detach of a library.
    ::TerminateProcess(::GetCurrentProcess(), crashStatus);
    for (;;)
        ::ExitProcess(crashStatus);
}

LONG WINAPI reportException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::size_t line = otherLine;
    for (std::size_t i = 0; i < std::size(crashExceptions); ++i)
        if (crashExceptions[i].code == code)
            line = i;
    reportAndEnd(line);
}

extern "C" void reportAbort(int) { reportAndEnd(abortLine); }

} // namespace

void reportModuleCrashes(const char* program, int status) {
    crashStatus = static_cast<UINT>(status);
    const std::string start = std::string(program) + ": the module crashed: ";
    for (std::size_t i = 0; i < std::size(crashExceptions); ++i)
        lines[i] = new std::string(start + crashExceptions[i].words + "\n");
    lines[abortLine] = new std::string(start + "abort\n");
    lines[otherLine] = new std::string(start + "unhandled exception\n");
    // Room on the thread's stack for the filter when the module overran it.
    ULONG reserve = 64 * 1024;
    ::SetThreadStackGuarantee(&reserve);
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    ::SetUnhandledExceptionFilter(reportException);
    std::signal(SIGABRT, reportAbort);
}

} // namespace platform
