// Edits: the bytes a commit gives, against IniFile's batch of the same edits where both keep
// the same rules, and the bytes only a Profile keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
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

// One edit in a form that both committed and applied can carry out, so that a single list drives
// the two implementations.
struct Change {
    // setInFile and removeInFile: in the whole file, the section left out
    enum Kind { set, remove, removeSection, setInFile, removeInFile } kind;
    // Null for the two kinds that work on the whole file, where the helpers do not pass it on. An
    // empty string is something else: it names the part above the first header.
    const char* section;
    const char* key;
    // Not looked at by the removing kinds, which pass an empty string here. For a set, an empty
    // value writes the key alone, without " = ".
    const char* value;
};

// The bytes of a file of the given text after the changes through a Profile's commit.
std::string committed(const ScratchDir& dir, const std::string& text,
                      const std::vector<Change>& changes) {
    // Differs from the name that applied uses, because a test runs both helpers in one directory
    // and neither may see the other's file.
    std::string path = dir / "profile.ini";
    writeFile(path, text);
    vorlex::Profile p = vorlex::Profile::load(path);
    vorlex::Edit e = p.edit();
    for (const Change& c : changes) {
        // The last branch takes whatever is left as removeSection, so a new kind needs its own
        // branch here and in applied.
        if (c.kind == Change::set)
            e.set(c.section, c.key, c.value);
        else if (c.kind == Change::remove)
            e.remove(c.section, c.key);
        else if (c.kind == Change::setInFile)
            e.setInFile(c.key, c.value);
        else if (c.kind == Change::removeInFile)
            e.removeInFile(c.key);
        else
            e.removeSection(c.section);
    }
    // The result is not checked, because some cases end with nothing to write and commit then
    // gives false.
    e.commit();
    std::string bytes = readFile(path);
    // The profile must match the file after its commit without being loaded again.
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
        else if (c.kind == Change::setInFile)
            edits.set(nullptr, c.key, c.value);
        else if (c.kind == Change::removeInFile)
            edits.remove(nullptr, c.key);
        else
            edits.removeSection(c.section);
    }
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    // Exact matching has to be asked for, since IniFile by default takes a line that merely begins
    // with the key. Profile's default is exact, and the two would otherwise pick different lines.
    p.setMatching(IniFile::Matching::exact);
    p.setLineEnds(IniFile::LineEnds::asFile);
    EXPECT_EQ(p.open(0), 1);
    EXPECT_EQ(p.apply(edits), 1) << p.lastError();
    p.close();
    // With no file at the path the result is an empty string, so the caller's comparison decides
    // instead of readFile meeting a missing file.
    return std::filesystem::exists(path) ? readFile(path) : std::string();
}

// The cases fill this by position, so the order of the fields matters.
struct EditCase {
    const char* name;
    std::string text;
    std::vector<Change> changes;
    std::string expected;
};

class EditLikeIniFile : public ::testing::TestWithParam<EditCase> {};

// Compares with a literal text as well as with IniFile, so a mistake shared by both
// implementations still shows.
TEST_P(EditLikeIniFile, GivesIniFilesBytes) {
    const EditCase& c = GetParam();
    ScratchDir dir;
    std::string ours = committed(dir, c.text, c.changes);
    EXPECT_EQ(ours, c.expected);
    EXPECT_EQ(ours, applied(dir, c.text, c.changes));
}

