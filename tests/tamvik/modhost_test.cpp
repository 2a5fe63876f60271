// The built host run on the built module and on modules made for testing the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "relay_cases.hpp"

extern char** environ;

namespace {

struct Outcome {
    int status; // exit status, or -1 when the process did not exit
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with these arguments, exactly as given, and collects what it writes.
Outcome run(const std::vector<std::string>& args) {
    const std::string base = ::testing::TempDir() + "modhost_test." + std::to_string(getpid());
    const std::string outPath = base + ".out";
    const std::string errPath = base + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
        return {-1, "", ""};
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome result{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, readFile(outPath),
                   readFile(errPath)};
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

Outcome modhost(const std::string& module, const std::vector<std::string>& params) {
    std::vector<std::string> args{MODHOST_PROGRAM, module};
    args.insert(args.end(), params.begin(), params.end());
    return run(args);
}

std::string lines(const std::vector<std::string>& output) {
    std::string text;
    for (const auto& line : output) {
        text += line + "\n";
    }
    return text;
}

class ModhostRelay : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ModhostRelay, PrintsTheMessageAndLineAndExitsWithZero) {
    const Outcome result = modhost(TAMVIK_MODULE, GetParam().params);
    EXPECT_EQ(result.out, lines(GetParam().output));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModhostRelay, ::testing::ValuesIn(relayCases()), relayCaseName);

TEST(TamvikModuleFile, StartedAsProgramPrintsTheBannerAndFails) {
    const Outcome result = run({TAMVIK_MODULE});
    EXPECT_EQ(result.out, "ProBoard SDK 2.15\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Modhost, PassesNameParametersAndTheEntryResult) {
    const Outcome result = modhost(FAKE_MODULE, {"a b", ""});
    EXPECT_EQ(result.out,
              lines({std::string("message 0: ") + FAKE_MODULE, "message 1: a b", "message 2: "}));
    EXPECT_EQ(result.status, 43);
}

TEST(Modhost, UnprovidedServiceReportsItsSlotAndEndsTheRun) {
    for (const char* slot : {"0", "30", "132", "255"}) {
        SCOPED_TRACE(slot);
        const Outcome result = modhost(FAKE_MODULE, {"call", slot});
        EXPECT_NE(result.err.find("service " + std::string(slot) + ","), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 3);
    }
}

TEST(Modhost, RefusesWhatIsNotAModule) {
    const std::string text =
        ::testing::TempDir() + "modhost_test." + std::to_string(getpid()) + ".so";
    std::ofstream(text) << "not a module\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {"no module named", {MODHOST_PROGRAM}, "usage: modhost MODULE"},
        {"missing file", {MODHOST_PROGRAM, text + ".missing"}, "cannot load module"},
        {"text file", {MODHOST_PROGRAM, text}, "cannot load module"},
        {"library without header", {MODHOST_PROGRAM, FAKE_MODULE_BARE}, "no module header"},
        {"older kit", {MODHOST_PROGRAM, FAKE_MODULE_OLD}, "kit version 214"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome result = run(c.args);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 2);
    }
    std::remove(text.c_str());
}

} // namespace
