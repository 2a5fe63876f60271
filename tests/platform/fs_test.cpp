// The file-system services: attribute mapping, wildcard searches and renames on real files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "../common/scratch.h"
#include "platform/fs.h"

using namespace platform;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

namespace {

// Windows compares names without regard to case, and its searches match them so.
#if defined(_WIN32)
constexpr bool caseBlind = true;
#else
// This flag is the expected result of the table rows whose pattern and name differ in case alone,
// so one table serves both kinds of system.
constexpr bool caseBlind = false;
#endif

TEST(WildcardMatch, FollowsTheRulesUsersKnow) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The extension rows go both ways: "*.*" and "README.*" take a name without a dot, yet "*.txt"
    // has to reach the end of the name, so "a.txt.gz" fails. A '?' stands for exactly one
    // character, hence "a?c" refuses "ac". For "a*b*c" on "aXbYbZc" the second star has to run
    // past a later b and take "YbZ". In the last row the star can start at every b and still finds
    // no a.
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
        {"*.TXT", "a.txt", caseBlind},
        {"A?C", "abc", caseBlind},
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

#if !defined(_WIN32)
// POSIX has no attributes of its own: they are read from permissions, names and file types
// (the Windows counterparts, on the files' own attributes, follow at the end).
TEST(Attributes, MapPermissionsNamesAndFileTypes) {
    // The bare names below resolve against the current directory, so the scratch directory has to
    // be the current one while dir lives. Only "/dev/null" is absolute and lies outside it.
    ScratchDir dir(true);
    writeFile("plain", "x");
    // The content goes in before the mode drops to 0444, since an ordinary user could not open the
    // file for writing afterwards.
    writeFile("readonly", "x");
    ::chmod("readonly", 0444);
    writeFile(".hidden", "x");
    ::mkfifo("fifo", 0600);
    std::filesystem::create_directory("sub");
    // The values are compared whole, so a missing bit and an extra bit both fail. A regular file
    // carries attrArchive with its other bits added, while the FIFO, the device and the directory
    // each have one bit and no archive bit.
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
        // A failed call ends the test here, because the value compared next would only be the 0 it
        // started with.
        ASSERT_TRUE(getAttributes(name, attributes)) << name;
        EXPECT_EQ(attributes, expected) << name;
    }
    unsigned ignored = 0;
    // A missing file is told by the return value alone; what is left in the output argument is not
    // checked.
    EXPECT_FALSE(getAttributes("missing", ignored));
}

