// A line of any length is read whole: a long value comes back every byte, and no part of a
// long line is listed as a line of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

const std::string longValue = std::string(1500, 'v') + "k=phantom" + std::string(3000, 'w');
// Past the 1023 characters of a lookup's piece the comment reads like a key line.
const std::string longComment = "; " + std::string(1021, 'c') + "ghost = 1";
const std::string lengthy =
    "top = " + longValue + "\r\n" + longComment + "\r\n[s]\r\nk = " + longValue + "\r\nj = 2\r\n";

TEST_F(IniFileCommand, EveryReadingCommandReadsALongLineWhole) {
    check(lengthy,
          {
              {{"get", "-s", "s", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "-s", "", "p.ini", "top"}, 0, longValue + "\n", "="},
              {{"get", "--all", "-s", "s", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "-s", "s", "p.ini", "j"}, 0, "2\n", "="},
              {{"keys", "p.ini"}, 0, "top\nk\nj\n", "="},
              {{"keys", "-s", "s", "p.ini"}, 0, "k\nj\n", "="},
              {{"dump", "-s", "s", "p.ini"}, 0, "[s]\nk = " + longValue + "\nj = 2\n", "="},
              {{"dump", "-f", "lines", "p.ini"},
               0,
               "[] top = " + longValue + "\n[s] k = " + longValue + "\n[s] j = 2\n",
               "="},
              {{"dump", "-f", "sh", "-s", "s", "p.ini"}, 0, "k='" + longValue + "'\nj='2'\n", "="},
              {{"dump", "-f", "json", "-s", "s", "p.ini"},
               0,
               "{\n  \"s\": {\n    \"k\": \"" + longValue + "\",\n    \"j\": \"2\"\n  }\n}\n",
               "="},
              {{"check", "p.ini"}, 0, "", "="},
          });
}

TEST_F(IniFileCommand, ALongLineIsReadWholeFromStandardInput) {
    Outcome o = runWithInput({"get", "-s", "s", "-", "k"}, lengthy);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, longValue + "\n");
}

} // namespace
