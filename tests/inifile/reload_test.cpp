// Many lookups through one object: each answer is the one a single scan of the file from its
// start gives, also when another process changed the file between two lookups.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../common/run_program.h"
#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::ProfileDir;
using profile_test::writeFile;

namespace {

// Gives the file a modification time long past, as a profile has that a program loads.
void age(const std::string& path, std::chrono::minutes by) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - by);
}

// What one object's readString gives, or none for the default.
std::optional<std::string> lookUp(IniFile& profile, const char* section, const char* key) {
    const char* dflt = "(default)";
    const char* got = profile.readString(section, key, dflt);
    if (got == dflt)
        return std::nullopt;
    return std::string(got);
}

// The answer of a fresh object's only lookup: one scan from the start of the file.
std::optional<std::string> scanOnce(const std::string& path, IniFile::Matching matching,
                                    const char* section, const char* key) {
    IniFile profile;
    profile.setFileName(path.c_str(), nullptr);
    profile.setMatching(matching);
    if (profile.open(0) != 1)
        return std::nullopt;
    return lookUp(profile, section, key);
}

std::string generated() {
    // Larger than one read block, with a long line and lone CRs spread through it.
    std::string text;
    for (int s = 0; s < 6000; ++s) {
        text += "[section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 5; ++k)
            text += "key" + std::to_string(k) + " = v" + std::to_string(s) + "." +
                    std::to_string(k) + (s % 97 == 0 ? "\rx" : "") + "\r\n";
        if (s == 3000)
            text += std::string(3000, 'w') + "[section3000b]\r\nkey0=long\r\n";
    }
    return text;
}

struct Profile {
    const char* what;
    std::string content;
    std::vector<const char*> sections; // null: the whole file
    std::vector<const char*> keys;
};

const std::string longPiece(1023, 'x');

const Profile profiles[] = {
    {"prefix keys",
     "[a]\r\nkey10 = ten\r\nkey1 = one\r\nkey = bare\r\n[b]\r\nKEY1 = b1\r\n",
     {nullptr, "a", "b", "A", "c"},
     {"key1", "key10", "key", "k", "key100", "", "[b"}},
    {"keys sharing their beginnings",
     "[s]\r\nkey10=a\r\nkey1x = b\r\nKEY1=c\r\nkey = d\r\nk\r\n= e\r\n  \r\nkey1\r\n"
     "key1 = f\r\nkeyboard layout = g\r\n\tKey2\t=\th\r\n[t]\r\nabcdefghij=1\r\n"
     "abcdefgh=2\r\nABCDEFGHIJK=3\r\nabcdefghi=4\r\n",
     {"s", "t", "S"},
     {"key1", "key10", "key1x", "key", "k", "ke", "kex", "", "key1 ", " key", "keyboard",
      "keyboard layout", "key2", "abcdefgh", "abcdefghi", "abcdefghij", "abcdefghijk", "abcdefg",
      "abcdefghijkl"}},
    {"a key repeated, sections repeated",
     "[s]\r\nA=1\r\nA=2\r\n[t]\r\nA=3\r\n[S]\r\nA=4\r\nB=5\r\n[t]\r\nC=6\r\n",
     {nullptr, "s", "t", "S", "u"},
     {"A", "B", "C"}},
    {"over-long lines in pieces",
     "A=" + std::string(1500, 'v') + "\r\n" + std::string(1023, 'y') + "[s]\r\nB=1\r\n" +
         longPiece + "C=2\r\n" + "D=" + std::string(1021, 'd') + "\r\nE=3\r\n",
     {nullptr, "s", "y"},
     {"A", "B", "C", "D", "E", "v", "d", "yyy"}},
    {"lone CRs",
     "A = x\ry\r\n[s\r]\r\nB=\r2\r\n\r\r\n[t]\rC=3\r\n\r[u]\r\nD=4\r",
     {nullptr, "s", "t", "u", "s\r"},
     {"A", "B", "C", "D", ""}},
    {"Ctrl-Z ends the data",
     "A=1\r\n[s]\r\nB=2\x1a"
     "\r\n[t]\r\nC=3\r\n",
     {nullptr, "s", "t"},
     {"A", "B", "C"}},
    {"byte order marks",
     "\xEF\xBB\xBF[s]\r\nA=1\r\n[t]\r\nB=2\r\n\xEF\xBB\xBF[u]\r\nC=3\r\n",
     {nullptr, "s", "t", "u"},
     {"A", "B", "C", "\xEF\xBB\xBF"}},
    {"a mark before a key", "\xEF\xBB\xBFK=0\r\n[s]\r\nK=1\r\n", {nullptr, "s"}, {"K"}},
    {"no line end at the end", "[s]\r\nA=1\r\n[t]\r\nB = last", {nullptr, "s", "t"}, {"A", "B"}},
    {"LF-only and mixed line ends",
     "[s]\nA=1\n[t]\r\nB=2\n\n[u]\r\n",
     {nullptr, "s", "t", "u"},
     {"A", "B"}},
    {"comments, indented headers, names holding ]",
     "  [a] ; c\r\n; A=0\r\n# B=0\r\nA=1\r\n[a]b]\r\nB=2\r\n[ZIPPER]\r\nZ=1\r\n[zip]\r\n",
     {nullptr, "a", "a]b", "a]", "ZIP", "zipper", "line\nfeed"},
     {"A", "B", "Z", ";", "#"}},
    {"blanks inside headers and around keys",
     "[ s ]\r\n k = 1\r\nk2=2\r\n[s]\r\nk=3\r\n[  ]\r\nk=4\r\n[]\r\nk=5\r\n",
     {nullptr, "s", " s ", " s", "", "  "},
     {"k", "k2", " k", ""}},
    {"an empty file", "", {nullptr, "s"}, {"A", ""}},
    {"larger than a read block",
     generated(),
     {nullptr, "section0", "section97", "section2999", "section3000", "section3000b", "section5999",
      "section6000"},
     {"key0", "key4", "key", "w"}},
};

