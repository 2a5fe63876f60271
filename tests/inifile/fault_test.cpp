// The inifile command's write under failing system calls: each read, write, fsync, rename,
// close and sync_file_range call of one `set` fails in turn, with EIO and with ENOSPC, through
// a preloaded library. Whatever fails, the profile is the old or the new one exactly, nothing
// is left beside it, and the status is 0 exactly when the change was made; a call that only
// starts the disk's work early changes nothing when it fails. The steps of putting the copy in
// place, each failing on its own, show which of the two the user gets.
#include <cstring>
#include <filesystem>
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

// Which call of the command fails: the at-th call of its kind, counting only the calls on the
// kind of descriptor that on names when it names one (see the preloaded library).
struct Failing {
    const char* call;
    const char* on = nullptr;
    int at = 1;
    const char* errorName = "EIO";
    bool shortWrite = false; // a write call that writes part of its data, the later ones failing
};

// The errno of an error's name, of the two the preloaded library makes.
int errorNamed(const char* name) { return std::strcmp(name, "ENOSPC") == 0 ? ENOSPC : EIO; }

// Runs the command with the operands in dir, with the failing call; the file fired exists
// afterwards exactly when the call was made and failed.
testing_support::Outcome runFailing(const Failing& failing, std::vector<std::string> operands,
                                    const ProfileDir& dir, const std::string& fired) {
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
    environment.push_back(std::string("FAULT_CALL=") + failing.call);
    if (failing.on != nullptr)
        environment.push_back(std::string("FAULT_ON=") + failing.on);
    environment.push_back("FAULT_AT=" + std::to_string(failing.at));
    environment.push_back(std::string("FAULT_ERRNO=") + failing.errorName);
    environment.push_back("FAULT_FIRED=" + fired);
    if (failing.shortWrite)
        environment.push_back("FAULT_SHORT=1");
    operands.insert(operands.begin(), INIFILE_COMMAND);
    return testing_support::runProgram(INIFILE_COMMAND, operands, dir.path().string(), environment);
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

        testing_support::Outcome outcome =
            runFailing({.call = fault.call, .at = at, .errorName = fault.errorName},
                       {"set", "-s", "s", "p.ini", "k", "new"}, dir, fired);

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

// One call of the command that fails, named by what it acts on, and what the user then has.
struct NamedFault {
    const char* what;
    const char* name; // of the row in the test log
    Failing failing;
    std::vector<std::string> operands;
    bool newProfile; // else the profile stays as it was
    int status;      // the reason the system gave is told either way
    bool warned;     // that the change is made, but might not survive a crash
    // The profile begins with a comment longer than a lookup's piece, so that the edit reads
    // it whole.
    bool longLine = false;
};

void PrintTo(const NamedFault& fault, std::ostream* out) { *out << fault.what; }

const std::vector<std::string> setNew = {"set", "-s", "s", "p.ini", "k", "new"};

const NamedFault namedFaults[] = {
    {.what = "the copy's fsync before the rename fails: the old profile stays",
     .name = "CopysFsync",
     .failing = {.call = "fsync", .on = "file"},
     .operands = setNew,
     .newProfile = false,
     .status = 2,
     .warned = false},
    {.what = "the directory's fsync after the rename fails: the new profile, with a warning",
     .name = "DirectorysFsync",
     .failing = {.call = "fsync", .on = "directory"},
     .operands = setNew,
     .newProfile = true,
     .status = 0,
     .warned = true},
    {.what = "the copy's close after the rename fails: the new profile, with a warning",
     .name = "RenamedCopysClose",
     .failing = {.call = "close", .on = "renamed"},
     .operands = setNew,
     .newProfile = true,
     .status = 0,
     .warned = true},
    {.what = "the copy's fsync fails in a profile read whole: the old profile stays",
     .name = "CopysFsyncReadWhole",
     .failing = {.call = "fsync", .on = "file"},
     .operands = setNew,
     .newProfile = false,
     .status = 2,
     .warned = false,
     .longLine = true},
    {.what = "the directory's fsync fails in a profile read whole: the new one, with a warning",
     .name = "DirectorysFsyncReadWhole",
     .failing = {.call = "fsync", .on = "directory"},
     .operands = setNew,
     .newProfile = true,
     .status = 0,
     .warned = true,
     .longLine = true},
    {.what = "the renamed copy's close fails in a profile read whole: the new one, with a warning",
     .name = "RenamedCopysCloseReadWhole",
     .failing = {.call = "close", .on = "renamed"},
     .operands = setNew,
     .newProfile = true,
     .status = 0,
     .warned = true,
     .longLine = true},
    {.what = "the copy's write runs out of room in a set of a long value: the old profile stays",
     .name = "CopysWriteFullLongValue",
     .failing = {.call = "write", .on = "file", .errorName = "ENOSPC"},
     .operands = {"set", "-s", "s", "p.ini", "k", std::string(1100, 'v')},
     .newProfile = false,
     .status = 2,
     .warned = false,
     .longLine = true},
    {.what = "the disk fills up during the copy's write in a profile read whole: the old stays",
     .name = "CopysShortWriteReadWhole",
     .failing = {.call = "write", .on = "file", .errorName = "ENOSPC", .shortWrite = true},
     .operands = setNew,
     .newProfile = false,
     .status = 2,
     .warned = false,
     .longLine = true},
    {.what = "the disk fills up during a write of the streamed copy: the old profile stays",
     .name = "CopysShortWrite",
     .failing = {.call = "write", .on = "file", .at = 3, .errorName = "ENOSPC", .shortWrite = true},
     .operands = setNew,
     .newProfile = false,
     .status = 2,
     .warned = false},
    {.what = "the read that finds the end fails in a removal that changes nothing: a failure",
     .name = "LastReadOfAnUnchangingEdit",
     .failing = {.call = "read", .on = "end"},
     .operands = {"del", "-s", "s", "p.ini", "absent"},
     .newProfile = false,
     .status = 2,
     .warned = false},
};

class IniFileNamedFaults : public ::testing::TestWithParam<NamedFault> {};

TEST_P(IniFileNamedFaults, EachStepThatFailsHasItsOwnOutcome) {
    const NamedFault& fault = GetParam();
    const std::string opening = fault.longLine ? "; " + std::string(2000, 'c') + "\r\n" : "";
    const std::string before = opening + profileWith("old");
    ProfileDir dir;
    ProfileDir marks;
    const std::string fired = marks / "fired";
    writeFile(dir / "p.ini", before);
    testing_support::Outcome outcome = runFailing(fault.failing, fault.operands, dir, fired);

    ASSERT_TRUE(exists(fired)) << "the command made no such call";
    // (Compared as a whole: the difference of two texts this long is too big to print.)
    EXPECT_TRUE(readFile(dir / "p.ini") ==
                (fault.newProfile ? opening + profileWith("new") : before));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"p.ini"});
    EXPECT_EQ(outcome.status, fault.status) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(errorNamed(fault.failing.errorName))),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("warning") != std::string::npos, fault.warned) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Steps, IniFileNamedFaults, ::testing::ValuesIn(namedFaults),
                         [](const ::testing::TestParamInfo<NamedFault>& row) {
                             return std::string(row.param.name);
                         });