// A set rewrites the whole line: "  K=1 ; x" becomes "k = 9", losing indentation, old case and
// trailing text. An added line takes the line end of the file's first line. In the case with mixed
// ends, k = v gets a \n although the line before it ends in \r\n, because top = 1 ends in \n. If
// the last line has no line end, the added one has none either and the old one gains it. A file
// without line ends to follow uses the platform's.
INSTANTIATE_TEST_SUITE_P(
    Files, EditLikeIniFile,
    ::testing::Values(
        EditCase{"a_set_replaces_the_first_line_of_the_key_in_place",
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
        EditCase{"a_set_in_the_file_gives_the_keys_first_line_under_any_header",
                 "[a]\nx = 1\n[b]\nK=2\n[c]\nk = 3\n",
                 {{Change::setInFile, nullptr, "k", "9"}},
                 "[a]\nx = 1\n[b]\nk = 9\n[c]\nk = 3\n"},
        EditCase{"a_set_in_the_file_finds_a_key_above_every_header_first",
                 "k = 0\n[a]\nk = 1\n",
                 {{Change::setInFile, nullptr, "k", "9"}},
                 "k = 9\n[a]\nk = 1\n"},
        EditCase{"a_key_the_file_lacks_follows_its_last_line_under_no_new_header",
                 "top = 1\n[a]\n[b]\r\ny = 2\r\n",
                 {{Change::setInFile, nullptr, "k", "v"}},
                 "top = 1\n[a]\n[b]\r\ny = 2\r\nk = v\n"},
        EditCase{"a_key_a_file_without_headers_lacks_follows_its_last_line",
                 "x = 1",
                 {{Change::setInFile, nullptr, "k", ""}},
                 std::string("x = 1") + platform::nativeLineEnd + "k"},
        EditCase{"a_removal_in_the_file_takes_the_keys_first_line_only",
                 "[a]\nx = 1\n[b]\nk = 1\nk = 2\n",
                 {{Change::removeInFile, nullptr, "k", ""},
                  {Change::removeInFile, nullptr, "absent", ""}},
                 "[a]\nx = 1\n[b]\nk = 2\n"},
        EditCase{"a_key_added_after_a_removed_last_section_ends_the_one_before",
                 "[a]\nx = 1\n[b]\ny = 2\n",
                 {{Change::removeSection, "b", "", ""}, {Change::setInFile, nullptr, "k", "v"}},
                 "[a]\nx = 1\nk = v\n"},
        EditCase{"an_empty_file_takes_the_systems_line_end",
                 "",
                 {{Change::set, "a", "k", "1"}},
                 std::string("[a]") + platform::nativeLineEnd + "k = 1" + platform::nativeLineEnd}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ProfileEdit, KeepsEveryByteOutsideTheEditedLines) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    // Holds lone CRs, a doubled CR before a line feed and data behind a Ctrl-Z, where reading
    // stops. The second [s] is behind it, so its k = 5 must stay. The space after \x1a also ends
    // the hex escape, which would otherwise take in a following hex digit.
    writeFile(path, "a = 1\rb\r\r\n[s]\r\nk = 1\r\n\x1a garbage\n[s]\nk = 5\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    EXPECT_TRUE(p.edit().set("s", "k", "2").commit());
    EXPECT_EQ(readFile(path), "a = 1\rb\r\r\n[s]\r\nk = 2\r\n\x1a garbage\n[s]\nk = 5\n");
    EXPECT_EQ(p.get("s", "k"), "2");
}

// The name between the brackets is replaced together with its blanks, so "[ srv ]" becomes
// "[server]", while the text after the bracket stays. [SRV] is renamed too because case does not
// count. This profile was parsed from a string, so the commit has no file to write and changes the
// text it holds.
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
    // Changes the file behind the profile's back. The commit has to read it again and edit that
    // state, because writing out the loaded text would lose y = other.
    writeFile(path, "[a]\nx = 1\ny = other\n");
    p.edit().set("a", "z", "3").commit();
    EXPECT_EQ(readFile(path), "[a]\nx = 1\ny = other\nz = 3\n");
    // The profile takes over the text it committed, including the line it had not seen at its
    // load.
    EXPECT_EQ(p.get("a", "y"), "other");
}

// A file missing at the load or by the commit, with and without missingIsEmpty.
struct MissingCase {
    const char* name;
    bool missingIsEmpty;
    bool thereAtLoad;                // else missing from the start
    std::optional<std::string> text; // after the commit; none: the load or commit throws io
};

class MissingFile : public ::testing::TestWithParam<MissingCase> {};

// The try covers both the load and the commit, since a case without missingIsEmpty may fail at
// either. Which of them it is follows from thereAtLoad.
TEST_P(MissingFile, IsEmptyAndCreatedOnlyWhenAsked) {
    const MissingCase& c = GetParam();
    ScratchDir dir;
    std::string path = dir / "p.ini";
    if (c.thereAtLoad)
        writeFile(path, "[a]\nx = 1\n");
    vorlex::ProfileOptions options;
    options.missingIsEmpty = c.missingIsEmpty;
    try {
        vorlex::Profile p = vorlex::Profile::load(path, options);
        // Gives false and does not throw when there is no file, so the cases that never had one
        // pass through here too.
        std::filesystem::remove(path);
        EXPECT_TRUE(p.edit().set("a", "k", "1").commit());
        // Stops the test before the lines below read an optional that holds nothing.
        ASSERT_TRUE(c.text) << "no exception";
        EXPECT_EQ(readFile(path), *c.text);
        EXPECT_EQ(p.text(), *c.text);
    } catch (const vorlex::ProfileError& error) {
        EXPECT_FALSE(c.text) << error.what();
        EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::io);
        // Comparing with std::errc keeps the check the same across platforms, whose own error
        // numbers differ.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        // A commit that fails must not leave a new file behind.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Also the result of the case where the file held x = 1 at its load. That line is absent here, so
// a file gone by the commit counts as empty and is not restored from the loaded text. An empty
// file offers no line end to copy, hence the platform's.
const std::string createdText =
    std::string("[a]") + platform::nativeLineEnd + "k = 1" + platform::nativeLineEnd;

// Covers the four combinations of the two flags: missingIsEmpty decides whether there is an
// exception, thereAtLoad whether the file goes missing before or after the load.
INSTANTIATE_TEST_SUITE_P(
    Files, MissingFile,
    ::testing::Values(
        MissingCase{"a_missing_file_loads_empty_and_the_commit_creates_it", true, false,
                    createdText},
        MissingCase{"a_file_gone_by_the_commit_is_created_from_nothing", true, true, createdText},
        MissingCase{"without_the_option_a_missing_file_fails_the_load", false, false, std::nullopt},
        MissingCase{"without_the_option_a_file_gone_by_the_commit_fails_it", false, true,
                    std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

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
    // A good change comes first, so the check at the end also shows that a commit applies its
    // changes together or not at all. These calls stand outside the try: the refusal is expected
    // from commit, and an exception from set would fail the test.
    e.set("a", "k", "2").set(c.section, c.key, c.value);
    try {
        e.commit();
        FAIL() << "no exception";
    } catch (const vorlex::ProfileError& error) {
        EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::unstorable) << error.what();
    }
    EXPECT_EQ(readFile(path), "[a]\nk = 1\n");
}

// Written out, these would not read back as given. The key "k=j" with value 1 would give the line
// "k=j = 1", whose key is k. The section "a]b" would end at its first bracket and read as a.
// Blanks around a key or before a value are dropped on reading, and ";k" would turn the line into
// a comment.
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

struct SectionRename {
    const char* what;
    const char* to;
};

// A header holds its name between "[" and the first "]" of one line that reading ends at
// neither a line end nor a Ctrl-Z.
const SectionRename unstorableNames[] = {
    {.what = "a Ctrl-Z, which would end the data", .to = "b\x1a"},
    {.what = "a lone CR, which reading drops", .to = "b\rc"},
    {.what = "a line feed, which would end the header", .to = "b\n[c"},
    {.what = "a closing bracket, which would end the name", .to = "b]c"},
    {.what = "no name at all", .to = ""},
};

// Checks the file and the profile separately, because a refused commit must leave both as they
// were.
TEST(ProfileEdit, RenamingASectionToANameNoHeaderHoldsIsRefused) {
    for (const SectionRename& c : unstorableNames) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string path = dir / "p.ini";
        writeFile(path, "[a]\nk = 1\n[x]\n");
        vorlex::Profile p = vorlex::Profile::load(path);
        try {
            p.edit().renameSection("a", c.to).commit();
            // Records the failure without leaving the function as FAIL would, so the remaining
            // names are still tried.
            ADD_FAILURE() << "not refused";
        } catch (const vorlex::ProfileError& error) {
            EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::unstorable) << error.what();
        }
        EXPECT_EQ(readFile(path), "[a]\nk = 1\n[x]\n");
        EXPECT_EQ(p.text(), "[a]\nk = 1\n[x]\n");
    }
}

// Case does not count, so B is the section [b] that already exists. Carrying out the rename would
// leave two headers for one section and mix their keys.
TEST(ProfileEdit, ARenameOntoAnotherSectionIsRefused) {
    vorlex::Profile p = vorlex::Profile::parse("[a]\n[b]\n");
    EXPECT_THROW(p.edit().renameSection("a", "B").commit(), vorlex::ProfileError);
    EXPECT_EQ(p.text(), "[a]\n[b]\n");
}

// Renames among other changes: each change sees the ones before it, a rename too.
struct RenameAmong {
    const char* what;
    const char* before;
    // A function and not a list of Change, as that type has no kind for renames.
    std::function<void(vorlex::Edit&)> changes;
    const char* after; // null: unstorable, the file as it was
};

// The changes run in order on a working state. In the first case x joins [a], the header becomes
// [b], and y then finds [b] and follows x. In the last case [b] is not in the file and exists just
// through the set before it, which is enough to refuse the rename. A rename that finds no section
// is no error and does not undo its neighbours.
const RenameAmong renamesAmong[] = {
    {.what = "changes after a rename of a section find it by its new name",
     .before = "[a]\nk = 1\n",
     .changes =
         [](vorlex::Edit& e) { e.set("a", "x", "1").renameSection("a", "b").set("b", "y", "2"); },
     .after = "[b]\nk = 1\nx = 1\ny = 2\n"},
    {.what = "a rename of a key renames the line a change before it added",
     .before = "[a]\r\n",
     .changes = [](vorlex::Edit& e) { e.set("a", "k", "1").renameKey("a", "k", "j"); },
     .after = "[a]\r\nj = 1\r\n"},
    {.what = "a rename that finds nothing leaves the other changes made",
     .before = "[a]\nk = 1\n",
     .changes = [](vorlex::Edit& e) { e.renameSection("none", "b").set("a", "k", "2"); },
     .after = "[a]\nk = 2\n"},
    {.what = "a rename onto a section a change before it added is refused",
     .before = "[a]\nk = 1\n",
     .changes = [](vorlex::Edit& e) { e.set("b", "k", "2").renameSection("a", "b"); },
     .after = nullptr},
};

TEST(ProfileEdit, RenamesAmongOtherChangesSeeTheChangesBeforeThem) {
    for (const RenameAmong& c : renamesAmong) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string path = dir / "p.ini";
        writeFile(path, c.before);
        vorlex::Profile p = vorlex::Profile::load(path);
        vorlex::Edit e = p.edit();
        c.changes(e);
        // Must come before the comparisons below, which would otherwise build a string from a null
        // pointer.
        if (c.after == nullptr) {
            EXPECT_THROW(e.commit(), vorlex::ProfileError);
            EXPECT_EQ(readFile(path), c.before);
            continue;
        }
        EXPECT_TRUE(e.commit());
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(p.text(), c.after);
    }
}