// Setting and clearing are not mirror images. From 0664, setting takes the write bit from owner
// and group and leaves 0444; clearing gives it back to the owner only, so the result is 0644 and
// the group's bit stays lost.
TEST(Attributes, ReadOnlyIsTheOwnersWriteBit) {
    ScratchDir dir(true);
    writeFile("f", "x");
    ::chmod("f", 0664);
    ASSERT_TRUE(setReadOnly("f", true));
    // The keyword struct is needed because POSIX also has a function named stat, which would
    // otherwise hide the type.
    struct stat st {};
    ::stat("f", &st);
    // The mask drops the file type, which st_mode holds above the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_TRUE(setReadOnly("f", false));
    ::stat("f", &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(setReadOnly("missing", false));
}

#endif

// Runs one search to its end and returns the names. A search that finds nothing, even in a
// directory that does not exist, gives an empty list, so callers cannot tell the two apart here.
std::vector<std::string> search(const char* pattern, unsigned attributeSet) {
    std::vector<std::string> names;
    DirSearch s(pattern, attributeSet);
    // One entry serves all rounds, so its name is copied into the list before the next call fills
    // it again.
    DirEntry entry;
    while (s.next(entry))
        names.push_back(entry.name);
    // A directory yields its entries in no fixed order, so the list is sorted before it is
    // compared. The order is by byte value: ".b.txt" comes before "a.txt", and capitals come
    // before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

#if !defined(_WIN32)
// The attribute set widens a search and does not filter it. Plain files come back whatever the set
// is, and read-only ones too, even for 0; hidden, system and directory entries each appear only
// when their bit is given.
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
    // With attrHidden the list is the one for 0 plus ".b.txt", and nothing is dropped. A backslash
    // separates directories as a slash does. A name without wildcards obeys the set as well, so
    // "d/s.txt" with 0 finds nothing, and "d/" has no name part to match and gives an empty list.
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

    // This search is driven by hand because search() passes on neither the size nor the directory.
    DirSearch s("d/a.*", 0);
    DirEntry entry;
    ASSERT_TRUE(s.next(entry));
    EXPECT_EQ(entry.size, 5);
    // The directory keeps its separator, so directory() followed by entry.name is a usable path:
    // "d/" and "a.txt" give "d/a.txt".
    EXPECT_EQ(s.directory(), "d/");
    EXPECT_FALSE(s.next(entry));
    // A pattern without a directory gives an empty string and not ".", so the same joining still
    // yields the bare name.
    EXPECT_EQ(DirSearch("x", 0).directory(), "");
}

#endif

// The steps build on each other: "c" holds "A" only after the second rename, and the last one puts
// that "A" over the "B" in "b". Contents are read on both sides, since a return value would not
// show a file that was lost or overwritten.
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
    // A missing source gives the same -1 as a taken target, so the return value does not tell the
    // reasons apart.
    EXPECT_EQ(renameNoReplace("missing", "d"), -1);
    EXPECT_EQ(renameReplace("c", "b"), 0);
    EXPECT_EQ(readFile("b"), "A");
    EXPECT_FALSE(testing_support::exists("c"));
}

#if !defined(_WIN32)
TEST(File, ReadsAtAnOffsetWithoutMovingItsPosition) {
    ScratchDir dir(true);
    writeFile("f", "0123456789");
    File file;
    ASSERT_TRUE(file.open("f", File::forRead));
    // Each buffer is zeroed and one byte longer than its largest read, so the text in it ends in a
    // null character and can become a std::string without a length.
    char head[3] = {}, at[4] = {};
    ASSERT_EQ(file.read(head, 2), 2);
    // The first read leaves the position at 2. readAt(6) gives "678", readAt(8) is cut to the two
    // bytes left, and readAt(10) starts at the end and gives 0, which is no error. The last read
    // then returns "23", which shows that the position stayed at 2.
    EXPECT_EQ(file.readAt(6, at, 3), 3);
    EXPECT_EQ(std::string(at), "678");
    EXPECT_EQ(file.readAt(8, at, 3), 2);
    EXPECT_EQ(file.readAt(10, at, 3), 0);
    EXPECT_EQ(file.read(head, 2), 2);
    EXPECT_EQ(std::string(head), "23");
}

TEST(File, CreatesExclusivelyWithoutFollowingLinks) {
    ScratchDir dir(true);
    writeFile("target", "precious");
    std::filesystem::create_symlink("target", "link");
    File f;
    // The link's own name counts as taken, so an exclusive create fails even though it could have
    // opened the target.
    EXPECT_FALSE(f.open("link", File::forWrite | File::create | File::exclusive));
    // Without create or exclusive, noFollow alone has to refuse the link, although its target
    // exists and can be written.
    EXPECT_FALSE(f.open("link", File::forWrite | File::noFollow));
    // The old content shows that neither refused open emptied the target on its way.
    EXPECT_EQ(readFile("target"), "precious");
    ASSERT_TRUE(f.open("fresh", File::forWrite | File::create | File::exclusive));
    EXPECT_TRUE(f.writeAll("data", 4));
    EXPECT_TRUE(f.sync());
    EXPECT_EQ(f.size(), 4);
    EXPECT_TRUE(f.close());
    // The POSIX open call accepts a directory for reading, so this refusal has to come from File
    // itself.
    EXPECT_FALSE(f.open(".", File::forRead));
    // The argument is the path of a file and the directory that holds it is synced; for a bare
    // name that is the current directory.
    EXPECT_TRUE(syncDirectoryOf("fresh"));
}