// A set that creates a missing profile and meets a failed close is never told as a plain
// success: a close that fails before the new profile is in place is the command's failure, with
// the system's reason and nothing left behind; one that fails after it is a warning with the
// reason, the profile holding the key.
TEST(IniFileCreateFaults, AFailedCloseOfTheProfileASetCreatesIsAFailure) {
    ProfileDir dir;
    ProfileDir marks;
    const std::string fired = marks / "fired";
    const std::string value(1100, 'v');
    testing_support::Outcome outcome = runFailing(
        {.call = "close", .on = "file"}, {"set", "-s", "s", "new.ini", "k", value}, dir, fired);
    ASSERT_TRUE(exists(fired)) << "the command closed no file";
    EXPECT_NE(outcome.err.find(std::strerror(EIO)), std::string::npos) << outcome.err;
    if (outcome.status == 0) {
        EXPECT_NE(outcome.err.find("warning: "), std::string::npos) << outcome.err;
        EXPECT_EQ(readFile(dir / "new.ini"), "[s]\nk = " + value + "\n");
    } else {
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_TRUE(namesIn(dir.path()).empty());
    }
    for (const std::string& name : namesIn(dir.path()))
        EXPECT_EQ(name, "new.ini");
}

// A backup's steps, each failing in turn: the profile is the old or the new one, the backup the
// one there before or the old profile, and never is the new profile in place without the old
// one kept beside it.
TEST(IniFileBackupFaults, NoFailedStepLeavesTheNewProfileWithoutTheOldBesideIt) {
    const std::string before = "[s]\nk = old\n", after = "[s]\nk = new\n", stale = "stale\n";
    ProfileDir marks;
    const std::string fired = marks / "fired";
    for (const char* call : {"link", "fsync", "rename"}) {
        int injected = 0;
        for (int at = 1;; ++at) {
            ASSERT_LT(at, 50) << "the fault never stopped firing";
            SCOPED_TRACE(std::string(call) + " call " + std::to_string(at) + " fails");
            ProfileDir dir;
            writeFile(dir / "p.ini", before);
            writeFile(dir / "p.ini~", stale);
            testing_support::Outcome outcome =
                runFailing({.call = call, .at = at},
                           {"set", "--backup", "-s", "s", "p.ini", "k", "new"}, dir, fired);
            const std::string content = readFile(dir / "p.ini");
            const std::string kept = readFile(dir / "p.ini~");
            EXPECT_TRUE(content == before || content == after) << content;
            EXPECT_TRUE(kept == stale || kept == before) << kept;
            EXPECT_TRUE(content != after || kept == before) << "the new profile, no backup";
            EXPECT_EQ(outcome.status == 0, content == after) << outcome.err;
            EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"p.ini", "p.ini~"}));
            if (!exists(fired))
                break;
            ++injected;
        }
        EXPECT_GT(injected, 0) << "the command made no " << call << " call";
    }
}

// Where the file system gives no second name to a file, the backup is a copy of it.
TEST(IniFileBackupFaults, WithoutHardLinksTheBackupIsACopy) {
    ProfileDir dir;
    ProfileDir marks;
    const std::string fired = marks / "fired";
    writeFile(dir / "p.ini", "[s]\nk = old\n");
    std::filesystem::permissions(dir / "p.ini", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::others_read);
    testing_support::Outcome outcome =
        runFailing({.call = "link", .at = 1, .errorName = "EPERM"},
                   {"set", "--backup", "-s", "s", "p.ini", "k", "new"}, dir, fired);
    ASSERT_TRUE(exists(fired));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(dir / "p.ini"), "[s]\nk = new\n");
    EXPECT_EQ(readFile(dir / "p.ini~"), "[s]\nk = old\n");
    EXPECT_EQ(std::filesystem::status(dir / "p.ini~").permissions(),
              std::filesystem::status(dir / "p.ini").permissions());
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"p.ini", "p.ini~"}));
}

} // namespace
