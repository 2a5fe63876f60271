// Edits: the bytes a commit gives, against IniFile's batch of the same edits where both keep
// the same rules, and the bytes only a Profile keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/scratch.h"
#include "platform/text.h"
#include "vorlex/inifile.h"
#include "vorlex/profile.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

struct Change {
    enum Kind { set, remove, removeSection } kind;
    const char* section;
    const char* key;
    const char* value;
};

// The bytes of a file of the given text after the changes through a Profile's commit.
std::string committed(const ScratchDir& dir, const std::string& text,
                      const std::vector<Change>& changes) {
    std::string path = dir / "profile.ini";
    writeFile(path, text);
    vorlex::Profile p = vorlex::Profile::load(path);
    vorlex::Edit e = p.edit();
    for (const Change& c : changes) {
        if (c.kind == Change::set)
            e.set(c.section, c.key, c.value);
        else if (c.kind == Change::remove)
            e.remove(c.section, c.key);
        else
            e.removeSection(c.section);
    }
    e.commit();
    std::string bytes = readFile(path);
    EXPECT_EQ(p.text(), bytes) << "the Profile holds what it wrote";
    return bytes;
}

// The same through IniFile's batch, exact matching and the file's own line ends.
std::string applied(const ScratchDir& dir, const std::string& text,
                    const std::vector<Change>& changes) {
    std::string path = dir / "classic.ini";
    writeFile(path, text);
    IniFile::Edits edits;
    for (const Change& c : changes) {
        if (c.kind == Change::set)
            edits.set(c.section, c.key, c.value);
        else if (c.kind == Change::remove)
            edits.remove(c.section, c.key);
        else
            edits.removeSection(c.section);
    }
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    p.setMatching(IniFile::Matching::exact);
    p.setLineEnds(IniFile::LineEnds::asFile);
    EXPECT_EQ(p.open(0), 1);
    EXPECT_EQ(p.apply(edits), 1) << p.lastError();
    p.close();
    return std::filesystem::exists(path) ? readFile(path) : std::string();
}

struct EditCase {
    const char* name;
    std::string text;
    std::vector<Change> changes;
    std::string expected;
};

class EditLikeIniFile : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLikeIniFile, GivesIniFilesBytes) {
    const EditCase& c = GetParam();
    ScratchDir dir;
    std::string ours = committed(dir, c.text, c.changes);
    EXPECT_EQ(ours, c.expected);
    EXPECT_EQ(ours, applied(dir, c.text, c.changes));
}

INSTANTIATE_TEST_SUITE_P(
    Files, EditLikeIniFile,
    ::testing::Values(EditCase{"a_set_replaces_the_first_line_of_the_key_in_place",
                               "[a]\n  K=1 ; x\nk = 2\n[b]\n",
                               {{Change::set, "a", "k", "9"}},
                               "[a]\nk = 9\nk = 2\n[b]\n"},
                      EditCase{"a_new_key_follows_the_sections_last_line",
                               "[a]\nx = 1\n; note\n\n[b]\ny = 2\n",
                               {{Change::set, "a", "k", "v"}},
                               "[a]\nx = 1\n; note\n\nk = v\n[b]\ny = 2\n"},
                      EditCase{"a_new_section_ends_the_file_with_the_files_line_ends",
                               "[a]\r\nx = 1\r\n",
                               {{Change::set, "b", "k", ""}},
                               "[a]\r\nx = 1\r\n[b]\r\nk\r\n"},
                      EditCase{"a_last_line_without_line_end_stays_so",
                               "[a]\nx = 1",
                               {{Change::set, "a", "k", "2"}},
                               "[a]\nx = 1\nk = 2"},
                      EditCase{"each_line_keeps_its_own_line_end",
                               "[a]\r\nx = 1\ny = 2\r\n",
                               {{Change::set, "a", "x", "3"}, {Change::set, "a", "z", "4"}},
                               "[a]\r\nx = 3\ny = 2\r\nz = 4\r\n"},
                      EditCase{"a_removal_takes_the_line_and_its_end",
                               "[a]\nx = 1\ny = 2\n",
                               {{Change::remove, "a", "x", ""}, {Change::remove, "c", "x", ""}},
                               "[a]\ny = 2\n"},
                      EditCase{"a_section_removal_takes_every_header_of_it",
                               "top\n[a]\nx = 1\n[b]\ny = 2\n[A]\nz = 3\n",
                               {{Change::removeSection, "a", "", ""}},
                               "top\n[b]\ny = 2\n"},
                      EditCase{"a_key_of_section_empty_goes_above_the_first_header",
                               "x = 1\n[a]\n",
                               {{Change::set, "", "y", "2"}},
                               "x = 1\ny = 2\n[a]\n"},
                      EditCase{"edits_see_the_ones_before_them",
                               "[a]\n",
                               {{Change::set, "a", "k", "1"},
                                {Change::set, "a", "k", "2"},
                                {Change::removeSection, "a", "", ""},
                                {Change::set, "a", "j", "3"}},
                               "[a]\nj = 3\n"},
                      EditCase{"a_set_to_the_value_in_place_writes_nothing",
                               "[a]\nk =   1\n",
                               {{Change::set, "a", "k", "1"}},
                               "[a]\nk =   1\n"},
                      EditCase{"an_empty_file_takes_the_systems_line_end",
                               "",
                               {{Change::set, "a", "k", "1"}},
                               std::string("[a]") + platform::nativeLineEnd + "k = 1" +
                                   platform::nativeLineEnd}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ProfileEdit, KeepsEveryByteOutsideTheEditedLines) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "a = 1\rb\r\r\n[s]\r\nk = 1\r\n\x1a garbage\n[s]\nk = 5\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    EXPECT_TRUE(p.edit().set("s", "k", "2").commit());
    EXPECT_EQ(readFile(path), "a = 1\rb\r\r\n[s]\r\nk = 2\r\n\x1a garbage\n[s]\nk = 5\n");
    EXPECT_EQ(p.get("s", "k"), "2");
}

