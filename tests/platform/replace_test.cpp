// Rewriting files through the platform layer: regular-only opens and their errors, file
// identity, the writers' lock across processes, and the replacement through a temporary that
// is removed when abandoned, kept while its writer lives and cleared once it is gone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <cstdlib>

#include "../common/run_program.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../common/scratch.h"
#include "platform/fs.h"
#include "platform/replace.h"

using namespace platform;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the children of the tests do, by number: each gives its exit status, or ends the
// process itself to leave without cleaning up.
using Step = int (*)();
const Step steps[] = {
    // 0: a writer whose temporary stays while it lives
    [] {
        static Replacement pending;
        return pending.begin("f") || !pending.file().writeAll("live", 4) ? 1 : 0;
    },
    // 1: a writer that ends without destructors, so that its temporary stays, as after a kill
    [] {
        static Replacement pending;
        if (pending.begin("f") || !pending.file().writeAll("gone", 4))
            std::_Exit(1);
        std::_Exit(0);
        return 0;
    },
    // 2: a holder of the writers' lock
    [] {
        static WriterLock lock;
        return lock.acquire("f", std::chrono::seconds(60)) ? 1 : 0;
    },
};

#if defined(_WIN32)
// The child is this test program started again in the current directory, with the step's
// number and the names of two events in its environment: it runs the step before main, which
// never comes, signals the first event and waits for the second.
constexpr char childVariable[] = "VORLEX_REPLACE_TEST_CHILD";

[[maybe_unused]] const bool childRan = [] {
    const char* request = std::getenv(childVariable);
    if (request == nullptr)
        return false;
    int step = 0;
    char ready[64] = {}, go[64] = {};
    if (std::sscanf(request, "%d %63s %63s", &step, ready, go) != 3)
        std::_Exit(98);
    int code = steps[step]();
    HANDLE readyEvent = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
    HANDLE goEvent = ::OpenEventA(SYNCHRONIZE, FALSE, go);
    ::SetEvent(readyEvent);
    ::WaitForSingleObject(goEvent, INFINITE);
    std::_Exit(code);
}();

