// Writing profiles: the bytes on disk after each kind of write, typed writes, and what a
// rewrite promises about the profile, its temporary copy, links and failures.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::exists;
using profile_test::namesIn;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::temporaryOfP;
using profile_test::writeFile;

namespace {

class IniFileWrite : public profile_test::ProfileTest {};

// Windows compares names without regard to case.
#if defined(_WIN32)
constexpr bool caseBlind = true;
#else
constexpr bool caseBlind = false;
#endif

struct Write {
    const char* what;
    std::string before;
    const char* section; // none when null
    const char* key;
    const char* value; // null removes the key
    std::string after;
};

const std::string mark = "\xEF\xBB\xBF";

const Write writes[] = {
    {"replaces the key line in its section", "[a]\r\nK=1\r\n[b]\r\nK=2\r\n", "a", "K", "9",
     "[a]\r\nK = 9\r\n[b]\r\nK=2\r\n"},
    {"replaces indentation, case and tail, keeps later lines",
     "[a]\r\n  kEy=old ; c\r\nkey=second\r\n", "a", "Key", "new",
     "[a]\r\nKey = new\r\nkey=second\r\n"},
    {"a prefix match is replaced", "[a]\r\nZIPX = 1\r\n", "a", "ZIP", "2", "[a]\r\nZIP = 2\r\n"},
    {"adds before the next header, after comments and blanks", "[a]\r\nX=1\r\n; c\r\n\r\n[b]\r\n",
     "a", "K", "v", "[a]\r\nX=1\r\n; c\r\n\r\nK = v\r\n[b]\r\n"},
    {"adds at the end of the last section", "[a]\r\nX=1\r\n", "a", "K", "v",
     "[a]\r\nX=1\r\nK = v\r\n"},
    {"a missing section is added at the end", "[a]\r\nX=1\r\n", "b", "K", "v",
     "[a]\r\nX=1\r\n[b]\r\nK = v\r\n"},
    {"an empty value writes the key alone", "[a]\r\nK=1\r\n", "a", "K", "", "[a]\r\nK\r\n"},
    {"removing drops the first key line", "[a]\r\nK=1\r\nX=2\r\nK=3\r\n", "a", "K", nullptr,
     "[a]\r\nX=2\r\nK=3\r\n"},
    {"removing an absent key changes nothing", "[a]\r\nX=1\r\n[b]\r\nK=3\r\n", "a", "K", nullptr,
     "[a]\r\nX=1\r\n[b]\r\nK=3\r\n"},
    {"removing from a missing section adds its header", "[a]\r\n", "b", "K", nullptr,
     "[a]\r\n[b]\r\n"},
    {"no section: replaces the first line anywhere", "[a]\r\nX=1\r\n[b]\r\nK=2\r\n", nullptr, "K",
     "v", "[a]\r\nX=1\r\n[b]\r\nK = v\r\n"},
    {"no section: an absent key ends the file", "[a]\r\nX=1\r\n[b]\r\nY=2\r\n", nullptr, "K", "v",
     "[a]\r\nX=1\r\n[b]\r\nY=2\r\nK = v\r\n"},
    {"no section: removing an absent key changes nothing", "[a]\r\nX=1\r\n", nullptr, "K", nullptr,
     "[a]\r\nX=1\r\n"},
    {"a new line after a last line without line end", "[a]\r\nX=1", "a", "K", "v",
     "[a]\r\nX=1\r\nK = v\r\n"},
    {"a new section after a last line without line end", "X=1", "b", "K", "v",
     "X=1\r\n[b]\r\nK = v\r\n"},
    {"a new line after a found header without line end", "[a]", "a", "K", "v", "[a]\r\nK = v\r\n"},
    {"a last line without line end stays last", "[a]\r\nK=1\r\nX=2", "a", "K", "v",
     "[a]\r\nK = v\r\nX=2"},
    {"line ends become CR LF, lone CRs and Ctrl-Z go", "[a]\nK=1\nX=\r\r2\n\x1agarbage\r\n", "a",
     "K", "v", "[a]\r\nK = v\r\nX=2\r\n"},
    {"an empty file gets the section and key", "", "a", "K", "v", "[a]\r\nK = v\r\n"},
    {"the byte order mark stays before a found header", mark + "[a]\r\nK=1\r\n", "a", "K", "2",
     mark + "[a]\r\nK = 2\r\n"},
    {"the byte order mark stays when the first line is replaced", mark + "K=1\r\nX=2\r\n", nullptr,
     "K", "2", mark + "K = 2\r\nX=2\r\n"},
    {"the byte order mark stays when the first line is removed", mark + "K=1\r\nX=2\r\n", nullptr,
     "K", nullptr, mark + "X=2\r\n"},
    {"a mark alone is no line to end", mark, "a", "K", "v", mark + "[a]\r\nK = v\r\n"},
    {"a key in a long line's second piece starts its own line", std::string(1023, 'x') + "K=1\r\n",
     nullptr, "K", "2", std::string(1023, 'x') + "\r\nK = 2\r\n"},
};

TEST_F(IniFileWrite, EachKindOfWriteGivesTheseBytes) {
    for (const Write& c : writes) {
        SCOPED_TRACE(c.what);
        IniFile p;
        std::string file = dir / "w.ini";
        writeFile(file, c.before);
        p.setFileName(file.c_str(), nullptr);
        ASSERT_EQ(p.open(0), 1);
        ASSERT_EQ(p.writeString(c.section, c.key, c.value), 1);
        EXPECT_EQ(readFile(file), c.after);
        EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"w.ini"});
        // The object reads the new profile at once.
        const char* read = p.readString(c.section, c.key, nullptr);
        if (c.value != nullptr) {
            ASSERT_NE(read, nullptr);
            EXPECT_STREQ(read, c.value);
        }
    }
}

