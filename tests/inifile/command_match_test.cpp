// --match keeps the keys that a POSIX extended regular expression matches, in keys and in
// every format of dump.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

const std::string matched = "top = 1\n"
                            "[a]\n"
                            "user = u\n"
                            "pass = p\n"
                            "host = h\n"
                            "[b]\n"
                            "User = v\n"
                            "[c]\n"
                            "x = 1\n";

TEST_F(IniFileCommand, MatchKeepsTheKeysTheExpressionMatches) {
    check(matched,
          {
              {{"keys", "--match", "^(user|pass)$", "p.ini"}, 0, "user\npass\n", "="},
              {{"keys", "-s", "b", "--match=^user$", "p.ini"}, 0, "User\n", "="},
              {{"keys", "--match", "^o", "p.ini"}, 0, "", "="},
              {{"keys", "--match", "t$", "p.ini"}, 0, "host\n", "="},
              {{"keys", "--match", "^[[:alpha:]]{3}$", "p.ini"}, 0, "top\n", "="},
              {{"dump", "--match", "^user", "p.ini"}, 0, "[a]\nuser = u\n[b]\nUser = v\n", "="},
              {{"dump", "--match", "o", "p.ini"}, 0, "top = 1\n[a]\nhost = h\n", "="},
              {{"dump", "-f", "lines", "--match", "s", "p.ini"},
               0,
               "[a] user = u\n[a] pass = p\n[a] host = h\n[b] User = v\n",
               "="},
              {{"dump", "-f", "json", "--match", "^pass$", "p.ini"},
               0,
               "{\n  \"a\": {\n    \"pass\": \"p\"\n  }\n}\n",
               "="},
              {{"dump", "-f", "json", "--match", "nothing", "p.ini"}, 0, "{}\n", "="},
              {{"dump", "-f", "sh", "-s", "a", "--match", "^(host|user)$", "p.ini"},
               0,
               "user='u'\nhost='h'\n",
               "="},
              {{"dump", "-s", "c", "--match", "user", "p.ini"}, 0, "[c]\n", "="},
              {{"dump", "-s", "", "--match", "top", "p.ini"}, 0, "top = 1\n", "="},
              {{"dump", "-s", "nosuch", "--match", "user", "p.ini"}, 1, "", "="},
          });
}

TEST_F(IniFileCommand, MatchRefusesABadExpressionAndTheCommandsWithoutIt) {
    check(matched, {
                       {{"keys", "--match", "(user", "p.ini"}, 2, "", "="},
                       {{"dump", "--match", "[a", "p.ini"}, 2, "", "="},
                       {{"get", "--match", "u", "p.ini", "user"}, 2, "", "="},
                       {{"sections", "--match", "a", "p.ini"}, 2, "", "="},
                   });
    Outcome o = run({"keys", "--match", "(user", "p.ini"});
    EXPECT_EQ(o.err.rfind("inifile: keys: --match '(user' is no extended regular expression: ", 0),
              0u)
        << o.err;
}

// A shell dump leaves out what --match does not keep without a word about it.
TEST_F(IniFileCommand, MatchLeavesKeysOutBeforeTheShellDumpJudgesThem) {
    check("PATH = /x\n9lives = 1\nname = n\n",
          {{{"dump", "-f", "sh", "--match", "^name$", "p.ini"}, 0, "name='n'\n", "="}});
}

} // namespace
