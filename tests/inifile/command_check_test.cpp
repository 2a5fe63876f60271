// check names every line that does not read as its writer surely meant, as FILE:LINE: what.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// A table of profile texts, each paired with the exact report it must produce, drives the first
// test; the second runs check over several operands and standard input. Each text goes to p.ini,
// and the run is judged by its output, its status and the file's bytes afterwards. The status
// expected is 0 without findings, 1 with findings, and 2 when a file cannot be read or none is
// given.
struct Checked {
    const char* what;
    std::string text;
    std::string out; // with p.ini for FILE
};

// The NUL case passes its length, 6, since a string built from the bare literal would stop at the
// NUL and hold just "k=a".
const Checked checks[] = {
    {.what = "a sound profile is silent",
     .text = "top=1\n; c\n[a]\nk = 1\n\n[b]\nk = 2\n",
     .out = ""},
    {.what = "an empty profile is silent", .text = "", .out = ""},
    {.what = "a header without its bracket",
     .text = "[a\nk=1\n",
     .out = "p.ini:1: header without its closing ']'\n"},
    {.what = "a key line without a key",
     .text = "[a]\r\n= 1\r\n",
     .out = "p.ini:2: key line without a key before its '='\n"},
    {.what = "a repeated key",
     .text = "[a]\nk=1\nK = 2\n",
     .out = "p.ini:3: key 'K' repeated in section 'a' (first on line 2): get() reads the first\n"},
    {.what = "a repeated section",
     .text = "[a]\n[b]\n[ A ]\n",
     .out = "p.ini:3: section 'A' repeated (first on line 1): no lookup reads its lines\n"},
    {.what = "a NUL byte",
     .text = std::string("k=a\0b\n", 6),
     .out = "p.ini:1: NUL byte in the line\n"},
    {.what = "text after a Ctrl-Z",
     .text = "k=1\n\x1a[x]\n",
     .out = "p.ini:2: text after a Ctrl-Z, which is never read\n"},
    {.what = "every problem in file order",
     .text = "[a\n[b]\n= 1\n[b]\n",
     .out = "p.ini:1: header without its closing ']'\n"
            "p.ini:3: key line without a key before its '='\n"
            "p.ini:4: section 'b' repeated (first on line 2): no lookup reads its lines\n"},
};

TEST_F(IniFileCommand, CheckNamesEveryProblemAsFileLineWhat) {
    for (const Checked& c : checks) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        Outcome o = run({"check", "p.ini"});
        // The status follows from the expected report, so a case cannot ask for findings with
        // status 0.
        EXPECT_EQ(o.status, c.out.empty() ? 0 : 1);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(readFile(path), c.text);
    }
}

TEST_F(IniFileCommand, CheckReadsEveryFileGivenAndStandardInput) {
    writeFile(path, "[a\n");
    writeFile(dir / "good.ini", "[a]\nk=1\n");
    // The missing file stands before the second p.ini, so its report appears twice only if the run
    // goes on past the failure. Status 2 then outranks the 1 that findings give.
    Outcome o = run({"check", "good.ini", "p.ini", "missing.ini", "p.ini"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "p.ini:1: header without its closing ']'\n"
                     "p.ini:1: header without its closing ']'\n");
    EXPECT_EQ(o.err, "inifile: cannot read missing.ini: No such file or directory\n");
    // The same file twice is no repetition: sections and keys are compared within one operand.
    o = run({"check", "good.ini", "good.ini"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    o = runWithInput({"check", "-"}, "k=1\nk=2\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "(standard input):2: key 'k' repeated in section '' (first on line 1): get() "
                     "reads the first\n");
    EXPECT_EQ(run({"check"}).status, 2);
}

} // namespace