// The result of commit depends on the final bytes and not on the number of changes. Setting k to 2
// and back works out because the file's line already has the form "k = 1" that a set writes.
TEST(ProfileEdit, ChangesThatEndWithTheBytesTheyFoundWriteNothing) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    const std::string before = "[a]\nk = 1\n";
    writeFile(path, before);
    vorlex::Profile p = vorlex::Profile::load(path);
    EXPECT_FALSE(p.edit().set("a", "k", "2").set("a", "k", "1").commit());
    EXPECT_FALSE(p.edit().renameSection("a", "b").renameSection("b", "a").commit());
    EXPECT_FALSE(p.edit().set("a", "new", "2").remove("a", "new").commit());
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(p.text(), before);
}

// Bytes that no line holds stay where they were when a change adds lines.
struct KeptByte {
    const char* what;
    std::string before;
    std::string after; // with a key j = 2 added to section a
};

// Added lines go after the last line that reading sees, not at the end of the bytes. In the Ctrl-Z
// case the [a] and j = 0 behind it are no lines, so the set finds no j to replace and adds j = 2
// in front of the Ctrl-Z.
const KeptByte keptBytes[] = {
    {.what = "a lone CR that ends the data stays at its very end, after the lines added",
     .before = "[a]\nk = 1\n\r",
     .after = "[a]\nk = 1\nj = 2\n\r"},
    {.what = "lone CRs after a last line without line end stay after the lines added",
     .before = "[a]\nk = 1\r\r",
     .after = "[a]\nk = 1\nj = 2\r\r"},
    {.what = "a Ctrl-Z and what follows it stay after the lines added",
     .before = "[a]\r\nk = 1\r\n\x1a[a]\nj = 0\n",
     .after = "[a]\r\nk = 1\r\nj = 2\r\n\x1a[a]\nj = 0\n"},
};

