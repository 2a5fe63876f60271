// The whole-file, existence, delete, move and size routines on real files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
// The tests are named after the routines, not after the system's calls these macros name.
#undef CopyFile
#undef MoveFile
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

std::uint64_t fileNumberOf(const std::string& path) {
    platform::FileIdentity identity;
    return platform::identityOf(path.c_str(), identity) ? 0 : identity.file;
}

// An entry that the system counts as a system file: on POSIX a FIFO, on Windows a file with
// the system attribute.
void makeSystemEntry(const std::string& path) {
#if defined(_WIN32)
    writeFile(path, "system");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_SYSTEM)) << path;
#else
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
#endif
}

// A name that the system counts as hidden: a dot name on POSIX; on Windows a dot name is
// hidden only by its attribute, which it is given.
void makeHidden(const std::string& path) {
#if defined(_WIN32)
    DWORD now = ::GetFileAttributesA(path.c_str());
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), now | FILE_ATTRIBUTE_HIDDEN)) << path;
#else
    static_cast<void>(path);
#endif
}

void makeReadOnly(const std::string& path) {
    ASSERT_TRUE(platform::setReadOnly(path.c_str(), true)) << path;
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
    EXPECT_EQ(copyFile(dir.path().string().c_str(), (dir / "source").c_str()), -1);
    // A directory as the source.
    EXPECT_EQ(copyFile((dir / "target").c_str(), dir.path().string().c_str()), -1);
#if !defined(_WIN32)
    // A full disk: every write fails.
    EXPECT_EQ(copyFile("/dev/full", (dir / "source").c_str()), -1);
    EXPECT_EQ(appendFile("/dev/full", (dir / "source").c_str()), -1);
    // An empty source copies onto a full disk without writing anything.
    writeFile(dir / "empty", "");
    EXPECT_EQ(copyFile("/dev/full", (dir / "empty").c_str()), 0);
#endif
    // A file copied onto itself under another name is refused and keeps its data.
    std::string sameFile = dir.path().string() + "/./source";
    EXPECT_EQ(copyFile(sameFile.c_str(), (dir / "source").c_str()), -1);
    EXPECT_EQ(appendFile(sameFile.c_str(), (dir / "source").c_str()), -1);
    EXPECT_EQ(readFile(dir / "source"), binaryContent(200000));
#if defined(_WIN32)
    // A source that another program holds without sharing its reading cannot be copied.
    HANDLE held = ::CreateFileA((dir / "source").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(copyFile((dir / "target").c_str(), (dir / "source").c_str()), -1);
    ::CloseHandle(held);
#else
    // A read error ends the copy as a failure, not as the end of the source.
    EXPECT_EQ(copyFile((dir / "target").c_str(), "/proc/self/mem"), -1);
#endif
}

TEST(FileExists, SeesFilesAndDirectoriesOfEveryKind) {
    ScratchDir dir;
    writeFile(dir / ".hidden", "x");
    writeFile(dir / "plain", "x");
    makeHidden(dir / ".hidden");
    makeSystemEntry(dir / "fifo");
    std::filesystem::create_directory(dir / "sub");
#if defined(_WIN32)
    // No links here: Windows gives them only to privileged users.
    writeFile(dir / "dangling", "x");
#else
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
#endif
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
        makeHidden("d/.d.txt");
        makeReadOnly("d/ro.txt");
        makeSystemEntry("d/fifo.txt");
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
        testing_support::removeTree("d");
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
    testing_support::removeTree("d");
    std::filesystem::create_directory("d");
    std::vector<std::string> order;
    for (int i = 0; i < 8; ++i)
        writeFile("d/f" + std::to_string(i), "x");
    for (const auto& e : std::filesystem::directory_iterator("d"))
        order.push_back(e.path().filename().string());
    const std::string stuck = order[3];
    makeReadOnly("d/" + stuck);
    bool immutable = setImmutable("d/" + stuck, true);
#if !defined(_WIN32)
    if (!immutable)
        ::chmod("d", 0555); // without the right to make a file immutable, lock the directory
#endif
    EXPECT_EQ(removeFiles("d/f*"), -1);
    if (immutable)
        setImmutable("d/" + stuck, false);
#if !defined(_WIN32)
    ::chmod("d", 0755);
#endif
    auto remaining = left();
    std::vector<std::string> expected(immutable ? order.begin() + 3 : order.begin(), order.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(remaining, expected);
    // The file that stayed keeps its read-only attribute.
    unsigned attributes = 0;
    ASSERT_TRUE(platform::getAttributes(("d/" + stuck).c_str(), attributes));
    EXPECT_NE(attributes & platform::attrReadOnly, 0u);
}

TEST_F(RemoveFiles, NamesEntriesThroughTheDirectoryItSearched) {
    // A backslash before a later slash: the search reads d/sub.txt, so its entry is deleted
    // there, never a file of that name in d.
    writeFile("d/sub.txt/a.txt", "inner");
    EXPECT_EQ(removeFiles("d\\sub.txt/a.txt"), 0);
    EXPECT_FALSE(exists("d/sub.txt/a.txt"));
    EXPECT_TRUE(exists("d/a.txt"));
}

#if defined(_WIN32)
TEST_F(RemoveFiles, TakesADriveLetterAloneForThatDrivesCurrentDirectory) {
    std::string drive = std::filesystem::current_path().string().substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    writeFile("name", "x");
    writeFile("d/name", "keep");
    EXPECT_EQ(removeFiles((drive + "name").c_str()), 0);
    EXPECT_FALSE(exists("name"));
    EXPECT_EQ(readFile("d/name"), "keep");
}
#else
TEST_F(RemoveFiles, TakesADriveLetterForPartOfAName) {
    // A drive letter without directory names a file in the current directory on this system.
    writeFile("C:name", "x");
    writeFile("name", "keep");
    EXPECT_EQ(removeFiles("C:name"), 0);
    EXPECT_FALSE(exists("C:name"));
    EXPECT_EQ(readFile("name"), "keep");
}

// On this system "C:" and "D:" are plain directory names, which lets a test see which way a
// move between drive letters goes (the Windows counterparts, on real drives, follow below).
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
        std::uint64_t number = fileNumberOf(source);
        ASSERT_EQ(moveFile(c.source, c.target), 0);
        EXPECT_FALSE(exists(source));
        EXPECT_EQ(readFile(target), "archive");
        EXPECT_EQ(fileNumberOf(target) == number, c.renamed);
        std::filesystem::remove(target);
    }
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
    makeReadOnly("C:/a*");
    EXPECT_EQ(moveFile("C:\\a*", "D:\\moved"), 0);
    EXPECT_EQ(readFile("D:/moved"), "starred");
    EXPECT_FALSE(exists("C:/a*"));
    EXPECT_EQ(readFile("C:/ab"), "other");
    EXPECT_EQ(readFile("C:/.a"), "dot");
}
#endif

