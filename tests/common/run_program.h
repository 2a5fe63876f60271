// Runs a built program as a user would from a shell, in its own session so that it has no
// terminal, and collects its exit status and what it wrote to its two streams.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch.h"

extern char** environ;

namespace testing_support {

struct Outcome {
    int status = -1; // exit status, or 128 plus the signal that ended the program
    std::string out;
    std::string err;
};

// Starts file with the argument vector args (args[0] as the program sees it) in directory,
// standard input from the file input (/dev/null unless given), and waits for it.
inline Outcome runProgram(const std::string& file, const std::vector<std::string>& args,
                          const std::string& directory, const std::vector<std::string>& environment,
                          const std::string& input = "/dev/null") {
    ScratchDir streams;
    const std::string outPath = streams / "out";
    const std::string errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> argStore(args), envStore(environment);
    std::vector<char*> argv, envp;
    for (auto& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    int error = posix_spawn(&child, file.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    Outcome outcome;
    if (error != 0) {
        outcome.err = std::string("cannot start ") + file + ": " + std::strerror(error);
        return outcome;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

// This process's own environment.
inline std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

// Runs args[0] with args in the current directory and this process's environment.
inline Outcome runProgram(const std::vector<std::string>& args) {
    return runProgram(args.at(0), args, ".", currentEnvironment());
}

} // namespace testing_support
