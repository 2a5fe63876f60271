// An editing command on FILE "-" is a filter: what it writes to standard output is byte for
// byte what the same edit leaves in a file of the same bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// Each edit runs twice on these bytes, once through standard input and once on p.ini, and the two
// results are compared with each other, so no expected text is written out. The bytes are chosen
// to show any line that is rewritten needlessly: a byte order mark, CR LF beside LF, a CR inside a
// line and a last line without an end. Later tests cover edits that fail and edits that start from
// or leave nothing.
const std::string filtered = "\xEF\xBB\xBF; kept\r\n"
                             "top = 1\r\n"
                             "[a]\r\n"
                             "k=1\rq\r\n"
                             "k = 2\r\n"
                             "[b]\n"
                             "j = 3"; // no last line end

struct Filter {
    const char* what;
    std::vector<std::string> args; // FILE is "-" here and p.ini in place
    int status;
};

// The key k stands twice in [a], which gives del and del --all different work. Status 1 is still
// compared in full, so a missing key must give the same output as the file left in place.
const Filter filters[] = {
    {.what = "set changes and adds",
     .args = {"set", "-s", "a", "-", "k", "9", "n", "v"},
     .status = 0},
    {.what = "set adds a section", .args = {"set", "-s", "c", "-", "x", "1"}, .status = 0},
    {.what = "set that changes nothing", .args = {"set", "-s", "b", "-", "j", "3"}, .status = 0},
    {.what = "set --existing of a missing key",
     .args = {"set", "--existing", "-s", "a", "-", "x", "1"},
     .status = 1},
    {.what = "del", .args = {"del", "-s", "a", "-", "k"}, .status = 0},
    {.what = "del --all", .args = {"del", "--all", "-s", "a", "-", "k"}, .status = 0},
    {.what = "del-section", .args = {"del-section", "-", "a"}, .status = 0},
    {.what = "merge", .args = {"merge", "-", "source.ini"}, .status = 0},
    {.what = "rename-section", .args = {"rename-section", "-", "a", "z"}, .status = 0},
    {.what = "rename", .args = {"rename", "-s", "a", "-", "k", "key"}, .status = 0},
    {.what = "rename of a missing key", .args = {"rename", "-s", "b", "-", "k", "x"}, .status = 1},
};

TEST_F(IniFileCommand, AnEditOfStandardInputWritesWhatTheSameEditLeavesInAFile) {
    // Merge finds this file by its relative name because the command runs in the scratch
    // directory.
    writeFile(dir / "source.ini", "top = 2\n[b]\nm = 4\n");
    for (const Filter& c : filters) {
        SCOPED_TRACE(c.what);
        Outcome piped = runWithInput(c.args, filtered);
        EXPECT_EQ(piped.status, c.status) << piped.err;
        EXPECT_EQ(piped.err, "");
        std::vector<std::string> inPlace = c.args;
        // Only an argument that is exactly "-" becomes the file; options such as "-s" stay.
        for (std::string& a : inPlace)
            if (a == "-")
                a = "p.ini";
        writeFile(path, filtered);
        Outcome o = run(inPlace);
        EXPECT_EQ(o.status, c.status) << o.err;
        // The file's bytes go through asOutput because on Windows the harness reads the piped
        // output as text, with CR LF as LF.
        EXPECT_EQ(piped.out, asOutput(readFile(path)));
    }
}

TEST_F(IniFileCommand, AFilterThatFailsWritesNothingAndNamesStandardInput) {
    // The three failures are a value with a leading blank, a new section name already taken by
    // [b], and a value that is not an int.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", "-", "k", " v"},
             {"rename-section", "-", "a", "b"},
             {"set", "-t", "int", "-", "k", "x"},
         }) {
        SCOPED_TRACE(joined(args));
        Outcome o = runWithInput(args, filtered);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // The first line end must be the last character, so a message of two lines does not pass.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(o.err.find("inifile-stdin"), std::string::npos) << o.err;
    }
    Outcome o = runWithInput({"set", "-", "k", " v"}, filtered);
    EXPECT_EQ(o.err, "inifile: cannot write standard input: value ' v', which would read back as "
                     "'v'\n");
}

TEST_F(IniFileCommand, AFilterLeavingNoLinesWritesNothing) {
    Outcome o = runWithInput({"del", "-", "k"}, "k = 1\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    o = runWithInput({"set", "-", "k", "v"}, "");
    EXPECT_EQ(o.status, 0) << o.err;
    // Empty input has no line end to copy, so the new line is expected with the platform's own.
    EXPECT_EQ(o.out, asOutput(native("k = v\n")));
}

} // namespace
