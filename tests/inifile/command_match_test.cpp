// --match keeps the keys that a POSIX extended regular expression matches, in keys and in
// every format of dump.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/limits.h"
#include "command_harness.h"

namespace {

using namespace command_test;

// Runs the command on small profiles and compares status, output and the profile's text, first for
// patterns that select keys, then for patterns and commands that are refused. The last test uses
// patterns chosen for their cost and runs each under its own time and memory limit. The profile
// here has "user" in [a] and "User" in [b], so that letter case and the scope of a listing both
// show in the results.
const std::string matched = "top = 1\n"
                            "[a]\n"
                            "user = u\n"
                            "pass = p\n"
                            "host = h\n"
                            "[b]\n"
                            "User = v\n"
                            "[c]\n"
                            "x = 1\n";

// Matching ignores letter case: "^user$" finds "User" in [b]. Without -s, keys takes the file as
// one scope, so "^(user|pass)$" gives "user" once, while dump treats each section as its own scope
// and shows both. A section left without keys loses its header in a dump of the whole file, but
// one asked for with -s keeps it, as "[c]" does. Matching nothing still ends in status 0; only a
// section that does not exist gives 1.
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
    // The first two patterns are malformed, with an unclosed group and an unclosed bracket. The
    // last two are well formed and fail because get and sections do not take the option.
    check(matched, {
                       {{"keys", "--match", "(user", "p.ini"}, 2, "", "="},
                       {{"dump", "--match", "[a", "p.ini"}, 2, "", "="},
                       {{"get", "--match", "u", "p.ini", "user"}, 2, "", "="},
                       {{"sections", "--match", "a", "p.ini"}, 2, "", "="},
                   });
    // Run again for the error text. rfind from position 0 can match only at the start, so the
    // words after the colon are left open.
    Outcome o = run({"keys", "--match", "(user", "p.ini"});
    EXPECT_EQ(o.err.rfind("inifile: keys: --match '(user' is no extended regular expression: ", 0),
              0u)
        << o.err;
}

// A shell dump leaves out what --match does not keep without a word about it.
TEST_F(IniFileCommand, MatchLeavesKeysOutBeforeTheShellDumpJudgesThem) {
    // "9lives" cannot be a shell variable's name, so the filter has to come before the dump looks
    // at names.
    check("PATH = /x\n9lives = 1\nname = n\n",
          {{{"dump", "-f", "sh", "--match", "^name$", "p.ini"}, 0, "name='n'\n", "="}});
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A pattern that would make a search or a compile run without bound: each run of the command
// under a limit of time and memory ends in its answer or in a usage error naming what is
// refused.
struct CostlyPattern {
    const char* what;
    std::string pattern;
    std::string out = ""; // the keys listed, for an answer
    // Null also selects which checks the loop makes: status 0 with the keys in out, or status 2
    // with no output.
    const char* refusal;  // the reason after the command's words, or null for an answer
};

TEST_F(IniFileCommand, MatchEndsInAnAnswerOrARefusalForEveryPattern) {
    // A key of 100000 letters "a" and no "b" makes "(a|aa)*b" fail only after a matcher has dealt
    // with every way to split it, which grows exponentially if it backtracks.
    const std::string longKey(100000, 'a');
    const std::string profile = "[s]\nab = 1\nx = 2\n" + longKey + " = 3\n";
    // The expected figures can be checked by hand: 256 * 256 = 65536 and 101 * 101 = 10201,
    // reached with two of the three bounds, and 1 + 5000 * 3 = 15001 for the alternation. The last
    // pattern allows at most 3 * 250 = 750 letters, so the long key does not match and "x" does.
    const CostlyPattern patterns[] = {
        {.what = "back-references",
         .pattern = "(a*)\\1\\1\\1\\1\\1\\1\\1\\1b",
         .refusal = "the back-reference \\1 is refused: back-references are not part of "
                    "extended regular expressions"},
        {.what = "bounds nested in bounds",
         .pattern = "(((a{0,255}){0,255}){0,255})b",
         .refusal = "the repetition {0,255} nested in another ({0,255}) makes the pattern too "
                    "large: it stands for 65536 positions, more than 1000"},
        {.what = "bounds of at least one nested in each other",
         .pattern = "((a{1,100}){1,100}){1,100}",
         .refusal = "the repetition {1,100} nested in another ({1,100}) makes the pattern too "
                    "large: it stands for 10201 positions, more than 1000"},
        {.what = "groups nested thousands deep",
         .pattern = repeated("(", 5000) + "a" + repeated(")", 5000),
         .refusal = "groups are nested more than 256 deep"},
        {.what = "a very long alternation",
         .pattern = "x" + repeated("|ab", 5000), // within a Windows command line
         .refusal = "the pattern is too large: it stands for 15001 positions, more than 1000"},
        {.what = "an alternation that backtracks, on a long key",
         .pattern = "(a|aa)*b",
         .out = "ab\n",
         .refusal = nullptr},
        {.what = "a repeated repetition, on a long key",
         .pattern = "(a*)*b",
         .out = "ab\n",
         .refusal = nullptr},
        {.what = "nested bounds within the limit, on a long key",
         .pattern = "^((a{0,250}){0,3}|x)$",
         .out = "x\n",
         .refusal = nullptr},
    };
    for (const CostlyPattern& c : patterns) {
        SCOPED_TRACE(c.what);
        writeFile(path, profile);
        std::vector<std::string> argv{INIFILE_COMMAND, "keys",    "-s",   "s",
                                      "--match",       c.pattern, "p.ini"};
        Outcome o = testing_support::runProgramLimited(INIFILE_COMMAND, argv, dir.path().string(),
                                                       testing_support::currentEnvironment(),
                                                       {.seconds = 10, .megabytes = 256});
        if (c.refusal == nullptr) {
            EXPECT_EQ(o.status, 0) << o.err.substr(0, 500);
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, "");
            continue;
        }
        // The error repeats the pattern, which can be over 10000 characters, so failure messages
        // show only part of it.
        EXPECT_EQ(o.status, 2) << o.err.substr(0, 500);
        EXPECT_EQ(o.out, "");
        const std::string said = "inifile: keys: --match '" + c.pattern +
                                 "' is no extended regular expression: " + c.refusal +
                                 "; 'inifile --help' shows the usage\n";
        // EXPECT_TRUE on the comparison keeps both long strings out of a failure report, which
        // shows the first and last 300 characters instead. The max stops the unsigned subtraction
        // from wrapping: an error of 120 characters gives offset 0, one of 15200 gives 14900.
        EXPECT_TRUE(o.err == said) << o.err.substr(0, 300) << "..."
                                   << o.err.substr(std::max<std::size_t>(o.err.size(), 300) - 300);
    }
}

} // namespace