TEST(ProfileEdit, BytesNoLineHoldsStayWhereTheyWereBesideAddedLines) {
    for (const KeptByte& c : keptBytes) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string path = dir / "p.ini";
        writeFile(path, c.before);
        vorlex::Profile p = vorlex::Profile::load(path);
        EXPECT_TRUE(p.edit().set("a", "j", "2").commit());
        EXPECT_EQ(readFile(path), c.after);
        // Reading the text again has to find the added line, so it cannot have landed behind a
        // Ctrl-Z.
        EXPECT_EQ(p.get("a", "j"), "2");
    }
}

// With prefix matching a change finds its lines by IniFile's default rule.
struct PrefixCase {
    const char* what;
    std::string before;
    std::function<void(vorlex::Edit&)> changes;
    std::string after;
};

// In the first case keyx begins with key and comes first, so it is the line replaced, and the
// exact key = 2 stays. For sections the closing bracket still bounds the name: the removal from a
// must skip [ab] and take k = 2 below [a]x. Had it taken k = 1 instead, k = 2 would be left after
// [ab] is removed.
const PrefixCase prefixCases[] = {
    {.what = "a set replaces the first line that begins with the key",
     .before = "[a] main\nkeyx = 1\nkey = 2\n",
     .changes = [](vorlex::Edit& e) { e.set("a", "key", "9"); },
     .after = "[a] main\nkey = 9\nkey = 2\n"},
    {.what = "a header with text after its bracket is the section's",
     .before = "[ab]\nk = 1\n[a]x\nk = 2\n",
     .changes = [](vorlex::Edit& e) { e.remove("a", "k").removeSection("ab"); },
     .after = "[a]x\n"},
    {.what = "a set in the whole file finds a longer key first",
     .before = "[a]\nkk = 1\n[b]\nk = 2\n",
     .changes = [](vorlex::Edit& e) { e.setInFile("k", "3"); },
     .after = "[a]\nk = 3\n[b]\nk = 2\n"},
};

