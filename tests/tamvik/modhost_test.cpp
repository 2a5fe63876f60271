// The built host run on the built module and on modules made for testing the host.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "relay_cases.hpp"

namespace {

using testing_support::Outcome;
using testing_support::runProgram;

// The host's own path stands first as the program's name, the module next, and the module's
// parameters after it in the given order.
Outcome modhost(const std::string& module, const std::vector<std::string>& params) {
    std::vector<std::string> args{MODHOST_PROGRAM, module};
    args.insert(args.end(), params.begin(), params.end());
    return runProgram(args);
}

// Ends the last line with a newline too, so {"a", "b"} becomes "a\nb\n" and an empty list becomes
// "". The exact comparisons below therefore fail on a missing final newline.
std::string lines(const std::vector<std::string>& output) {
    std::string text;
    for (const auto& line : output) {
        text += line + "\n";
    }
    return text;
}

// Takes its cases from the table that the tests against the recording services use, so the
// recorder and the real host are held to the same text.
class ModhostRelay : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ModhostRelay, PrintsTheMessageAndLineAndExitsWithZero) {
    const Outcome result = modhost(TAMVIK_MODULE, GetParam().params);
    // Standard output is compared whole. For {"daily.bat", "5"} it must be "message 0: tamvik:
    // exec '*Z daily.bat 5'" and then "exec 7: *Z daily.bat 5", each ended by a newline.
    EXPECT_EQ(result.out, lines(GetParam().output));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModhostRelay, ::testing::ValuesIn(relayCases()), relayCaseName);

