// Profiles that are not plain files, and links: refused at once with the reason, never waited
// on, read for ever or replaced; a dangling link's target created by a write. And a reader
// that answers while another process holds the writers' lock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../common/run_program.h"
#include "platform/replace.h"
#include "profile_dir.h"

using profile_test::namesIn;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;
using testing_support::Outcome;

namespace {

// FIFOs, devices, links and forked lock holders are POSIX's (the Windows counterparts follow;
// readers beside another process's lock are in the concurrency tests).
#if !defined(_WIN32)

// Runs the command in directory under a bound, so that a command that waits for ever fails
// the test (status 124) instead of holding up the suite.
Outcome runBounded(const std::string& directory, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/timeout", "60", INIFILE_COMMAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::runProgram(argv[0], argv, directory,
                                       testing_support::currentEnvironment());
}

// The type bits of what a name itself is, or 0 when there is nothing.
mode_t typeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

struct Special {
    const char* what;
    // Makes p.ini in the directory; false when this machine cannot.
    bool (*make)(const std::string& dir);
    bool writable; // a set may be tried without harm to anything outside the directory
};

const Special specials[] = {
    {.what = "a FIFO",
     .make = [](const std::string& dir) { return ::mkfifo((dir + "/p.ini").c_str(), 0644) == 0; },
     .writable = true},
    {.what = "a device node",
     .make =
         [](const std::string& dir) {
             // A node of the null device where the process may make one; else a link to it.
             std::string path = dir + "/p.ini";
             return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                    ::symlink("/dev/null", path.c_str()) == 0;
         },
     .writable = false},
    {.what = "a link to a device that reads for ever",
     .make =
         [](const std::string& dir) {
             return ::symlink("/dev/zero", (dir + "/p.ini").c_str()) == 0;
         },
     .writable = false},
    {.what = "a directory",
     .make = [](const std::string& dir) { return ::mkdir((dir + "/p.ini").c_str(), 0755) == 0; },
     .writable = true},
    {.what = "a loop of links",
     .make =
         [](const std::string& dir) {
             return ::symlink("q.ini", (dir + "/p.ini").c_str()) == 0 &&
                    ::symlink("p.ini", (dir + "/q.ini").c_str()) == 0;
         },
     .writable = true},
};

TEST(IniFileSpecialFiles, AreRefusedAtOnceWithTheirReasonAndLeftAsTheyAre) {
    for (const Special& c : specials) {
        SCOPED_TRACE(c.what);
        ProfileDir dir;
        const std::string here = dir.path().string();
        ASSERT_TRUE(c.make(here));
        const mode_t type = typeOf(dir / "p.ini");
        const std::vector<std::string> names = namesIn(here);

        std::vector<std::vector<std::string>> commands = {{"get", "p.ini", "k"},
                                                          {"get", "-s", "s", "p.ini", "k"}};
        // A set of a node that is not the scratch directory's own is left out: the code
        // before this test would have replaced the system's device.
        if (c.writable || type == S_IFCHR) {
            commands.push_back({"set", "p.ini", "k", "v"});
            commands.push_back({"del", "p.ini", "k"});
        }
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0]);
            Outcome o = runBounded(here, command);
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find("p.ini: "), std::string::npos) << o.err;
        }
        EXPECT_EQ(typeOf(dir / "p.ini"), type);
        EXPECT_EQ(namesIn(here), names);
    }
}

TEST(IniFileLinks, ASetThroughADanglingLinkCreatesItsTarget) {
    ProfileDir dir;
    const std::string here = dir.path().string();
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real/target.ini", (dir / "p.ini").c_str()), 0);
    Outcome absent = runBounded(here, {"get", "p.ini", "k"});
    EXPECT_EQ(absent.status, 2) << absent.err;
    EXPECT_EQ(absent.err, "inifile: cannot read p.ini: No such file or directory\n");
    Outcome o = runBounded(here, {"set", "-s", "s", "p.ini", "k", "v"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(typeOf(dir / "p.ini"), S_IFLNK);
    // The target is made as a missing profile is.
    ASSERT_EQ(runBounded(here, {"set", "-s", "s", "plain.ini", "k", "v"}).status, 0);
    EXPECT_EQ(readFile(dir / "real/target.ini"), readFile(dir / "plain.ini"));
    EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"target.ini"});
    Outcome found = runBounded(here, {"get", "-s", "s", "p.ini", "k"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "v\n");
}

// Another process takes the writers' lock and keeps it until this test ends: lookups, through
// the class and the command, answer all the same, and closing leaves the profile.
TEST(IniFileReaders, AnswerWhileAWriterHoldsTheLock) {
    ProfileDir dir;
    const std::string path = dir / "p.ini";
    writeFile(path, "[s]\r\nk = v\r\n");
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(held[0]);
        ::close(release[1]);
        platform::WriterLock lock;
        if (lock.acquire(path.c_str(), std::chrono::seconds(60)))
            ::_exit(1);
        ::close(held[1]); // the lock is held
        char ignored;
        while (::read(release[0], &ignored, 1) > 0)
            ;
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char ignored;
    ASSERT_EQ(::read(held[0], &ignored, 1), 0);
    ::close(held[0]);

    {
        IniFile reader;
        reader.setFileName(path.c_str(), nullptr);
        ASSERT_EQ(reader.open(0), 1);
        EXPECT_STREQ(reader.readString("s", "k", nullptr), "v");
        reader.close();
    }
    Outcome o = runBounded(dir.path().string(), {"get", "-s", "s", "p.ini", "k"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "v\n");
    EXPECT_EQ(readFile(path), "[s]\r\nk = v\r\n");

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

#else
// Windows has no FIFOs nor device nodes of a user's making, and links only for privileged
// users: a directory and the null device stand for what is no profile.
TEST(IniFileSpecialFiles, AreRefusedAtOnceWithTheirReasonAndLeftAsTheyAre) {
    ProfileDir dir;
    const std::string here = dir.path().string();
    std::filesystem::create_directory(dir / "p.ini");
    for (const char* name : {"p.ini", "NUL"}) {
        std::vector<std::vector<std::string>> commands = {{"get", name, "k"},
                                                          {"get", "-s", "s", name, "k"},
                                                          {"set", name, "k", "v"},
                                                          {"del", name, "k"}};
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(name) + " " + command[0]);
            std::vector<std::string> argv{INIFILE_COMMAND};
            argv.insert(argv.end(), command.begin(), command.end());
            Outcome o = testing_support::runProgram(INIFILE_COMMAND, argv, here,
                                                    testing_support::currentEnvironment());
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find(std::string(name) + ": "), std::string::npos) << o.err;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p.ini"));
    EXPECT_EQ(namesIn(here), std::vector<std::string>{"p.ini"});
}
#endif

} // namespace
