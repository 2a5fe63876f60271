// A disk that is full when a profile is rewritten: every writer (the classic class, the snapshot
// class and the command) leaves the profile with every byte it had and fails with the system's
// reason. The disk is a small memory file system, mounted in this test's own mount namespace.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "../common/run_program.h"
#include "profile_dir.h"
#include "vorlex/inifile.h"
#include "vorlex/profile.h"

using profile_test::namesIn;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

// A file system of a megabyte mounted on a folder, gone with the object.
class SmallDisk {
public:
    explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {
        mounted_ = ::mount("none", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

    // Takes every block still free with a file of the given name; false when the disk never
    // said it was full.
    bool fill(const std::string& name) const {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// About 300 KB with one line longer than a lookup's piece, which the edits read whole.
std::string profileWithALongLine() {
    std::string text = "; " + std::string(2000, 'c') + "\r\n[s]\r\n";
    for (int i = 0; i < 8000; ++i)
        text += "key" + std::to_string(i) + " = a value of some length\r\n";
    return text + "k = old\r\n";
}

// What one writer tells of its rewrite of p.ini in the folder: "" when it reported success,
// else the reason it gave.
struct Writer {
    const char* what;
    std::function<std::string(const std::string& folder)> rewrite;
};

const Writer writers[] = {
    {.what = "IniFile's writeString",
     .rewrite =
         [](const std::string& folder) {
             IniFile p;
             std::string path = folder + "/p.ini";
             p.setFileName(path.c_str(), nullptr);
             if (p.open(0) != 1)
                 return std::string("not opened");
             return p.writeString("s", "k", "new") == 1 ? std::string() : p.lastError();
         }},
    {.what = "IniFile's batch",
     .rewrite =
         [](const std::string& folder) {
             IniFile p;
             std::string path = folder + "/p.ini";
             p.setFileName(path.c_str(), nullptr);
             if (p.open(0) != 1)
                 return std::string("not opened");
             IniFile::Edits edits;
             edits.set("s", "k", "new");
             edits.set("t", "j", "1");
             return p.apply(edits) == 1 ? std::string() : p.lastError();
         }},
    {.what = "a Profile's commit",
     .rewrite =
         [](const std::string& folder) {
             try {
                 vorlex::Profile p = vorlex::Profile::load(folder + "/p.ini");
                 p.edit().set("s", "k", "new").commit();
                 return std::string();
             } catch (const vorlex::ProfileError& e) {
                 return std::string(e.what());
             }
         }},
    {.what = "the command's set",
     .rewrite =
         [](const std::string& folder) {
             testing_support::Outcome run = testing_support::runProgram(
                 INIFILE_COMMAND, {INIFILE_COMMAND, "set", "-s", "s", "p.ini", "k", "new"}, folder,
                 testing_support::currentEnvironment());
             return run.status == 0 ? std::string() : run.err;
         }},
};

TEST(FullDisk, EveryWriterKeepsEveryByteOfTheProfileAndFailsWithTheReason) {
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "the test mounts in a namespace of its own";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ProfileDir dir;
    const std::string folder = dir.path().string();
    SmallDisk disk(folder);
    ASSERT_TRUE(disk.mounted()) << std::strerror(errno);
    const std::string before = profileWithALongLine();
    for (const Writer& c : writers) {
        SCOPED_TRACE(c.what);
        writeFile(folder + "/p.ini", before);
        ASSERT_TRUE(disk.fill(folder + "/filler"));
        std::string reason = c.rewrite(folder);
        EXPECT_NE(reason.find(std::strerror(ENOSPC)), std::string::npos) << reason;
        // (Compared as a whole: the difference of two texts this long is too big to print.)
        EXPECT_TRUE(readFile(folder + "/p.ini") == before);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"filler", "p.ini"}));
        ASSERT_EQ(::unlink((folder + "/filler").c_str()), 0);
    }
}

} // namespace

#endif