TEST(ProfileEdit, RenamesEveryHeaderOfTheSectionInPlace) {
    vorlex::Profile p = vorlex::Profile::parse("[ srv ] ; main\nk = 1\n[b]\n[SRV]\n");
    EXPECT_TRUE(p.edit().renameSection("srv", "server").commit());
    EXPECT_EQ(p.text(), "[server] ; main\nk = 1\n[b]\n[server]\n");
    EXPECT_EQ(p.get("server", "k"), "1");
}

TEST(ProfileEdit, AppliesToTheFileAsItStandsAtCommit) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\nx = 1\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    writeFile(path, "[a]\nx = 1\ny = other\n");
    p.edit().set("a", "z", "3").commit();
    EXPECT_EQ(readFile(path), "[a]\nx = 1\ny = other\nz = 3\n");
    EXPECT_EQ(p.get("a", "y"), "other");
}

struct Unstorable {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
};

class RefusedEdit : public ::testing::TestWithParam<Unstorable> {};

TEST_P(RefusedEdit, ThrowsBeforeAnythingIsWritten) {
    const Unstorable& c = GetParam();
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\nk = 1\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    vorlex::Edit e = p.edit();
    e.set("a", "k", "2").set(c.section, c.key, c.value);
    try {
        e.commit();
        FAIL() << "no exception";
    } catch (const vorlex::ProfileError& error) {
        EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::unstorable) << error.what();
    }
    EXPECT_EQ(readFile(path), "[a]\nk = 1\n");
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedEdit,
                         ::testing::Values(Unstorable{"a_line_break_in_a_value", "a", "k", "1\n2"},
                                           Unstorable{"a_CR_in_a_key", "a", "k\r", "1"},
                                           Unstorable{"a_CtrlZ_in_a_section", "a\x1a", "k", "1"},
                                           Unstorable{"blanks_before_a_value", "a", "k", "  1"},
                                           Unstorable{"blanks_around_a_key", "a", " k", "1"},
                                           Unstorable{"an_equals_sign_in_a_key", "a", "k=j", "1"},
                                           Unstorable{"a_key_read_as_a_comment", "a", ";k", "1"},
                                           Unstorable{"a_bracket_in_a_section", "a]b", "k", "1"},
                                           Unstorable{"an_empty_key", "a", "", "1"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ProfileEdit, ARenameOntoAnotherSectionIsRefused) {
    vorlex::Profile p = vorlex::Profile::parse("[a]\n[b]\n");
    EXPECT_THROW(p.edit().renameSection("a", "B").commit(), vorlex::ProfileError);
    EXPECT_EQ(p.text(), "[a]\n[b]\n");
}

} // namespace
