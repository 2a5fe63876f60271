// The inifile command's tests share this: a scratch directory holding the profile "p.ini",
// a way to run the command there, and a table of runs with what each must leave.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "platform/text.h"
#include "profile_dir.h"

namespace command_test {

using profile_test::exists;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;
using testing_support::Outcome;

// Each line ending with the platform's own line end, as a new file's lines do.
inline std::string native(std::string text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string(platform::nativeLineEnd) : std::string(1, c);
    return out;
}

// Bytes as the harness shows a program's standard output: on Windows it reads the stream as
// text, CR LF as LF.
inline std::string asOutput(std::string bytes) {
#if defined(_WIN32)
    return testing_support::asText(std::move(bytes));
#else
    return bytes;
#endif
}

inline std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += "'" + a + "' ";
    return line;
}

// One run of the command on a profile: its status, what it prints and the profile after.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string after; // the profile afterwards; "=" for as it was
};

// A scratch directory holding the profile "p.ini", and a way to run the command there.
class IniFileCommand : public ::testing::Test {
protected:
    // Runs each case on a fresh p.ini of the given content: a case that fails (status 2)
    // says why in one line on standard error; every other one is silent there.
    void check(const std::string& before, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(joined(c.args));
            writeFile(path, before);
            Outcome o = run(c.args);
            EXPECT_EQ(o.status, c.status) << o.err;
            EXPECT_EQ(o.out, c.out);
            if (c.status == 2)
                EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
            else
                EXPECT_EQ(o.err, "");
            EXPECT_EQ(readFile(path), c.after == "=" ? before : c.after);
        }
    }

    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{INIFILE_COMMAND};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::runProgram(INIFILE_COMMAND, argv, dir.path().string(),
                                           testing_support::currentEnvironment());
    }
    // Runs the command with the text on its standard input.
    Outcome runWithInput(const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> argv{INIFILE_COMMAND};
        argv.insert(argv.end(), args.begin(), args.end());
        writeFile(inputs / "stdin", input);
        return testing_support::runProgram(INIFILE_COMMAND, argv, dir.path().string(),
                                           testing_support::currentEnvironment(), inputs / "stdin");
    }
    // Runs a shell command line in the scratch directory.
    Outcome shell(const std::string& line) {
        return testing_support::runProgram("/bin/sh", {"sh", "-c", line}, dir.path().string(),
                                           testing_support::currentEnvironment());
    }

    ProfileDir dir;
    ProfileDir inputs;
    std::string path = dir / "p.ini";
};

} // namespace command_test