TEST(IniFileReload, ManyLookupsAnswerAsOneScanFromTheStart) {
    ProfileDir dir;
    for (const Profile& c : profiles) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "p.ini";
        writeFile(path, c.content);
        age(path, std::chrono::minutes(60));
        IniFile profile;
        profile.setFileName(path.c_str(), nullptr);
        ASSERT_EQ(profile.open(0), 1);
        // Every pair twice over in each matching, so that later lookups meet what earlier
        // ones left behind, also a change of matching.
        for (auto matching :
             {IniFile::Matching::prefix, IniFile::Matching::exact, IniFile::Matching::prefix}) {
            profile.setMatching(matching);
            const char* mode = matching == IniFile::Matching::exact ? "exact" : "prefix";
            for (int round = 0; round < 2; ++round) {
                for (const char* section : c.sections) {
                    for (const char* key : c.keys) {
                        SCOPED_TRACE(std::string(mode) + ", section " +
                                     (section ? section : "(none)") + ", key " + key);
                        EXPECT_EQ(lookUp(profile, section, key),
                                  scanOnce(path, matching, section, key));
                    }
                }
            }
        }
    }
}

TEST(IniFileReload, ScansGoOnFromTheLineALookupFound) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\r\nK=1\r\n[b]\r\nK=2\r\n[a]\r\nK=3\r\n");
    age(path, std::chrono::minutes(60));
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    EXPECT_EQ(lookUp(p, "b", "K"), "2");
    EXPECT_EQ(lookUp(p, "a", "K"), "1");
    char* header = p.findSection("A");
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header, "[a]\n");
    char* line = p.findKey("k");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "K=3\n");
}

// Writes a profile of section s with A=1 and B=2, long settled, opens it and looks both keys
// up, so that the object answers from what it keeps of the file.
void openLoaded(IniFile& profile, const std::string& path) {
    writeFile(path, "[s]\r\nA=1\r\nB=2\r\n");
    age(path, std::chrono::minutes(60));
    profile.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(profile.open(0), 1);
    EXPECT_EQ(lookUp(profile, "s", "A"), "1");
    EXPECT_EQ(lookUp(profile, "s", "B"), "2");
}

#if defined(_WIN32)
struct Change {
    const char* what;
    std::string script; // run by cmd.exe in the profile's directory, the lines ending in CR LF
                        // as echo ends them, and no blank before an &&, which echo would write
    std::optional<std::string> a; // what A of section s reads afterwards
    std::optional<std::string> b; // and B
};

const Change changes[] = {
    {"replaced through a rename", "echo [s]>q&& echo A=new>>q&& move /y q p.ini >NUL", "new",
     std::nullopt},
    {"truncated", "type NUL > p.ini", std::nullopt, std::nullopt},
    {"grown", "echo [s]>>p.ini&& echo B=3>>p.ini", "1", "2"},
    {"deleted and written anew", "del p.ini&& echo [s]>p.ini&& echo B=x>>p.ini", std::nullopt, "x"},
    {"set by the command", INIFILE_COMMAND " set -s s p.ini A changed", "changed", "2"},
};

