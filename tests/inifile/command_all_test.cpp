// get --all reads every line of a repeated key, del --all removes every one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

const std::string repeated = "k = top\n"
                             "[a]\n"
                             "k=1\r\n"
                             "; k = comment\n"
                             "K = 2\n"
                             "key = 3\n"
                             "k\n"
                             "[b]\n"
                             "k = 4\n"
                             "[A]\n"
                             "k = late\n";

TEST_F(IniFileCommand, GetAllPrintsEveryValueOfTheKeyInFileOrder) {
    check(repeated, {
                        {{"get", "--all", "-s", "a", "p.ini", "k"}, 0, "1\n2\n\n", "="},
                        {{"get", "--all", "-s", "A", "p.ini", "K"}, 0, "1\n2\n\n", "="},
                        {{"get", "--all", "p.ini", "k"}, 0, "top\n1\n2\n\n4\nlate\n", "="},
                        {{"get", "--all", "-s", "", "p.ini", "k"}, 0, "top\n", "="},
                        {{"get", "--all", "-p", "-s", "a", "p.ini", "k"}, 0, "1\n2\n3\n\n", "="},
                        {{"get", "--all", "-s", "b", "p.ini", "k"}, 0, "4\n", "="},
                        {{"get", "--all", "-s", "b", "p.ini", "key"}, 1, "", "="},
                        {{"get", "--all", "-s", "c", "p.ini", "k"}, 1, "", "="},
                        {{"get", "--all", "-d", "z", "-s", "b", "p.ini", "key"}, 0, "z\n", "="},
                        {{"get", "--all", "-t", "int", "-s", "b", "p.ini", "k"}, 0, "4\n", "="},
                        {{"get", "--all", "-t", "int", "-s", "a", "p.ini", "k"}, 2, "", "="},
                        {{"get", "--all", "-s", "a", "p.ini", "k", "key"}, 2, "", "="},
                    });
}

TEST_F(IniFileCommand, GetAllReadsStandardInput) {
    Outcome o = runWithInput({"get", "--all", "-s", "a", "-", "k"}, repeated);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "1\n2\n\n");
}

TEST_F(IniFileCommand, DelAllRemovesEveryLineOfEachKeyInItsScope) {
    check(repeated,
          {
              {{"del", "--all", "-s", "a", "p.ini", "k"},
               0,
               "",
               "k = top\n[a]\n; k = comment\nkey = 3\n[b]\nk = 4\n[A]\nk = late\n"},
              {{"del", "--all", "p.ini", "k"}, 0, "", "[a]\n; k = comment\nkey = 3\n[b]\n[A]\n"},
              {{"del", "--all", "-s", "", "p.ini", "k"},
               0,
               "",
               "[a]\nk=1\r\n; k = comment\nK = 2\nkey = 3\nk\n[b]\nk = 4\n[A]\nk = late\n"},
              {{"del", "--all", "-p", "-s", "a", "p.ini", "k"},
               0,
               "",
               "k = top\n[a]\n; k = comment\n[b]\nk = 4\n[A]\nk = late\n"},
              {{"del", "--all", "-s", "b", "p.ini", "k", "nosuch"},
               0,
               "",
               "k = top\n[a]\nk=1\r\n; k = comment\nK = 2\nkey = 3\nk\n[b]\n[A]\n"
               "k = late\n"},
              {{"del", "--all", "-s", "c", "p.ini", "k"}, 0, "", "="},
              {{"del", "--all", "missing.ini", "k"}, 2, "", "="},
          });
}

} // namespace