#else
// Windows keeps the attributes on the file itself: they are set here by the system's own call.
void setAttribute(const char* path, DWORD attribute) {
    // The new attribute is added to those already there. The check has to come first, because
    // INVALID_FILE_ATTRIBUTES has all its bits set and would swallow the added one. The function
    // returns void, as the ASSERT macros require, and a failed ASSERT leaves only this function,
    // not the test that called it.
    DWORD now = ::GetFileAttributesA(path);
    ASSERT_NE(now, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesA(path, now | attribute)) << path;
}

TEST(Attributes, AreTheFilesOwn) {
    ScratchDir dir(true);
    writeFile("plain", "x");
    writeFile("readonly", "x");
    // The attribute is set after the write, since Windows refuses to open a read-only file for
    // writing.
    setAttribute("readonly", FILE_ATTRIBUTE_READONLY);
    writeFile("hidden", "x");
    setAttribute("hidden", FILE_ATTRIBUTE_HIDDEN);
    writeFile("system", "x");
    setAttribute("system", FILE_ATTRIBUTE_SYSTEM);
    writeFile(".dotted", "x"); // a leading dot means nothing here
    std::filesystem::create_directory("sub");
    // "SUB" names the directory made as "sub", because the lookup ignores case.
    const std::pair<const char*, unsigned> cases[] = {
        {"plain", attrArchive},
        {"readonly", attrArchive | attrReadOnly},
        {"hidden", attrArchive | attrHidden},
        {"system", attrArchive | attrSystem},
        {".dotted", attrArchive},
        {"sub", attrDirectory},
        {"SUB", attrDirectory},
    };
    for (const auto& [name, expected] : cases) {
        unsigned attributes = 0;
        ASSERT_TRUE(getAttributes(name, attributes)) << name;
        // Whether a new file carries the archive bit is the file system's business.
        EXPECT_EQ(attributes & ~unsigned{attrArchive}, expected & ~unsigned{attrArchive}) << name;
    }
    unsigned ignored = 0;
    EXPECT_FALSE(getAttributes("missing", ignored));
}

