// The built host run on the built module and on modules made for testing the host.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "relay_cases.hpp"

namespace {

using testing_support::Outcome;
using testing_support::runProgram;

Outcome modhost(const std::string& module, const std::vector<std::string>& params) {
    std::vector<std::string> args{MODHOST_PROGRAM, module};
    args.insert(args.end(), params.begin(), params.end());
    return runProgram(args);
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
    const Outcome result = runProgram({TAMVIK_MODULE});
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
        const Outcome result = runProgram(c.args);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 2);
    }
    std::remove(text.c_str());
}

} // namespace
