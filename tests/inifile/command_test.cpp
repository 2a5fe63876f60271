// The inifile command as a user runs it: output, exit status and the file it leaves.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "vorlex/version.h"

namespace {

using namespace command_test;

// Runs the inifile command on small profiles and compares exit status, output streams and the
// bytes left in the file. Some tables are walked by a loop in their test; other rows go to check
// as arguments, status, output and resulting file, where "=" stands for a profile left as it was.
// Status 0 means done, 1 a lookup that found nothing, and 2 a refusal or an output with something
// left out. Line ends are spelled out in the texts because keeping them is part of what is tested.
// The profile here repeats host in two sections, so that a lookup with a section and one without
// can give different answers.
const std::string profileText = "; settings\r\n"
                                "top = above\r\n"
                                "[net]\r\n"
                                "host = example.org\r\n"
                                "port = 0x1F\r\n"
                                "debug = yes\r\n"
                                "mode = on\r\n"
                                "wide = 65535\r\n"
                                "[ui]\r\n"
                                "host = other\r\n";

// One lookup with its expected status and standard output. There is no field for standard error or
// for the file, since the loop demands the same of every row there: no message and an untouched
// profile.
struct Get {
    std::vector<std::string> args;
    int status;
    const char* out;
};

// Without -s the whole file is searched and the first match wins, so host gives example.org from
// [net] and not other from [ui]. With -s only that section counts, so top, which stands above
// every header, is not found in [ui]. A default is used just for an absent key: mode = on still
// gives 1 with -d 0. Typed values are converted before printing, so 0x1F comes out as 1 * 16 + 15
// = 31.
const Get gets[] = {
    {{"get", "-s", "net", "p.ini", "host"}, 0, "example.org\n"},
    {{"get", "-s", "ui", "p.ini", "host"}, 0, "other\n"},
    {{"get", "p.ini", "host"}, 0, "example.org\n"},
    {{"get", "p.ini", "top"}, 0, "above\n"},
    {{"get", "-s", "ui", "p.ini", "top"}, 1, ""},
    {{"get", "-s", "none", "p.ini", "host"}, 1, ""},
    {{"get", "p.ini", "absent"}, 1, ""},
    {{"get", "-d", "fallback", "p.ini", "absent"}, 0, "fallback\n"},
    {{"get", "-d", "fallback", "p.ini", "host"}, 0, "example.org\n"},
    {{"get", "-t", "long", "-s", "net", "p.ini", "port"}, 0, "31\n"},
    {{"get", "-t", "int", "-s", "net", "p.ini", "wide"}, 0, "65535\n"},
    {{"get", "-t", "bool", "-s", "net", "p.ini", "debug"}, 0, "1\n"},
    {{"get", "-t", "bool", "-s", "net", "p.ini", "mode"}, 0, "1\n"},
    {{"get", "-t", "bool", "-d", "0", "-s", "net", "p.ini", "mode"}, 0, "1\n"},
    {{"get", "-t", "long", "-d", "-7", "p.ini", "absent"}, 0, "-7\n"},
};

TEST_F(IniFileCommand, GetPrintsTheValueOrReportsItsAbsence) {
    // Written once, before the loop: a lookup must not change the profile, so every row can share
    // it and one comparison after the loop covers them all.
    writeFile(path, profileText);
    for (const Get& c : gets) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        // An absent key is an answer and not an error, so the rows with status 1 must be silent
        // here too.
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(readFile(path), profileText);
    EXPECT_FALSE(exists(dir / "missing.ini"));
}

// A file of zero bytes is a valid profile without keys: the lookup reports absence with status 1,
// not a refusal with 2, and the file must not be removed.
TEST_F(IniFileCommand, GetLeavesAnEmptyProfileInPlace) {
    writeFile(path, "");
    EXPECT_EQ(run({"get", "p.ini", "k"}).status, 1);
    EXPECT_TRUE(exists(path));
}

// One edit and the whole file expected after it. The starting text is the same for each row and is
// written by the loop.
struct Edit {
    std::vector<std::string> args;
    std::string after;
};

// An empty value is written as the bare key, without an equals sign. A section that is not there
// yet is added at the end of the file with its header. A set without -s changes the first host it
// finds, here the one in [net]. Deleting host from [ui], which has none, still exits 0 and changes
// nothing. The typed rows include the smallest and largest 16-bit and 32-bit signed values, which
// must be written unaltered.
const Edit edits[] = {
    {{"set", "-s", "net", "p.ini", "host", "new.org"}, "[net]\r\nhost = new.org\r\n[ui]\r\n"},
    {{"set", "-s", "ui", "p.ini", "key", ""}, "[net]\r\nhost = h\r\n[ui]\r\nkey\r\n"},
    {{"set", "-s", "db", "p.ini", "port", "5432"},
     "[net]\r\nhost = h\r\n[ui]\r\n[db]\r\nport = 5432\r\n"},
    {{"set", "p.ini", "host", "any"}, "[net]\r\nhost = any\r\n[ui]\r\n"},
    {{"set", "-t", "bool", "-s", "ui", "p.ini", "dark", "1"},
     "[net]\r\nhost = h\r\n[ui]\r\ndark = True\r\n"},
    {{"set", "-t", "long", "-s", "ui", "p.ini", "n", "-5"},
     "[net]\r\nhost = h\r\n[ui]\r\nn = -5\r\n"},
    {{"set", "-t", "int", "-s", "ui", "p.ini", "n", "-32768"},
     "[net]\r\nhost = h\r\n[ui]\r\nn = -32768\r\n"},
    {{"set", "-t", "int", "-s", "ui", "p.ini", "n", "32767"},
     "[net]\r\nhost = h\r\n[ui]\r\nn = 32767\r\n"},
    {{"set", "-t", "long", "-s", "ui", "p.ini", "n", "2147483647"},
     "[net]\r\nhost = h\r\n[ui]\r\nn = 2147483647\r\n"},
    {{"set", "-t", "long", "-s", "ui", "p.ini", "n", "-2147483648"},
     "[net]\r\nhost = h\r\n[ui]\r\nn = -2147483648\r\n"},
    {{"del", "-s", "net", "p.ini", "host"}, "[net]\r\n[ui]\r\n"},
    {{"del", "-s", "ui", "p.ini", "host"}, "[net]\r\nhost = h\r\n[ui]\r\n"},
};

TEST_F(IniFileCommand, SetAndDelRewriteTheProfile) {
    for (const Edit& c : edits) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        // Each row needs the starting text afresh, as the edit before it has changed the file.
        writeFile(path, "[net]\r\nhost = h\r\n[ui]\r\n");
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(readFile(path), c.after);
    }
}

