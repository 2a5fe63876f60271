// Rewriting files through the platform layer: regular-only opens and their errors, file
// identity, the writers' lock across processes, and the replacement through a temporary that
// is removed when abandoned, kept while its writer lives and cleared once it is gone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    template <typename Step> explicit Child(Step step) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go_[1]);
            int code = step();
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

TEST(RegularOnly, RefusesWhatIsNoPlainFileAndSaysWhy) {
    ScratchDir dir(true);
    writeFile("plain", "text");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    ASSERT_EQ(::mkdir("directory", 0755), 0);
    ASSERT_EQ(::symlink("loop2", "loop1"), 0);
    ASSERT_EQ(::symlink("loop1", "loop2"), 0);
    ASSERT_EQ(::symlink("missing", "dangling"), 0);
    ASSERT_EQ(::symlink("/dev/zero", "device"), 0);
    struct Case {
        const char* name;
        unsigned mode;
        ErrorCode code;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        File file;
        Error reason;
        bool opened = file.open(c.name, c.mode | File::regularOnly, &reason);
        EXPECT_EQ(opened, c.code == ErrorCode::none);
        EXPECT_EQ(reason.code(), c.code);
        EXPECT_EQ(reason.message().empty(), c.code == ErrorCode::none);
    }
    // A write through a dangling link creates the link's target.
    File created;
    ASSERT_TRUE(created.open("dangling", File::forWrite | File::create | File::regularOnly));
    EXPECT_TRUE(std::filesystem::is_regular_file("missing"));
}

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

    writeFile("a", "longer");
    ASSERT_FALSE(identityOf("a", again));
    EXPECT_TRUE(again.sameFile(first));
    EXPECT_FALSE(again.unchanged(first));
    writeFile("b", "one");
    ASSERT_EQ(::rename("b", "a"), 0);
    ASSERT_FALSE(identityOf("a", again));
    EXPECT_FALSE(again.sameFile(first));
    EXPECT_EQ(identityOf("absent", again).code(), ErrorCode::notFound);
}

TEST(Replacement, PutsTheNewContentInPlaceOrLeavesTheOldOne) {
    ScratchDir dir(true);
    writeFile("f", "old");
    ASSERT_EQ(::chmod("f", 0640), 0);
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
    struct stat st {};
    ASSERT_EQ(::stat("f", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    EXPECT_EQ(replacement.begin("fifo").code(), ErrorCode::notRegular);
    EXPECT_FALSE(replacement.active());
}

// A temporary whose writer still runs is left alone by the next writer's clean-up; one whose
// writer ended without cleaning up (as a killed one does) goes.
TEST(Replacement, ClearsOnlyTheTemporariesOfWritersThatAreGone) {
    ScratchDir dir(true);
    writeFile("f", "old");
    Child live([] {
        static Replacement pending;
        return pending.begin("f") || !pending.file().writeAll("live", 4) ? 1 : 0;
    });
    Child gone([] {
        static Replacement pending;
        if (pending.begin("f") || !pending.file().writeAll("gone", 4))
            ::_exit(1);
        ::_exit(0); // without destructors: the temporary stays, as after a kill
        return 0;
    });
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
    Child holder([] {
        static WriterLock lock;
        return lock.acquire("f", std::chrono::seconds(60)) ? 1 : 0;
    });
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
