// An edit with a condition (a key that must be there, every line of a key, a section or key to
// rename) decides it on the file as its rewrite reads it under the writers' lock: another
// writer that holds the lock and changes the file first is never undone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

// The writers' lock of a profile, taken the way every writer takes it (flock on a descriptor
// of the file itself), with a way to change the file in place while it is held.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void rewrite(const std::string& text) {
        ASSERT_EQ(::ftruncate(fd_, 0), 0);
        ASSERT_EQ(::pwrite(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
    void release() { ASSERT_EQ(::flock(fd_, LOCK_UN), 0); }

private:
    int fd_;
};

// The command started in the directory, its output going to files there.
pid_t start(const std::string& dir, const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        int out = ::open("command.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("command.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(INIFILE_COMMAND)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(INIFILE_COMMAND, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Whether the process has a descriptor open on the file.
bool holdsOpen(pid_t pid, const std::filesystem::path& file) {
    std::error_code failed;
    std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, failed)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file)
            return true;
    }
    return false;
}

// Waits until the command has gone past every look at the file it could make before the lock:
// it has held the file open for a while, as it does only while it waits for the lock. Where
// the system does not show a process's descriptors, a pause stands in.
void waitForTheLockWait(pid_t pid, const std::string& path) {
    std::filesystem::path file = std::filesystem::canonical(path);
    if (!std::filesystem::exists("/proc/self/fd")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return;
    }
    int seen = 0;
    for (int polls = 0; polls < 1000 && seen < 10; ++polls) {
        seen = holdsOpen(pid, file) ? seen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(seen, 10) << "the command never waited for the lock";
}

int statusOf(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct LockCase {
    const char* name;
    std::string before;
    std::vector<std::string> args;
    std::string meanwhile; // what the lock's holder writes while the command waits
    int status;
    std::string after; // "=" for what the holder wrote
};

TEST_F(IniFileCommand, AConditionIsDecidedOnTheFileAsTheLockHolderLeftIt) {
    const std::vector<LockCase> cases = {
        {.name = "set --existing of a key the holder removed writes nothing and finds none",
         .before = "[s]\nk=1\nj=2\n",
         .args = {"set", "--existing", "-s", "s", "p.ini", "k", "5"},
         .meanwhile = "[s]\nj=2\n",
         .status = 1,
         .after = "="},
        {.name = "set --existing of a key the holder added sets it",
         .before = "[s]\nj=2\n",
         .args = {"set", "--existing", "-s", "s", "p.ini", "k", "5"},
         .meanwhile = "[s]\nj=2\nk=1\n",
         .status = 0,
         .after = "[s]\nj=2\nk = 5\n"},
        {.name = "del --all removes a line of the key the holder added too",
         .before = "[s]\nk=1\nj=2\n",
         .args = {"del", "--all", "-s", "s", "p.ini", "k"},
         .meanwhile = "[s]\nk=1\nj=2\nk=3\n",
         .status = 0,
         .after = "[s]\nj=2\n"},
        {.name = "rename-section of a section the holder removed writes nothing and finds none",
         .before = "[a]\nk=1\n[b]\n",
         .args = {"rename-section", "p.ini", "a", "c"},
         .meanwhile = "[b]\n",
         .status = 1,
         .after = "="},
        {.name = "rename of a key the holder removed writes nothing and finds none",
         .before = "[s]\nk=1\n",
         .args = {"rename", "-s", "s", "p.ini", "k", "n"},
         .meanwhile = "[s]\nj=1\n",
         .status = 1,
         .after = "="},
        {.name = "rename of a key the holder added renames it",
         .before = "[s]\nj=1\n",
         .args = {"rename", "-s", "s", "p.ini", "k", "n"},
         .meanwhile = "[s]\nj=1\nk=2\n",
         .status = 0,
         .after = "[s]\nj=1\nn=2\n"},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        pid_t pid = -1;
        {
            HeldLock lock(path);
            pid = start(dir.path().string(), c.args);
            ASSERT_GT(pid, 0);
            waitForTheLockWait(pid, path);
            lock.rewrite(c.meanwhile);
            lock.release();
        }
        EXPECT_EQ(statusOf(pid), c.status) << readFile(dir / "command.err");
        EXPECT_EQ(readFile(path), c.after == "=" ? c.meanwhile : c.after);
    }
}

} // namespace