// The profile is not written beforehand: set has to create the file, the section header and the
// key in one go.
TEST_F(IniFileCommand, SetCreatesAMissingProfile) {
    Outcome o = run({"set", "-s", "new", "fresh.ini", "k", "v"});
    EXPECT_EQ(o.status, 0) << o.err;
    // A new file gets the platform's own line end.
    EXPECT_EQ(readFile(dir / "fresh.ini"), native("[new]\nk = v\n"));
}

// A call that must be refused. The first field only labels the row in a failure message, because
// arguments such as an empty key or one with a line end would be hard to read there.
struct Refusal {
    const char* what;
    std::vector<std::string> args;
};

// The rows go from wrong usage through names and values that cannot be stored to files that cannot
// be used. The numbers lie just past a limit: 2147483648 is 2^31, one more than the largest long
// accepted among the edits above, and 9223372036854775808 is 2^63, one more than a signed 64-bit
// number holds. A typed value must be a number to its last character, so 12abc is refused and not
// cut to 12.
const Refusal refusals[] = {
    {"no command", {}},
    {"unknown command", {"put", "p.ini", "k"}},
    {"unknown option", {"get", "-x", "p.ini", "k"}},
    {"-d is for get only", {"set", "-d", "1", "p.ini", "k", "v"}},
    {"option without value", {"get", "p.ini", "k", "-s"}},
    {"unknown type", {"get", "-t", "float", "p.ini", "k"}},
    {"too few operands", {"set", "p.ini", "k"}},
    {"too many operands", {"get", "p.ini", "k", "v"}},
    {"empty key", {"set", "p.ini", "", "v"}},
    {"key that reads as a comment", {"set", "p.ini", ";k", "v"}},
    {"value with a line end", {"set", "p.ini", "k", "a\nb"}},
    {"section with ]", {"set", "-s", "a]b", "p.ini", "k", "v"}},
    {"int out of range", {"set", "-t", "int", "p.ini", "k", "9223372036854775808"}},
    {"long out of range", {"set", "-t", "long", "p.ini", "k", "2147483648"}},
    {"typed value that is no number", {"set", "-t", "long", "p.ini", "k", "12abc"}},
    {"typed default out of range", {"get", "-t", "int", "-d", "9223372036854775808", "p.ini", "k"}},
    {"del of a missing profile", {"del", "missing.ini", "k"}},
    {"set on a read-only profile", {"set", "ro.ini", "k", "v"}},
    {"get from a directory", {"get", "dir.ini", "k"}},
};

TEST_F(IniFileCommand, RefusalsExitTwoWithOneLineOnStandardError) {
    writeFile(path, "k = 1\r\n");
    // The last rows of the table need these two entries on disk: a profile that can be read but
    // not written, and a directory with a profile's name. The text has to be written before the
    // write permission is taken away.
    writeFile(dir / "ro.ini", "k = 1\r\n");
    testing_support::makeReadOnly(dir / "ro.ini");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "dir.ini"));
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // Ends the test on an empty message, because the line-end comparison below would accept
        // one: find gives npos, and size() - 1 of an empty string wraps round to the same value.
        ASSERT_FALSE(o.err.empty());
        // With a start position of 0, rfind can match only at the very beginning, so this asks
        // whether the message starts with the program's name.
        EXPECT_EQ(o.err.rfind("inifile: ", 0), 0u) << o.err;
        // The first line end must also be the last character, which proves that the message is
        // exactly one line and is terminated.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    // Checked after all the refusals together: a single row that wrote before it failed would show
    // up here.
    EXPECT_EQ(readFile(path), "k = 1\r\n");
    EXPECT_EQ(readFile(dir / "ro.ini"), "k = 1\r\n");
}

} // namespace