class Child {
public:
    explicit Child(int step) {
        static int made = 0;
        std::string base = "Local\\vorlex-replace-test-" + std::to_string(::GetCurrentProcessId()) +
                           "-" + std::to_string(++made);
        std::string readyName = base + "-ready", goName = base + "-go";
        ready_ = ::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
        go_ = ::CreateEventA(nullptr, TRUE, FALSE, goName.c_str());
        char self[MAX_PATH];
        DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program(self, length);
        std::vector<std::string> environment = testing_support::currentEnvironment();
        environment.push_back(std::string(childVariable) + "=" + std::to_string(step) + " " +
                              readyName + " " + goName);
        std::string line = "\"" + program + "\"";
        std::wstring block;
        for (const auto& entry : environment)
            block += testing_support::widened(entry) + L'\0';
        block += L'\0';
        std::wstring wideLine = testing_support::widened(line);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, FALSE,
                              DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                              &startup, &child_))
            throw std::runtime_error("cannot start the child");
        ::CloseHandle(child_.hThread);
        // The child's step is done when it signals, or when it ended without signalling.
        HANDLE either[2] = {ready_, child_.hProcess};
        ::WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }
    ~Child() {
        ::CloseHandle(ready_);
        ::CloseHandle(go_);
        ::CloseHandle(child_.hProcess);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Lets the child go on and gives its exit status.
    int finish() {
        ::SetEvent(go_);
        ::WaitForSingleObject(child_.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(child_.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    HANDLE ready_ = nullptr;
    HANDLE go_ = nullptr;
    PROCESS_INFORMATION child_{};
};
#else
int waitFor(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child process that runs step, tells the parent through a pipe that it did, and then waits
// until the parent lets it go (or ends at once when asked to leave without cleaning up).
class Child {
public:
    explicit Child(int step) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go_[1]);
            int code = steps[step]();
            ::close(ready[1]);
            char ignored;
            while (::read(go_[0], &ignored, 1) > 0)
                ;
            ::_exit(code);
        }
        ::close(ready[1]);
        ::close(go_[0]);
        char ignored;
        while (::read(ready[0], &ignored, 1) > 0)
            ;
        ::close(ready[0]);
    }
    // Lets the child go on and gives its exit status.
    int finish() {
        ::close(go_[1]);
        return waitFor(pid_);
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
};
#endif

// One open with File::regularOnly: the name, the mode, and the error it gives (none for success).
struct OpenCase {
    const char* name;
    unsigned mode;
    ErrorCode code;
};

// Opens each case's name with File::regularOnly and checks that it opens exactly when no error
// is expected, and that any refusal has the case's kind and says why.
template <std::size_t N> void expectRegularOnlyOpens(const OpenCase (&cases)[N]) {
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        File file;
        Error reason;
        bool opened = file.open(c.name, c.mode | File::regularOnly, &reason);
        EXPECT_EQ(opened, c.code == ErrorCode::none);
        EXPECT_EQ(reason.code(), c.code);
        EXPECT_EQ(reason.message().empty(), c.code == ErrorCode::none);
    }
}

#if !defined(_WIN32)
TEST(RegularOnly, RefusesWhatIsNoPlainFileAndSaysWhy) {
    ScratchDir dir(true);
    writeFile("plain", "text");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    ASSERT_EQ(::mkdir("directory", 0755), 0);
    ASSERT_EQ(::symlink("loop2", "loop1"), 0);
    ASSERT_EQ(::symlink("loop1", "loop2"), 0);
    ASSERT_EQ(::symlink("missing", "dangling"), 0);
    ASSERT_EQ(::symlink("/dev/zero", "device"), 0);
    const OpenCase cases[] = {
        {.name = "plain", .mode = File::forRead, .code = ErrorCode::none},
        {.name = "fifo", .mode = File::forRead, .code = ErrorCode::notRegular},
        {.name = "fifo", .mode = File::forWrite, .code = ErrorCode::notRegular},
        {.name = "device", .mode = File::forRead, .code = ErrorCode::notRegular},
        {.name = "directory", .mode = File::forRead, .code = ErrorCode::notRegular},
        {.name = "loop1", .mode = File::forRead, .code = ErrorCode::linkLoop},
        {.name = "loop1", .mode = File::forWrite | File::create, .code = ErrorCode::linkLoop},
        {.name = "dangling", .mode = File::forRead, .code = ErrorCode::notFound},
        {.name = "absent", .mode = File::forRead, .code = ErrorCode::notFound},
    };
    expectRegularOnlyOpens(cases);
    // A write through a dangling link creates the link's target.
    File created;
    ASSERT_TRUE(created.open("dangling", File::forWrite | File::create | File::regularOnly));
    EXPECT_TRUE(std::filesystem::is_regular_file("missing"));
}
#else
// No FIFOs here, and links only for privileged users: a device and a directory stand for
// what is no plain file.
TEST(RegularOnly, RefusesWhatIsNoPlainFileAndSaysWhy) {
    ScratchDir dir(true);
    writeFile("plain", "text");
    std::filesystem::create_directory("directory");
    const OpenCase cases[] = {
        {.name = "plain", .mode = File::forRead, .code = ErrorCode::none},
        {.name = "NUL", .mode = File::forRead, .code = ErrorCode::notRegular},
        {.name = "NUL", .mode = File::forWrite, .code = ErrorCode::notRegular},
        {.name = "directory", .mode = File::forRead, .code = ErrorCode::notRegular},
        {.name = "directory", .mode = File::forWrite | File::create, .code = ErrorCode::notRegular},
        {.name = "absent", .mode = File::forRead, .code = ErrorCode::notFound},
        {.name = "nodir/absent",
         .mode = File::forWrite | File::create,
         .code = ErrorCode::notFound},
    };
    expectRegularOnlyOpens(cases);
}
#endif

TEST(FileIdentity, TellsTheSameFileAndItsChanges) {
    ScratchDir dir(true);
    writeFile("a", "one");
    FileIdentity first, again, other;
    ASSERT_FALSE(identityOf("a", first));
    ASSERT_FALSE(identityOf("a", again));
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(first.size, 3);
    EXPECT_TRUE(first.unchanged(again));
    File open;
    ASSERT_TRUE(open.open("a", File::forRead));
    ASSERT_FALSE(open.identity(other));
    EXPECT_TRUE(other.sameFile(first));
    open.close(); // Windows renames nothing over an open file

    writeFile("a", "longer");
    ASSERT_FALSE(identityOf("a", again));
    EXPECT_TRUE(again.sameFile(first));
    EXPECT_FALSE(again.unchanged(first));
    writeFile("b", "one");
    std::filesystem::rename("b", "a");
    ASSERT_FALSE(identityOf("a", again));
    EXPECT_FALSE(again.sameFile(first));
    EXPECT_EQ(identityOf("absent", again).code(), ErrorCode::notFound);
}

TEST(Replacement, PutsTheNewContentInPlaceOrLeavesTheOldOne) {
    ScratchDir dir(true);
    writeFile("f", "old");
#if defined(_WIN32)
    ASSERT_TRUE(::SetFileAttributesA("f", FILE_ATTRIBUTE_HIDDEN));
#else
    ASSERT_EQ(::chmod("f", 0640), 0);
#endif
    {
        Replacement abandoned;
        ASSERT_FALSE(abandoned.begin("f"));
        ASSERT_TRUE(abandoned.file().writeAll("new", 3));
        EXPECT_EQ(namesIn(".").size(), 2u);
    } // never committed
    EXPECT_EQ(readFile("f"), "old");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"f"});

    Replacement replacement;
    ASSERT_FALSE(replacement.begin("f"));
    ASSERT_TRUE(replacement.file().writeAll("new", 3));
    EXPECT_FALSE(replacement.commit());
    EXPECT_TRUE(replacement.replaced());
    EXPECT_FALSE(replacement.active());
    EXPECT_EQ(readFile("f"), "new");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"f"});
