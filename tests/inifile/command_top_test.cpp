// Section "" is the lines above the first header, for every command that takes -s; a header
// "[]" further down is no part of it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// Runs get, keys, dump, set and del with an empty section name on one shared text and on a small
// one that begins with a header. The shared text is built of lookalikes: a byte order mark before
// the first key, k twice above the first header and again in [a], and late under a literal []
// header. Reads and edits must both stop at [a].
const std::string topped = "\xEF\xBB\xBF"
                           "top = 1\n"
                           "; note\n"
                           "k=0\n"
                           "namespace = n\n"
                           "k = again\n"
                           "[a]\n"
                           "k = 2\n"
                           "[]\n"
                           "late = 3\n";

// The first of two equal keys wins: K, matched in any letter case, gives 0 and not again, and keys
// and dump show k once. Without -p, name misses namespace; with it, to finds top.
TEST_F(IniFileCommand, SectionEmptyReadsTheLinesAboveTheFirstHeader) {
    check(topped,
          {
              {{"get", "-s", "", "p.ini", "top"}, 0, "1\n", "="},
              {{"get", "-s", "", "p.ini", "K"}, 0, "0\n", "="},
              {{"get", "--section=", "p.ini", "k"}, 0, "0\n", "="},
              {{"get", "-s", "", "p.ini", "name"}, 1, "", "="},
              {{"get", "-p", "-s", "", "p.ini", "name"}, 0, "n\n", "="},
              {{"get", "-p", "-s", "", "p.ini", "to"}, 0, "1\n", "="},
              {{"get", "-s", "", "p.ini", "late"}, 1, "", "="},
              {{"get", "-d", "x", "-s", "", "p.ini", "late"}, 0, "x\n", "="},
              {{"get", "-t", "int", "-s", "", "p.ini", "top"}, 0, "1\n", "="},
              {{"keys", "-s", "", "p.ini"}, 0, "top\nk\nnamespace\n", "="},
              {{"dump", "-s", "", "p.ini"}, 0, "top = 1\nk = 0\nnamespace = n\n", "="},
              {{"dump", "-f", "lines", "-s", "", "p.ini"},
               0,
               "[] top = 1\n[] k = 0\n[] namespace = n\n",
               "="},
              {{"dump", "-f", "json", "-s", "", "p.ini"},
               0,
               "{\n  \"\": {\n    \"top\": \"1\",\n    \"k\": \"0\",\n"
               "    \"namespace\": \"n\"\n  }\n}\n",
               "="},
              {{"dump", "-f", "sh", "-s", "", "p.ini"}, 0, "top='1'\nk='0'\nnamespace='n'\n", "="},
          });
}

// No lines still count as a section: keys and dump succeed with nothing to list, and only get
// fails.
TEST_F(IniFileCommand, SectionEmptyOfAFileThatBeginsWithAHeaderIsEmptyAndFound) {
    check("[a]\nk = 1\n",
          {
              {{"get", "-s", "", "p.ini", "k"}, 1, "", "="},
              {{"keys", "-s", "", "p.ini"}, 0, "", "="},
              {{"dump", "-s", "", "p.ini"}, 0, "", "="},
              {{"dump", "-f", "json", "-s", "", "p.ini"}, 0, "{\n  \"\": {}\n}\n", "="},
          });
}

TEST_F(IniFileCommand, SectionEmptyEditsTheLinesAboveTheFirstHeader) {
    // Each row starts from topped. Setting k rewrites only k=0, a new key follows the last line
    // above [a], and deleting k and late ends with 0 though late is not found there.
    check(topped,
          {
              {{"set", "-s", "", "p.ini", "k", "5"},
               0,
               "",
               "\xEF\xBB\xBFtop = 1\n; note\nk = 5\nnamespace = n\nk = again\n[a]\nk = 2\n[]\n"
               "late = 3\n"},
              {{"set", "-s", "", "p.ini", "new", "v"},
               0,
               "",
               "\xEF\xBB\xBFtop = 1\n; note\nk=0\nnamespace = n\nk = again\nnew = v\n[a]\nk = 2\n"
               "[]\nlate = 3\n"},
              {{"del", "-s", "", "p.ini", "k", "late"},
               0,
               "",
               "\xEF\xBB\xBFtop = 1\n; note\nnamespace = n\nk = again\n[a]\nk = 2\n[]\nlate = 3\n"},
          });
    // Placed after [a], the new key would belong to that section.
    check("[a]\nk = 1\n", {{{"set", "-s", "", "p.ini", "k", "0"}, 0, "", "k = 0\n[a]\nk = 1\n"}});
}

} // namespace
