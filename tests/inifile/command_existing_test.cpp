// set --existing changes only keys already in their scope, all of them or none.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// Each run of set --existing starts from this one profile, which the harness writes afresh, so no
// case sees another's edit. The expected text afterwards shows which line changed, and "=" stands
// for a profile left byte for byte as it was.
const std::string existing = "top = 0\n"
                             "[a]\n"
                             "k=1\n"
                             "namespace = n\n"
                             "[b]\n"
                             "j = 2\n";

// Without -s, j is found in [b]; with an empty -s only the lines above the first header count, so
// k is missing there. With -p, name matches the key namespace and its line becomes "name = x";
// without -p the same name gives status 1. In the pair k and absent, k exists but must stay 1. The
// last case fails on its value, not its key, hence 2.
TEST_F(IniFileCommand, SetExistingChangesOnlyKeysAlreadyThereAndNothingWhenOneIsNot) {
    check(existing,
          {
              {{"set", "--existing", "-s", "a", "p.ini", "k", "5", "namespace", "m"},
               0,
               "",
               "top = 0\n[a]\nk = 5\nnamespace = m\n[b]\nj = 2\n"},
              {{"set", "--existing", "p.ini", "j", "3"},
               0,
               "",
               "top = 0\n[a]\nk=1\nnamespace = n\n[b]\nj = 3\n"},
              {{"set", "--existing", "-s", "", "p.ini", "top", "1"},
               0,
               "",
               "top = 1\n[a]\nk=1\nnamespace = n\n[b]\nj = 2\n"},
              {{"set", "--existing", "-p", "-s", "a", "p.ini", "name", "x"},
               0,
               "",
               "top = 0\n[a]\nk=1\nname = x\n[b]\nj = 2\n"},
              {{"set", "--existing", "-s", "a", "p.ini", "k", "5", "absent", "v"}, 1, "", "="},
              {{"set", "--existing", "-s", "a", "p.ini", "j", "5"}, 1, "", "="},
              {{"set", "--existing", "-s", "a", "p.ini", "name", "5"}, 1, "", "="},
              {{"set", "--existing", "-s", "c", "p.ini", "k", "5"}, 1, "", "="},
              {{"set", "--existing", "-s", "", "p.ini", "k", "5"}, 1, "", "="},
              {{"set", "--existing", "-t", "int", "-s", "a", "p.ini", "k", "x"}, 2, "", "="},
          });
}

TEST_F(IniFileCommand, SetExistingNeverCreatesAFile) {
    Outcome o = run({"set", "--existing", "new.ini", "k", "v"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "inifile: cannot read new.ini: No such file or directory\n");
    EXPECT_FALSE(exists(dir / "new.ini"));
}

} // namespace
