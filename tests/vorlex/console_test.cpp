// The console in a real pseudo-terminal: vorlex clears the screen, shows its one message in
// yellow, gives the terminal its colours back before the archiver prints, and never puts the
// message on standard output.
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// The banner as the terminal receives it, its line ends turned into carriage return and line
// feed by the terminal's output processing.
const std::string bannerOnTerminal =
    "vorlex v1.0 - packs a distribution with an external archiver [Jan 21 1997]\r\n\r\n";
const std::string clearScreen = "\x1b[H\x1b[2J";
const std::string yellow = "\x1b[93m";
const std::string restore = "\x1b[0m";
const std::string message = "Spawning: echo from the archiver\r\n\r\n";

struct TerminalRun {
    int status = -1;
    std::string screen; // every byte the terminal received
};

// Runs vorlex in a new pseudo-terminal, which becomes its controlling terminal; its standard
// output goes to the terminal too unless a file is named for it.
TerminalRun runOnTerminal(const std::string& program, const std::string& directory,
                          const std::string& stdoutFile) {
    auto environment = vorlex_test::environmentFor({}, {"TERM=xterm"});
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argument0 = program, mode = "zip", archive = "a.zip", list = "l.lst";
    char* argv[] = {argument0.data(), mode.data(), archive.data(), list.data(), nullptr};

    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(120);
        if (!stdoutFile.empty()) {
            int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
                _exit(121);
        }
        execve(program.c_str(), argv, envp.data());
        _exit(122);
    }
    TerminalRun run;
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            run.screen.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once every holder of the terminal's other side has closed it
    }
    close(master);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct ConsoleCase {
    const char* name;
    bool redirectStdout;
    std::string screen; // exactly what the terminal receives
    std::string stdoutFile;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class VorlexConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(VorlexConsole, ShowsOnlyTheMessageInYellowOnAClearedScreen) {
    const ConsoleCase& c = GetParam();
    testing_support::ScratchDir scratch;
    const std::string program = scratch / "vorlex";
    std::filesystem::create_symlink(VORLEX_PROGRAM, program);
    writeFile(scratch / "vorlex.cfg", "ZIP = echo from the archiver\n");
    writeFile(scratch / "l.lst", "");

    auto run = runOnTerminal(program, scratch.path().string(),
                             c.redirectStdout ? scratch / "out" : std::string());

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen, c.screen);
    if (c.redirectStdout) {
        EXPECT_EQ(readFile(scratch / "out"), c.stdoutFile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vorlex, VorlexConsole,
    testing::Values(ConsoleCase{"StdoutOnTerminal", false,
                                bannerOnTerminal + clearScreen + yellow + message + restore +
                                    "from the archiver\r\n",
                                ""},
                    ConsoleCase{"StdoutRedirected", true,
                                bannerOnTerminal + clearScreen + yellow + message + restore,
                                "from the archiver\n"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
