// Many lookups through one object: each answer is the one a single scan of the file from its
// start gives, also when another process changed the file between two lookups.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

struct Change {
    const char* what;
    std::string script; // run by the shell in the profile's directory (on Windows
                        // by cmd.exe, the lines ending in CR LF as echo ends them, and no blank
                        // before an &&, which echo would write)
    std::optional<std::string> a; // what A of section s reads afterwards
    std::optional<std::string> b; // and B
};

#if defined(_WIN32)
const Change changes[] = {
    {"replaced through a rename", "echo [s]>q&& echo A=new>>q&& move /y q p.ini >NUL", "new",
     std::nullopt},
    {"truncated", "type NUL > p.ini", std::nullopt, std::nullopt},
    {"grown", "echo [s]>>p.ini&& echo B=3>>p.ini", "1", "2"},
    {"deleted and written anew", "del p.ini&& echo [s]>p.ini&& echo B=x>>p.ini", std::nullopt, "x"},
    {"set by the command", INIFILE_COMMAND " set -s s p.ini A changed", "changed", "2"},
};
#else
const Change changes[] = {
    {"replaced through a rename", "printf '[s]\\r\\nA=new\\r\\n' > q && mv q p.ini", "new",
     std::nullopt},
    {"rewritten in place at the same size",
     "printf '[s]\\r\\nA=9\\r\\nB=8\\r\\n' | dd of=p.ini conv=notrunc status=none", "9", "8"},
    {"rewritten in place, its time put back",
     "touch -r p.ini t && printf '[s]\\r\\nA=7\\r\\nB=6\\r\\n' | "
     "dd of=p.ini conv=notrunc status=none && touch -r t p.ini",
     "7", "6"},
    {"truncated", ": > p.ini", std::nullopt, std::nullopt},
    {"cut short", "truncate -s 10 p.ini", "1", std::nullopt},
    {"grown", "printf '[s]\\r\\nB=3\\r\\n' >> p.ini", "1", "2"},
    {"deleted and written anew", "rm p.ini && printf '[s]\\r\\nB=x\\r\\n' > p.ini", std::nullopt,
     "x"},
    {"set by the command", INIFILE_COMMAND " set -s s p.ini A changed", "changed", "2"},
};
#endif

TEST(IniFileReload, ALookupAfterAnotherProcessChangedTheFileReadsTheNewVersion) {
    for (const Change& c : changes) {
        // Afterwards the file is either as fresh as the change left it or made to look old.
        for (bool ageAfter : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ageAfter ? ", then aged" : ""));
            ProfileDir dir;
            std::string path = dir / "p.ini";
            IniFile profile;
            openLoaded(profile, path);

#if defined(_WIN32)
            auto outcome = testing_support::runProgram(
                "C:\\windows\\system32\\cmd.exe", {"cmd.exe", "/d", "/s", "/c", c.script},
                dir.path().string(), testing_support::currentEnvironment());
#else
            auto outcome = testing_support::runProgram("/bin/sh", {"sh", "-c", c.script},
                                                       dir.path().string(), {"PATH=/usr/bin:/bin"});
#endif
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

#if !defined(_WIN32)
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