// The file's text by the format's rules, written anew: cut at Ctrl-Z, every CR dropped, every
// line feed written as CR LF.
std::string rewritten(const std::string& content) {
    std::string text;
    for (char c : content.substr(0, content.find('\x1a'))) {
        if (c == '\n')
            text += "\r\n";
        else if (c != '\r')
            text += c;
    }
    return text;
}

// Profiles larger than one read block, shifted byte by byte so that every kind of line end
// (CR LF, LF, a lone CR) falls on a block boundary once.
TEST_F(IniFileWrite, TextTranslationHoldsAcrossReadBlocks) {
    std::string body;
    for (int i = 0; body.size() < 270000; ++i) {
        body += "[sec" + std::to_string(i) + "]\r\n";
        body += "key = v" + std::to_string(i) + (i % 7 == 0 ? "\rx" : "") + "\r\n";
        body += "other = " + std::string(static_cast<std::size_t>(i % 50), 'o') +
                (i % 3 == 0 ? "\n" : "\r\n");
    }
    body += "[last]\r\nkey = end\r\n";
    const std::string expectedBody = rewritten(body) + "new = 1\r\n";
    // Lines of the body near the first block boundary are at most 66 characters long.
    for (std::size_t pad = 0; pad < 68; ++pad) {
        SCOPED_TRACE(pad);
        // A comment line pads the body; built by appending, since GCC 12 reports a false
        // overlap (-Wrestrict) for a literal added to a temporary string.
        std::string comment(1, ';');
        comment.append(pad, 'p').append("\r\n");
        IniFile& p = openWith(comment + body);
        ASSERT_STREQ(p.readString("last", "key", nullptr), "end");
        ASSERT_STREQ(p.readString("sec7", "key", nullptr), "v7x");
        ASSERT_EQ(p.writeString("last", "new", "1"), 1);
        ASSERT_EQ(readFile(path), comment + expectedBody);
        p.close();
    }
}

// A section, key and value of which one holds what no line can: reading ends a line at a line
// feed, drops a CR and ends the data at a Ctrl-Z.
struct Unwritable {
    const char* what;
    std::string section;
    std::string key;
    std::string value;
    const char* reason; // as lastError gives it
    bool inValue;       // the refused byte stands in the value, which a removal has none of
};

const Unwritable unwritables[] = {
    {.what = "a line feed in a value would add a section",
     .section = "s",
     .key = "k",
     .value = "v\n[evil]\nx = 1",
     .reason = "the value holds a line end",
     .inValue = true},
    {.what = "a lone CR ending a value would be dropped",
     .section = "s",
     .key = "k",
     .value = "v\r",
     .reason = "the value holds a CR",
     .inValue = true},
    {.what = "a CR LF in a value would end its line",
     .section = "s",
     .key = "k",
     .value = "v\r\nw",
     .reason = "the value holds a line end",
     .inValue = true},
    {.what = "a Ctrl-Z in a value would hide every later line",
     .section = "s",
     .key = "k",
     .value = "v\x1aw",
     .reason = "the value holds a Ctrl-Z",
     .inValue = true},
    {.what = "a line feed in a key",
     .section = "s",
     .key = "k\nj",
     .value = "v",
     .reason = "the key holds a line end",
     .inValue = false},
    {.what = "a lone CR in a key",
     .section = "s",
     .key = "k\rj",
     .value = "v",
     .reason = "the key holds a CR",
     .inValue = false},
    {.what = "a CR LF ending a key",
     .section = "s",
     .key = "k\r\n",
     .value = "v",
     .reason = "the key holds a line end",
     .inValue = false},
    {.what = "a Ctrl-Z beginning a key",
     .section = "s",
     .key = "\x1ak",
     .value = "v",
     .reason = "the key holds a Ctrl-Z",
     .inValue = false},
    {.what = "a line feed in a section",
     .section = "s\nt",
     .key = "k",
     .value = "v",
     .reason = "the section holds a line end",
     .inValue = false},
    {.what = "a lone CR beginning a section",
     .section = "\rs",
     .key = "k",
     .value = "v",
     .reason = "the section holds a CR",
     .inValue = false},
    {.what = "a CR LF in a section",
     .section = "s\r\nt",
     .key = "k",
     .value = "v",
     .reason = "the section holds a line end",
     .inValue = false},
    {.what = "a Ctrl-Z ending a section, the value holding one too",
     .section = "s\x1a",
     .key = "k",
     .value = "v\x1a",
     .reason = "the section holds a Ctrl-Z",
     .inValue = false},
};

