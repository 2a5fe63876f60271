// The file-system services: attribute mapping, wildcard searches and renames on real files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "../common/scratch.h"
#include "platform/fs.h"

using namespace platform;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

namespace {

TEST(WildcardMatch, FollowsTheRulesUsersKnow) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},
        {"*", "anything", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.gz", false},
        {"README.*", "README", true},
        {"README.*", "README.md", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", "a.txt", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.TXT", "a.txt", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"exact", "exact", true},
        {"exact", "exactly", false},
        {"", "", true},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(Attributes, MapPermissionsNamesAndFileTypes) {
    ScratchDir dir(true);
    writeFile("plain", "x");
    writeFile("readonly", "x");
    ::chmod("readonly", 0444);
    writeFile(".hidden", "x");
    ::mkfifo("fifo", 0600);
    std::filesystem::create_directory("sub");
    const std::pair<const char*, unsigned> cases[] = {
        {"plain", attrArchive},
        {"readonly", attrArchive | attrReadOnly},
        {".hidden", attrArchive | attrHidden},
        {"fifo", attrSystem},
        {"sub", attrDirectory},
        {"/dev/null", attrSystem},
    };
    for (const auto& [name, expected] : cases) {
        unsigned attributes = 0;
        ASSERT_TRUE(getAttributes(name, attributes)) << name;
        EXPECT_EQ(attributes, expected) << name;
    }
    unsigned ignored = 0;
    EXPECT_FALSE(getAttributes("missing", ignored));
}

TEST(Attributes, ReadOnlyIsTheOwnersWriteBit) {
    ScratchDir dir(true);
    writeFile("f", "x");
    ::chmod("f", 0664);
    ASSERT_TRUE(setReadOnly("f", true));
    struct stat st {};
    ::stat("f", &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_TRUE(setReadOnly("f", false));
    ::stat("f", &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(setReadOnly("missing", false));
}

std::vector<std::string> search(const char* pattern, unsigned attributeSet) {
    std::vector<std::string> names;
    DirSearch s(pattern, attributeSet);
    DirEntry entry;
    while (s.next(entry))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirSearch, ReportsEntriesWithinTheAttributeSet) {
    ScratchDir dir(true);
    std::filesystem::create_directory("d");
    writeFile("d/a.txt", "12345");
    writeFile("d/.b.txt", "x");
    writeFile("d/ro.txt", "x");
    ::chmod("d/ro.txt", 0444);
    ::mkfifo("d/f.txt", 0600);
    std::filesystem::create_directory("d/s.txt");
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        unsigned set;
        V expected;
    };
    const Case cases[] = {
        {"d/*.txt", 0, V{"a.txt", "ro.txt"}},
        {"d/*.txt", attrHidden, V{".b.txt", "a.txt", "ro.txt"}},
        {"d/*.txt", attrSystem, V{"a.txt", "f.txt", "ro.txt"}},
        {"d/*.txt", attrDirectory, V{"a.txt", "ro.txt", "s.txt"}},
        {"d\\*", 0x37, V{".", "..", ".b.txt", "a.txt", "f.txt", "ro.txt", "s.txt"}},
        {"d/a.txt", 0, V{"a.txt"}},
        {"d/s.txt", 0, V{}},
        {"d/missing", 0x37, V{}},
        {"nodir/*", 0x37, V{}},
        {"d/", 0x37, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search(c.pattern, c.set), c.expected) << c.pattern << " / " << c.set;

    DirSearch s("d/a.*", 0);
    DirEntry entry;
    ASSERT_TRUE(s.next(entry));
    EXPECT_EQ(entry.size, 5);
    EXPECT_EQ(s.directory(), "d/");
    EXPECT_FALSE(s.next(entry));
    EXPECT_EQ(DirSearch("x", 0).directory(), "");
}

TEST(Rename, NeverReplacesUnlessAsked) {
    ScratchDir dir(true);
    writeFile("a", "A");
    writeFile("b", "B");
    EXPECT_EQ(renameNoReplace("a", "b"), -1);
    EXPECT_EQ(readFile("a"), "A");
    EXPECT_EQ(readFile("b"), "B");
    EXPECT_EQ(renameNoReplace("a", "c"), 0);
    EXPECT_EQ(readFile("c"), "A");
    EXPECT_FALSE(testing_support::exists("a"));
    EXPECT_EQ(renameNoReplace("missing", "d"), -1);
    EXPECT_EQ(renameReplace("c", "b"), 0);
    EXPECT_EQ(readFile("b"), "A");
    EXPECT_FALSE(testing_support::exists("c"));
}

TEST(File, CreatesExclusivelyWithoutFollowingLinks) {
    ScratchDir dir(true);
    writeFile("target", "precious");
    std::filesystem::create_symlink("target", "link");
    File f;
    EXPECT_FALSE(f.open("link", File::forWrite | File::create | File::exclusive));
    EXPECT_FALSE(f.open("link", File::forWrite | File::noFollow));
    EXPECT_EQ(readFile("target"), "precious");
    ASSERT_TRUE(f.open("fresh", File::forWrite | File::create | File::exclusive));
    EXPECT_TRUE(f.writeAll("data", 4));
    EXPECT_TRUE(f.sync());
    EXPECT_EQ(f.size(), 4);
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.open(".", File::forRead));
    EXPECT_TRUE(syncDirectoryOf("fresh"));
}

} // namespace