namespace {

using namespace command_test;

// Each line can trip a loose match. [srvx] comes before [srv] and begins with the same letters,
// namespace comes before Name in the same way, k is there twice, and the second [ SRV ] is a
// repeat of the section once blanks and case are ignored.
const std::string servers = "top = 0\n"
                            "[srvx]\n"
                            "name = x\n"
                            "[srv]\n"
                            "namespace = beta\n"
                            "  Name  =  alpha\n"
                            "k=first\n"
                            "k=second\n"
                            "[ SRV ]\n"
                            "late = 1\n";

TEST_F(IniFileCommand, GetMatchesExactlyUnlessAskedForPrefixes) {
    // An exact lookup of name passes over namespace and finds Name, giving alpha; with -p the
    // first key that begins with name wins, which is namespace with beta. The prefix rule is for
    // keys alone, so srv does not pick up [srvx]. Only the first section of a name is searched,
    // hence late under the repeated header is absent. A section argument with a blank at its end
    // is refused with 2 and not taken as merely missing.
    check(servers, {
                       {{"get", "-s", "srv", "p.ini", "name"}, 0, "alpha\n", "="},
                       {{"get", "-p", "-s", "srv", "p.ini", "name"}, 0, "beta\n", "="},
                       {{"get", "--prefix", "--section=srv", "p.ini", "nam"}, 0, "beta\n", "="},
                       {{"get", "-s", "srv", "p.ini", "nam"}, 1, "", "="},
                       {{"get", "-s", "SRV", "p.ini", "NAME"}, 0, "alpha\n", "="},
                       {{"get", "-s", "srv", "p.ini", "k"}, 0, "first\n", "="},
                       {{"get", "-s", "srv", "p.ini", "late"}, 1, "", "="},
                       {{"get", "-s", "srvx", "p.ini", "name"}, 0, "x\n", "="},
                       {{"get", "-s", "srv", "p.ini", "top"}, 1, "", "="},
                       {{"get", "p.ini", "name"}, 0, "x\n", "="},
                       {{"get", "-p", "p.ini", "na"}, 0, "x\n", "="},
                       {{"get", "p.ini", "na"}, 1, "", "="},
                       {{"get", "-s", "srv ", "p.ini", "name"}, 2, "", "="},
                   });
}

TEST_F(IniFileCommand, OptionsComeBeforeTheFileInEveryFormGetoptLongTakes) {
    // A value may be joined to its option (-ss), a long name may be shortened (--sec) and flags
    // may be bundled (-ps s). Options end at the file name, so -6 after it is a value and -k a
    // key, while -s placed after the file is just a surplus operand and the call is refused. An
    // option that takes no value refuses one, as --prefix=1 shows, and sections has no -s at all.
    check("[s]\nk = -5\nprefix = p\n",
          {
              {{"get", "-ss", "p.ini", "k"}, 0, "-5\n", "="},
              {{"get", "--sec", "s", "p.ini", "k"}, 0, "-5\n", "="},
              {{"get", "-ps", "s", "p.ini", "pre"}, 0, "p\n", "="},
              {{"get", "-t", "long", "--default=-7", "p.ini", "absent"}, 0, "-7\n", "="},
              {{"set", "-s", "s", "p.ini", "k", "-6"}, 0, "", "[s]\nk = -6\nprefix = p\n"},
              {{"set", "-s", "s", "--", "p.ini", "-k", "-6"},
               0,
               "",
               "[s]\nk = -5\nprefix = p\n-k = -6\n"},
              {{"get", "p.ini", "-s", "s", "k"}, 2, "", "="},
              {{"get", "--nosuch", "p.ini", "k"}, 2, "", "="},
              {{"get", "--prefix=1", "p.ini", "k"}, 2, "", "="},
              {{"get", "--section"}, 2, "", "="},
              {{"sections", "-s", "s", "p.ini"}, 2, "", "="},
          });
}

TEST_F(IniFileCommand, SetWritesEveryPairInOneRewriteAndKeepsTheFilesLineEnds) {
    const std::string before = "[srv]\r\nnamespace = beta\r\nname = alpha\r\n[ui]\r\n";
    // With -p the first key beginning with name is namespace, and its whole line is replaced by
    // the key as given. A key given twice is written once, with its last value in its first place:
    // a 1, b, a 3 leaves a = 3 and then b. Without -s, name is changed where it is found, while
    // the new key top goes to the end of the file and so falls under [ui]. One bad pair refuses
    // all of them, so the a and c around the bad " b" are not written either.
    check(before,
          {
              {{"set", "-s", "srv", "p.ini", "name", "gamma"},
               0,
               "",
               "[srv]\r\nnamespace = beta\r\nname = gamma\r\n[ui]\r\n"},
              {{"set", "-p", "-s", "srv", "p.ini", "name", "gamma"},
               0,
               "",
               "[srv]\r\nname = gamma\r\nname = alpha\r\n[ui]\r\n"},
              {{"set", "-s", "srv", "p.ini", "a", "1", "b", "", "a", "3"},
               0,
               "",
               "[srv]\r\nnamespace = beta\r\nname = alpha\r\na = 3\r\nb\r\n[ui]\r\n"},
              {{"set", "-s", "new", "p.ini", "x", "1", "y", "2"},
               0,
               "",
               before + "[new]\r\nx = 1\r\ny = 2\r\n"},
              {{"set", "p.ini", "name", "any", "top", "1"},
               0,
               "",
               "[srv]\r\nnamespace = beta\r\nname = any\r\n[ui]\r\ntop = 1\r\n"},
              {{"set", "-t", "bool", "-s", "ui", "p.ini", "dark", "1", "light", "0"},
               0,
               "",
               before + "dark = True\r\nlight = False\r\n"},
              {{"set", "-s", "srv", "p.ini", "a", "1", " b", "2", "c", "3"}, 2, "", "="},
              {{"set", "-t", "int", "-s", "srv", "p.ini", "a", "1", "b", "0x8000000000000000"},
               2,
               "",
               "="},
              {{"set", "-s", "srv", "p.ini", "a", "1", "b"}, 2, "", "="},
              {{"set", "p.ini", "k", "  v"}, 2, "", "="},
              {{"set", "p.ini", "\xEF\xBB\xBFk", "v"}, 2, "", "="},
              {{"set", "-", "k", "v"}, 0, asOutput(native("k = v\n")), "="},
          });
    check("[s]\na=1\n", {{{"set", "-s", "s", "p.ini", "b", "2"}, 0, "", "[s]\na=1\nb = 2\n"}});
    // In a file with mixed line ends a replaced line keeps its own: a = 9 still ends in LF
    // although the added line b = 2 gets CR LF.
    check("[s]\r\na=1\nc=3\r\n", {{{"set", "-s", "s", "p.ini", "a", "9", "b", "2"},
                                   0,
                                   "",
                                   "[s]\r\na = 9\nc=3\r\nb = 2\r\n"}});
    // The last line has no line end. The old line must gain one, or the two keys would run
    // together, and the added line goes without, so the file still ends as it did.
    check("[s]\na=1", {{{"set", "-s", "s", "p.ini", "b", "2"}, 0, "", "[s]\na=1\nb = 2"}});
    // The byte order mark stays in front and is not taken as part of the key a. The literal is
    // split because a hex escape takes in every hex digit that follows, so the a of a=1 would
    // otherwise be read as part of the last escape.
    check("\xEF\xBB\xBF"
          "a=1\n",
          {{{"set", "p.ini", "a", "2"},
            0,
            "",
            "\xEF\xBB\xBF"
            "a = 2\n"}});
}

TEST_F(IniFileCommand, ASetThatChangesNoValueLeavesTheFileUnwritten) {
    writeFile(path, "[srv]\r\n  Name  =  alpha\r\nflag=True\n");
    // The identity is taken before and after the two calls, because equal bytes alone cannot show
    // that a file was not rewritten with the same text. The call gives a false result on success.
    platform::FileIdentity before;
    ASSERT_FALSE(platform::identityOf(path.c_str(), before));
    // The section and key match regardless of case and the value is already alpha. A rewrite would
    // also have lost the spacing of the line, turning it into name = alpha.
    Outcome o = run({"set", "-s", "SRV", "p.ini", "name", "alpha"});
    EXPECT_EQ(o.status, 0) << o.err;
    // A typed value is compared in its stored form: the bool 1 would be written as True, which is
    // what the line already holds, so flag=True is not respaced either.
    o = run({"set", "-t", "bool", "-s", "srv", "p.ini", "flag", "1"});
    EXPECT_EQ(o.status, 0) << o.err;
    platform::FileIdentity after;
    ASSERT_FALSE(platform::identityOf(path.c_str(), after));
    EXPECT_TRUE(after.unchanged(before));
    EXPECT_EQ(readFile(path), "[srv]\r\n  Name  =  alpha\r\nflag=True\n");
}

TEST_F(IniFileCommand, AddingAKeyAndDeletingItGivesBackTheSameBytes) {
    // The texts differ in line ends, in whether the last line has one, and in what follows the
    // section, such as a comment, a blank line or another header. The added lines must be placed
    // so that deleting them takes away exactly what was added.
    for (const std::string before :
         {"[s]\na=1\n", "[s]\r\na=1\r\n", "[s]\na=1", "[s]\n; end\n\n[t]\n", "top=1\n[s]\n",
          // Lone CRs at the end of the file, after its last line end or in its last line.
          "[s]\na=1\r", "[s]\r\na=1\r\r", "[s]\na=1\n\r", "[s]\r\na=1\r\n\r\r",
          "[s]\r\na=1\r\r\n\r\x1a[t]\r\n"}) {
        SCOPED_TRACE(before);
        writeFile(path, before);
        ASSERT_EQ(run({"set", "-s", "s", "p.ini", "new", "v", "other", "w"}).status, 0);
        // Proves that the set did something; without it a set and a del that both do nothing would
        // pass.
        ASSERT_NE(readFile(path), before);
        ASSERT_EQ(run({"del", "-s", "s", "p.ini", "new", "other"}).status, 0);
        EXPECT_EQ(readFile(path), before);
        // The same round trip for a whole section. It is added at the end of the file, where a
        // missing final line end has to be supplied for the header and taken back when the section
        // goes.
        ASSERT_EQ(run({"set", "-s", "fresh", "p.ini", "k", "v"}).status, 0);
        ASSERT_EQ(run({"del-section", "p.ini", "fresh"}).status, 0);
        EXPECT_EQ(readFile(path), before);
    }
}

// A lone CR, a CR CR LF and lines after a Ctrl-Z: no lookup sees them, and no edit loses them.
TEST_F(IniFileCommand, EveryEditKeepsEveryByteOutsideIt) {
    // The Ctrl-Z at the front ends the profile for lookups, so w in [gone] is not found. These
    // bytes are kept apart because every expected file must end with them unchanged.
    const std::string tail = "\x1a[gone]\r\nw=4\r\n";
    const std::string lines = "[a]\r\nx=1\rq\r\ny=2\r\r\n[b]\r\nz=3\r\n";
    const std::string before = lines + tail;
    writeFile(dir / "source.ini", "[b]\nn = 5\n[c]\nm = 6\n");
    // The CR inside x=1\rq drops out of the value, so get prints 1q, but it stays in the file
    // until that line itself is deleted. Replacing y takes the whole old line, with its extra CR,
    // and writes a plain CR LF. New sections, from set as well as merge, are put before the
    // Ctrl-Z, since after it no lookup would find them.
    check(before,
          {
              {{"get", "-s", "a", "p.ini", "x"}, 0, "1q\n", "="},
              {{"get", "-s", "gone", "p.ini", "w"}, 1, "", "="},
              {{"set", "-s", "b", "p.ini", "z", "9"},
               0,
               "",
               "[a]\r\nx=1\rq\r\ny=2\r\r\n[b]\r\nz = 9\r\n" + tail},
              {{"set", "-s", "a", "p.ini", "y", "5", "n", "6"},
               0,
               "",
               "[a]\r\nx=1\rq\r\ny = 5\r\nn = 6\r\n[b]\r\nz=3\r\n" + tail},
              {{"set", "-s", "new", "p.ini", "k", "v"}, 0, "", lines + "[new]\r\nk = v\r\n" + tail},
              {{"del", "-s", "b", "p.ini", "z"}, 0, "", "[a]\r\nx=1\rq\r\ny=2\r\r\n[b]\r\n" + tail},
              {{"del", "-s", "a", "p.ini", "x"}, 0, "", "[a]\r\ny=2\r\r\n[b]\r\nz=3\r\n" + tail},
              {{"del-section", "p.ini", "b"}, 0, "", "[a]\r\nx=1\rq\r\ny=2\r\r\n" + tail},
              {{"merge", "p.ini", "source.ini"},
               0,
               "",
               "[a]\r\nx=1\rq\r\ny=2\r\r\n[b]\r\nz=3\r\nn = 5\r\n[c]\r\nm = 6\r\n" + tail},
          });
}

// Lone CRs before a header, inside a kept line, inside the line edited, at the start of the
// next line, after a header and at the end of the file, with either line end: each edit takes
// those of the bytes it edits and keeps every other one where it was.
TEST_F(IniFileCommand, EveryEditKeepsTheLoneCrsAroundTheBytesItEdits) {
    // Here k has the value it already has in the profile, so the merge must leave that line as it
    // is, CR included. The key m is new in a section that exists, and [d] is a new section.
    writeFile(dir / "source.ini", "[a]\nk = old\nm = 1\n[d]\nw = 2\n");
    for (const std::string e : {"\n", "\r\n"}) {
        SCOPED_TRACE(e == "\n" ? "LF" : "CR LF");
        // The profile is put together from pieces so that an expected file can be stated as the
        // pieces an edit leaves alone. The CR at the start of the y line directly follows the line
        // end of the k line: deleting k has to leave it, because it belongs to the next line.
        const std::string a = "\r[a]" + e + "x=1\rq" + e;
        const std::string y = "\ry=2" + e;
        const std::string b = "[b]\r; c" + e;
        const std::string before = a + "k\r = old" + e + y + b + "z=3\r";
        // A rename replaces only the name and keeps the CR before the equals sign, whereas a set
        // writes the line anew as k = new and so drops it. The file ends in a CR without a line
        // end, and that CR stays last: adding n gives z=3, a line end, then n = 1 and the CR.
        // Deleting z works the other way, so the comment line before it loses its line end and
        // keeps the final CR.
        check(before,
              {
                  {{"get", "-s", "a", "p.ini", "k"}, 0, "old\n", "="},
                  {{"rename-section", "p.ini", "a", "c"},
                   0,
                   "",
                   "\r[c]" + e + "x=1\rq" + e + "k\r = old" + e + y + b + "z=3\r"},
                  {{"rename-section", "p.ini", "b", "c"},
                   0,
                   "",
                   a + "k\r = old" + e + y + "[c]\r; c" + e + "z=3\r"},
                  {{"rename", "-s", "a", "p.ini", "k", "kk"},
                   0,
                   "",
                   a + "kk\r = old" + e + y + b + "z=3\r"},
                  {{"rename", "-s", "b", "p.ini", "z", "zz"},
                   0,
                   "",
                   a + "k\r = old" + e + y + b + "zz=3\r"},
                  {{"set", "-s", "a", "p.ini", "k", "new"},
                   0,
                   "",
                   a + "k = new" + e + y + b + "z=3\r"},
                  {{"set", "-s", "b", "p.ini", "z", "4"},
                   0,
                   "",
                   a + "k\r = old" + e + y + b + "z = 4\r"},
                  {{"set", "-s", "b", "p.ini", "n", "1"},
                   0,
                   "",
                   before.substr(0, before.size() - 1) + e + "n = 1\r"},
                  {{"del", "-s", "a", "p.ini", "k"}, 0, "", a + y + b + "z=3\r"},
                  {{"del", "-s", "b", "p.ini", "z"}, 0, "", a + "k\r = old" + e + y + "[b]\r; c\r"},
                  {{"del-section", "p.ini", "a"}, 0, "", b + "z=3\r"},
                  {{"del-section", "p.ini", "b"}, 0, "", a + "k\r = old" + e + "\ry=2\r"},
                  {{"merge", "p.ini", "source.ini"},
                   0,
                   "",
                   a + "k\r = old" + e + y + "m = 1" + e + b + "z=3" + e + "[d]" + e + "w = 2\r"},
              });
    }
}

TEST_F(IniFileCommand, DelRemovesEveryKeyGivenAndNeverAddsAnything) {
    const std::string longPiece(1023, 'x');
    // Each key given removes one line, the first that matches at that point: k j leaves the second
    // k, and k k removes both. A key or section that is not there is no error, so the status stays
    // 0, but a call without any key is refused. Without -p, name does not touch namespace.
    check("[s]\nk=1\nj=2\nk=3\nnamespace=n\n",
          {
              {{"del", "-s", "s", "p.ini", "k", "j"}, 0, "", "[s]\nk=3\nnamespace=n\n"},
              {{"del", "-s", "s", "p.ini", "k", "k"}, 0, "", "[s]\nj=2\nnamespace=n\n"},
              {{"del", "-s", "s", "p.ini", "name"}, 0, "", "="},
              {{"del", "-p", "-s", "s", "p.ini", "name"}, 0, "", "[s]\nk=1\nj=2\nk=3\n"},
              {{"del", "-s", "nosuch", "p.ini", "k"}, 0, "", "="},
              {{"del", "p.ini", "absent"}, 0, "", "="},
              {{"del", "p.ini"}, 2, "", "="},
          });
    // A line longer than a lookup's piece is one line: its end is no key of its own.
    check(longPiece + "key=v\nother=1\n",
          {
              {{"del", "p.ini", "key"}, 0, "", "="},
              {{"del", "p.ini", longPiece + "key"}, 0, "", "other=1\n"},
          });
}

TEST_F(IniFileCommand, DelSectionRemovesEveryHeaderOfItWithAllItsLines) {
    // Both [a] and [ A ] go, each with everything up to the next header, comments and blank lines
    // included. This differs from lookups, which stop at the first section of a name. An empty
    // name is refused, so the lines above the first header cannot be deleted this way.
    check("top=1\n[a]\nx=1\n; note\n\n[b]\ny=2\n[ A ]\nz=3\n",
          {
              {{"del-section", "p.ini", "a"}, 0, "", "top=1\n[b]\ny=2\n"},
              {{"del-section", "p.ini", "b"}, 0, "", "top=1\n[a]\nx=1\n; note\n\n[ A ]\nz=3\n"},
              {{"del-section", "p.ini", "nosuch"}, 0, "", "="},
              {{"del-section", "p.ini", ""}, 2, "", "="},
              {{"del-section", "p.ini"}, 2, "", "="},
          });
}

// Holds what listings must leave out or carry over: a key and a section repeated in another case,
// a comment that looks like a key, a key without a value, an empty section, text after a header's
// bracket, and a value full of characters a shell would act on.
const std::string listed = "top = 1\n"
                           "[ b ]\n"
                           "x = 1\n"
                           "; x = comment\n"
                           "X = again\n"
                           "y\n"
                           "[a]\n"
                           "[B]\n"
                           "z = late\n"
                           "[c] tail\n"
                           "v = it's $HOME `x` \\ \"q\"\n";

TEST_F(IniFileCommand, ListingsAndDumpsGiveWhatGetWouldAnswer) {
    // The listings follow the rules of get. For [b] they give x and y but not z, which stands
    // under the repeated [B]; the listing without a section does give z, as a get without -s
    // searches the whole file. An empty section exits 0 and a missing one 1. In the lines format
    // [a] disappears, having no key to print, while the ini dump keeps its header.
    check(listed, {
                      {{"sections", "p.ini"}, 0, "b\na\nc\n", "="},
                      {{"keys", "-s", "b", "p.ini"}, 0, "x\ny\n", "="},
                      {{"keys", "-s", "a", "p.ini"}, 0, "", "="},
                      {{"keys", "-s", "nosuch", "p.ini"}, 1, "", "="},
                      {{"keys", "p.ini"}, 0, "top\nx\ny\nz\nv\n", "="},
                      {{"dump", "-s", "B", "p.ini"}, 0, "[b]\nx = 1\ny\n", "="},
                      {{"dump", "--format=lines", "p.ini"},
                       0,
                       "[] top = 1\n[b] x = 1\n[b] y = \n[c] v = it's $HOME `x` \\ \"q\"\n",
                       "="},
                      {{"dump", "-f", "ini", "p.ini"},
                       0,
                       "top = 1\n[b]\nx = 1\ny\n[a]\n[c]\nv = it's $HOME `x` \\ \"q\"\n",
                       "="},
                      {{"dump", "-s", "a", "-f", "json", "p.ini"}, 0, "{\n  \"a\": {}\n}\n", "="},
                      {{"dump", "-s", "nosuch", "p.ini"}, 1, "", "="},
                      {{"dump", "-f", "xml", "p.ini"}, 2, "", "="},
                  });
}

// The ini dump copies the lines already in its form as they stand and writes every other one
// anew, also over many read blocks: the same text as a line-by-line dump would give.
TEST_F(IniFileCommand, AnIniDumpGivesEveryLineInItsFormWhereverItComesFrom) {
    struct Dump {
        const char* what;
        std::string before;
        std::string out;
    };
    // Sections of ten keys over several read blocks, some lines not in the dump's form, some
    // keys and sections repeated.
    std::string many, manyDumped;
    // Builds over half a million bytes of input and the expected dump side by side. Every 101st
    // header, starting with section0, and the key lines where s + k is a multiple of 37 are
    // written in another form, so the dump has to switch again and again between copying lines and
    // writing them.
    for (int s = 0; s < 3000; ++s) {
        std::string name = "section" + std::to_string(s);
        many += s % 101 == 0 ? "[ " + name + " ]\r\n" : "[" + name + "]\n";
        manyDumped += "[" + name + "]\n";
        for (int k = 0; k < 10; ++k) {
            std::string key = "key" + std::to_string(k);
            std::string value = "value " + std::to_string(s) + "." + std::to_string(k);
            many += key + ((s + k) % 37 == 0 ? "=" : " = ") + value + "\n";
            manyDumped += key + " = " + value + "\n";
            // Holds for k = 3 and k = 7. KEY3 repeats key3 within the section, so nothing is added
            // to the expected text.
            if (k % 4 == 3)
                many += "KEY" + std::to_string(k) + " = repeated\n";
        }
        // Since s / 2 is never greater than s, the repeated section has already appeared: s = 7
        // writes SECTION3. Its line late = 1 therefore must not turn up in the dump.
        if (s % 7 == 0)
            many += "[SECTION" + std::to_string(s / 2) + "]\nlate = 1\n";
    }
    // The small cases show one rule each before the big one combines them. A value's trailing
    // blank is kept, as in i = w, while the blanks around names and the equals sign are made
    // uniform. A repeated section is left out with its lines, and a key may return in another
    // section. The dump ends in a line end and has no byte order mark, whatever the input had.
    for (const Dump& c : std::vector<Dump>{
             {"lines in the dump's form", "top = 0\n[s]\nk = v\nj\n", "top = 0\n[s]\nk = v\nj\n"},
             {"blanks and line ends made the dump's", "[ s ]\r\n  k=v\r\nj =\ni  =  w \nh = x\n",
              "[s]\nk = v\nj\ni = w \nh = x\n"},
             {"repeated keys and sections left out",
              "[s]\nk = 1\nK = 2\n[t]\nk = 3\n[S]\nz = 4\n[u]\nx = 5\n",
              "[s]\nk = 1\n[t]\nk = 3\n[u]\nx = 5\n"},
             {"a header with text after its bracket", "[c] tail\nv = 1\n", "[c]\nv = 1\n"},
             {"a last line without line end", "[s]\nk = v", "[s]\nk = v\n"},
             {"a byte order mark", "\xEF\xBB\xBF[s]\nk = v\n", "[s]\nk = v\n"},
             {"many read blocks", many, manyDumped},
         }) {
        SCOPED_TRACE(c.what);
        check(c.before, {{{"dump", "p.ini"}, 0, c.out, "="}});
    }
}

// The POSIX shell and Python read the dumps back; neither is part of a Windows system.
#if !defined(_WIN32)
TEST_F(IniFileCommand, AShellDumpEvaluatesToTheValues) {
    // A hyphen or a leading digit cannot stand in a shell variable's name, so the last two keys
    // cannot be assigned. They are reported in file order and the status is 2, but the other keys
    // are still printed, which the steps below rely on.
    writeFile(path, "[s]\nplain = v\nquoted = it's $HOME `x` \\ \"q\" 'two'\nempty\n"
                    "bad-name = 1\n9lives = 2\n");
    Outcome o = run({"dump", "-f", "sh", "-s", "s", "p.ini"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "inifile: key 'bad-name' in p.ini is no shell name; it was left out\n"
                     "inifile: key '9lives' in p.ini is no shell name; it was left out\n");
    writeFile(dir / "vars.sh", o.out);
    // printf repeats its format for each argument, so every value is followed by a bar and the
    // empty variable shows as the second of the two bars at the end. The dumped quoting must keep
    // the shell from expanding $HOME or running the backquoted text.
    Outcome values = shell(". ./vars.sh && printf '%s|' \"$plain\" \"$quoted\" \"$empty\"");
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_EQ(values.out, "v|it's $HOME `x` \\ \"q\" 'two'||");
}

// What a shell dump leaves out or refuses, so that its output is always safe to eval.
TEST_F(IniFileCommand, AShellDumpNeverAssignsWhatTheCallerDidNotAskFor) {
    // The rows name the fields they set, which C++ allows only in the order of declaration. Fields
    // left out take the defaults given here: no options, no output and no message.
    struct Dump {
        const char* what;
        std::string before;
        std::vector<std::string> options = {};
        int status;
        std::string out = "";
        std::string err = "";
    };
    const std::string overlong(1100, 'x');
    // With the "; " before it the comment text is 2 + 1021 = 1023 characters long, the same length
    // as the long piece in the del test. PATH thus begins just where a reader working in such
    // pieces would start a new one.
    const std::string filler(1021, 'x');
    const std::string shellOwn = "PATH = /evil\nps4 = $(ls)\nIFS = y\nLD_PRELOAD = z\n"
                                 "BASH_ENV = e\nargv = x\nok = 1\n";
    // The message for a name that has lower-case letters and is refused all the same, such as
    // argv. The next helper gives the one for names without any lower-case letter, so the rows
    // also pin which of the two rules applied.
    auto leftOut = [](const std::string& key) {
        return "inifile: key '" + key +
               "' in p.ini names a variable a shell gives a meaning to; it was left out "
               "(--var-prefix "
               "puts every name under a prefix)\n";
    };
    auto upperCase = [](const std::string& key) {
        return "inifile: key '" + key +
               "' in p.ini has no lower-case letter, and such names are the shells'; it was left "
               "out (--var-prefix puts every name under a prefix)\n";
    };
    // A key that cannot be assigned is left out and the rest of the dump goes on, but a bad prefix
    // refuses the whole dump with no output. Under the prefix cfg_ every name is allowed, even
    // 9lives, because the digit no longer comes first. The row with the NUL byte gives its length,
    // 8 + 6 = 14, since a string built from the literal alone would end at the NUL.
    for (const Dump& c : std::vector<Dump>{
             {.what = "no part of a long comment line is a variable of its own",
              .before = "; " + filler + "PATH=/evil\nk = v\n",
              .status = 0,
              .out = "k='v'\n"},
             {.what = "a long key line in the section dumped is dumped whole",
             .before = "[s]\nj = 1\nk = " + overlong + "\n",
             .options = {"-s", "s"},
             .status = 0,
             .out = "j='1'\nk='" + overlong + "'\n"},
             {.what = "a long line after the section dumped is not read",
             .before = "[s]\r\nk = v\r\n[t]\r\nk = " + overlong + "\r\n",
             .options = {"-s", "s"},
             .status = 0,
             .out = "k='v'\n"},
             {.what = "a value holding a NUL byte is left out, its key named",
             .before = std::string("k = a\0b\nj = 1\n", 14),
             .status = 2,
             .out = "j='1'\n",
             .err = "inifile: the value of key 'k' in p.ini holds a NUL byte, which no shell "
                    "variable can; it was left out\n"},
             {.what = "the names the shells keep are left out, but a lower-case twin of one of "
                      "theirs that none reads is assigned",
             .before = shellOwn,
             .status = 2,
             .out = "ps4='$(ls)'\nok='1'\n",
             .err = upperCase("PATH") + upperCase("IFS") + upperCase("LD_PRELOAD") +
                    upperCase("BASH_ENV") + leftOut("argv")},
             {.what = "a prefix puts every name under it",
             .before = shellOwn + "9lives = 2\n",
             .options = {"--prefix", "cfg_"},
             .status = 0,
             .out = "cfg_PATH='/evil'\ncfg_ps4='$(ls)'\ncfg_IFS='y'\ncfg_LD_PRELOAD='z'\n"
                    "cfg_BASH_ENV='e'\ncfg_argv='x'\ncfg_ok='1'\ncfg_9lives='2'\n"},
             {.what = "a prefix that makes a name the shell's own is no way around the rule",
             .before = "PRELOAD = z\n",
             .options = {"--prefix=LD_"},
             .status = 2,
             .err = "inifile: dump: --prefix 'LD_' can make a name a shell gives a meaning to: "
                    "LD_...; 'inifile --help' shows the usage\n"},
             {.what = "a prefix that is no shell name is refused",
             .before = "k = v\n",
             .options = {"--prefix", "9"},
             .status = 2,
             .err = "inifile: dump: --prefix '9' is no shell name; 'inifile --help' shows the "
                    "usage\n"},
             {.what = "the prefix has a long name of its own, --prefix its older one",
             .before = "PATH = /p\nok = 1\n",
             .options = {"--var-prefix=cfg_"},
             .status = 0,
             .out = "cfg_PATH='/p'\ncfg_ok='1'\n"},
             {.what = "a refusal names the prefix as it was given",
             .before = "k = v\n",
             .options = {"--var-prefix", "9"},
             .status = 2,
             .err = "inifile: dump: --var-prefix '9' is no shell name; 'inifile --help' shows "
                    "the usage\n"},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.before);
        std::vector<std::string> args{"dump", "-f", "sh"};
        // The options have to go in before the file name, because the command reads none after it.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("p.ini");
        Outcome o = run(args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
    // Either name of the prefix option is refused when the dump is not for a shell: without -f the
    // format is ini.
    writeFile(path, "k = v\n");
    EXPECT_EQ(run({"dump", "--prefix", "cfg_", "p.ini"}).status, 2);
    EXPECT_EQ(run({"dump", "--var-prefix", "cfg_", "p.ini"}).status, 2);
}

TEST_F(IniFileCommand, GetAndAJsonDumpGiveEveryByteOfAValueHoldingANul) {
    const std::string value("a\0b \0", 5);
    check("k = " + value + "\n", {
                                     {{"get", "p.ini", "k"}, 0, value + "\n", "="},
                                     {{"dump", "-f", "json", "p.ini"},
                                      0,
                                      "{\n  \"\": {\n    \"k\": \"a\\u0000b \\u0000\"\n  }\n}\n",
                                      "="},
                                 });
}

TEST_F(IniFileCommand, AJsonDumpParsesBackToEveryByte) {
    // Valid UTF-8 beside bytes that are none, quotes, backslashes and a control character.
    const std::string value = "caf\xC3\xA9 \xFF\xFE end \xE2\x82 \"q\" \\ \t";
    // UTF-8 in form but a surrogate, which no valid UTF-8 holds; a NUL byte.
    const std::string surrogate = "\xED\xA0\x80 \xED\xBF\xBF";
    const std::string nul("a\0b", 3);
    writeFile(path, "top = 1\n[s]\nk = " + value + "\nsurrogate = " + surrogate + "\nnul = " + nul +
                        "\n[\xE9t\xE9]\nk2 = 2\n[empty]\n");
    Outcome o = run({"dump", "-f", "json", "p.ini"});
    ASSERT_EQ(o.status, 0) << o.err;
    writeFile(dir / "dump.json", o.out);
    // The surrogateescape handler turns the code points U+DC80 to U+DCFF back into the bytes 80 to
    // FF, so a raw FF has to stand in the JSON as U+DCFF. Everything is printed in hex, which
    // keeps the output plain ASCII whatever encoding Python uses for it.
    const char* script = "import json\n"
                         "d = json.load(open('dump.json'))\n"
                         "b = lambda t: t.encode('utf-8', 'surrogateescape').hex()\n"
                         "for s, keys in d.items():\n"
                         "    print(b(s), len(keys))\n"
                         "    for k, v in keys.items(): print(' ', b(k), b(v))\n";
    writeFile(dir / "check.py", script);
    Outcome parsed = shell("python3 check.py");
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    // Gives the same lower-case digits as Python's hex(). The loop variable is unsigned because a
    // negative char would be widened with its sign: E9 would become ffffffe9 and not e9. The
    // buffer holds two digits and the terminator.
    auto hex = [](const std::string& text) {
        std::string out;
        char digits[3];
        for (unsigned char c : text) {
            std::snprintf(digits, sizeof digits, "%02x", c);
            out += digits;
        }
        return out;
    };
    // The expected text begins with a blank because the first section's name is empty: its hex is
    // nothing, and print puts a blank before the count. The two blanks before each key are the
    // blank the script prints and the separator after it.
    EXPECT_EQ(parsed.out, " 1\n  " + hex("top") + " " + hex("1") + "\n" + hex("s") + " 3\n  " +
                              hex("k") + " " + hex(value) + "\n  " + hex("surrogate") + " " +
                              hex(surrogate) + "\n  " + hex("nul") + " " + hex(nul) + "\n" +
                              hex("\xE9t\xE9") + " 1\n  " + hex("k2") + " " + hex("2") + "\n" +
                              hex("empty") + " 0\n");
}
#endif

TEST_F(IniFileCommand, AnIniDumpReadsBackAsTheSameProfile) {
    // The additions give a further repeat of [b], which the dump must leave out, and a value with
    // blanks on both sides between CR LF line ends.
    writeFile(path, listed + "[b]\nlater = 1\n[d]\r\nw =  spaced  \r\n");
    Outcome first = run({"dump", "p.ini"});
    ASSERT_EQ(first.status, 0) << first.err;
    writeFile(dir / "copy.ini", first.out);
    // The first dump may differ from the profile in form, but dumping it again must change nothing
    // more, which shows that it is already in the dump's own form.
    Outcome second = run({"dump", "copy.ini"});
    EXPECT_EQ(second.out, first.out);
    // Equal dumps would not show a value damaged in the first one, so some keys are also looked up
    // in both files. For w the blanks after the value have to come through.
    for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
             {"b", "x"}, {"b", "y"}, {"c", "v"}, {"d", "w"}}) {
        SCOPED_TRACE(section + " " + key);
        EXPECT_EQ(run({"get", "-s", section, "copy.ini", key}).out,
                  run({"get", "-s", section, "p.ini", key}).out);
    }
}

TEST_F(IniFileCommand, StandardInputIsTheProfileOfEveryReadingCommand) {
    const std::string text = "[s]\r\nk = v\r\nj = w\r\n";
    struct Piped {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // A lone dash in the place of the file means standard input, and the statuses stay those of a
    // named file, 1 for an absent key included. In the merge it is the source and p.ini the
    // target.
    for (const Piped& c : std::vector<Piped>{
             {{"get", "-s", "s", "-", "k"}, 0, "v\n"},
             {{"get", "-", "absent"}, 1, ""},
             {{"sections", "-"}, 0, "s\n"},
             {{"keys", "-s", "s", "-"}, 0, "k\nj\n"},
             {{"dump", "-f", "lines", "-"}, 0, "[s] k = v\n[s] j = w\n"},
             {{"merge", "p.ini", "-"}, 0, ""},
         }) {
        SCOPED_TRACE(joined(c.args));
        Outcome o = runWithInput(c.args, text);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // The merge created this file. It takes the platform's line ends and not the CR LF of the
    // piped source, as only keys and values are carried over.
    EXPECT_EQ(readFile(path), native("[s]\nk = v\nj = w\n"));
}

TEST_F(IniFileCommand, MergeSetsEveryKeyOfTheSourceInOneRewrite) {
    // The second [b] is a repeat that no lookup in that section reaches, so its key must not be
    // merged.
    writeFile(dir / "source.ini", "top = 2\n[b]\nj = 3\nn = 4\n[c]\nx = 5\n[b]\nignored = 1\n");
    // Keys that exist are changed where they stand: j = 3 keeps the CR LF of its old line, while
    // the new n below it gets LF. With a dash as the target the result goes to standard output and
    // p.ini stays as it is. Two dashes are refused, since one input cannot be both target and
    // source.
    check("top = 1\n[a]\nk=1\n[b]\r\nj=2\r\n",
          {
              {{"merge", "p.ini", "source.ini"},
               0,
               "",
               "top = 2\n[a]\nk=1\n[b]\r\nj = 3\r\nn = 4\n[c]\nx = 5\n"},
              {{"merge", "p.ini", "missing.ini"}, 2, "", "="},
              {{"merge", "-", "source.ini"},
               0,
               asOutput(native("top = 2\n[b]\nj = 3\nn = 4\n[c]\nx = 5\n")),
               "="},
              {{"merge", "-", "-"}, 2, "", "="},
          });
    EXPECT_EQ(run({"merge", "new.ini", "source.ini"}).status, 0);
    EXPECT_EQ(readFile(dir / "new.ini"), native("top = 2\n[b]\nj = 3\nn = 4\n[c]\nx = 5\n"));
}

TEST_F(IniFileCommand, AReadOnlyProfileIsReadButNotWritten) {
    writeFile(path, "[s]\nk = v\n");
    testing_support::makeReadOnly(path);
    check("[s]\nk = v\n", {
                              {{"get", "-s", "s", "p.ini", "k"}, 0, "v\n", "="},
                              {{"sections", "p.ini"}, 0, "s\n", "="},
                              {{"keys", "p.ini"}, 0, "k\n", "="},
                              {{"dump", "-f", "sh", "p.ini"}, 0, "k='v'\n", "="},
                          });
    // Each of these must fail on opening the file for writing, with the same message. That
    // includes merging the profile with itself, which would change no value.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", "p.ini", "k", "w"},
             {"del", "p.ini", "k"},
             {"del-section", "p.ini", "s"},
             {"merge", "p.ini", "p.ini"},
         }) {
        SCOPED_TRACE(joined(args));
        Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "inifile: cannot open p.ini: Permission denied\n");
    }
    EXPECT_EQ(readFile(path), "[s]\nk = v\n");
}

// A failing call with its complete message. Standard output has no field because the loop expects
// it to be empty in every row.
struct Reason {
    std::vector<std::string> args;
    int status;
    std::string err;
};

TEST_F(IniFileCommand, EveryFailureSaysWhatFailedTheFileAndWhy) {
    writeFile(path, "k = 1\n");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "dir.ini"));
    // The verb tells which step failed: a directory cannot be read by get, and cannot be opened by
    // set because it is not a regular file. A name or value that would not survive storing is
    // reported with what it would read back as, such as 'a]b' turning into 'a'. Only mistakes in
    // the call itself point to --help.
    for (const Reason& c : std::vector<Reason>{
             {{"dump", "missing.ini"},
              2,
              "inifile: cannot read missing.ini: No such file or "
              "directory\n"},
             {{"del", "missing.ini", "k"},
              2,
              "inifile: cannot read missing.ini: No such file "
              "or directory\n"},
             {{"get", "dir.ini", "k"}, 2, "inifile: cannot read dir.ini: Is a directory\n"},
             {{"set", "dir.ini", "k", "v"},
              2,
              "inifile: cannot open dir.ini: Not a regular file\n"},
             {{"set", "p.ini", "k", " v"},
              2,
              "inifile: cannot write p.ini: value ' v', which would read back as 'v'\n"},
             {{"set", "-s", "a]b", "p.ini", "k", "v"},
              2,
              "inifile: cannot write p.ini: section 'a]b', which would read back as 'a'\n"},
             {{"frob", "p.ini"},
              2,
              "inifile: unknown command 'frob'; 'inifile --help' shows the usage\n"},
             {{"get", "-x", "p.ini", "k"},
              2,
              "inifile: get: unknown option '-x'; 'inifile --help' shows the usage\n"},
             {{"get", "missing.ini", "k"},
              2,
              "inifile: cannot read missing.ini: No such file or directory\n"},
             {{"set", "fresh.ini", " k", "v"},
              2,
              "inifile: cannot write fresh.ini: key ' k', which would read back as 'k'\n"},
         }) {
        SCOPED_TRACE(joined(c.args));
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
    // A refused write creates nothing.
    EXPECT_FALSE(exists(dir / "fresh.ini"));
}

TEST_F(IniFileCommand, HelpAndVersionGoToStandardOutput) {
    // Help is an answer and not an error, so it goes to standard output with status 0, also when
    // it is asked for after a command name.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"dump", "--help"}}) {
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.rfind("usage: inifile get", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("inifile merge"), std::string::npos);
        EXPECT_EQ(o.err, "");
    }
    Outcome o = run({"--version"});
    EXPECT_EQ(o.status, 0);
    // The expected number comes from the version header, so this line need not change with a new
    // release.
    EXPECT_EQ(o.out, std::string("inifile ") + VORLEX_VERSION + "\n");
}

} // namespace
