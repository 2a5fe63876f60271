// The dialects beyond each value: their names, the dialect a path tells, the lines an entry
// spans, the lines a dialect does not read, and what a dialect leaves as classic reads it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vorlex/profile.h"

namespace {

using vorlex::Dialect;

// Sets the dialect and leaves the other options at their defaults, so a test that goes through
// here depends on the dialect alone.
vorlex::Profile parsedIn(Dialect dialect, std::string_view text) {
    vorlex::ProfileOptions options;
    options.dialect = dialect;
    return vorlex::Profile::parse(text, options);
}

struct PathCase {
    const char* name;
    const char* path;
    Dialect dialect;
};

class DialectForPath : public ::testing::TestWithParam<PathCase> {};

// The path is a plain string and none of these files is created here, so the answer has to come
// from the spelling of the path.
TEST_P(DialectForPath, TellsTheDialectOfAWellKnownName) {
    EXPECT_EQ(vorlex::dialectForPath(GetParam().path), GetParam().dialect);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DialectForPath,
    ::testing::Values(
        PathCase{.name = "php_ini", .path = "/etc/php/8.2/cli/php.ini", .dialect = Dialect::php},
        PathCase{.name = "a_unit_file",
                 .path = "/lib/systemd/system/ssh.service",
                 .dialect = Dialect::systemd},
        PathCase{.name = "a_drop_in_of_a_unit",
                 .path = "/etc/systemd/system/ssh.service.d/override.conf",
                 .dialect = Dialect::systemd},
        PathCase{.name = "a_conf_file_beside_no_unit_is_classic",
                 .path = "/etc/foo.d/a.conf",
                 .dialect = Dialect::classic},
        PathCase{.name = "a_desktop_entry", .path = "firefox.desktop", .dialect = Dialect::desktop},
        PathCase{
            .name = "a_user_s_gitconfig", .path = "/home/u/.gitconfig", .dialect = Dialect::git},
        PathCase{.name = "a_repository_s_config",
                 .path = "C:\\src\\x\\.git\\config",
                 .dialect = Dialect::git},
        PathCase{.name = "a_config_elsewhere_is_classic",
                 .path = "/etc/x/config",
                 .dialect = Dialect::classic},
        PathCase{.name = "my_cnf", .path = "/etc/mysql/my.cnf", .dialect = Dialect::mysql},
        PathCase{.name = "any_cnf", .path = "conf.d/client.cnf", .dialect = Dialect::mysql},
        PathCase{.name = "smb_conf", .path = "/etc/samba/smb.conf", .dialect = Dialect::samba},
        PathCase{.name = "setup_cfg", .path = "setup.cfg", .dialect = Dialect::python},
        PathCase{.name = "tox_ini", .path = "proj/tox.ini", .dialect = Dialect::python},
        PathCase{
            .name = "editorconfig", .path = "/src/.editorconfig", .dialect = Dialect::editorconfig},
        PathCase{
            .name = "names_compare_byte_for_byte", .path = "PHP.INI", .dialect = Dialect::classic},
        PathCase{.name = "any_other_ini_is_classic",
                 .path = "settings.ini",
                 .dialect = Dialect::classic}),
    [](const auto& param) { return std::string(param.param.name); });

// Goes from value to name and back, which fails if two of the listed dialects share a name or if
// one of the two functions lacks an entry. A dialect added to the enum has to be added to this
// list by hand, as nothing here walks the enum itself.
TEST(DialectNames, EveryDialectIsFoundByItsNameAndAutoByNone) {
    for (Dialect d :
         {Dialect::classic, Dialect::git, Dialect::systemd, Dialect::desktop, Dialect::php,
          Dialect::mysql, Dialect::python, Dialect::samba, Dialect::editorconfig})
        EXPECT_EQ(vorlex::dialectFromName(vorlex::dialectName(d)), d) << vorlex::dialectName(d);
    // Spells the name out, because the round trip above would still pass if both functions changed
    // to another spelling together.
    EXPECT_EQ(vorlex::dialectFromName("git"), Dialect::git);
    // Names that give no dialect come back as an empty optional, not as classic or as an
    // exception. The lookup minds case, so "Git" finds nothing while "git" does.
    EXPECT_EQ(vorlex::dialectFromName("auto"), std::nullopt);
    EXPECT_EQ(vorlex::dialectFromName("Git"), std::nullopt);
}

// The text is one that classic reads without trouble, so the exception can only come from the
// choice of dialect. Samba still has a name and a well-known path, which means that a dialect told
// by dialectForPath may yet be refused by parse.
TEST(DialectNames, ADialectNotBuiltIsRefusedNotReadAsAnother) {
    vorlex::ProfileOptions options;
    options.dialect = Dialect::samba;
    EXPECT_THROW(vorlex::Profile::parse("[a]\nk = 1\n", options), std::invalid_argument);
}

// Line numbers start at 1 and count the header and blank lines too. An entry's text holds the raw
// bytes from its first line to its last, without the final line end, while its value is the joined
// result.
TEST(DialectSpans, AnEntryContinuedOnLaterLinesSpansThemAll) {
    vorlex::Profile git =
        parsedIn(Dialect::git, "[alias]\n\tlg = log \\\n\t--graph\n\tst = status\n");
    std::vector<vorlex::Entry> entries = git.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].line, 2u);
    EXPECT_EQ(entries[0].lastLine, 3u);
    EXPECT_EQ(entries[0].text, "\tlg = log \\\n\t--graph");
    // The backslash and the line end vanish, and the tab that starts the next line counts as a
    // blank. With the blank before the backslash that makes two between log and --graph.
    EXPECT_EQ(entries[0].value, "log  --graph");
    EXPECT_EQ(entries[1].line, 4u);
    EXPECT_EQ(entries[1].lastLine, 4u);

    vorlex::Profile systemd =
        parsedIn(Dialect::systemd, "[Service]\nExecStart=/bin/x \\\n# c\n  -y\nNice=1\n");
    entries = systemd.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "/bin/x    -y");
    EXPECT_EQ(entries[0].lastLine, 4u);
    EXPECT_EQ(entries[0].text, "ExecStart=/bin/x \\\n# c\n  -y");
    EXPECT_EQ(entries[1].line, 5u);

    vorlex::Profile python = parsedIn(Dialect::python, "[s]\nk = a\n\n  b\n# c\nj = 2\n");
    entries = python.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].lastLine, 4u);
    EXPECT_EQ(entries[0].text, "k = a\n\n  b");
    EXPECT_EQ(entries[1].line, 6u);
}

