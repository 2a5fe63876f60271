// vorlex's help and version: a lone --help, -h, /? or --version answers on standard output with
// status 0 and no banner; anything else of the wrong count stays a usage error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using vorlex_test::banner;

const std::string usageLine = "Usage: vorlex [Zip|Arj|Rar|Lha] archive listfile\n";

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string outStart;  // what standard output begins with
    std::string err;       // the error stream, exactly
    bool outWhole = false; // standard output is outStart and nothing more
};

TEST(VorlexOptions, HelpAndVersionAnswerAloneUsageErrorsKeepTheirMessage) {
    const OptionCase cases[] = {
        {.name = "help", .args = {"--help"}, .status = 0, .outStart = usageLine, .err = ""},
        {.name = "short help", .args = {"-h"}, .status = 0, .outStart = usageLine, .err = ""},
        {.name = "MS-DOS help", .args = {"/?"}, .status = 0, .outStart = usageLine, .err = ""},
        {.name = "version",
         .args = {"--version"},
         .status = 0,
         .outStart = std::string("vorlex ") + PROJECT_VERSION + "\n",
         .err = "",
         .outWhole = true},
        {.name = "help with more arguments",
         .args = {"--help", "a.zip"},
         .status = 1,
         .outStart = usageLine,
         .err = banner,
         .outWhole = true},
        {.name = "unknown option alone",
         .args = {"--helpme"},
         .status = 1,
         .outStart = usageLine,
         .err = banner,
         .outWhole = true},
        {.name = "upper-case H alone",
         .args = {"-H"},
         .status = 1,
         .outStart = usageLine,
         .err = banner,
         .outWhole = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{VORLEX_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto outcome = vorlex_test::runProgram(args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        if (c.outWhole)
            EXPECT_EQ(outcome.out, c.outStart);
        else
            EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << outcome.out;
    }
}

// The help names the folder of the installed configuration, so a user knows where to put it.
TEST(VorlexOptions, HelpNamesTheSystemConfigFolder) {
    const auto outcome = vorlex_test::runProgram({VORLEX_PROGRAM, "--help"});
    EXPECT_NE(outcome.out.find(std::string(SYSTEM_CONFIG_DIR) + "/"), std::string::npos)
        << outcome.out;
}

} // namespace