// Every write of the class refuses these with the profile left as it was, its times too, and
// nothing beside it; the next write that can be made is made and leaves no reason behind.
TEST_F(IniFileWrite, WhatNoLineCanHoldIsRefusedByEveryWriteAndNothingIsWritten) {
    const std::string before = "[s]\r\nk = old\r\nlast = 1\r\n";
    for (const Unwritable& c : unwritables) {
        SCOPED_TRACE(c.what);
        IniFile& p = openWith(before);
        // An hour back, as the file system keeps it (to its own precision).
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(1));
        const auto written = std::filesystem::last_write_time(path);
        const char* section = c.section.c_str();
        const char* key = c.key.c_str();
        auto unchanged = [&](const char* write) {
            SCOPED_TRACE(write);
            EXPECT_EQ(readFile(path), before);
            EXPECT_EQ(std::filesystem::last_write_time(path), written);
            EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"p.ini"});
        };

        EXPECT_EQ(p.writeString(section, key, c.value.c_str()), 0);
        EXPECT_EQ(p.lastError(), c.reason);
        unchanged("writeString");
        IniFile::Edits set;
        set.set(section, key, c.value.c_str());
        EXPECT_EQ(p.apply(set), 0);
        EXPECT_NE(p.lastError(), "");
        EXPECT_EQ(p.lastError(), p.unstorable(set));
        unchanged("a batch's set");
        if (!c.inValue) {
            EXPECT_EQ(p.writeString(section, key, nullptr), 0);
            EXPECT_EQ(p.lastError(), c.reason);
            unchanged("a removal by writeString");
            EXPECT_EQ(p.writeLong(section, key, 5), 0);
            EXPECT_EQ(p.lastError(), c.reason);
            unchanged("writeLong");
            IniFile::Edits remove;
            remove.remove(section, key);
            remove.removeSection(section);
            EXPECT_EQ(p.apply(remove), 0);
            EXPECT_EQ(p.lastError(), p.unstorable(remove));
            unchanged("a batch's removals");
        }
        // Without a section the key and value alone decide.
        if (c.section == "s") {
            EXPECT_EQ(p.writeString(nullptr, key, c.value.c_str()), 0);
            EXPECT_EQ(p.lastError(), c.reason);
            unchanged("writeString without a section");
        }
        ASSERT_EQ(p.writeString("s", "k", "new"), 1);
        EXPECT_EQ(p.lastError(), "");
        EXPECT_EQ(readFile(path), "[s]\r\nk = new\r\nlast = 1\r\n");
        p.close();
    }
}

struct TypedWrite {
    const char* what;
    int (*write)(IniFile&);
    const char* line;
};

const TypedWrite typedWrites[] = {
    {"bool 1", [](IniFile& p) { return p.writeBool("s", "K", 1); }, "K = True\r\n"},
    {"bool 0", [](IniFile& p) { return p.writeBool("s", "K", 0); }, "K = False\r\n"},
    {"bool -4", [](IniFile& p) { return p.writeBool("s", "K", -4); }, "K = True\r\n"},
    {"long -5", [](IniFile& p) { return p.writeLong("s", "K", -5); }, "K = -5\r\n"},
    {"long 0", [](IniFile& p) { return p.writeLong("s", "K", 0); }, "K = 0\r\n"},
    {"long min", [](IniFile& p) { return p.writeLong("s", "K", INT32_MIN); },
     "K = -2147483648\r\n"},
    {"long max", [](IniFile& p) { return p.writeLong("s", "K", INT32_MAX); }, "K = 2147483647\r\n"},
    {"int -1", [](IniFile& p) { return p.writeInt("s", "K", -1); }, "K = -1\r\n"},
    {"int max", [](IniFile& p) { return p.writeInt("s", "K", 32767); }, "K = 32767\r\n"},
};