TEST(Attributes, ReadOnlyIsTheAttributeAndKeepsTheOthers) {
    ScratchDir dir(true);
    writeFile("f", "x");
    // The hidden bit is a witness: setReadOnly has to change its own bit and write the others
    // back, so this one must outlast both setting and clearing.
    setAttribute("f", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(setReadOnly("f", true));
    DWORD now = ::GetFileAttributesA("f");
    EXPECT_NE(now & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(now & FILE_ATTRIBUTE_HIDDEN, 0u);
    ASSERT_TRUE(setReadOnly("f", false));
    now = ::GetFileAttributesA("f");
    EXPECT_EQ(now & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(now & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(setReadOnly("missing", false));
}

TEST(DirSearch, MatchesLongNamesWithoutRegardToCaseWithinTheAttributeSet) {
    ScratchDir dir(true);
    std::filesystem::create_directory("d");
    writeFile("d/a.txt", "12345");
    writeFile("d/B.TXT", "x");
    writeFile("d/h.txt", "x");
    setAttribute("d/h.txt", FILE_ATTRIBUTE_HIDDEN);
    writeFile("d/y.txt", "x");
    setAttribute("d/y.txt", FILE_ATTRIBUTE_SYSTEM);
    writeFile("d/x.txtx", "x"); // its short name may end in .TXT: it must still not match
    std::filesystem::create_directory("d/s.txt");
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        unsigned set;
        V expected;
    };
    // "x.txtx" appears in the "*.*" row alone. Capitals sort first, so "B.TXT" leads each list it
    // is in, and "d/A.TXT" finds the file made as "a.txt".
    const Case cases[] = {
        {"d/*.txt", 0, V{"B.TXT", "a.txt"}},
        {"d\\*.TXT", 0, V{"B.TXT", "a.txt"}},
        {"d/*.txt", attrHidden, V{"B.TXT", "a.txt", "h.txt"}},
        {"d/*.txt", attrSystem, V{"B.TXT", "a.txt", "y.txt"}},
        {"d/*.txt", attrDirectory, V{"B.TXT", "a.txt", "s.txt"}},
        {"d/*.*", 0x37, V{".", "..", "B.TXT", "a.txt", "h.txt", "s.txt", "x.txtx", "y.txt"}},
        {"d/A.TXT", 0, V{"A.TXT"}}, // a plain name is reported as it was asked for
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
}

TEST(DirSearch, TakesADriveLetterForADirectory) {
    ScratchDir dir(true);
    writeFile("one.txt", "x");
    std::string current = currentDirectory();
    ASSERT_GE(current.size(), 2u);
    // A current directory on a network share has no drive letter, and the pattern below could not
    // be built from it.
    ASSERT_EQ(current[1], ':') << current;
    // "C:*.txt" searches the current directory of drive C.
    std::string pattern = current.substr(0, 2) + "*.txt";
    EXPECT_EQ(search(pattern.c_str(), 0), std::vector<std::string>{"one.txt"});
    // The directory is the two characters "C:" with no separator added: "C:one.txt" names the file
    // in that drive's current directory, while "C:/one.txt" would name one in its root.
    EXPECT_EQ(DirSearch(pattern.c_str(), 0).directory(), current.substr(0, 2));
}

TEST(File, CreatesExclusivelyAndRefusesWhatIsNoRegularFile) {
    ScratchDir dir(true);
    writeFile("taken", "precious");
    File f;
    // The same object takes the reason of each refused open in turn, so every failure has to
    // overwrite the one before.
    Error reason;
    EXPECT_FALSE(f.open("taken", File::forWrite | File::create | File::exclusive, &reason));
    EXPECT_EQ(reason.code(), ErrorCode::alreadyExists);
    EXPECT_EQ(readFile("taken"), "precious");
    EXPECT_FALSE(f.open(".", File::forRead, &reason));
    EXPECT_EQ(reason.code(), ErrorCode::notRegular);
    // NUL is a device that can be opened like a file, so this open asks for regularOnly; the
    // directory above is refused without that flag.
    EXPECT_FALSE(f.open("NUL", File::forRead | File::regularOnly, &reason));
    EXPECT_EQ(reason.code(), ErrorCode::notRegular);
    EXPECT_FALSE(f.open("missing", File::forRead, &reason));
    EXPECT_EQ(reason.code(), ErrorCode::notFound);
    ASSERT_TRUE(f.open("fresh", File::forWrite | File::create | File::exclusive));
    EXPECT_TRUE(f.writeAll("data", 4));
    EXPECT_TRUE(f.sync());
    EXPECT_EQ(f.size(), 4);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(syncDirectoryOf("fresh"));
}

TEST(File, ReadsOnWhileARegularOnlyFileIsRenamedOverAndRemoved) {
    // Windows renames nothing over a file that a handle holds, so a regular-only open reads
    // the file whole and holds none: a writer can put a new copy in place while others read.
    ScratchDir dir(true);
    writeFile("profile", "old");
    writeFile("copy", "new");
    File reader;
    // Asking for forWrite does not fail the open, but the reader works on the content it took in,
    // so writeAll is refused further down.
    ASSERT_TRUE(reader.open("profile", File::forRead | File::forWrite | File::regularOnly));
    // From here the name leads to "new", while reader keeps giving "old", also after a rewind.
    EXPECT_EQ(renameReplace("copy", "profile"), 0);
    EXPECT_EQ(readFile("profile"), "new");
    char buffer[8] = {};
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "old");
    EXPECT_TRUE(reader.rewind());
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "old");
    EXPECT_EQ(reader.size(), 3);
    EXPECT_FALSE(reader.writeAll("x", 1));
    File again;
    ASSERT_TRUE(again.open("profile", File::forRead | File::regularOnly));
    // The second reader is still open at this point, and the removal has to succeed all the same.
    EXPECT_EQ(removeFile("profile"), 0);
}
#endif

} // namespace
