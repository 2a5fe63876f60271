// The inifile command's write under failing system calls: each read, write, fsync, rename,
// close and sync_file_range call of one `set` fails in turn, with EIO and with ENOSPC, through
// a preloaded library. Whatever fails, the profile is the old or the new one exactly, nothing
// is left beside it, and the status is 0 exactly when the change was made; a call that only
// starts the disk's work early changes nothing when it fails.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cerrno>

#include "../common/run_program.h"
#include "profile_dir.h"

using profile_test::exists;
using profile_test::namesIn;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

struct Fault {
    const char* call;
    const char* errorName;
    int error;
    bool onlyAHint = false; // its failure leaves the write to succeed as before
};

// Names a row in the test log as the call and the error it makes fail.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.call << " " << fault.errorName;
}

const Fault faults[] = {
    {.call = "read", .errorName = "EIO", .error = EIO},
    {.call = "read", .errorName = "ENOSPC", .error = ENOSPC},
    {.call = "write", .errorName = "EIO", .error = EIO},
    {.call = "write", .errorName = "ENOSPC", .error = ENOSPC},
    {.call = "fsync", .errorName = "EIO", .error = EIO},
    {.call = "fsync", .errorName = "ENOSPC", .error = ENOSPC},
    {.call = "rename", .errorName = "EIO", .error = EIO},
    {.call = "rename", .errorName = "ENOSPC", .error = ENOSPC},
    {.call = "close", .errorName = "EIO", .error = EIO},
    {.call = "close", .errorName = "ENOSPC", .error = ENOSPC},
#if defined(__linux__)
    {.call = "sync_file_range", .errorName = "EIO", .error = EIO, .onlyAHint = true},
    {.call = "sync_file_range", .errorName = "ENOSPC", .error = ENOSPC, .onlyAHint = true},
#endif
};

// A profile spanning several of the class's read and write blocks and of the steps in which a
// rewrite starts its copy's write-out (about 2.6 MB), the key in its middle.
std::string profileWith(const char* value) {
    std::string text = "[s]\r\n";
    for (int i = 0; i < 30000; ++i)
        text += "before" + std::to_string(i) + " = a line that fills the blocks\r\n";
    text += std::string("k = ") + value + "\r\n";
    for (int i = 0; i < 30000; ++i)
        text += "after" + std::to_string(i) + " = a line that fills the blocks\r\n";
    return text;
}

class IniFileFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(IniFileFaults, EveryFailedCallLeavesTheOldOrTheNewProfileAndTellsWhich) {
    const Fault& fault = GetParam();
    const std::string before = profileWith("old");
    const std::string after = profileWith("new");
    ProfileDir marks;
    const std::string fired = marks / "fired";

    int injected = 0;
    for (int at = 1;; ++at) {
        ASSERT_LT(at, 500) << "the fault never stopped firing";
        SCOPED_TRACE(std::string(fault.call) + " call " + std::to_string(at) + " fails with " +
                     fault.errorName);
        ProfileDir dir;
        writeFile(dir / "p.ini", before);
        std::remove(fired.c_str());

        std::vector<std::string> environment = testing_support::currentEnvironment();
        std::string sanitizerOptions = "verify_asan_link_order=0";
        for (auto it = environment.begin(); it != environment.end();) {
            if (it->rfind("ASAN_OPTIONS=", 0) == 0) {
                sanitizerOptions = it->substr(13) + ":" + sanitizerOptions;
                it = environment.erase(it);
            } else {
                ++it;
            }
        }
        environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
        environment.push_back(std::string("LD_PRELOAD=") + FAULT_LIBRARY);
        environment.push_back(std::string("FAULT_CALL=") + fault.call);
        environment.push_back("FAULT_AT=" + std::to_string(at));
        environment.push_back(std::string("FAULT_ERRNO=") + fault.errorName);
        environment.push_back("FAULT_FIRED=" + fired);
        testing_support::Outcome outcome = testing_support::runProgram(
            INIFILE_COMMAND, {INIFILE_COMMAND, "set", "-s", "s", "p.ini", "k", "new"},
            dir.path().string(), environment);

        const std::string content = readFile(dir / "p.ini");
        const bool changed = content == after;
        EXPECT_TRUE(changed || content == before) << "the profile is neither old nor new";
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"p.ini"});
        ASSERT_TRUE(outcome.status == 0 || outcome.status == 2) << outcome.err;
        EXPECT_EQ(outcome.status == 0, changed) << outcome.err;
        if (outcome.status == 2) {
            EXPECT_NE(outcome.err.find(std::strerror(fault.error)), std::string::npos)
                << outcome.err;
        }
        if (!exists(fired))
            break;
        ++injected;
        if (fault.onlyAHint) {
            EXPECT_TRUE(changed);
            EXPECT_EQ(outcome.err, "");
        }
        // A flush that fails once the new profile is in place cannot undo the change, but the
        // user learns that it might not survive a crash.
        if (changed && std::strcmp(fault.call, "fsync") == 0) {
            EXPECT_NE(outcome.err.find("warning"), std::string::npos) << outcome.err;
        }
    }
    EXPECT_GT(injected, 0) << "the command made no " << fault.call << " call";
}

INSTANTIATE_TEST_SUITE_P(Calls, IniFileFaults, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault>& row) {
                             return std::string(row.param.call) + "_" + row.param.errorName;
                         });

} // namespace