#if defined(_WIN32)
// Drive letters are real here: the scratch directory lies on one drive, and the other drive
// is the first other one whose root holds a temporary folder (Wine's Z: is the Linux root).
class MoveFile : public ::testing::Test {
protected:
    ScratchDir dir{true};
    std::string here;  // the scratch directory, with its drive letter
    std::string there; // a fresh folder on another drive
    void SetUp() override {
        here = std::filesystem::current_path().string();
        ASSERT_EQ(here[1], ':');
        DWORD drives = ::GetLogicalDrives();
        for (char letter = 'A'; letter <= 'Z' && there.empty(); ++letter) {
            std::string root = std::string(1, letter) + ":\\tmp";
            if (std::toupper(static_cast<unsigned char>(here[0])) == letter ||
                (drives & (1u << (letter - 'A'))) == 0 ||
                ::GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES)
                continue;
            std::string candidate = root + "\\" + dir.path().filename().string();
            if (::CreateDirectoryA(candidate.c_str(), nullptr))
                there = candidate;
        }
        ASSERT_FALSE(there.empty()) << "no second drive with a temporary folder";
        writeFile("A.ZIP", "archive");
    }
    void TearDown() override { testing_support::removeTree(there); }
};

TEST_F(MoveFile, RenamesWithinADriveAndCopiesAcrossDrives) {
    std::string lower = here;
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    struct Case {
        std::string source;
        std::string target;
        bool renamed; // the same file under a new name, rather than a copy
    };
    const Case cases[] = {
        {here + "\\A.ZIP", there + "\\A.ZIP", false},
        {here + "\\A.ZIP", lower + "\\B.ZIP", true},
        {here + "/A.ZIP", here + "/A.BAK", true},
        {"A.ZIP", "B.ZIP", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        writeFile(c.source, "archive");
        std::uint64_t number = fileNumberOf(c.source);
        ASSERT_EQ(moveFile(c.source.c_str(), c.target.c_str()), 0);
        EXPECT_FALSE(exists(c.source));
        EXPECT_EQ(readFile(c.target), "archive");
        EXPECT_EQ(fileNumberOf(c.target) == number, c.renamed);
        std::filesystem::remove(c.target);
    }
}

TEST_F(MoveFile, KeepsTheSourceWhenTheCopyFails) {
    std::string source = here + "\\A.ZIP";
    EXPECT_EQ(moveFile(source.c_str(), (there + "\\no\\such\\A.ZIP").c_str()), -1);
    EXPECT_EQ(readFile("A.ZIP"), "archive");
    // A directory on the other drive cannot take the archive's content.
    EXPECT_EQ(moveFile(source.c_str(), there.c_str()), -1);
    EXPECT_EQ(readFile("A.ZIP"), "archive");
}

TEST_F(MoveFile, DeletesTheReadOnlySourceItCopied) {
    writeFile("ab", "other");
    makeReadOnly("A.ZIP");
    EXPECT_EQ(moveFile((here + "\\A.ZIP").c_str(), (there + "\\moved").c_str()), 0);
    EXPECT_EQ(readFile(there + "\\moved"), "archive");
    EXPECT_FALSE(exists("A.ZIP"));
    EXPECT_EQ(readFile("ab"), "other");
}
#endif

// The same on both systems: each MoveFile fixture works in a scratch current directory.
TEST_F(MoveFile, NeverReplacesAnExistingTarget) {
    writeFile("old.zip", "new archive");
    writeFile("old.bak", "older backup");
    EXPECT_EQ(moveFile("old.zip", "old.bak"), -1);
    EXPECT_EQ(readFile("old.zip"), "new archive");
    EXPECT_EQ(readFile("old.bak"), "older backup");
    EXPECT_EQ(moveFile("missing.zip", "new.bak"), -1);
    EXPECT_FALSE(exists("new.bak"));
}

TEST(TotalFileSize, CountsOnlyPlainFiles) {
    ScratchDir dir(true);
    writeFile("a.txt", std::string(100, 'a'));
    writeFile("b.txt", std::string(20, 'b'));
    writeFile("README", std::string(3, 'r'));
    writeFile(".hidden.txt", std::string(1000, 'h'));
    makeHidden(".hidden.txt");
    makeSystemEntry("fifo.txt");
    std::filesystem::create_directory("sub.txt");
    writeFile("sub.txt/inner.txt", std::string(5000, 'i'));
    writeFile("ro.txt", std::string(7, 'r'));
    makeReadOnly("ro.txt");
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
        writeFile(name, "");
        std::filesystem::resize_file(name, std::uintmax_t{3} << 30);
    }
    EXPECT_EQ(totalFileSize("*.dat"), 2147483647);
}

} // namespace
