// Work under a limit of processor time and memory, so that a hang or a blow-up becomes a
// failure of one case instead of a suite that never ends or a machine out of memory. On POSIX
// systems the work runs in a child process with RLIMIT_CPU and RLIMIT_AS (no memory limit in a
// build with AddressSanitizer, whose shadow memory alone is past any such limit); Windows has
// no such limits for a child, and the work runs as it is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_program.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support {

struct Limits {
    int seconds = 10;    // of processor time; past it the system ends the work by SIGXCPU
    int megabytes = 512; // of address space; past it an allocation fails
};

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool memoryLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool memoryLimited = false;
#else
inline constexpr bool memoryLimited = true;
#endif
#else
inline constexpr bool memoryLimited = true;
#endif

#if defined(_WIN32)
inline int runLimited(const std::function<int()>& work, Limits) { return work(); }

inline Outcome runProgramLimited(const std::string& file, const std::vector<std::string>& args,
                                 const std::string& directory,
                                 const std::vector<std::string>& environment, Limits) {
    return runProgram(file, args, directory, environment);
}
#else
// Runs work in a child process under the limits: its result (0 to 255), or 128 plus the signal
// that ended it.
inline int runLimited(const std::function<int()>& work, Limits limits) {
    pid_t child = ::fork();
    if (child == 0) {
        rlimit cpu{static_cast<rlim_t>(limits.seconds), static_cast<rlim_t>(limits.seconds)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (memoryLimited) {
            const auto bytes = static_cast<rlim_t>(limits.megabytes) << 20;
            rlimit memory{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        ::_exit(work());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// runProgram with the program under the limits, set by the shell that then becomes it.
inline Outcome runProgramLimited(const std::string& file, const std::vector<std::string>& args,
                                 const std::string& directory,
                                 const std::vector<std::string>& environment, Limits limits) {
    std::string line = "ulimit -t " + std::to_string(limits.seconds);
    if (memoryLimited)
        line += " && ulimit -v " + std::to_string(limits.megabytes * 1024);
    line += " && exec \"$0\" \"$@\"";
    std::vector<std::string> shell{"sh", "-c", line, file};
    shell.insert(shell.end(), args.begin() + 1, args.end());
    return runProgram("/bin/sh", shell, directory, environment);
}
#endif

} // namespace testing_support