TEST(ProfileEdit, PrefixMatchingFindsTheLinesIniFilesRuleFinds) {
    for (const PrefixCase& c : prefixCases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string path = dir / "p.ini";
        writeFile(path, c.before);
        vorlex::ProfileOptions options;
        // Given at the load, and the edits made through the profile follow it. Without it the
        // first case would replace key = 2.
        options.prefixMatching = true;
        vorlex::Profile p = vorlex::Profile::load(path, options);
        vorlex::Edit e = p.edit();
        c.changes(e);
        EXPECT_TRUE(e.commit());
        EXPECT_EQ(readFile(path), c.after);
    }
}

TEST(ProfileEdit, ACommitThatChangesNothingCreatesNoFileBesideTheProfile) {
    // Four ways to change nothing: a value already in place, removals that find nothing, renames
    // that find nothing, and a change taken back. The last one alters the text on the way, so the
    // commit has to compare the final bytes before it creates a temporary.
    const std::function<void(vorlex::Edit&)> unchanging[] = {
        [](vorlex::Edit& e) { e.set("a", "k", "1"); },
        [](vorlex::Edit& e) { e.remove("a", "absent").removeSection("absent"); },
        [](vorlex::Edit& e) { e.renameSection("absent", "b").renameKey("a", "absent", "j"); },
        [](vorlex::Edit& e) { e.set("a", "k", "2").set("a", "k", "1"); },
    };
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\nk = 1\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    // A directory's time changes when a file in it is created, renamed or removed, so it betrays a
    // temporary that is already gone. It has to be read after writeFile, which itself adds p.ini
    // to the directory.
    auto before = std::filesystem::last_write_time(dir.path());
    for (const auto& changes : unchanging) {
        // A fresh Edit for each round keeps the changes of one from carrying over into the next.
        // The profile can be shared, since no round is meant to alter it.
        vorlex::Edit e = p.edit();
        changes(e);
        EXPECT_FALSE(e.commit());
    }
    EXPECT_EQ(std::filesystem::last_write_time(dir.path()), before)
        << "a temporary was made and removed";
}

} // namespace
