// A file the command cannot read is an error of its own, told apart from a missing key.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// Runs commands on files that cannot be read and separates that failure, status 2 with one message
// line, from a missing key, status 1. Table rows pair a command line with the file its message
// must name and, where it is fixed, the reason. One test runs them all beside a single p.ini and
// then checks that nothing was written; the other shows that set and merge do create a missing
// target.
struct Unreadable {
    const char* what;
    std::vector<std::string> args;
    const char* file;   // the file named in the message
    const char* reason; // the reason given, or null for the system's own words
};

// A default does not hide an unreadable file, so the rows with -d expect the same error.
// p.ini/x.ini asks for a file inside a plain file, where a directory is needed.
const Unreadable unreadables[] = {
    {.what = "get of a missing file",
     .args = {"get", "missing.ini", "k"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "get with a default, of a missing file",
     .args = {"get", "-d", "x", "missing.ini", "k"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "typed get of a missing file",
     .args = {"get", "-t", "long", "-d", "3", "missing.ini", "k"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "sections of a missing file",
     .args = {"sections", "missing.ini"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "keys of a missing file",
     .args = {"keys", "-s", "s", "missing.ini"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "dump of a missing file",
     .args = {"dump", "-f", "json", "missing.ini"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "del in a missing file",
     .args = {"del", "missing.ini", "k"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "del-section in a missing file",
     .args = {"del-section", "missing.ini", "s"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "merge of a missing source",
     .args = {"merge", "p.ini", "missing.ini"},
     .file = "missing.ini",
     .reason = "No such file or directory"},
    {.what = "get below a plain file",
     .args = {"get", "p.ini/x.ini", "k"},
     .file = "p.ini/x.ini",
     .reason = nullptr},
    {.what = "del below a plain file",
     .args = {"del", "p.ini/x.ini", "k"},
     .file = "p.ini/x.ini",
     .reason = nullptr},
};

TEST_F(IniFileCommand, AFileThatCannotBeReadIsOneLineAndStatusTwoOnEveryCommand) {
    // p.ini must exist as a plain file for the paths below it and as the merge target.
    writeFile(path, "k = 1\n[s]\nk = 2\n");
    for (const Unreadable& c : unreadables) {
        SCOPED_TRACE(c.what);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        std::string start = std::string("inifile: cannot read ") + c.file + ": ";
        EXPECT_EQ(o.err.rfind(start, 0), 0u) << o.err;
        // Without a fixed reason only the shape is checked: the first line end must be the last
        // character. This leans on the prefix check above, since on empty text both sides would be
        // npos.
        if (c.reason != nullptr)
            EXPECT_EQ(o.err, start + c.reason + "\n");
        else
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    // The rows share one p.ini, so this also shows that the failed merge left its target alone.
    EXPECT_EQ(readFile(path), "k = 1\n[s]\nk = 2\n");
    EXPECT_FALSE(exists(dir / "missing.ini"));
}

// Only a missing key is status 1; set and merge still create a missing file.
TEST_F(IniFileCommand, AMissingKeyIsStatusOneAndAMissingFileIsCreatedBySetAndMerge) {
    check("k = 1\n", {
                         {{"get", "p.ini", "absent"}, 1, "", "="},
                         {{"get", "-d", "x", "p.ini", "absent"}, 0, "x\n", "="},
                     });
    // The file made here is the source of the merge below, so set has to run first.
    EXPECT_EQ(run({"set", "new.ini", "k", "v"}).status, 0);
    EXPECT_EQ(readFile(dir / "new.ini"), native("k = v\n"));
    EXPECT_EQ(run({"merge", "merged.ini", "new.ini"}).status, 0);
    EXPECT_EQ(readFile(dir / "merged.ini"), native("k = v\n"));
}

} // namespace
