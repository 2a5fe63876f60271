// Lookups of a snapshot: the rules of sections and keys, long lines, what a Ctrl-Z and CRs do,
// loading, refresh and the enumeration.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../common/file_times.h"
#include "../common/scratch.h"
#include "vorlex/profile.h"

namespace {

using testing_support::ScratchDir;
using testing_support::writeFile;

// One lookup: the text, the names asked for and the value expected. Cases name their fields, so
// those that leave out prefix get exact matching.
struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    // nullopt means the key is not found, while "" means it is found with an empty value; the two
    // compare unequal. This is a view and owns nothing, so what it points to must outlast the
    // tests, as literals and longValue do.
    std::optional<std::string_view> value;
    bool prefix = false;
};

// Shared by two instantiations below, one for the rules of reading and one for section sizes, so
// every case of both runs through the same test body.
class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, GivesTheValueItsRuleReads) {
    const LookupCase& c = GetParam();
    vorlex::ProfileOptions options;
    options.prefixMatching = c.prefix;
    vorlex::Profile p = vorlex::Profile::parse(c.text, options);
    // Compares optionals, so absence and content are checked together. The value is a view of the
    // text p holds, which is why p is a named object and not a temporary.
    EXPECT_EQ(p.get(c.section, c.key), c.value);
}

// Kept at namespace scope because the case of the long line holds only a view of it; a string made
// within the case would be gone before the test ran.
const std::string longValue(100000, 'v');

