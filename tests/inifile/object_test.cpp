// The object itself: moved from a factory or kept in a vector, and the reason a refused batch
// leaves.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::exists;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

// A profile opened by a function of its own, as a program's settings loader gives it back.
IniFile opened(const std::string& path) {
    IniFile profile;
    profile.setFileName(path.c_str(), nullptr);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
    // function that returns an object.
    EXPECT_EQ(profile.open(0), 1);
    // The local object is moved out or built directly in the caller's place, and the open profile
    // has to survive either way.
    return profile;
}

class IniFileObject : public profile_test::ProfileTest {
protected:
    // Writes the file without opening it, so that a test can have several profiles and choose the
    // object that opens each.
    std::string profileWith(const std::string& name, const std::string& content) {
        std::string file = dir / name;
        writeFile(file, content);
        return file;
    }
};

TEST_F(IniFileObject, AProfileOpenedByAFactoryAnswersThroughTheObjectItGave) {
    std::string file = profileWith("f.ini", "[s]\nk = v\nother = w\n");
    IniFile p = opened(file);
    EXPECT_STREQ(p.readString("s", "k", "-"), "v");
    EXPECT_STREQ(p.readString("s", "other", "-"), "w"); // from the image the object loads
    EXPECT_EQ(p.writeString("s", "k", "x"), 1) << p.lastError();
    // The write turns all line ends into CR LF, those of the untouched lines included, and keeps
    // the blanks around the equals sign.
    EXPECT_EQ(readFile(file), "[s]\r\nk = x\r\nother = w\r\n");
}

TEST_F(IniFileObject, ProfilesKeptInAVectorEachAnswerForTheirOwnFile) {
    std::vector<IniFile> profiles;
    for (int i = 0; i < 20; ++i) // enough to move every object several times as the vector grows
        profiles.push_back(opened(profileWith("v" + std::to_string(i) + ".ini",
                                              "[s]\nn = " + std::to_string(i) + "\nm = x\n")));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(profiles[i].readLong("s", "n", -1), i);
        EXPECT_STREQ(profiles[i].readString("s", "m", "-"), "x");
        // n is asked for again after m, so the answer has to hold also once another key was looked
        // up in between.
        EXPECT_EQ(profiles[i].readLong("s", "n", -1), i);
    }
}

TEST_F(IniFileObject, AssigningClosesTheTargetsProfileAsCloseDoes) {
    std::string empty = profileWith("empty.ini", "");
    std::string full = profileWith("full.ini", "[s]\nk = v\n");
    IniFile target = opened(empty);
    // The right side opens full.ini first; only then does the assignment close what target had
    // open. The file empty.ini has no data, so its disappearance proves that the close took place.
    target = opened(full);
    EXPECT_FALSE(exists(empty)); // closed as close does: an empty profile goes
    EXPECT_STREQ(target.readString("s", "k", "-"), "v");
}

TEST_F(IniFileObject, AnObjectMovedFromIsANewObjectOnceUsedAgain) {
    std::string first = profileWith("a.ini", "[s]\nk = a\n");
    std::string second = profileWith("b.ini", "[s]\nk = b\n");
    IniFile from = opened(first);
    EXPECT_STREQ(from.readString("s", "k", "-"), "a");
    IniFile to(std::move(from));
    EXPECT_STREQ(to.readString("s", "k", "-"), "a");
    // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from object does is the point.
    EXPECT_EQ(from.lastError(), "");
    EXPECT_STREQ(from.readString("s", "k", "-"), "-"); // no profile open
    // The object needs a file name again before it can open: the test gives it another profile, so
    // the answers of the two objects can be told apart.
    from.setFileName(second.c_str(), nullptr);
    ASSERT_EQ(from.open(0), 1);
    EXPECT_STREQ(from.readString("s", "k", "-"), "b");
    // Opening b.ini through the old object must not disturb the moved one: the two share no state.
    EXPECT_STREQ(to.readString("s", "k", "-"), "a");
}

struct Refused {
    const char* what;
    const char* section; // null: none
    const char* key;
    const char* value;
    const char* reason;
};

// Reasons are compared as whole strings, so a change of wording in the library has to be made here
// too. The blanks in "  v" would be lost because reading skips white space after the equals sign,
// and "a]b" would end at its first bracket.
const Refused refusals[] = {
    {.what = "a value with blanks before it",
     .section = "s",
     .key = "k",
     .value = "  v",
     .reason = "value '  v', which would read back as 'v'"},
    {.what = "a line feed in a value",
     .section = "s",
     .key = "k",
     .value = "v\nw",
     .reason = "a line end or Ctrl-Z in key 'k' or its value"},
    {.what = "an empty key", .section = "s", .key = "", .value = "v", .reason = "an empty key"},
    {.what = "a section name with a closing bracket",
     .section = "a]b",
     .key = "k",
     .value = "v",
     .reason = "section 'a]b', which would read back as 'a'"},
};

TEST_F(IniFileObject, ARefusedBatchGivesItsReasonAsTheLastError) {
    for (const Refused& c : refusals) {
        SCOPED_TRACE(c.what);
        // Each row writes p.ini anew through the fixture's single object, which is why the loop
        // closes it at its end.
        IniFile& p = openWith("[s]\nk=1\n");
        IniFile::Edits edits;
        // A storable edit goes in before the bad one. The file must still be unchanged afterwards,
        // which shows that a batch is applied whole or not at all.
        edits.set("s", "first", "1");
        edits.set(c.section, c.key, c.value);
        EXPECT_EQ(p.apply(edits), 0);
        EXPECT_EQ(p.lastError(), c.reason);
        // unstorable gives the same reason for the batch as apply left behind.
        EXPECT_EQ(p.lastError(), p.unstorable(edits));
        EXPECT_EQ(readFile(path), "[s]\nk=1\n");
        // The next operation that succeeds leaves no reason behind.
        IniFile::Edits good;
        good.set("s", "k", "2");
        EXPECT_EQ(p.apply(good), 1);
        EXPECT_EQ(p.lastError(), "");
        p.close();
    }
}

TEST_F(IniFileObject, AFailureAfterARefusalGivesItsOwnReason) {
    IniFile& p = openWith("[s]\nk=1\n");
    IniFile::Edits edits;
    edits.set("s", "k", "  v");
    EXPECT_EQ(p.apply(edits), 0);
    p.close();
    // The folder itself doesn't exist. open(1) may create a missing profile but not its folder, so
    // it has to fail.
    std::string missing = dir / "missing";
    missing += "/p.ini";
    p.setFileName(missing.c_str(), nullptr);
    EXPECT_EQ(p.open(1), 0);
    // The reason left by the refused batch must not pass for the reason of this failure.
    EXPECT_NE(p.lastError(), "value '  v', which would read back as 'v'");
    EXPECT_FALSE(p.lastError().empty());
}

} // namespace