// The same trailing backslash that continues a line in git and systemd is an ordinary character
// here. It stays at the end of the value, and j on the next line is an entry of its own.
TEST(DialectSpans, AClassicEntryEndsOnItsOwnLine) {
    vorlex::Profile classic = vorlex::Profile::parse("[a]\nk = 1 \\\nj = 2\n");
    std::vector<vorlex::Entry> entries = classic.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "1 \\");
    EXPECT_EQ(entries[0].lastLine, 2u);
}

struct UnreadCase {
    const char* name;
    Dialect dialect;
    std::string text;
    // Listed in the order of their lines, since the test compares them with the reported ones
    // index by index.
    std::vector<vorlex::Problem> problems;
    // A key of section s read all the same.
    const char* key;
    // What get must give for the key, so a case also shows that a bad line does not stop the
    // reading of good ones near it.
    const char* value;
};

class UnreadLines : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadLines, AreReportedAndTheRestIsRead) {
    const UnreadCase& c = GetParam();
    vorlex::Profile p = parsedIn(c.dialect, c.text);
    // Has to be an ASSERT: the loop below indexes both lists by the length of one, and would run
    // past the end of a shorter list of problems.
    ASSERT_EQ(p.problems().size(), c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_EQ(p.problems()[i].line, c.problems[i].line);
        EXPECT_EQ(p.problems()[i].what, c.problems[i].what);
    }
    EXPECT_EQ(p.get("s", c.key), c.value);
    // A line that is reported but not read still keeps its bytes in the text.
    EXPECT_EQ(p.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnreadLines,
    ::testing::Values(
        UnreadCase{.name = "git_an_unknown_escape",
                   .dialect = Dialect::git,
                   .text = "[s]\n\tbad = a\\qb\n\tk = 1\n",
                   .problems = {{2, "value with an escape that the dialect does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "git_a_quote_left_open",
                   .dialect = Dialect::git,
                   .text = "[s]\n\tbad = \"a\n\tk = 1\n",
                   .problems = {{2, "value with a quote left open"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "git_a_header_of_another_form_and_its_lines",
                   .dialect = Dialect::git,
                   .text = "[s]\nk = 1\n[bad\"x]\nk = 2\n",
                   .problems = {{3, "header that the dialect does not read"},
                                {4, "key line above the first header, or below one the dialect "
                                    "does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "git_a_key_line_of_another_form",
                   .dialect = Dialect::git,
                   .text = "[s]\n\t1k = 0\n\tk ; x\n\tk = 1\n",
                   .problems = {{2, "key line that the dialect does not read"},
                                {3, "key line that the dialect does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "php_a_quote_left_open",
                   .dialect = Dialect::php,
                   .text = "[s]\nbad = \"a\nk = 1\n",
                   .problems = {{2, "value with a quote left open"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "desktop_a_line_of_no_kind_and_a_header_with_text_after_it",
                   .dialect = Dialect::desktop,
                   .text = "[s]\n; said\nk = 1\n[t] x\nj = 2\n",
                   .problems = {{2, "key line without its '='"},
                                {4, "header that the dialect does not read"},
                                {5, "key line above the first header, or below one the "
                                    "dialect does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "desktop_a_bracket_inside_a_group_name",
                   .dialect = Dialect::desktop,
                   .text = "[s]\nk = 1\n[a]b]\n",
                   .problems = {{3, "header that the dialect does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "desktop_an_unknown_escape",
                   .dialect = Dialect::desktop,
                   .text = "[s]\nbad = a\\qb\nk = 1\n",
                   .problems = {{2, "value with an escape that the dialect does not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "systemd_a_header_with_text_after_it_and_a_line_without_equals",
                   .dialect = Dialect::systemd,
                   .text = "[s]\nk=1\n[t] x\nj=2\n[s]\nmissing\n",
                   .problems = {{3, "header that the dialect does not read"},
                                {4, "key line above the first header, or below one the "
                                    "dialect does not read"},
                                {6, "key line without its '='"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "mysql_an_include_and_an_option_above_the_first_group",
                   .dialect = Dialect::mysql,
                   .text = "k=0\n[s]\n!include /etc/other.cnf\n!includedir /etc/my.d\nk=1\n",
                   .problems = {{1, "key line above the first header, or below one the "
                                    "dialect does not read"},
                                {3, "include, which is not read"},
                                {4, "include, which is not read"}},
                   .key = "k",
                   .value = "1"},
        UnreadCase{.name = "python_a_key_above_the_first_header",
                   .dialect = Dialect::python,
                   .text = "top = 1\n[s]\nk = 1\nnoseparator\n",
                   .problems = {{1, "key line above the first header, or below one the "
                                    "dialect does not read"},
                                {4, "key line without '=' or ':'"}},
                   .key = "k",
                   .value = "1"}),
    [](const auto& param) { return std::string(param.param.name); });

// Git folds the case of a section name but keeps that of the quoted part, so [Core] and [core]
// merge into core with 2 entries, while Origin keeps its capital. The unnamed section for keys
// above the first header comes first in the list, even with 0 entries.
TEST(DialectNamesRead, SectionsAreListedOnceByTheNameLookupsTake) {
    vorlex::Profile p = parsedIn(Dialect::git, "[Core]\n\ta = 1\n[remote \"Origin\"]\n\turl = u\n"
                                               "[core]\n\tb = 2\n");
    // These views are compared after the loop, when the Section they came from is gone, so the
    // names need storage that outlasts s.
    std::vector<std::string_view> names;
    std::vector<std::size_t> sizes;
    for (vorlex::Section s : p.sections()) {
        names.push_back(s.name());
        sizes.push_back(s.size());
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"", "core", "remote.Origin"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_TRUE(p.problems().empty());
}

// The \t inside the quotes is a backslash and a letter in the file and becomes one tab in the
// value. Both the profile's text and the entry's text keep the quotes and the escape as written.
TEST(DialectNamesRead, ADecodedValueLeavesTheTextAsItWas) {
    const std::string text = "[s]\n\tv = \"a\\tb\"\n";
    vorlex::Profile p = parsedIn(Dialect::git, text);
    EXPECT_EQ(p.get("s", "v"), "a\tb");
    EXPECT_EQ(p.text(), text);
    EXPECT_EQ(p.entries().at(0).text, "\tv = \"a\\tb\"");
}

TEST(DialectNamesRead, ALargeSectionGivesItsLastLineOfAKeyToo) {
    // Enough keys that a lookup goes through the key table rather than the section's lines.
    std::string text = "[s]\nk = first\n";
    // Adds key0 to key39 between the two lines of k, which gives section s 42 key lines. The k of
    // section t comes after them and must not show up in lookups in s.
    for (int i = 0; i < 40; ++i)
        text += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "k = last\n[t]\nk = other\n";
    for (Dialect d : {Dialect::git, Dialect::php, Dialect::python}) {
        vorlex::Profile p = parsedIn(d, text);
        EXPECT_EQ(p.get("s", "k"), "last") << vorlex::dialectName(d);
        EXPECT_EQ(p.get("s", "key39"), "39") << vorlex::dialectName(d);
        // While get gives the last line of the key, getAll gives the lines in file order.
        EXPECT_EQ(p.getAll("s", "k"), (std::vector<std::string_view>{"first", "last"}));
    }
}

TEST(DialectNamesRead, ClassicKeepsItsFirstLineAndItsCaseFreeNames) {
    const std::string text = "[S]\nk = 1 ; c\nK = 2\n[s]\nj = 3\n";
    vorlex::Profile classic = vorlex::Profile::parse(text);
    EXPECT_EQ(classic.get("s", "k"), "1 ; c");
    EXPECT_EQ(classic.get("s", "j"), std::nullopt);
    // Two names are repeated, K and [s], and two problems are reported. The repeats are skipped by
    // lookups but not passed over in silence.
    EXPECT_EQ(classic.problems().size(), 2u);
}

} // namespace