TEST_F(IniFileWrite, TypedWritesFormatTheirValue) {
    for (const TypedWrite& c : typedWrites) {
        SCOPED_TRACE(c.what);
        IniFile& p = openWith("[s]\r\nK = old\r\n");
        ASSERT_EQ(c.write(p), 1);
        EXPECT_EQ(readFile(path), std::string("[s]\r\n") + c.line);
        p.close();
    }
}

TEST_F(IniFileWrite, AnEmptyValueReadsBackAsEmpty) {
    IniFile& p = openWith("[s]\r\n");
    ASSERT_EQ(p.writeString("s", "K", ""), 1);
    EXPECT_STREQ(p.readString("s", "K", nullptr), "");
    EXPECT_EQ(p.readBool("s", "K", 5), 1);
    EXPECT_EQ(p.readLong("s", "K", 5), 0);
}

TEST_F(IniFileWrite, RemovingTheOnlyKeyLeavesAnEmptyFileThatCloseDeletes) {
    IniFile& p = openWith("K=1\r\n");
    ASSERT_EQ(p.writeString(nullptr, "K", nullptr), 1);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readFile(path), "");
    p.close();
    EXPECT_FALSE(exists(path));
}

// A user's files named like the profile are no temporaries: only a leftover copy of an
// earlier writer goes.
TEST_F(IniFileWrite, ALeftoverTemporaryGoesAndTheUsersFilesStay) {
    const std::vector<std::string> users = {"p.bak", "p.ini.tmp", "p.tmp"};
    for (const auto& name : users)
        writeFile(dir / name, "the user's " + name + "\n");
    writeFile(dir / temporaryOfP, "leftover junk\r\n");
    IniFile& p = openWith("A=1\r\n");
    ASSERT_EQ(p.writeString(nullptr, "B", "2"), 1);
    EXPECT_EQ(readFile(path), "A=1\r\nB = 2\r\n");
    for (const auto& name : users)
        EXPECT_EQ(readFile(dir / name), "the user's " + name + "\n");
    EXPECT_EQ(namesIn(dir.path().string()),
              (std::vector<std::string>{"p.bak", "p.ini", "p.ini.tmp", "p.tmp"}));
}

// Links, permission bits, owners, file size limits and other users are POSIX's; the Windows
// counterparts (attributes, a file another program holds) follow these.
#if !defined(_WIN32)
TEST_F(IniFileWrite, ALinkPlantedUnderATemporaryNameIsNotFollowed) {
    std::string victim = dir / "victim";
    writeFile(victim, "precious\n");
    ASSERT_EQ(::symlink(victim.c_str(), (dir / temporaryOfP).c_str()), 0);
    IniFile& p = openWith("A=1\r\n");
    ASSERT_EQ(p.writeString(nullptr, "A", "2"), 1);
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_EQ(readFile(path), "A = 2\r\n");
}

TEST_F(IniFileWrite, AProfileThatIsALinkStaysALinkAndItsTargetIsRewritten) {
    ASSERT_TRUE(std::filesystem::create_directory((dir / "real")));
    std::string target = dir / "real/target.ini";
    writeFile(target, "A=1\r\n");
    path = dir / "p.ini";
    ASSERT_EQ(::symlink("real/target.ini", path.c_str()), 0);
    profile.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(profile.open(0), 1);
    ASSERT_EQ(profile.writeString(nullptr, "A", "2"), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target), "A = 2\r\n");
    EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"target.ini"});
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"p.ini", "real"}));
    EXPECT_STREQ(profile.readString(nullptr, "A", nullptr), "2");
}

#endif

TEST_F(IniFileWrite, AProfileNamedLikeItsTemporaryCopyIsNotEmptied) {
    for (const char* name : {"p.tmp", "P.TMP"}) {
        SCOPED_TRACE(name);
        IniFile& p = openWith("A=1\r\nB=2\r\n", name);
        ASSERT_EQ(p.writeString(nullptr, "A", "3"), 1);
        EXPECT_EQ(readFile(path), "A = 3\r\nB=2\r\n");
        // Where names differ in case only, P.TMP is a file of its own beside p.tmp.
        EXPECT_EQ(namesIn(dir.path().string()).size(), name[0] == 'p' || caseBlind ? 1u : 2u);
        p.close();
    }
}

