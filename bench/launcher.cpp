// The least a launcher can do: start "/bin/sh -c true" and wait for it. vorlex is timed beside
// it, so that the difference is the work vorlex does of its own.
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main() {
    char shell[] = "/bin/sh", option[] = "-c", command[] = "true";
    char* arguments[] = {shell, option, command, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, nullptr, arguments, environ) != 0)
        return 1;
    int status = 0;
    if (waitpid(child, &status, 0) < 0)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
