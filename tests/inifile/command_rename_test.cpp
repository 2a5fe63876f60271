// rename-section renames every header of a section and rename one key, each in one rewrite
// that leaves every other byte as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// Each oddity serves a case: CR LF line ends, blanks and a comment around a header, a key spelled
// twice in different case, a key without a value, and one section under two headers, [ srv ] and
// [SRV].
const std::string named = "top = 0\r\n"
                          "[ srv ] ; main\r\n"
                          "  Name  =  alpha\r\n"
                          "name = second\r\n"
                          "flag\r\n"
                          "[b]\r\n"
                          "name = b\r\n"
                          "[SRV]\r\n"
                          "late = 1\r\n";

// Names match in any letter case, so "srv" renames both headers. The blanks inside the brackets
// go, while the comment behind them stays. Status 1 means no such section; 2 covers a name already
// borne by another section, a name that "]" would cut short, an empty name, a missing operand and
// a missing file.
TEST_F(IniFileCommand, RenameSectionRenamesEveryHeaderOfTheSection) {
    check(named,
          {
              {{"rename-section", "p.ini", "srv", "server"},
               0,
               "",
               "top = 0\r\n[server] ; main\r\n  Name  =  alpha\r\nname = second\r\nflag\r\n[b]\r\n"
               "name = b\r\n[server]\r\nlate = 1\r\n"},
              {{"rename-section", "p.ini", "B", "c"},
               0,
               "",
               "top = 0\r\n[ srv ] ; main\r\n  Name  =  alpha\r\nname = second\r\nflag\r\n[c]\r\n"
               "name = b\r\n[SRV]\r\nlate = 1\r\n"},
              {{"rename-section", "p.ini", "nosuch", "x"}, 1, "", "="},
              {{"rename-section", "p.ini", "srv", "b"}, 2, "", "="},
              {{"rename-section", "p.ini", "srv", "a]b"}, 2, "", "="},
              {{"rename-section", "p.ini", "", "x"}, 2, "", "="},
              {{"rename-section", "p.ini", "srv", ""}, 2, "", "="},
              {{"rename-section", "p.ini", "srv"}, 2, "", "="},
              {{"rename-section", "missing.ini", "srv", "x"}, 2, "", "="},
          });
}

// Only the first match changes: "name" finds "  Name", and "name = second" stays. An empty -s
// means the keys above the first header, but leaving -s out is an error. "late" ends with 1
// although it stands under [SRV], so unlike rename-section this command does not reach a section's
// repeated header. "a=b" and ";x" are refused, as they would read back as another key or a
// comment.
TEST_F(IniFileCommand, RenameGivesOneKeyANewNameKeepingItsValuePlaceAndLineEnd) {
    check(named,
          {
              {{"rename", "-s", "srv", "p.ini", "name", "title"},
               0,
               "",
               "top = 0\r\n[ srv ] ; main\r\n  title  =  alpha\r\nname = second\r\nflag\r\n[b]\r\n"
               "name = b\r\n[SRV]\r\nlate = 1\r\n"},
              {{"rename", "-s", "srv", "p.ini", "flag", "switch"},
               0,
               "",
               "top = 0\r\n[ srv ] ; main\r\n  Name  =  alpha\r\nname = second\r\nswitch\r\n[b]\r\n"
               "name = b\r\n[SRV]\r\nlate = 1\r\n"},
              {{"rename", "-s", "", "p.ini", "top", "first"},
               0,
               "",
               "first = 0\r\n[ srv ] ; main\r\n  Name  =  alpha\r\nname = second\r\nflag\r\n[b]\r\n"
               "name = b\r\n[SRV]\r\nlate = 1\r\n"},
              {{"rename", "-s", "srv", "p.ini", "late", "x"}, 1, "", "="},
              {{"rename", "-s", "nosuch", "p.ini", "name", "x"}, 1, "", "="},
              {{"rename", "-s", "srv", "p.ini", "name", "flag"}, 2, "", "="},
              {{"rename", "-s", "srv", "p.ini", "name", "a=b"}, 2, "", "="},
              {{"rename", "-s", "srv", "p.ini", "name", ";x"}, 2, "", "="},
              {{"rename", "p.ini", "name", "title"}, 2, "", "="},
              {{"rename", "-s", "srv", "missing.ini", "name", "x"}, 2, "", "="},
          });
}

TEST_F(IniFileCommand, RenamesRefuseAReadOnlyProfile) {
    writeFile(path, named);
    // Must follow writeFile, which could not write the profile once it is read-only.
    testing_support::makeReadOnly(path);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"rename-section", "p.ini", "srv", "x"},
             {"rename", "-s", "srv", "p.ini", "name", "x"},
         }) {
        SCOPED_TRACE(joined(args));
        Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        // Both commands must fail with the same words, naming the file and the system's reason.
        EXPECT_EQ(o.err, "inifile: cannot open p.ini: Permission denied\n");
    }
    // One check after the loop is enough, since neither command may have changed a byte.
    EXPECT_EQ(readFile(path), named);
}

} // namespace