#if defined(_WIN32)
// A DLL is no program: the system refuses to start it.
TEST(TamvikModuleFile, CannotBeStartedAsAProgram) {
    const Outcome result = runProgram({TAMVIK_MODULE});
    EXPECT_NE(result.err.find("cannot start"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}
#else
// Here the module file can be loaded by the host and also started directly. Started directly it
// has no service table to print through, yet it must still write its banner and end with 1, not 0.
TEST(TamvikModuleFile, StartedAsProgramPrintsTheBannerAndFails) {
    const Outcome result = runProgram({TAMVIK_MODULE});
    EXPECT_EQ(result.out, "ProBoard SDK 2.15\n");
    EXPECT_EQ(result.status, 1);
}
#endif

// The fake module sends each entry with its index as the message number. The entries are the
// module's name, "a b" and "", so a blank must not split a parameter and an empty one must not be
// dropped. The status is 40 + 3 = 43.
TEST(Modhost, PassesNameParametersAndTheEntryResult) {
    const Outcome result = modhost(FAKE_MODULE, {"a b", ""});
    EXPECT_EQ(result.out,
              lines({std::string("message 0: ") + FAKE_MODULE, "message 1: a b", "message 2: "}));
    EXPECT_EQ(result.status, 43);
}

// The fake module turns the parameter into a number and calls that slot of its table directly. Had
// the call returned, the entry's result would be 99, so status 3 shows that the run ended inside
// the service.
TEST(Modhost, UnprovidedServiceReportsItsSlotAndEndsTheRun) {
    for (const char* slot : {"0", "30", "132", "255"}) {
        SCOPED_TRACE(slot);
        const Outcome result = modhost(FAKE_MODULE, {"call", slot});
        // The comma closes the number, so that a report of slot 300 could not pass for slot 30.
        EXPECT_NE(result.err.find("service " + std::string(slot) + ","), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 3);
    }
}

// What the module printed before it crashed is kept, and the crash is named on one line.
TEST(Modhost, ReportsAModuleThatCrashesAfterWhatItPrinted) {
    // Pairs the word that the fake module understands with the name the host must give the crash;
    // for "null" that name depends on the platform.
    struct Case {
        const char* how;
        const char* named;
    };
    const Case cases[] = {
        {.how = "abort", .named = "abort"},
#if defined(_WIN32)
        {.how = "null", .named = "access violation"},
#else
        {.how = "null", .named = "segmentation fault"},
#endif
        {.how = "illegal", .named = "illegal instruction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const Outcome result = modhost(FAKE_MODULE, {"crash", c.how});
        // The module sends this message through service 135 before it crashes, so the host must
        // get it out even though the module does not return. A module that survived would give 98
        // as its status instead of 2.
        EXPECT_EQ(result.out, lines({std::string("message 0: crashing by ") + c.how}));
        EXPECT_EQ(result.err, std::string("modhost: the module crashed: ") + c.named + "\n");
        EXPECT_EQ(result.status, 2);
    }
}

// Covers the ways a run can be refused before the module's entry is called: nothing named, a file
// that cannot be loaded, a library without the header, and a header with another kit version.
TEST(Modhost, RefusesWhatIsNotAModule) {
    // The process number keeps test processes that run at the same time from writing and removing
    // one another's file.
    const std::string text =
        ::testing::TempDir() + "modhost_test." + std::to_string(getpid()) + ".so";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the host opens it.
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
        const Outcome result = runProgram(c.args);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // The fake module's entry prints at least its own name, so empty output shows that the
        // entry was not reached.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 2);
    }
    // The checks above are EXPECT and not ASSERT, so a failed one does not return early and the
    // file is still removed.
    std::remove(text.c_str());
}

// Options stand before MODULE: help and version answer on standard output with status 0; a
// usage error is one line on the error stream with status 2; what follows MODULE, an option's
// look-alike included, is the module's.
TEST(Modhost, OptionsBeforeTheModuleAndUsageErrors) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;       // standard output begins with this
        std::string errReason; // the one line on the error stream holds this; empty for none
    };
    // Statuses of 42 come from the fake module and mean two entries, its name and one parameter:
    // 40 + 2. With "--" in front, message 1 must be "x", so the separator itself is not passed on.
    // "--helpme" stands before a valid module to show that a longer word is not taken for "--help"
    // and that the module is not run after the error.
    const Case cases[] = {
        {.what = "help",
         .args = {"--help"},
         .status = 0,
         .out = "Usage: modhost MODULE [PARAM...]\n",
         .errReason = ""},
        {.what = "version",
         .args = {"--version"},
         .status = 0,
         .out = std::string("modhost ") + PROJECT_VERSION + "\n",
         .errReason = ""},
        {.what = "unknown option", .args = {"-x"}, .status = 2, .out = "", .errReason = "'-x'"},
        {.what = "unknown long option",
         .args = {"--helpme", FAKE_MODULE},
         .status = 2,
         .out = "",
         .errReason = "unknown option '--helpme'"},
        {.what = "end of options without a module",
         .args = {"--"},
         .status = 2,
         .out = "",
         .errReason = "usage: modhost MODULE"},
        {.what = "end of options, then the module",
         .args = {"--", FAKE_MODULE, "x"},
         .status = 42,
         .out = std::string("message 0: ") + FAKE_MODULE + "\nmessage 1: x\n",
         .errReason = ""},
        {.what = "help after the module is a parameter",
         .args = {FAKE_MODULE, "--help"},
         .status = 42,
         .out = std::string("message 0: ") + FAKE_MODULE + "\nmessage 1: --help\n",
         .errReason = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{MODHOST_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome result = runProgram(args);
        EXPECT_EQ(result.status, c.status);
        // Compares the beginning because help may go on after its usage line. An empty expectation
        // matches whatever was printed, so the error cases need the separate check for empty
        // output below.
        EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
        if (c.errReason.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            // One newline in the text, and that one at its end, together mean exactly one complete
            // line.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
            EXPECT_NE(result.err.find(c.errReason), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

// A module named without a folder is the file of that name in the current directory.
TEST(Modhost, BareNameIsTheModuleInTheCurrentDirectory) {
    const std::filesystem::path module = FAKE_MODULE;
    const std::string name = module.filename().string();
    const Outcome result = testing_support::runProgram(MODHOST_PROGRAM, {MODHOST_PROGRAM, name},
                                                       module.parent_path().string(),
                                                       testing_support::currentEnvironment());
    EXPECT_EQ(result.out, "message 0: " + name + "\n");
    EXPECT_EQ(result.status, 41);
}

} // namespace
