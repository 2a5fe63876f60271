// The change watch: quiet while nothing it watches changes, and told of every change another
// process makes to the file or to any name on the way to it; refused where it could not be
// exact.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "../common/scratch.h"
#include "platform/fs.h"
#include "platform/watch.h"

#if !defined(_WIN32)
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace platform;
using testing_support::ScratchDir;
using testing_support::writeFile;

namespace {

#if defined(__linux__)

// A scratch directory in the test's own working folder, out of the system's temporary
// directory: a watch on a directory is told of every entry any process makes or removes in
// it, and a burst of them in a busy shared directory overflows the watch's queue, after which
// the watch rightly says changed. Where nothing else comes or goes, quiet means unchanged.
// The watch tells every mount that comes or goes as well, so the test first moves, where it
// may, to a mount namespace of its own, which no other program's mount reaches.
ScratchDir quietScratch() {
    static const bool ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    static_cast<void>(ownMounts);
    return ScratchDir(std::filesystem::current_path());
}

// Opens the file for reading, as a reader of a profile does.
File openedFile(const std::string& path) {
    File file;
    EXPECT_TRUE(file.open(path.c_str(), File::forRead | File::regularOnly));
    return file;
}

struct Change {
    const char* what;
    const char* script; // run by the shell in the scratch directory, which holds d/p.ini
    bool seen;
};

const Change changes[] = {
    {"nothing done", ":", false},
    {"another file made and removed beside it", "echo x > d/q && rm d/q", false},
    {"another directory renamed on its way", "mkdir e && mv e f", false},
    {"written in place", "printf 'B' | dd of=d/p.ini conv=notrunc status=none", true},
    {"written in place, its time put back",
     "touch -r d/p.ini t && printf 'B' | dd of=d/p.ini conv=notrunc status=none && "
     "touch -r t d/p.ini",
     true},
    {"appended to", "echo more >> d/p.ini", true},
    {"truncated", ": > d/p.ini", true},
    {"written through another link", "ln d/p.ini l && echo x >> l", true},
    {"its mode changed", "chmod 600 d/p.ini", true},
    {"replaced by a rename", "echo new > d/q && mv d/q d/p.ini", true},
    {"removed and made anew", "rm d/p.ini && echo new > d/p.ini", true},
    {"renamed away", "mv d/p.ini d/old.ini", true},
    {"its directory swapped for another", "mv d d.old && mkdir d && echo new > d/p.ini", true},
    {"a directory above it swapped for another",
     "mv ../\"$(basename \"$PWD\")\" ../\"$(basename \"$PWD\")\".old && mkdir -p \"$PWD/d\" && "
     "echo new > \"$PWD/d/p.ini\" && rm -rf \"$PWD.old\"",
     true},
};

TEST(ChangeWatch, SeesEveryChangeToTheFileOrItsPathAndNothingElse) {
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ScratchDir dir = quietScratch();
        std::filesystem::create_directory(dir.path() / "d");
        std::string path = dir / "d/p.ini";
        writeFile(path, "[s]\nA=1\n");
        File file = openedFile(path);
        ChangeWatch watch;
        ASSERT_FALSE(watch.arm(path.c_str(), file));
        EXPECT_FALSE(watch.changed());
        auto outcome = testing_support::runProgram("/bin/sh", {"sh", "-c", c.script},
                                                   dir.path().string(), {"PATH=/usr/bin:/bin"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(watch.changed(), c.seen);
        // Once seen, a change stays seen until the watch is armed again.
        EXPECT_EQ(watch.changed(), c.seen);
    }
}

TEST(ChangeWatch, WatchesTheFileByEveryNameThatLeadsToItAndRefusesAnother) {
    ScratchDir dir = quietScratch();
    std::filesystem::create_directory(dir.path() / "d");
    std::string path = dir / "d/p.ini";
    writeFile(path, "x\n");
    writeFile(dir / "d/other.ini", "y\n");
    std::filesystem::create_directories(dir.path() / "e/d");
    writeFile(dir / "e/d/p.ini", "x\n");
    std::filesystem::create_directory_symlink("d", dir.path() / "dl");
    std::filesystem::create_symlink("p.ini", dir.path() / "d/link.ini");
    std::filesystem::create_symlink(dir / "dl/p.ini", dir.path() / "far.ini");
    struct Case {
        const char* what;
        std::string path;
        const char* change; // run by the shell in the scratch directory
        bool armed;
        // Where this process goes after arming, from the scratch directory; none: it stays.
        const char* moveTo = nullptr;
    } cases[] = {
        {.what = "a relative path", .path = "d/p.ini", .change = "echo >> d/p.ini", .armed = true},
        {.what = "a relative path, the process gone to where it names another file",
         .path = "d/p.ini",
         .change = ":",
         .armed = true,
         .moveTo = "e"},
        {.what = "a path through a linked directory",
         .path = dir / "dl/p.ini",
         .change = "echo >> d/p.ini",
         .armed = true},
        {.what = "a link to the file, the link replaced",
         .path = dir / "d/link.ini",
         .change = "ln -sf other.ini d/link.ini",
         .armed = true},
        {.what = "a chain of links, the linked directory replaced",
         .path = dir / "far.ini",
         .change = "ln -sfn /nowhere dl",
         .armed = true},
        {.what = "a path with a step back",
         .path = dir / "d/../d/p.ini",
         .change = "chmod 600 d/p.ini",
         .armed = true},
        {.what = "a path naming another file",
         .path = dir / "d/other.ini",
         .change = ":",
         .armed = false},
    };
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File file = openedFile(path);
        ChangeWatch watch;
        Error refused = watch.arm(c.path.c_str(), file);
        // The system's reason, should a limit of the system's (on watches, say) refuse it.
        EXPECT_EQ(watch.armed(), c.armed) << refused.message();
        if (!c.armed) {
            EXPECT_EQ(refused.code(), ErrorCode::unsupported);
            EXPECT_TRUE(watch.changed());
            continue;
        }
        EXPECT_FALSE(watch.changed());
        auto outcome = testing_support::runProgram("/bin/sh", {"sh", "-c", c.change},
                                                   dir.path().string(), {"PATH=/usr/bin:/bin"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        if (c.moveTo != nullptr)
            std::filesystem::current_path(dir.path() / c.moveTo);
        EXPECT_TRUE(watch.changed());
        std::filesystem::current_path(dir.path());
    }
    std::filesystem::current_path(here);
}

TEST(ChangeWatch, IsNotTrustedInAChildHoweverMade) {
    ScratchDir dir = quietScratch();
    std::string path = dir / "p.ini";
    writeFile(path, "x\n");
    File file = openedFile(path);
    // By the C library's fork, with its handlers, and by the system's own call, without them.
    for (bool handlers : {true, false}) {
        SCOPED_TRACE(handlers ? "fork" : "clone");
        ChangeWatch watch;
        ASSERT_FALSE(watch.arm(path.c_str(), file));
        pid_t child =
            handlers ? ::fork() : static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A watch armed in the child is its own, and quiet.
            ChangeWatch own;
            bool quiet = !own.arm(path.c_str(), file) && !own.changed();
            ::_exit(watch.changed() && quiet ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(watch.changed());
    }
    // A watch armed anew in this process is quiet again.
    ChangeWatch later;
    ASSERT_FALSE(later.arm(path.c_str(), file));
    EXPECT_FALSE(later.changed());
}

// A child's watch shares its queue of events with the parent's, which may take them first: a
// change after the child was made, seen by the parent and invisible in the file's own status
// (its directory swapped for another), must still be a change to the child, however made.
TEST(ChangeWatch, InAChildSeesAChangeWhoseEventsTheParentTook) {
    for (bool handlers : {true, false}) {
        SCOPED_TRACE(handlers ? "fork" : "clone");
        ScratchDir dir = quietScratch();
        std::filesystem::create_directory(dir.path() / "d");
        std::string path = dir / "d/p.ini";
        writeFile(path, "x\n");
        File file = openedFile(path);
        ChangeWatch watch;
        ASSERT_FALSE(watch.arm(path.c_str(), file));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t child =
            handlers ? ::fork() : static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
        if (child == 0) {
            // Waits until the parent has changed the path and read the events; an end of the
            // pipe without a byte (the parent gone early) is as good.
            char byte;
            ::close(go[1]);
            (void)!::read(go[0], &byte, 1);
            ::_exit(watch.changed() ? 0 : 1);
        }
        ::close(go[0]);
        auto outcome = testing_support::runProgram("/bin/sh", {"sh", "-c", "mv d d.old && mkdir d"},
                                                   dir.path().string(), {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(watch.changed());
        ::close(go[1]);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

#else

TEST(ChangeWatch, IsNotOfferedHereSoEveryUseChecksTheFile) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "x\n");
    File file;
    ASSERT_TRUE(file.open(path.c_str(), File::forRead | File::regularOnly));
    ChangeWatch watch;
    EXPECT_EQ(watch.arm(path.c_str(), file).code(), ErrorCode::unsupported);
    EXPECT_TRUE(watch.changed());
}

#endif

} // namespace
