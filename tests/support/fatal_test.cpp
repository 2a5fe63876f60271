// fatalError ends the program in a child process: its message alone on standard output.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "vorlex/support.h"

namespace {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs body in a child whose standard output and error go to pipes.
template <typename Body> Outcome inChild(Body body) {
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
        body();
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

TEST(FatalError, PrintsTheMessageAsItStandsAndExitsWithOne) {
    struct Case {
        const char* expected;
        void (*call)();
    };
    const Case cases[] = {
        {"Unable to read config file\n",
         [] { support::fatalError("Unable to read config file\n"); }},
        {"Unknown archiver mode 'x%s'\n",
         [] { support::fatalError("Unknown archiver mode '%s'\n", "x%s"); }},
        {"no line end", [] { support::fatalError("no line end"); }},
        {"n=42 c=q", [] { support::fatalError("n=%d c=%c", 42, 'q'); }},
    };
    for (const auto& c : cases) {
        Outcome outcome = inChild(c.call);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.expected);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(FatalError, TakesTheNormalExitPath) {
    Outcome outcome = inChild([] {
        std::atexit([] { std::fputs("[handler]", stdout); });
        std::fputs("pending ", stdout); // still buffered when the error comes
        support::fatalError("fatal\n");
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "pending fatal\n[handler]");
}

} // namespace