TEST(IniFileReload, ALookupAfterAnotherProcessChangedTheFileReadsTheNewVersion) {
    for (const Change& c : changes) {
        // Afterwards the file is either as fresh as the change left it or made to look old.
        for (bool ageAfter : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ageAfter ? ", then aged" : ""));
            ProfileDir dir;
            std::string path = dir / "p.ini";
            IniFile profile;
            openLoaded(profile, path);
            auto outcome = testing_support::runProgram(
                "C:\\windows\\system32\\cmd.exe", {"cmd.exe", "/d", "/s", "/c", c.script},
                dir.path().string(), testing_support::currentEnvironment());
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            if (ageAfter)
                age(path, std::chrono::minutes(30));
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(lookUp(profile, "s", "A"), c.a);
                EXPECT_EQ(lookUp(profile, "s", "B"), c.b);
            }
        }
    }
}
#else

// How the profile is named: by its whole path, from the current directory, or through a link
// to its folder.
enum class Form { absolute, relative, throughLink };
// Whether the object can watch the profile: as it can, or not at all because no descriptor is
// left for a watch while the keys are loaded (as when the system's watches run out).
enum class Watching { possible, impossible };

// Keeps every descriptor of this process taken while it lives, so that none can be opened.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        int top = -1;
        for (int fd = 0; fd < 4096; ++fd)
            if (::fcntl(fd, F_GETFD) != -1)
                top = fd;
        struct rlimit low = saved;
        low.rlim_cur = static_cast<rlim_t>(top + 1);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;)
            held.push_back(fd);
    }
    ~NoFreeDescriptors() {
        for (int fd : held)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }

private:
    struct rlimit saved {};
    std::vector<int> held;
};

struct Change {
    const char* what;
    // Run by the shell in the profile's folder before the profile is written and loaded, and
    // after it is loaded.
    std::string before = {};
    std::string script = {};
    std::optional<std::string> a; // what A of section s reads afterwards by its whole path
    std::optional<std::string> b; // and B
    // A change this process makes itself, after the script, given the profile's path.
    void (*act)(const std::string& path) = nullptr;
    bool mounts = false; // mounts or unmounts, in this test's own mount namespace
    // The mount is on the profile's folder itself, which stays the current directory of a
    // process in it whatever is mounted there, so that the name from the folder keeps its file.
    bool onFolder = false;
};

