// POSIX processes: the program's file found as the shell finds it, and the command interpreter
// started with posix_spawn and waited for as system() does.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The search path the shell uses: PATH, or the system's default when PATH is not set.
std::string searchPath() {
    if (const char* path = std::getenv("PATH"))
        return path;
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    std::string fallback(size, '\0');
    if (size > 0)
        ::confstr(_CS_PATH, fallback.data(), size);
    fallback.resize(size > 0 ? size - 1 : 0);
    return fallback;
}

// The first executable file of that name in the search path, or an empty text.
std::string findInSearchPath(const std::string& name) {
    std::string path = searchPath();
    std::string_view rest = path;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view directory = rest.substr(0, colon);
        // An empty entry stands for the current directory.
        std::string candidate = directory.empty() ? "." : std::string(directory);
        candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string runningExecutable() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// While the command runs, the terminal's interrupt and quit keys are the command's business,
// and a child must be waitable even when this program inherited SIGCHLD ignored.
class WaitSignals {
public:
    WaitSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &savedInterrupt_);
        ::sigaction(SIGQUIT, &ignore, &savedQuit_);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(SIGCHLD, &byDefault, &savedChild_);
    }
    ~WaitSignals() {
        ::sigaction(SIGINT, &savedInterrupt_, nullptr);
        ::sigaction(SIGQUIT, &savedQuit_, nullptr);
        ::sigaction(SIGCHLD, &savedChild_, nullptr);
    }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

private:
    struct sigaction savedInterrupt_ {};
    struct sigaction savedQuit_ {};
    struct sigaction savedChild_ {};
};

} // namespace

std::string programPath(const char* argumentZero) {
    std::string name = argumentZero != nullptr ? argumentZero : "";
    if (name.find('/') != std::string::npos)
        return name;
    if (!name.empty()) {
        std::string found = findInSearchPath(name);
        if (!found.empty())
            return found;
    }
    std::string executable = runningExecutable();
    return executable.empty() ? name : executable;
}

CommandOutcome runCommand(const char* command) {
    CommandOutcome outcome;
    const char* comspec = std::getenv("COMSPEC");
    outcome.interpreter = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";

    std::fflush(nullptr);
    WaitSignals signals;

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t byDefault;
    sigemptyset(&byDefault);
    sigaddset(&byDefault, SIGINT);
    sigaddset(&byDefault, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string interpreter = outcome.interpreter;
    std::string option = "-c";
    std::string line = command;
    char* arguments[] = {interpreter.data(), option.data(), line.data(), nullptr};
    pid_t child = 0;
    int error =
        ::posix_spawnp(&child, interpreter.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        outcome.reason = std::strerror(error);
        return outcome;
    }
    outcome.started = true;

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.status = 1;
            return outcome;
        }
    }
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.status = 128 + WTERMSIG(status);
    return outcome;
}

} // namespace platform