#if defined(_WIN32)
    EXPECT_NE(::GetFileAttributesA("f") & FILE_ATTRIBUTE_HIDDEN, 0u);
    std::filesystem::create_directory("directory");
    EXPECT_EQ(replacement.begin("directory").code(), ErrorCode::notRegular);
#else
    struct stat st {};
    ASSERT_EQ(::stat("f", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    EXPECT_EQ(replacement.begin("fifo").code(), ErrorCode::notRegular);
#endif
    EXPECT_FALSE(replacement.active());
}

// A commit with a backup suffix keeps the old content under the file's name with the suffix,
// replacing what was there, and only where there is an old file.
TEST(Replacement, KeepsTheOldContentAsTheBackupBeforeReplacingIt) {
    ScratchDir dir(true);
    writeFile("f", "old");
    writeFile("f.bak", "stale");
    Replacement replacement;
    ASSERT_FALSE(replacement.begin("f"));
    ASSERT_TRUE(replacement.file().writeAll("new", 3));
    EXPECT_FALSE(replacement.commit(".bak"));
    EXPECT_EQ(readFile("f"), "new");
    EXPECT_EQ(readFile("f.bak"), "old");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"f", "f.bak"}));

    ASSERT_FALSE(replacement.begin("created"));
    ASSERT_TRUE(replacement.file().writeAll("new", 3));
    EXPECT_FALSE(replacement.commit("~"));
    EXPECT_FALSE(std::filesystem::exists("created~"));
#if !defined(_WIN32)
    // The backup lies beside the file a link leads to, which is replaced, the link kept.
    std::filesystem::create_directory("real");
    writeFile("real/target", "old");
    std::filesystem::create_symlink("real/target", "link");
    ASSERT_FALSE(replacement.begin("link"));
    ASSERT_TRUE(replacement.file().writeAll("new", 3));
    EXPECT_FALSE(replacement.commit("~"));
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(readFile("real/target"), "new");
    EXPECT_EQ(readFile("real/target~"), "old");
#endif
}

// A backup that cannot be put in place fails the commit, the file as it was.
TEST(Replacement, AFailedBackupLeavesTheFileAsItWas) {
    ScratchDir dir(true);
    writeFile("f", "old");
    std::filesystem::create_directory("f~");
    writeFile("f~/inside", "x");
    Replacement replacement;
    ASSERT_FALSE(replacement.begin("f"));
    ASSERT_TRUE(replacement.file().writeAll("new", 3));
    EXPECT_TRUE(replacement.commit("~"));
    EXPECT_FALSE(replacement.replaced());
    EXPECT_FALSE(replacement.active());
    EXPECT_EQ(readFile("f"), "old");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"f", "f~"}));
    EXPECT_EQ(namesIn("f~"), std::vector<std::string>{"inside"});
}

// A temporary whose writer still runs is left alone by the next writer's clean-up; one whose
// writer ended without cleaning up (as a killed one does) goes.
TEST(Replacement, ClearsOnlyTheTemporariesOfWritersThatAreGone) {
    ScratchDir dir(true);
    writeFile("f", "old");
    Child live(0);
    Child gone(1);
    EXPECT_EQ(gone.finish(), 0);
    EXPECT_EQ(namesIn(".").size(), 3u) << "both temporaries are there";

    Replacement mine;
    ASSERT_FALSE(mine.begin("f"));
    EXPECT_EQ(namesIn(".").size(), 3u) << "the live one and this one";
    ASSERT_TRUE(mine.file().writeAll("mine", 4));
    ASSERT_FALSE(mine.commit());
    EXPECT_EQ(readFile("f"), "mine");
    EXPECT_EQ(namesIn(".").size(), 2u);
    EXPECT_EQ(live.finish(), 0); // it too ends without cleaning up
    Replacement next;
    ASSERT_FALSE(next.begin("f"));
    next.abandon();
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"f"});
}

TEST(WriterLock, WaitsForTheHolderUpToItsBound) {
    ScratchDir dir(true);
    writeFile("f", "text");
    Child holder(2);
    WriterLock lock;
    EXPECT_EQ(lock.acquire("f", std::chrono::milliseconds(0)).code(), ErrorCode::timedOut);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_FALSE(lock.acquire("f", std::chrono::seconds(60)));
    EXPECT_TRUE(lock.held());
    lock.release();
    EXPECT_EQ(lock.acquire("absent", std::chrono::seconds(60)).code(), ErrorCode::notFound);
}

} // namespace
