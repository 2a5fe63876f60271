// The whole-file, existence, delete, move and size routines on real files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/scratch.h"
#include "platform/fs.h"
#include "vorlex/support.h"

using namespace support;
using testing_support::exists;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::setImmutable;
using testing_support::writeFile;

namespace {

// Bytes that a text-mode copy would change: line ends, Ctrl-Z and a NUL among them.
std::string binaryContent(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    data.replace(0, 6, "\r\n\x1a\0\n\r", 6);
    return data;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(CopyFile, CopiesEveryByteUntranslated) {
    ScratchDir dir;
    const std::size_t sizes[] = {0, 1, 1023, 1024, 1025, 16384, (3u << 20) + 17};
    for (std::size_t size : sizes) {
        std::string data = binaryContent(size);
        writeFile(dir / "source", data);
        writeFile(dir / "target", "old content that is longer than some sources");
        ASSERT_EQ(copyFile((dir / "target").c_str(), (dir / "source").c_str()), 0) << size;
        EXPECT_EQ(readFile(dir / "target"), data) << size;
    }
}

TEST(CopyFile, AppendFileAddsToTheEndAndCreatesAMissingTarget) {
    ScratchDir dir;
    writeFile(dir / "part", "tail\r\n");
    ASSERT_EQ(appendFile((dir / "new").c_str(), (dir / "part").c_str()), 0);
    EXPECT_EQ(readFile(dir / "new"), "tail\r\n");
    std::string big = binaryContent(2 << 20);
    writeFile(dir / "big", big);
    ASSERT_EQ(appendFile((dir / "new").c_str(), (dir / "big").c_str()), 0);
    EXPECT_EQ(readFile(dir / "new"), "tail\r\n" + big);
}

TEST(CopyFile, ReportsEachFailure) {
    ScratchDir dir;
    writeFile(dir / "source", binaryContent(200000));
    // A missing source opens nothing and creates no target.
    EXPECT_EQ(copyFile((dir / "target").c_str(), (dir / "missing").c_str()), -1);
    EXPECT_FALSE(exists(dir / "target"));
    // A target that cannot be created.
    EXPECT_EQ(copyFile((dir / "no/such/dir").c_str(), (dir / "source").c_str()), -1);
    EXPECT_EQ(copyFile(dir.path().c_str(), (dir / "source").c_str()), -1);
    // A directory as the source.
    EXPECT_EQ(copyFile((dir / "target").c_str(), dir.path().c_str()), -1);
    // A full disk: every write fails.
    EXPECT_EQ(copyFile("/dev/full", (dir / "source").c_str()), -1);
    EXPECT_EQ(appendFile("/dev/full", (dir / "source").c_str()), -1);
    // An empty source copies onto a full disk without writing anything.
    writeFile(dir / "empty", "");
    EXPECT_EQ(copyFile("/dev/full", (dir / "empty").c_str()), 0);
    // A file copied onto itself under another name is refused and keeps its data.
    std::string sameFile = dir.path().string() + "/./source";
    EXPECT_EQ(copyFile(sameFile.c_str(), (dir / "source").c_str()), -1);
    EXPECT_EQ(appendFile(sameFile.c_str(), (dir / "source").c_str()), -1);
    EXPECT_EQ(readFile(dir / "source"), binaryContent(200000));
    // A read error ends the copy as a failure, not as the end of the source.
    EXPECT_EQ(copyFile((dir / "target").c_str(), "/proc/self/mem"), -1);
}

TEST(FileExists, SeesFilesAndDirectoriesOfEveryKind) {
    ScratchDir dir;
    writeFile(dir / ".hidden", "x");
    writeFile(dir / "plain", "x");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    const std::pair<std::string, int> cases[] = {
        {dir / ".hidden", 1}, {dir / "plain", 1},    {dir / "fifo", 1},
        {dir / "sub", 1},     {dir / "sub/", 1},     {dir / "missing", 0},
        {dir / "plain/x", 0}, {dir / "dangling", 1}, {"", 0},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(fileExists(path.c_str()), expected) << path;
    // Backslashes separate as slashes do.
    std::string dosName = dir.path().string() + "\\sub\\..\\plain";
    EXPECT_EQ(fileExists(dosName.c_str()), 1);
}

TEST(DirExists, LeavesTheCurrentDirectoryAsItWas) {
    ScratchDir dir(true);
    std::filesystem::create_directory("sub");
    writeFile("file", "x");
    auto before = std::filesystem::current_path();
    const std::pair<const char*, int> cases[] = {
        {"sub", 1}, {"sub\\", 1}, {".", 1}, {"/", 1}, {"file", 0}, {"missing", 0}, {"", 0},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(dirExists(path), expected) << path;
        EXPECT_EQ(std::filesystem::current_path(), before) << path;
    }
}

class RemoveFiles : public ::testing::Test {
protected:
    ScratchDir dir{true};
    void SetUp() override {
        std::filesystem::create_directory("d");
        for (const char* name : {"d/a.txt", "d/b.txt", "d/c.log", "d/.d.txt", "d/ro.txt"})
            writeFile(name, "data");
        ::chmod("d/ro.txt", 0444);
        ASSERT_EQ(::mkfifo("d/fifo.txt", 0600), 0);
        std::filesystem::create_directory("d/sub.txt");
    }
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("d"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RemoveFiles, DeletesMatchingFilesOfEveryAttributeButNoDirectoryOrDotName) {
    EXPECT_EQ(removeFiles("d\\*.txt"), 0);
    EXPECT_EQ(left(), (std::vector<std::string>{".d.txt", "c.log", "sub.txt"}));
}

TEST_F(RemoveFiles, MatchesByPatternOrExactName) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"d/?.txt", {".d.txt", "c.log", "fifo.txt", "ro.txt", "sub.txt"}},
        {"d/c.log", {".d.txt", "a.txt", "b.txt", "fifo.txt", "ro.txt", "sub.txt"}},
        {"d/*.*", {".d.txt", "sub.txt"}},
    };
    for (const auto& [pattern, expected] : cases) {
        std::filesystem::remove_all("d");
        SetUp();
        EXPECT_EQ(removeFiles(pattern), 0) << pattern;
        EXPECT_EQ(left(), expected) << pattern;
    }
}

TEST_F(RemoveFiles, NothingMatchingIsNoFailure) {
    auto before = left();
    for (const char* pattern : {"d/*.none", "missing/*.*", "missing/file", "d/", ""})
        EXPECT_EQ(removeFiles(pattern), 0) << pattern;
    EXPECT_EQ(left(), before);
}

TEST_F(RemoveFiles, StopsAtTheFirstFailedDelete) {
    // The search reports entries in directory order; the one that cannot go splits them.
    std::filesystem::remove_all("d");
    std::filesystem::create_directory("d");
    std::vector<std::string> order;
    for (int i = 0; i < 8; ++i)
        writeFile("d/f" + std::to_string(i), "x");
    for (const auto& e : std::filesystem::directory_iterator("d"))
        order.push_back(e.path().filename().string());
    const std::string stuck = order[3];
    ::chmod(("d/" + stuck).c_str(), 0444);
    bool immutable = setImmutable("d/" + stuck, true);
    if (!immutable)
        ::chmod("d", 0555); // without the right to make a file immutable, lock the directory
    EXPECT_EQ(removeFiles("d/f*"), -1);
    if (immutable)
        setImmutable("d/" + stuck, false);
    ::chmod("d", 0755);
    auto remaining = left();
    std::vector<std::string> expected(immutable ? order.begin() + 3 : order.begin(), order.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(remaining, expected);
    // The file that stayed keeps its read-only attribute.
    struct stat st {};
    ASSERT_EQ(::stat(("d/" + stuck).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(RemoveFiles, NamesEntriesThroughTheDirectoryItSearched) {
    // A backslash before a later slash: the search reads d/sub.txt, so its entry is deleted
    // there, never a file of that name in d.
    writeFile("d/sub.txt/a.txt", "inner");
    EXPECT_EQ(removeFiles("d\\sub.txt/a.txt"), 0);
    EXPECT_FALSE(exists("d/sub.txt/a.txt"));
    EXPECT_TRUE(exists("d/a.txt"));
    // A drive letter without directory names a file in the current directory on this system.
    writeFile("C:name", "x");
    writeFile("name", "keep");
    EXPECT_EQ(removeFiles("C:name"), 0);
    EXPECT_FALSE(exists("C:name"));
    EXPECT_EQ(readFile("name"), "keep");
}

class MoveFile : public ::testing::Test {
protected:
    ScratchDir dir{true};
    void SetUp() override {
        // On this system "C:" and "D:" are plain directory names, which lets a test see
        // which way a move between drive letters goes.
        std::filesystem::create_directory("C:");
        std::filesystem::create_directory("c:");
        std::filesystem::create_directory("D:");
        writeFile("C:/A.ZIP", "archive");
    }
};

TEST_F(MoveFile, RenamesWithinADriveAndCopiesAcrossDrives) {
    struct Case {
        const char* source;
        const char* target;
        bool renamed; // the same file under a new name, rather than a copy
    };
    const Case cases[] = {
        {"C:\\A.ZIP", "D:\\A.ZIP", false}, {"C:\\A.ZIP", "c:\\B.ZIP", true},
        {"C:\\A.ZIP", "C:\\B.ZIP", true},  {"C:\\A.ZIP", "B.ZIP", false},
        {"C:/A.ZIP", "C:/A.BAK", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        std::string source = platform::systemPath(c.source);
        std::string target = platform::systemPath(c.target);
        writeFile(source, "archive");
        ino_t inode = inodeOf(source);
        ASSERT_EQ(moveFile(c.source, c.target), 0);
        EXPECT_FALSE(exists(source));
        EXPECT_EQ(readFile(target), "archive");
        EXPECT_EQ(inodeOf(target) == inode, c.renamed);
        std::filesystem::remove(target);
    }
}

TEST_F(MoveFile, NeverReplacesAnExistingTarget) {
    writeFile("old.zip", "new archive");
    writeFile("old.bak", "older backup");
    EXPECT_EQ(moveFile("old.zip", "old.bak"), -1);
    EXPECT_EQ(readFile("old.zip"), "new archive");
    EXPECT_EQ(readFile("old.bak"), "older backup");
    EXPECT_EQ(moveFile("missing.zip", "new.bak"), -1);
    EXPECT_FALSE(exists("new.bak"));
}

TEST_F(MoveFile, KeepsTheSourceWhenTheCopyFails) {
    EXPECT_EQ(moveFile("C:\\A.ZIP", "D:\\no\\such\\A.ZIP"), -1);
    EXPECT_EQ(readFile("C:/A.ZIP"), "archive");
    EXPECT_EQ(moveFile("C:\\A.ZIP", "/dev/full"), -1);
    EXPECT_EQ(readFile("C:/A.ZIP"), "archive");
    // Another spelling of the same file is no second drive: the file keeps its data.
    EXPECT_EQ(moveFile("./C:/A.ZIP", "C:/A.ZIP"), -1);
    EXPECT_EQ(readFile("C:/A.ZIP"), "archive");
}

TEST_F(MoveFile, DeletesExactlyTheFileItCopied) {
    writeFile("C:/a*", "starred");
    writeFile("C:/ab", "other");
    writeFile("C:/.a", "dot");
    ::chmod("C:/a*", 0444);
    EXPECT_EQ(moveFile("C:\\a*", "D:\\moved"), 0);
    EXPECT_EQ(readFile("D:/moved"), "starred");
    EXPECT_FALSE(exists("C:/a*"));
    EXPECT_EQ(readFile("C:/ab"), "other");
    EXPECT_EQ(readFile("C:/.a"), "dot");
}

TEST(TotalFileSize, CountsOnlyPlainFiles) {
    ScratchDir dir(true);
    writeFile("a.txt", std::string(100, 'a'));
    writeFile("b.txt", std::string(20, 'b'));
    writeFile("README", std::string(3, 'r'));
    writeFile(".hidden.txt", std::string(1000, 'h'));
    ASSERT_EQ(::mkfifo("fifo.txt", 0600), 0);
    std::filesystem::create_directory("sub.txt");
    writeFile("sub.txt/inner.txt", std::string(5000, 'i'));
    writeFile("ro.txt", std::string(7, 'r'));
    ::chmod("ro.txt", 0444);
    const std::pair<const char*, std::int32_t> cases[] = {
        {"*.txt", 127},     {"a.txt", 100},           {"*.*", 130},   {"*", 130},
        {"?.txt", 120},     {".hidden.txt", 0},       {"sub.txt", 0}, {"*.none", 0},
        {"missing/*.*", 0}, {"sub.txt\\*.txt", 5000},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(totalFileSize(pattern), expected) << pattern;
}

TEST(TotalFileSize, StaysAtTheLargestTotalBeyondThirtyTwoBits) {
    ScratchDir dir(true);
    // Sparse files: sizes of 3 GiB each without the disk space.
    for (const char* name : {"one.dat", "two.dat"}) {
        int fd = ::open(name, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
        ::close(fd);
    }
    EXPECT_EQ(totalFileSize("*.dat"), 2147483647);
}

} // namespace