#if !defined(_WIN32)
TEST_F(IniFileWrite, TheRewriteKeepsThePermissionBits) {
    mode_t saved = ::umask(077);
    IniFile& p = openWith("A=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    int result = p.writeString(nullptr, "A", "2");
    ::umask(saved);
    ASSERT_EQ(result, 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(IniFileWrite, TheRewriteKeepsTheOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    IniFile& p = openWith("A=1\r\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(p.writeString(nullptr, "A", "2"), 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A directory where nothing can be created (immutable for root, read-only for others) has no
// room for the copy.
TEST_F(IniFileWrite, ATemporaryCopyThatCannotBeCreatedLeavesTheProfileOpenAndAsItWas) {
    IniFile& p = openWith("A=1\r\n");
    const std::string here = dir.path().string();
    bool immutable = testing_support::setImmutable(here, true);
    if (!immutable) {
        ASSERT_EQ(::chmod(here.c_str(), 0555), 0);
    }
    int result = p.writeString(nullptr, "A", "2");
    std::string reason = p.lastError();
    if (immutable)
        testing_support::setImmutable(here, false);
    ASSERT_EQ(::chmod(here.c_str(), 0755), 0);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(readFile(path), "A=1\r\n");
    EXPECT_STREQ(p.readString(nullptr, "A", nullptr), "1");
    EXPECT_EQ(p.writeString(nullptr, "A", "2"), 1);
    EXPECT_EQ(namesIn(here), std::vector<std::string>{"p.ini"});
}

// A write that runs out of room (the file size limit stands in for a full disk) changes
// nothing: run in a child process so the limit binds only there.
TEST_F(IniFileWrite, AWriteThatRunsOutOfRoomChangesNothing) {
    std::string content;
    for (int i = 0; i < 2000; ++i)
        content += "key" + std::to_string(i) + " = some value\r\n";
    IniFile& p = openWith(content);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        if (p.writeString(nullptr, "key1999", "changed") != 0)
            code = 1;
        else if (namesIn(dir.path().string()).size() != 1)
            code = 2;
        else if (p.readString(nullptr, "key1999", nullptr) == nullptr)
            code = 3;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: write reported done, 2: copy left, 3: not open";
    EXPECT_EQ(readFile(path), content);
}

#endif

TEST_F(IniFileWrite, AnObjectReadsTheProfileAnotherObjectRewrote) {
    IniFile& p = openWith("[s]\r\nK = 1\r\n");
    EXPECT_STREQ(p.readString("s", "K", nullptr), "1");
    IniFile other;
    other.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(other.open(0), 1);
    ASSERT_EQ(other.writeString("s", "K", "2"), 1);
    other.close();
    EXPECT_STREQ(p.readString("s", "K", nullptr), "2");
    ASSERT_EQ(p.writeString("s", "L", "3"), 1);
    EXPECT_EQ(readFile(path), "[s]\r\nK = 2\r\nL = 3\r\n");
}

#if !defined(_WIN32)
// A profile the user may read but not write (here another user's file) opens for reading.
TEST_F(IniFileWrite, AProfileThatCannotBeWrittenOpensForReadingOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    path = dir / "theirs.ini";
    writeFile(path, "A=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(9);
        IniFile p;
        p.setFileName(path.c_str(), nullptr);
        if (p.open(0) != 1)
            code = 1;
        else if (p.readString(nullptr, "A", nullptr) == nullptr)
            code = 2;
        else if (p.writeString(nullptr, "A", "2") != 0)
            code = 3;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: not read, 3: write done";
    EXPECT_EQ(readFile(path), "A=1\r\n");
}

#else
TEST_F(IniFileWrite, TheRewriteKeepsTheFilesAttributes) {
    IniFile& p = openWith("A=1\r\n");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_EQ(p.writeString(nullptr, "A", "2"), 1);
    EXPECT_EQ(readFile(path), "A = 2\r\n");
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_SYSTEM, 0u);
}

// A profile that another program holds open without sharing its writing opens for reading,
// and a rewrite is refused, as for a file the user may not write.
TEST_F(IniFileWrite, AProfileThatCannotBeWrittenOpensForReadingOnly) {
    path = dir / "theirs.ini";
    writeFile(path, "A=1\r\n");
    HANDLE theirs = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    EXPECT_EQ(p.open(0), 1);
    EXPECT_STREQ(p.readString(nullptr, "A", nullptr), "1");
    EXPECT_EQ(p.writeString(nullptr, "A", "2"), 0);
    p.close();
    ::CloseHandle(theirs);
    EXPECT_EQ(readFile(path), "A=1\r\n");
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"theirs.ini"});
}
#endif

} // namespace
