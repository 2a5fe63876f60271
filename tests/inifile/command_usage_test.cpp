// The README shows the command's synopsis exactly as --help prints it, so that neither is
// changed without the other.
#include <string>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

TEST_F(IniFileCommand, TheReadmeShowsTheSynopsisThatHelpPrints) {
    Outcome o = run({"--help"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::size_t end = o.out.find("\n\n");
    ASSERT_NE(end, std::string::npos) << o.out;
    const std::string synopsis = o.out.substr(0, end + 1);
    ASSERT_EQ(synopsis.rfind("usage: inifile ", 0), 0u) << synopsis;
    const std::string readme = readFile(INIFILE_README);
    EXPECT_NE(readme.find("```text\n" + synopsis + "```\n"), std::string::npos)
        << "README.md has no block of this synopsis:\n"
        << synopsis;
}

} // namespace