// Writes A=5 through a shared mapping, made before the profile was loaded and written to
// then too, so that the second write finds its page already written.
void writeThroughAMapping(const std::string& path, bool before) {
    static char* map = nullptr;
    static int fd = -1;
    if (before) {
        fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        map = static_cast<char*>(::mmap(nullptr, 15, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(map, MAP_FAILED);
        map[7] = '1';
        return;
    }
    map[7] = '5';
    ASSERT_EQ(::msync(map, 15, MS_SYNC), 0);
    ::munmap(map, 15);
    ::close(fd);
}

const Change changes[] = {
    {.what = "replaced through a rename",
     .script = "printf '[s]\\r\\nA=new\\r\\n' > q && mv q p.ini",
     .a = "new",
     .b = std::nullopt},
    {.what = "rewritten in place at the same size",
     .script = "printf '[s]\\r\\nA=9\\r\\nB=8\\r\\n' | dd of=p.ini conv=notrunc status=none",
     .a = "9",
     .b = "8"},
    {.what = "rewritten in place, its time put back",
     .script = "touch -r p.ini t && printf '[s]\\r\\nA=7\\r\\nB=6\\r\\n' | "
               "dd of=p.ini conv=notrunc status=none && touch -r t p.ini",
     .a = "7",
     .b = "6"},
    {.what = "written through another link, its time put back",
     .script = "ln p.ini ../l && touch -r p.ini t && printf 'A=4' | "
               "dd of=../l bs=1 seek=5 conv=notrunc status=none && touch -r t ../l && rm ../l",
     .a = "4",
     .b = "2"},
    {.what = "written through a shared mapping",
     .a = "5",
     .b = "2",
     .act = [](const std::string& path) { writeThroughAMapping(path, false); }},
    {.what = "truncated", .script = ": > p.ini", .a = std::nullopt, .b = std::nullopt},
    {.what = "cut short", .script = "truncate -s 10 p.ini", .a = "1", .b = std::nullopt},
    {.what = "grown", .script = "printf '[s]\\r\\nB=3\\r\\n' >> p.ini", .a = "1", .b = "2"},
    {.what = "deleted and written anew",
     .script = "rm p.ini && printf '[s]\\r\\nB=x\\r\\n' > p.ini",
     .a = std::nullopt,
     .b = "x"},
    {.what = "set by the command",
     .script = INIFILE_COMMAND " set -s s p.ini A changed",
     .a = "changed",
     .b = "2"},
    {.what = "a file mounted over it",
     .script = "printf '[s]\\r\\nA=m\\r\\n' > ../m && mount --bind ../m p.ini",
     .a = "m",
     .b = std::nullopt,
     .mounts = true},
    {.what = "a file system mounted over its folder",
     .script = "mount -t tmpfs none \"$PWD\" && printf '[s]\\r\\nA=t\\r\\n' > \"$PWD/p.ini\"",
     .a = "t",
     .b = std::nullopt,
     .mounts = true,
     .onFolder = true},
    {.what = "a lazy unmount that uncovers another",
     .before = "printf '[s]\\r\\nA=under\\r\\n' > p.ini && mount -t tmpfs none \"$PWD\"",
     .script = "umount -l \"$PWD\"",
     .a = "under",
     .b = std::nullopt,
     .mounts = true,
     .onFolder = true},
};

testing_support::Outcome runShell(const std::string& script, const std::string& where) {
    return testing_support::runProgram("/bin/sh", {"sh", "-c", script}, where,
                                       {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
}

// The values of A and B that an enumeration of section s gives.
std::pair<std::optional<std::string>, std::optional<std::string>> enumerated(IniFile& profile) {
    std::optional<std::string> a, b;
    profile.forEachKey("s", [&](std::string_view, std::string_view key, std::string_view value) {
        if (key == "A")
            a = std::string(value);
        if (key == "B")
            b = std::string(value);
    });
    return {a, b};
}

TEST(IniFileReload, ALookupAfterAnotherProcessChangedTheFileReadsTheNewVersion) {
    // The mounts stay in this test's own namespace, and go with it.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "the mount rows need a mount namespace of their own";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    for (const Change& c : changes) {
        for (Form form : {Form::absolute, Form::relative, Form::throughLink}) {
            for (Watching watching : {Watching::possible, Watching::impossible}) {
                // Afterwards the file is either as fresh as the change left it or made to look
                // old.
                for (bool ageAfter : {false, true}) {
                    const char* forms[] = {"by its whole path", "from its folder",
                                           "through a link to its folder"};
                    SCOPED_TRACE(std::string(c.what) + ", " + forms[static_cast<int>(form)] +
                                 (watching == Watching::possible ? "" : ", without a watch") +
                                 (ageAfter ? ", then aged" : ""));
                    ProfileDir dir;
                    std::filesystem::create_directory(dir.path() / "real");
                    std::filesystem::create_directory_symlink("real", dir.path() / "link");
                    std::string folder = dir / "real";
                    std::string whole = dir / "real/p.ini";
                    std::string path = form == Form::absolute   ? whole
                                       : form == Form::relative ? "p.ini"
                                                                : dir / "link/p.ini";
                    if (!c.before.empty()) {
                        ASSERT_EQ(runShell(c.before, folder).status, 0);
                    }
                    ASSERT_EQ(::chdir(folder.c_str()), 0);
                    writeFile(whole, "[s]\r\nA=1\r\nB=2\r\n");
                    age(whole, std::chrono::minutes(60));
                    if (c.act != nullptr)
                        writeThroughAMapping(whole, true);
                    // Two objects: one is asked for the keys first, the other enumerates first,
                    // so that neither way leans on the other having looked at the file; a third
                    // is only ever asked for A, again and again, so that what it keeps of the
                    // file was loaded by a lookup of the key it asked before.
                    IniFile objects[2];
                    IniFile oneKey;
                    oneKey.setFileName(path.c_str(), nullptr);
                    ASSERT_EQ(oneKey.open(0), 1);
                    for (IniFile& profile : objects) {
                        profile.setFileName(path.c_str(), nullptr);
                        ASSERT_EQ(profile.open(0), 1);
                    }
                    {
                        std::optional<NoFreeDescriptors> none;
                        if (watching == Watching::impossible) {
                            // Without a watch, what is kept serves only once the file's change
                            // time would tell another change.
                            std::this_thread::sleep_for(std::chrono::milliseconds(60));
                            none.emplace();
                        }
                        for (IniFile& profile : objects) {
                            EXPECT_EQ(lookUp(profile, "s", "A"), "1");
                            EXPECT_EQ(lookUp(profile, "s", "B"), "2");
                            EXPECT_EQ(lookUp(profile, "s", "A"), "1");
                        }
                        for (int round = 0; round < 3; ++round)
                            EXPECT_EQ(lookUp(oneKey, "s", "A"), "1");
                    }
                    if (!c.script.empty()) {
                        auto outcome = runShell(c.script, folder);
                        ASSERT_EQ(outcome.status, 0) << outcome.err;
                    }
                    if (c.act != nullptr)
                        c.act(whole);
                    if (ageAfter)
                        age(whole, std::chrono::minutes(30));
                    bool seesOld = form == Form::relative && c.onFolder;
                    std::optional<std::string> a = seesOld ? "1" : c.a;
                    std::optional<std::string> b = seesOld ? "2" : c.b;
                    for (int round = 0; round < 2; ++round) {
                        EXPECT_EQ(lookUp(objects[0], "s", "A"), a);
                        EXPECT_EQ(lookUp(objects[0], "s", "B"), b);
                    }
                    EXPECT_EQ(enumerated(objects[0]), std::make_pair(a, b));
                    EXPECT_EQ(enumerated(objects[1]), std::make_pair(a, b));
                    EXPECT_EQ(lookUp(objects[1], "s", "A"), a);
                    EXPECT_EQ(lookUp(oneKey, "s", "A"), a);
                    EXPECT_EQ(lookUp(oneKey, "s", "A"), a);
                    EXPECT_EQ(lookUp(oneKey, "s", "B"), b);
                    oneKey.close();
                    for (IniFile& profile : objects)
                        profile.close();
                    ASSERT_EQ(::chdir(here), 0);
                    if (c.mounts)
                        runShell("for m in real/p.ini real real; do umount -l \"$PWD/$m\"; "
                                 "done 2>/dev/null; :",
                                 dir.path().string());
                }
            }
        }
    }
}
#endif

#if !defined(_WIN32)
// On a file system that keeps whole seconds (ext4 of small inodes, as FAT keeps two), a change
// within the second of the last leaves every time as it was: without a watch, nothing the
// object keeps may be trusted until the clock has moved past the file's times by a second.
TEST(IniFileReload, ALookupWithoutAWatchSeesAChangeInTheSameSecondOnAFileSystemOfWholeSeconds) {
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "the test mounts in a namespace of its own";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ProfileDir dir;
    auto made = runShell("truncate -s 8M disk && mkfs.ext4 -q -F -I 128 disk 2>/dev/null && "
                         "mkdir m && mount -o loop disk m",
                         dir.path().string());
    ASSERT_EQ(made.status, 0) << made.err;
    std::string path = dir / "m/p.ini";
    auto secondOfChange = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ctim.tv_sec;
    };
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        // Just past the start of a second, so that all below happens within it.
        auto now = std::chrono::system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(std::chrono::seconds(1) - now % std::chrono::seconds(1) +
                                    std::chrono::milliseconds(10));
        writeFile(path, "[s]\r\nA=1\r\nB=2\r\n");
        auto written = secondOfChange();
        IniFile profile;
        profile.setFileName(path.c_str(), nullptr);
        ASSERT_EQ(profile.open(0), 1);
        // Longer than a file of finer times must stand unchanged before it is trusted.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        {
            NoFreeDescriptors none;
            EXPECT_EQ(lookUp(profile, "s", "A"), "1");
            EXPECT_EQ(lookUp(profile, "s", "B"), "2");
        }
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "A=9\r\nB=8", 9, 5), 9);
        ::close(fd);
        sameSecond = secondOfChange() == written;
        if (sameSecond) {
            EXPECT_EQ(lookUp(profile, "s", "A"), "9");
            EXPECT_EQ(lookUp(profile, "s", "B"), "8");
        }
        profile.close();
    }
    EXPECT_TRUE(sameSecond) << "no attempt made its change within the second of the write";
    runShell("umount -l m", dir.path().string());
}

TEST(IniFileReload, ALookupAfterAnotherProcessSwappedAFolderOnItsPathReadsTheNewProfile) {
    ProfileDir dir;
    std::filesystem::create_directories(dir.path() / "app" / "conf");
    std::string path = dir / "app/conf/p.ini";
    IniFile profile;
    openLoaded(profile, path);
    // A new release put in place of the old one, as deployments do.
    auto outcome = testing_support::runProgram(
        "/bin/sh",
        {"sh", "-c",
         "mkdir -p new/conf && printf '[s]\\r\\nA=new\\r\\n' > new/conf/p.ini && "
         "touch -r app/conf/p.ini new/conf/p.ini && mv app old && mv new app"},
        dir.path().string(), {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(lookUp(profile, "s", "A"), "new");
    EXPECT_EQ(lookUp(profile, "s", "B"), std::nullopt);
}
#endif

} // namespace
