// The inifile command as a user runs it: output, exit status and the file it leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../common/run_program.h"
#include "profile_dir.h"

using profile_test::exists;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

using testing_support::Outcome;

// A scratch directory holding the profile "p.ini", and a way to run the command there.
class IniFileCommand : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{INIFILE_COMMAND};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        return testing_support::runProgram(INIFILE_COMMAND, argv, dir.path().string(), environment);
    }

    ProfileDir dir;
    std::string path = dir / "p.ini";
};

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

struct Get {
    std::vector<std::string> args;
    int status;
    const char* out;
};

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
    {{"get", "-t", "int", "-s", "net", "p.ini", "wide"}, 0, "-1\n"},
    {{"get", "-t", "bool", "-s", "net", "p.ini", "debug"}, 0, "1\n"},
    {{"get", "-t", "bool", "-s", "net", "p.ini", "mode"}, 1, ""},
    {{"get", "-t", "bool", "-d", "0", "-s", "net", "p.ini", "mode"}, 0, "0\n"},
    {{"get", "-t", "long", "-d", "-7", "p.ini", "absent"}, 0, "-7\n"},
    {{"get", "missing.ini", "host"}, 1, ""},
    {{"get", "-d", "x", "missing.ini", "host"}, 0, "x\n"},
};

TEST_F(IniFileCommand, GetPrintsTheValueOrReportsItsAbsence) {
    writeFile(path, profileText);
    for (const Get& c : gets) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(readFile(path), profileText);
    EXPECT_FALSE(exists(dir / "missing.ini"));
}

TEST_F(IniFileCommand, GetLeavesAnEmptyProfileInPlace) {
    writeFile(path, "");
    EXPECT_EQ(run({"get", "p.ini", "k"}).status, 1);
    EXPECT_TRUE(exists(path));
}

struct Edit {
    std::vector<std::string> args;
    std::string after;
};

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
    {{"del", "-s", "net", "p.ini", "host"}, "[net]\r\n[ui]\r\n"},
    {{"del", "-s", "ui", "p.ini", "host"}, "[net]\r\nhost = h\r\n[ui]\r\n"},
};

TEST_F(IniFileCommand, SetAndDelRewriteTheProfile) {
    for (const Edit& c : edits) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        writeFile(path, "[net]\r\nhost = h\r\n[ui]\r\n");
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(readFile(path), c.after);
    }
}

TEST_F(IniFileCommand, SetCreatesAMissingProfile) {
    Outcome o = run({"set", "-s", "new", "fresh.ini", "k", "v"});
    EXPECT_EQ(o.status, 0) << o.err;
    // A new file gets the platform's own line end.
    EXPECT_EQ(readFile(dir / "fresh.ini"), "[new]\nk = v\n");
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
};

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
    {"int out of range", {"set", "-t", "int", "p.ini", "k", "32768"}},
    {"long out of range", {"set", "-t", "long", "p.ini", "k", "2147483648"}},
    {"typed value that is no number", {"set", "-t", "long", "p.ini", "k", "12abc"}},
    {"typed default out of range", {"get", "-t", "int", "-d", "99999", "p.ini", "k"}},
    {"del of a missing profile", {"del", "missing.ini", "k"}},
    {"set on a read-only profile", {"set", "ro.ini", "k", "v"}},
    {"get from a directory", {"get", "dir.ini", "k"}},
};

TEST_F(IniFileCommand, RefusalsExitTwoWithOneLineOnStandardError) {
    writeFile(path, "k = 1\r\n");
    writeFile(dir / "ro.ini", "k = 1\r\n");
    ASSERT_EQ(::chmod((dir / "ro.ini").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "dir.ini").c_str(), 0755), 0);
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        ASSERT_FALSE(o.err.empty());
        EXPECT_EQ(o.err.rfind("inifile: ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    EXPECT_EQ(readFile(path), "k = 1\r\n");
    EXPECT_EQ(readFile(dir / "ro.ini"), "k = 1\r\n");
}

} // namespace
