// Runs a command REPEAT times, its output thrown away, and prints the shortest wall-clock time
// of one run in nanoseconds; exits 1 when any run fails. Starting the command directly spares
// the timings the cost of a shell.
//
//   bench_timer REPEAT COMMAND [ARGUMENT...]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_timer REPEAT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    int repeat = std::atoi(argv[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    long long best = -1;
    for (int i = 0; i < repeat; ++i) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawnp(&child, argv[2], &actions, nullptr, argv + 2, environ) != 0)
            return 1;
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_timer: %s failed\n", argv[2]);
            return 1;
        }
        long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        if (best < 0 || took < best)
            best = took;
    }
    std::printf("%lld\n", best);
    return 0;
}