// Some values need tracing. In "k = 1\r2\r\r\n" the last CR belongs to the line end and the other
// two are dropped, giving "12". In the scan step case "k = 12345678901" is 15 bytes, which makes
// the CR the sixteenth byte of its line. Of "  k  =   v w  " only the blanks around the key and
// before the value go, so "v w  " keeps its two at the end. A header without its bracket ends the
// section above it, so k below "[b" is not found in a.
INSTANTIATE_TEST_SUITE_P(
    Rules, Lookup,
    ::testing::Values(LookupCase{.name = "a_key_in_its_section",
                                 .text = "[a]\nk = 1\n[b]\nk = 2\n",
                                 .section = "b",
                                 .key = "k",
                                 .value = "2"},
                      LookupCase{.name = "names_compare_without_ASCII_case",
                                 .text = "[Server]\nHost=x\n",
                                 .section = "SERVER",
                                 .key = "host",
                                 .value = "x"},
                      LookupCase{.name = "an_absent_key_is_nullopt",
                                 .text = "[a]\nk = 1\n",
                                 .section = "a",
                                 .key = "j",
                                 .value = std::nullopt},
                      LookupCase{.name = "an_empty_value_is_empty_not_absent",
                                 .text = "[a]\nk\nj =\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = ""},
                      LookupCase{.name = "section_empty_is_the_lines_above_the_first_header",
                                 .text = "k = top\n[a]\nk = a\n",
                                 .section = "",
                                 .key = "k",
                                 .value = "top"},
                      LookupCase{.name = "a_key_in_another_section_is_not_found",
                                 .text = "[a]\nk = 1\n[b]\n",
                                 .section = "b",
                                 .key = "k",
                                 .value = std::nullopt},
                      LookupCase{.name = "a_repeated_header_adds_nothing_to_its_section",
                                 .text = "[a]\nx = 1\n[b]\n[a]\ny = 2\n",
                                 .section = "a",
                                 .key = "y",
                                 .value = std::nullopt},
                      LookupCase{.name = "a_repeated_key_gives_its_first_line",
                                 .text = "[a]\nk = 1\nk = 2\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "1"},
                      LookupCase{.name = "blanks_around_the_key_and_after_the_equals_go",
                                 .text = "[ a ]\n  k  =   v w  \n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "v w  "},
                      LookupCase{.name = "a_comment_is_never_a_key",
                                 .text = "[a]\n; k = 1\n# k = 2\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = std::nullopt},
                      LookupCase{.name = "exact_matching_does_not_take_a_longer_key",
                                 .text = "[a]\nkey2 = 1\n",
                                 .section = "a",
                                 .key = "key",
                                 .value = std::nullopt},
                      LookupCase{.name = "prefix_matching_takes_a_longer_key",
                                 .text = "[a]\nkey2 = 1\n",
                                 .section = "a",
                                 .key = "key",
                                 .value = "1",
                                 .prefix = true},
                      LookupCase{.name = "prefix_matching_needs_the_closing_bracket",
                                 .text = "[ab]\nk = 1\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = std::nullopt,
                                 .prefix = true},
                      LookupCase{.name = "a_header_without_bracket_ends_the_section_above",
                                 .text = "[a]\n[b\nk = 1\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = std::nullopt},
                      LookupCase{.name = "a_long_line_reads_whole",
                                 .text = "[a]\nk = " + longValue + "\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = longValue},
                      LookupCase{.name = "nothing_after_a_CtrlZ_is_read",
                                 .text = "[a]\nk = 1\n\x1a\nj = 2\n",
                                 .section = "a",
                                 .key = "j",
                                 .value = std::nullopt},
                      LookupCase{.name = "the_CR_of_a_CR_LF_is_no_part_of_the_value",
                                 .text = "[a]\r\nk = 1\r\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "1"},
                      LookupCase{.name = "a_CR_that_ends_no_line_is_dropped",
                                 .text = "[a]\nk = 1\r2\r\r\nj = 3\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "12"},
                      LookupCase{.name = "a_CR_that_ends_no_line_below_other_keys_is_dropped",
                                 .text = "[a]\nj = 0\ni = 1\nk = 2\r3\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "23"},
                      LookupCase{.name = "a_lone_CR_at_the_end_of_a_scan_step_is_dropped",
                                 .text = "[a]\nk = 12345678901\r2 and more than a step\n",
                                 .section = "a",
                                 .key = "k",
                                 .value = "123456789012 and more than a step"},
                      LookupCase{.name = "a_byte_order_mark_is_no_part_of_the_first_key",
                                 .text = "\xEF\xBB\xBFk = 1\n",
                                 .section = "",
                                 .key = "k",
                                 .value = "1"},
                      LookupCase{.name = "an_empty_key_is_never_found",
                                 .text = "[a]\n\n= 1\n",
                                 .section = "a",
                                 .key = "",
                                 .value = std::nullopt},
                      LookupCase{.name = "a_last_line_without_line_end_is_read",
                                 .text = "[a]\nk = 1",
                                 .section = "a",
                                 .key = "k",
                                 .value = "1"}),
    [](const auto& param) { return std::string(param.param.name); });

// A section of count keys as a generated profile has them: "keyI = NAME.I" after its header.
std::string section(const std::string& name, int count) {
    // section("a", 2) gives "[a]\nkey0 = a.0\nkey1 = a.1\n". The keys are the same in every
    // section but the values carry its name, so a lookup that strays into a neighbour gives a
    // visibly wrong value. A count of zero gives the header alone.
    std::string text = "[" + name + "]\n";
    for (int i = 0; i < count; ++i)
        text += "key" + std::to_string(i) + " = " + name + "." + std::to_string(i) + "\n";
    return text;
}

// Small and large sections are indexed in different ways; every size reads the same.
INSTANTIATE_TEST_SUITE_P(
    SectionSizes, Lookup,
    ::testing::Values(LookupCase{.name = "the_last_key_of_a_section_of_sixteen",
                                 .text = section("a", 16) + section("b", 16),
                                 .section = "a",
                                 .key = "key15",
                                 .value = "a.15"},
                      LookupCase{.name = "the_last_key_of_a_section_of_seventeen",
                                 .text = section("a", 17) + section("b", 17),
                                 .section = "a",
                                 .key = "key16",
                                 .value = "a.16"},
                      LookupCase{.name = "a_key_of_a_large_section_in_the_next_large_section",
                                 .text = section("a", 300) + section("b", 300),
                                 .section = "b",
                                 .key = "key7",
                                 .value = "b.7"},
                      LookupCase{.name = "a_key_only_another_large_section_has",
                                 .text = section("a", 300) + section("b", 40),
                                 .section = "b",
                                 .key = "key100",
                                 .value = std::nullopt},
                      LookupCase{.name = "a_key_of_a_large_section_in_other_case",
                                 .text = section("a", 300),
                                 .section = "A",
                                 .key = "KEY123",
                                 .value = "a.123"},
                      LookupCase{.name = "a_repeated_key_of_a_large_section_gives_its_first_line",
                                 .text = section("a", 100) + "key42 = again\n",
                                 .section = "a",
                                 .key = "key42",
                                 .value = "a.42"},
                      LookupCase{.name = "a_name_longer_than_a_word_that_differs_in_its_last_byte",
                                 .text = "[a]\nsetting_number_1 = x\n",
                                 .section = "a",
                                 .key = "setting_number_2",
                                 .value = std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Goes through every key where the cases above pick single ones, so a key that an index loses or
// files under the wrong section shows up wherever it stands.
TEST(ProfileRead, EveryKeyOfEverySectionSizeIsFoundInItsOwnSection) {
    // 15, 16 and 17 lie on both sides of the size the named cases above probe; 1 is the smallest
    // section with a key, and 1000 is far beyond both.
    for (int count : {1, 15, 16, 17, 64, 1000}) {
        std::string text;
        // Three sections, so that one has a neighbour on each side and a search running over
        // either edge would meet the same key names with other values.
        for (int s = 0; s < 3; ++s)
            text += section(std::string("s").append(std::to_string(s)), count);
        vorlex::Profile p = vorlex::Profile::parse(text);
        for (int s = 0; s < 3; ++s) {
            std::string name = std::string("s").append(std::to_string(s));
            // ASSERT_EQ ends the test at the first wrong key, where EXPECT_EQ could report
            // thousands when one size is broken.
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(p.get(name, "key" + std::to_string(k)), name + "." + std::to_string(k))
                    << count << " keys a section";
            // The keys run from 0 to count - 1, so this name is one past the last. With a count of
            // 15, key15 must be absent from all three sections.
            EXPECT_EQ(p.get(name, "key" + std::to_string(count)), std::nullopt);
        }
        // The same key names in three different sections are no repeats, at any of these sizes.
        EXPECT_TRUE(p.problems().empty());
    }
}

TEST(ProfileRead, GetAllGivesEveryLineOfTheKeyInOrder) {
    // The second line is spelled "DIR" and still counts, since names compare without case. The dir
    // of section q must stay out, and x between the two must not end the search.
    vorlex::Profile p = vorlex::Profile::parse("[p]\ndir = a\nx = 0\nDIR = b\n[q]\ndir = c\n");
    EXPECT_EQ(p.getAll("p", "dir"), (std::vector<std::string_view>{"a", "b"}));
    // An absent key gives an empty list, not an error.
    EXPECT_TRUE(p.getAll("p", "none").empty());
}

TEST(ProfileRead, SectionsListEveryHeaderInFileOrderWithTheirLines) {
    vorlex::Profile p =
        vorlex::Profile::parse("top = 1\n[a]\nk = 1\n; c\nj\n[b\nlost = 1\n[a]\nm = 2\n");
    std::string seen;
    for (const vorlex::Section& s : p.sections()) {
        // Writes each section as "[name@line]", with " again" when first() is false, meaning an
        // earlier header already has that name.
        seen.append("[").append(s.name()).append("@").append(std::to_string(s.line()));
        seen.append(s.first() ? "" : " again").append("]");
        for (const vorlex::Entry& e : s)
            seen += std::string(e.key) + "=" + std::string(e.value) + "@" + std::to_string(e.line) +
                    "(" + std::string(e.text) + ")";
    }
    EXPECT_EQ(seen, "[@0]top=1@1(top = 1)[a@2]k=1@3(k = 1)j=@5(j)[a@8 again]m=2@9(m = 2)");
}

TEST(ProfileRead, AnEntrysTextIsItsWholeLineWithoutItsLineEnd) {
    // The lines carry what a key leaves out: a byte order mark, leading blanks and a tab. An
    // entry's text keeps all of these and loses only the CR LF or LF.
    vorlex::Profile p = vorlex::Profile::parse("\xEF\xBB\xBF  top = 1\r\n[a]\r\n\t k = 2\r\n  j\n");
    std::vector<std::string_view> lines;
    for (const vorlex::Section& s : p.sections())
        for (const vorlex::Entry& e : s)
            lines.push_back(e.text);
    // The expected strings hold the mark and the blanks but no CR. The collected views point into
    // p, which is still alive here.
    EXPECT_EQ(lines, (std::vector<std::string_view>{"\xEF\xBB\xBF  top = 1", "\t k = 2", "  j"}));
}

TEST(ProfileRead, TextGivesEveryByteAsRead) {
    // Holds a CR that ends no line, a CR LF and text after a Ctrl-Z. Lookups drop or ignore parts
    // of these, but text() must give them back unchanged.
    std::string bytes = "[a]\r\nk = 1\r\r\n\x1a tail";
    EXPECT_EQ(vorlex::Profile::parse(bytes).text(), bytes);
}

// Uses default options; with missingIsEmpty a missing file loads as an empty profile instead, as
// the refresh cases further down show.
TEST(ProfileLoad, AMissingFileIsAnIoErrorOfTheSystem) {
    ScratchDir dir;
    try {
        (void)vorlex::Profile::load(dir / "none.ini");
        FAIL() << "no exception";
    } catch (const vorlex::ProfileError& e) {
        EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::io);
        // Comparing with std::errc goes through the portable error condition, so the check holds
        // whichever native number the system gives for a missing file.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(e.file(), dir / "none.ini");
        // 0 stands for no line, which cannot be mistaken for a real one since lines count from 1.
        EXPECT_EQ(e.line(), 0u);
    }
}

TEST(ProfileLoad, RefreshReadsAgainOnlyWhenTheFileChanged) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\nk = 1\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    // Nothing has touched the file since the load, so refresh gives false and the value read
    // before stays.
    EXPECT_FALSE(p.refresh());
    EXPECT_EQ(p.get("a", "k"), "1");
    // The same size: only the file's times tell, which a clock tick may not have moved.
    auto before = std::filesystem::last_write_time(path);
    writeFile(path, "[a]\nk = 2\n");
    // The old time was taken before the rewrite, so a second past it differs from what the load
    // saw, however coarse the file system's clock is.
    std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
    EXPECT_TRUE(p.refresh());
    EXPECT_EQ(p.get("a", "k"), "2");
    // The refresh before has to remember the state of the file it read. If it kept that of the
    // load, this call would report a change again.
    EXPECT_FALSE(p.refresh());
}

// A refresh of a file missing at the load or since, with and without missingIsEmpty.
struct MissingRefresh {
    const char* name;
    // Set, a missing file reads as an empty profile; unset, it is an io error. This goes into the
    // options of the load, and refresh follows it too.
    bool missingIsEmpty;
    bool thereAtLoad;
    bool thereAtRefresh;
    // Three outcomes in one field: true for read again, false for unchanged, and no value for a
    // throw.
    std::optional<bool> readAgain;    // what refresh gives; none: it throws io
    std::optional<std::string> value; // of a.k afterwards
};

// Carries the case only; the file and the Profile are made in the test body, in a fresh directory
// each time.
class RefreshOfAMissingFile : public ::testing::TestWithParam<MissingRefresh> {};

TEST_P(RefreshOfAMissingFile, ReadsItAsEmptyOnlyWhenAsked) {
    const MissingRefresh& c = GetParam();
    ScratchDir dir;
    std::string path = dir / "p.ini";
    // When the case wants no file at the load, the path is simply never written, since the scratch
    // directory is new.
    if (c.thereAtLoad)
        writeFile(path, "[a]\nk = 1\n");
    vorlex::ProfileOptions options;
    options.missingIsEmpty = c.missingIsEmpty;
    // Stands outside the try block, so a case without missingIsEmpty must have its file at the
    // load, or the exception would end the test here.
    vorlex::Profile p = vorlex::Profile::load(path, options);
    // Removing a file that was never there is no error for std::filesystem::remove, so the case
    // that is missing both times needs no branch of its own.
    if (c.thereAtRefresh)
        writeFile(path, "[a]\nk = 2\n");
    else
        std::filesystem::remove(path);
    try {
        bool readAgain = p.refresh();
        // Tests whether the optional holds anything, not the bool inside: an expected false passes
        // here and is compared next. It must be an ASSERT, because the next line dereferences the
        // optional.
        ASSERT_TRUE(c.readAgain) << "no exception";
        EXPECT_EQ(readAgain, *c.readAgain);
        // A second refresh finds nothing new, even when what the first one noted was that the file
        // is missing.
        EXPECT_FALSE(p.refresh());
    } catch (const vorlex::ProfileError& error) {
        // Arriving here is right only for the case without an expected result; for the others the
        // message says what went wrong.
        EXPECT_FALSE(c.readAgain) << error.what();
        EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::io);
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // Checked after a throw as well: a failed refresh must leave the loaded value "1" in place,
    // whereas reading a missing file as empty takes the key away.
    EXPECT_EQ(p.get("a", "k"), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefreshOfAMissingFile,
    ::testing::Values(
        MissingRefresh{.name = "a_file_missing_then_and_now_is_unchanged",
                       .missingIsEmpty = true,
                       .thereAtLoad = false,
                       .thereAtRefresh = false,
                       .readAgain = false,
                       .value = std::nullopt},
        MissingRefresh{.name = "a_file_gone_since_the_load_is_read_again_as_empty",
                       .missingIsEmpty = true,
                       .thereAtLoad = true,
                       .thereAtRefresh = false,
                       .readAgain = true,
                       .value = std::nullopt},
        MissingRefresh{.name = "a_file_made_since_a_load_that_found_none_is_read",
                       .missingIsEmpty = true,
                       .thereAtLoad = false,
                       .thereAtRefresh = true,
                       .readAgain = true,
                       .value = "2"},
        MissingRefresh{.name = "without_the_option_a_file_gone_since_fails_and_the_profile_stays",
                       .missingIsEmpty = false,
                       .thereAtLoad = true,
                       .thereAtRefresh = false,
                       .readAgain = std::nullopt,
                       .value = "1"}),
    [](const auto& param) { return std::string(param.param.name); });

// Changes that leave the profile's size and modification time as they were.
struct QuietChange {
    // Becomes the last part of the test's name, so it is held to letters, digits and underscores.
    const char* what;
    // Puts bytes into the file at path. The caller passes as many bytes as the file already has,
    // or the size would give the change away. A plain function pointer is enough, since a lambda
    // without captures converts to one.
    void (*act)(const std::string& path, const std::string& bytes);
};

// Takes its parameters from the quietChanges array below, whose length depends on the platform.
class RefreshSees : public ::testing::TestWithParam<QuietChange> {};

// A refresh that compared size and modification time alone would give false here and go on serving
// the old value.
TEST_P(RefreshSees, AChangeThatKeepsTheSizeAndModificationTime) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\nk = 1\n");
    vorlex::Profile p = vorlex::Profile::load(path);
    // Both texts are 10 bytes and differ in one digit, so the size says nothing.
    GetParam().act(path, "[a]\nk = 2\n");
    EXPECT_TRUE(p.refresh());
    EXPECT_EQ(p.get("a", "k"), "2");
    // The refresh must have noted whatever told it of the change, or each later call would read
    // the file again.
    EXPECT_FALSE(p.refresh());
}

// On Windows the rewrite in place is left out, and only the replacement through a rename is
// tested.
const QuietChange quietChanges[] = {
#if !defined(_WIN32)
    // Only the change time tells.
    {.what = "rewritten_in_place_with_its_times_put_back",
     .act = testing_support::rewriteKeepingTimes},
#endif
    {.what = "replaced_through_a_rename_by_a_file_of_its_size_and_time",
     .act =
         [](const std::string& path, const std::string& bytes) {
             // A name beside the original keeps both files in one directory, so the rename need
             // not cross file systems.
             std::string other = path + ".new";
             writeFile(other, bytes);
             // Has to come before the rename, while path still names the old file and its time can
             // be read. Afterwards path is the new file, with the old one's size and modification
             // time.
             std::filesystem::last_write_time(other, std::filesystem::last_write_time(path));
             std::filesystem::rename(other, path);
         }},
};

// ValuesIn takes the array at whatever length the platform gave it, so an added change needs no
// edit here.
INSTANTIATE_TEST_SUITE_P(Changes, RefreshSees, ::testing::ValuesIn(quietChanges),
                         [](const auto& param) { return std::string(param.param.what); });

TEST(ProfileLoad, AMovedProfileKeepsItsViews) {
    vorlex::Profile p = vorlex::Profile::parse("[a]\nk = value\n");
    // A view into the text that p owns, taken before the move so that the move could invalidate
    // it.
    std::string_view v = *p.get("a", "k");
    vorlex::Profile q = std::move(p);
    EXPECT_EQ(v, "value");
    // Equal addresses show that the text was handed over and not copied. With a copy, v could
    // still read "value" by chance from memory already freed. p is not used again after the move.
    EXPECT_EQ(q.get("a", "k")->data(), v.data());
}

TEST(ProfileRead, EntriesListEveryKeyLineInFileOrderThoseBelowABrokenHeaderToo) {
    vorlex::Profile p =
        vorlex::Profile::parse("top = 1\n[a]\nk = 2\n[lost\nhidden = 3\n[b]\nj = 4\n");
    std::string seen;
    // entries() runs over the whole text without regard to sections, which is why "hidden", below
    // the open header, turns up here but in none of the lookups.
    for (const vorlex::Entry& e : p.entries())
        seen.append(e.key)
            .append("=")
            .append(e.value)
            .append("@")
            .append(std::to_string(e.line))
            .append(" ");
    EXPECT_EQ(seen, "top=1@1 k=2@3 hidden=3@5 j=4@7 ");
    // No section holds the line below the header without its "]".
    EXPECT_EQ(p.get("a", "hidden"), std::nullopt);
    // The next complete header starts a section as usual, so a broken one costs only the lines up
    // to there.
    EXPECT_EQ(p.get("b", "j"), "4");
    // Counts the same key lines by way of the sections: top, k and j make 3, one fewer than the 4
    // that entries() gives, and the difference is "hidden".
    std::size_t inSections = 0;
    for (const vorlex::Section& s : p.sections())
        inSections += s.size();
    EXPECT_EQ(inSections, 3u);
}

} // namespace
