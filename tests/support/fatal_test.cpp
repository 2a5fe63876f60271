// fatalError ends the program in a child process: its message alone on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "../common/run_program.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "vorlex/support.h"

namespace {

using Body = void (*)();

// Every body a child runs, by number.
const Body bodies[] = {
    [] { support::fatalError("Unable to read config file\n"); },
    [] { support::fatalError("Unknown archiver mode '%s'\n", "x%s"); },
    [] { support::fatalError("no line end"); },
    [] { support::fatalError("n=%d c=%c", 42, 'q'); },
    [] {
        std::atexit([] { std::fputs("[handler]", stdout); });
        std::fputs("pending ", stdout); // still buffered when the error comes
        support::fatalError("fatal\n");
    },
};

#if defined(_WIN32)
using testing_support::Outcome;

// The child is this test program started again with the body's number in the environment: it
// runs the body before main, which never comes, since the body ends the process.
constexpr char bodyVariable[] = "VORLEX_FATAL_TEST_BODY";

[[maybe_unused]] const bool childRan = [] {
    const char* chosen = std::getenv(bodyVariable);
    if (chosen == nullptr)
        return false;
    bodies[std::atoi(chosen)]();
    std::_Exit(99);
}();

Outcome inChild(int body) {
    wchar_t self[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string program = testing_support::narrowed(std::wstring(self, length));
    std::vector<std::string> environment = testing_support::currentEnvironment();
    environment.push_back(std::string(bodyVariable) + "=" + std::to_string(body));
    return testing_support::runProgram(program, {program}, ".", environment);
}
#else
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs body in a child whose standard output and error go to pipes.
Outcome inChild(int body) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        bodies[body]();
        std::_Exit(99);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    auto drain = [](int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    };
    drain(out[0], outcome.out);
    drain(err[0], outcome.err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}
#endif

TEST(FatalError, PrintsTheMessageAsItStandsAndExitsWithOne) {
    struct Case {
        const char* expected;
        int body;
    };
    const Case cases[] = {
        {"Unable to read config file\n", 0},
        {"Unknown archiver mode 'x%s'\n", 1},
        {"no line end", 2},
        {"n=42 c=q", 3},
    };
    for (const auto& c : cases) {
        Outcome outcome = inChild(c.body);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.expected);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(FatalError, TakesTheNormalExitPath) {
    Outcome outcome = inChild(4);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "pending fatal\n[handler]");
}

} // namespace
