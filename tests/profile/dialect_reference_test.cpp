// Each dialect read as its own program reads it: every case gives the value the program gives,
// asked at run time, and the value written in the case, so that a change on either side shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../common/run_program.h"
#include "../common/scratch.h"
#include "vorlex/profile.h"

namespace {

using testing_support::ScratchDir;
using testing_support::writeFile;

// One question put to both a dialect's program and the Profile: text is the whole file, section
// and key say what to ask, and value is the answer due from both. The cases are built with
// designated initializers, which must follow the order of declaration, so a field moved here
// breaks the cases below, and a new field with no default initializer is best avoided since the
// cases don't name it.
struct ReferenceCase {
    // Becomes the last part of the test's name through caseName, so GoogleTest needs it to be
    // unique within its suite and free of blanks and punctuation. That is why the names spell an
    // apostrophe as an underscore, as in a_section_s_own_value_comes_before_DEFAULT_s.
    const char* name;
    // Written to the file as it stands after the C++ compiler has decoded the literal: "\n" ends a
    // line there, while "\\n" puts a backslash and an n into the file for the dialect to decode.
    std::string text;
    const char* section;
    const char* key;
    // The empty string and nullopt are different answers: "" says that the key is there with
    // nothing in it, as for a git key without equals, and nullopt says that the key is not found
    // under that section.
    std::optional<std::string> value;
    // The section as the program's own command line names it, where that differs.
    const char* referenceSection = nullptr;
};

// What a dialect's own program reads for the key of the section of a file: the value, or
// nullopt where it finds none. A program that cannot be started, or fails otherwise, fails
// the test.
using Reference = std::optional<std::string> (*)(const std::string& file,
                                                 const std::string& section,
                                                 const std::string& key);

// Turns a finished run into an answer by its exit status: 0 means that the output is the value,
// absent means that there is none, and another status is recorded as a test failure. That failure
// matters most where a case expects nullopt, since the nullopt returned after it would otherwise
// compare equal and hide a program that did not work.
std::optional<std::string> answerOf(const testing_support::Outcome& outcome, int absent,
                                    const char* program) {
    // The output is not looked at, only passed on, so a run that succeeds and prints nothing gives
    // "" and not nullopt. A script used with this must therefore add no line feed of its own to
    // the value.
    if (outcome.status == 0)
        return outcome.out;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void; the
    // case goes on after the failure, with nullopt as the program's answer.
    EXPECT_EQ(outcome.status, absent) << program << " failed: " << outcome.err;
    return std::nullopt;
}

// Git takes a single dotted name, split at its first and last dots: section "remote.origin" with
// key "url" is asked as remote.origin.url, where origin is the subsection. A section written as
// its header writes it, such as remote "origin", does not fit that form, and such a case sets
// referenceSection.
std::optional<std::string> gitReads(const std::string& file, const std::string& section,
                                    const std::string& key) {
    // With --file git reads this file alone, not the settings of the user or the machine. With -z
    // it ends the value with a NUL instead of a line feed, so that a line feed belonging to the
    // value can be told from the end of the output. For a repeated key --get gives the last value.
    auto outcome = testing_support::runProgram(
        "/usr/bin/git", {"git", "config", "--file", file, "-z", "--get", section + "." + key}, ".",
        testing_support::currentEnvironment());
    // Git leaves with status 1 when the key is not found, which is the status passed here as
    // absent.
    std::optional<std::string> value = answerOf(outcome, 1, "git");
    // Takes off the one NUL that -z adds and nothing else: a value that ends in a line feed
    // arrives as "slash\n" and a NUL, and keeps its line feed. The check for an empty string must
    // come first, as back() on an empty string is undefined.
    if (value && !value->empty() && value->back() == '\0')
        value->pop_back();
    return value;
}

// The key's value as parse_ini_file gives it in raw mode with sections, the keys above the
// first header for section "".
constexpr const char* phpScript =
    "$r = parse_ini_file($argv[1], true, INI_SCANNER_RAW);"
    "if ($r === false) exit(2);"
    "$s = $argv[2] === '' ? $r : ($r[$argv[2]] ?? null);"
    "if (!is_array($s) || !array_key_exists($argv[3], $s) || is_array($s[$argv[3]])) exit(1);"
    "echo $s[$argv[3]];";

// File, section and key travel as separate arguments and reach the script as $argv[1] to $argv[3],
// so a key such as "# k" or a section such as " s " needs no quoting. For section "" the script
// looks in the outer array, where the sections are entries too; its is_array check on the entry
// keeps a section's name from passing as a key.
std::optional<std::string> phpReads(const std::string& file, const std::string& section,
                                    const std::string& key) {
    // The -n switch keeps PHP from loading a php.ini, so the settings of the machine have no part
    // in the reading.
    auto outcome = testing_support::runProgram("/usr/bin/php",
                                               {"php", "-n", "-r", phpScript, file, section, key},
                                               ".", testing_support::currentEnvironment());
    // The script leaves with 1 where the section or the key is missing, and with 2 where
    // parse_ini_file returns false. Only the first is passed as absent, so a file that PHP refuses
    // fails the test instead of counting as a missing key.
    return answerOf(outcome, 1, "php");
}

// strict=False lets a section or key appear twice, which configparser otherwise refuses with an
// exception; the case with a repeated section depends on it. interpolation=None leaves percent
// signs in values as they are. The value goes out through sys.stdout.write because print would add
// a line feed that is not part of it.
constexpr const char* pythonScript =
    "import configparser, sys\n"
    "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
    "c.read(sys.argv[1])\n"
    "try:\n"
    "    sys.stdout.write(c.get(sys.argv[2], sys.argv[3]))\n"
    "except (configparser.NoSectionError, configparser.NoOptionError):\n"
    "    sys.exit(1)\n";

// Under -c, sys.argv[0] is "-c" itself, so file, section and key are sys.argv[1] to sys.argv[3].
// The lookup is left to ConfigParser.get, which lower-cases the key it is given and falls back to
// DEFAULT, so the answer includes both of these rules and not just the parsing of lines.
std::optional<std::string> pythonReads(const std::string& file, const std::string& section,
                                       const std::string& key) {
    auto outcome = testing_support::runProgram("/usr/bin/python3",
                                               {"python3", "-c", pythonScript, file, section, key},
                                               ".", testing_support::currentEnvironment());
    // The script turns a missing section and a missing key into the same status 1, so both come
    // back as nullopt.
    return answerOf(outcome, 1, "python3");
}

// The key's value as GLib's GKeyFile gives it by get_string, through python3-gi.
constexpr const char* keyFileScript =
    "import sys\n"
    "from gi.repository import GLib\n"
    "k = GLib.KeyFile()\n"
    "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
    "try:\n"
    "    sys.stdout.write(k.get_string(sys.argv[2], sys.argv[3]))\n"
    "except GLib.Error as e:\n"
    "    if e.code in (GLib.KeyFileError.KEY_NOT_FOUND, GLib.KeyFileError.GROUP_NOT_FOUND):\n"
    "        sys.exit(1)\n"
    "    raise\n";

// The value is asked for with get_string, which decodes escapes such as \s and \t, and not with
// get_value, which would give the raw text. The cases therefore hold decoded values, as the
// Profile is expected to give them.
std::optional<std::string> keyFileReads(const std::string& file, const std::string& section,
                                        const std::string& key) {
    auto outcome = testing_support::runProgram("/usr/bin/python3",
                                               {"python3", "-c", keyFileScript, file, section, key},
                                               ".", testing_support::currentEnvironment());
    // A missing group and a missing key both make the script leave with 1, the status taken here
    // for no value.
    return answerOf(outcome, 1, "python3 with GLib");
}

// The key's last value among the options my_print_defaults gives for the group ("--key=value",
// or "--key" for the empty value, one a line).
std::optional<std::string> mysqlReads(const std::string& file, const std::string& section,
                                      const std::string& key) {
    // --defaults-file makes the program read this file alone and leave out the machine's and the
    // user's option files. The program wants it ahead of its other arguments, so the group's name
    // has to follow it.
    auto outcome = testing_support::runProgram(
        "/usr/bin/my_print_defaults", {"my_print_defaults", "--defaults-file=" + file, section},
        ".", testing_support::currentEnvironment());
    // The program is asked for a whole group and not for one key, so a missing key is no failure
    // to it and status 0 is due in every case. Whether the key is there shows only in the lines
    // printed, which is why answerOf is not used here.
    EXPECT_EQ(outcome.status, 0) << "my_print_defaults failed: " << outcome.err;
    // Stays nullopt until a line matches, and each later match replaces the one before. With
    // [client] holding k=1 and, when it comes again, k=3, the lines --k=1 and --k=3 leave "3".
    std::optional<std::string> value;
    const std::string option = "--" + key;
    // Walks the output line by line; at is the start of the next line and is moved inside the
    // body. As line feeds split the output, a case's value must hold none.
    for (std::size_t at = 0; at < outcome.out.size();) {
        std::size_t feed = outcome.out.find('\n', at);
        // Where the last line has no line feed, feed is npos and the count feed - at is far larger
        // than what is left; substr then stops at the end of the string, so the line still comes
        // out whole.
        std::string line = outcome.out.substr(at, feed - at);
        // The end must be set apart for npos: npos + 1 wraps round to 0, which would send the loop
        // back to the first line without end.
        at = feed == std::string::npos ? outcome.out.size() : feed + 1;
        // The whole line must equal the option for an empty value, and the other branch compares
        // the equals sign too, so that key "k" does not take a line such as --key=1. For "--k" the
        // first four characters are compared with "--k=" and the value starts at index 4, which
        // keeps any further equals sign in it.
        if (line == option)
            value = "";
        else if (line.compare(0, option.size() + 1, option + "=") == 0)
            value = line.substr(option.size() + 1);
    }
    return value;
}

// Reads the case's text through a Profile in the dialect and through its program.
void readsAsItsProgram(const ReferenceCase& c, vorlex::Dialect dialect, Reference reference) {
    // Declared before the profile, and so destroyed after it, since locals go in the reverse order
    // of their declaration. The directory object thus outlasts both the program's run and the
    // Profile.
    ScratchDir dir;
    const std::string file = (dir.path() / "profile").string();
    // The text is written once and both sides open the same file, so a difference between them can
    // only come from how they read it.
    writeFile(file, c.text);
    // Only the dialect is set; the other options keep their defaults, and what the cases state
    // holds for those defaults.
    vorlex::ProfileOptions options;
    options.dialect = dialect;
    vorlex::Profile profile = vorlex::Profile::load(file, options);
    // Checks the program against the value in the case, apart from the Profile, so that a failure
    // tells which side has moved: this one fails alone when the installed program reads
    // differently, and the ones below fail alone when the Profile does. referenceSection is used
    // for the program only; the Profile is always asked for c.section.
    EXPECT_EQ(
        reference(file, c.referenceSection != nullptr ? c.referenceSection : c.section, c.key),
        c.value)
        << "the program's reading changed";
    // The Profile is asked twice, here through the typed get and below through the one that gives
    // a view, so that both ways have to agree with the program.
    EXPECT_EQ(profile.get<std::string>(c.section, c.key), c.value);
    std::optional<std::string_view> view = profile.get(c.section, c.key);
    // The view is turned into an optional string to have the type of c.value. An absent view stays
    // nullopt and an empty one becomes "", so a key without a value is still told from a missing
    // key.
    EXPECT_EQ(view ? std::optional<std::string>(*view) : std::nullopt, c.value);
}

// Gives GoogleTest a readable suffix in place of an index, as in
// Cases/GitReading.GivesWhatGitConfigGives/a_subsection_keeps_its_case.
std::string caseName(const ::testing::TestParamInfo<ReferenceCase>& info) {
    return info.param.name;
}

// Empty, but each dialect needs a fixture of its own: INSTANTIATE_TEST_SUITE_P ties a list of
// cases to a fixture, and so to the one program and dialect named in its test. It also lets a case
// name such as keys_compare_byte_for_byte occur under several dialects without a clash.
class GitReading : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(GitReading, GivesWhatGitConfigGives) {
    readsAsItsProgram(GetParam(), vorlex::Dialect::git, gitReads);
}

// The blanks in the values are counted. In the alias, the blank before the backslash stays, the
// backslash and line feed vanish, and the two tabs of the next line become a space each, three
// spaces in all. Likewise "a", space, tab, space, "b" gives "a   b", and the blanks at the end go.
// Letter case counts in a quoted subsection only: remote.origin misses [remote "Origin"], while
// REMOTE.Origin with key URL finds it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GitReading,
    ::testing::Values(
        ReferenceCase{.name = "an_alias_continued_with_a_backslash_joins_its_lines",
                      .text = "[alias]\n\tlg = log --graph \\\n\t\t--oneline\n",
                      .section = "alias",
                      .key = "lg",
                      .value = "log --graph   --oneline"},
        ReferenceCase{.name = "a_repeated_key_gives_its_last_line",
                      .text = "[core]\n\teditor = vi\n\teditor = nano\n",
                      .section = "core",
                      .key = "editor",
                      .value = "nano"},
        ReferenceCase{.name = "a_repeated_section_continues_the_first",
                      .text = "[core]\n\ta = 1\n[user]\n\tname = x\n[core]\n\tb = 2\n",
                      .section = "core",
                      .key = "b",
                      .value = "2"},
        ReferenceCase{.name = "escapes_are_decoded_and_quotes_removed",
                      .text = "[s]\n\tv = \"tab\\there\" \\\"q\\\" back\\\\slash\\n\n",
                      .section = "s",
                      .key = "v",
                      .value = "tab\there \"q\" back\\slash\n"},
        ReferenceCase{.name = "quotes_keep_comment_characters_and_blanks",
                      .text = "[s]\n\tv = \"  a ; b  \" # said\n",
                      .section = "s",
                      .key = "v",
                      .value = "  a ; b  "},
        ReferenceCase{.name = "a_comment_character_ends_the_value_without_a_blank_before_it",
                      .text = "[s]\n\tv = x#y\n",
                      .section = "s",
                      .key = "v",
                      .value = "x"},
        ReferenceCase{.name = "each_blank_inside_a_value_is_one_space",
                      .text = "[s]\n\tv =  a \t b  \n",
                      .section = "s",
                      .key = "v",
                      .value = "a   b"},
        ReferenceCase{.name = "a_subsection_keeps_its_case",
                      .text = "[remote \"Origin\"]\n\turl = a\n",
                      .section = "remote.origin",
                      .key = "url",
                      .value = std::nullopt},
        ReferenceCase{.name = "a_subsection_is_found_as_spelled",
                      .text = "[remote \"Origin\"]\n\turl = a\n",
                      .section = "REMOTE.Origin",
                      .key = "URL",
                      .value = "a"},
        ReferenceCase{.name = "a_subsection_may_be_named_as_its_header_names_it",
                      .text = "[remote \"origin\"]\n\turl = a\n",
                      .section = "remote \"origin\"",
                      .key = "url",
                      .value = "a",
                      .referenceSection = "remote.origin"},
        ReferenceCase{.name = "a_quote_in_a_subsection_is_escaped",
                      .text = "[s \"a\\\"b\"]\n\tk = 1\n",
                      .section = "s.a\"b",
                      .key = "k",
                      .value = "1"},
        ReferenceCase{.name = "an_old_dotted_header_is_lower_cased_whole",
                      .text = "[Remote.Origin]\n\turl = a\n",
                      .section = "remote.origin",
                      .key = "url",
                      .value = "a"},
        ReferenceCase{.name = "a_key_without_equals_is_empty",
                      .text = "[s]\n\tflag\n",
                      .section = "s",
                      .key = "flag",
                      .value = ""},
        ReferenceCase{.name = "a_key_may_follow_its_header_on_the_line",
                      .text = "[s] k = 1\n",
                      .section = "s",
                      .key = "k",
                      .value = "1"},
        ReferenceCase{.name = "a_header_and_key_ignore_case",
                      .text = "[Core]\n\tBare = true\r\n",
                      .section = "core",
                      .key = "bare",
                      .value = "true"}),
    caseName);

// Runs its cases through phpReads and the php dialect. Sections and keys are matched by their
// exact bytes here, unlike in git, so two of the cases expect nullopt for a name that differs in
// letter case alone.
class PhpReading : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PhpReading, GivesWhatParseIniFileGivesRaw) {
    readsAsItsProgram(GetParam(), vorlex::Dialect::php, phpReads);
}

// Quotes go only as the first and last characters of the whole value: "a" "b" loses the outer two
// and becomes a" "b. A backslash is kept and still stops the quote after it from closing, so the
// semicolon in "a\"b;c" is text. A single quote opens nothing, so 'a;b' is cut at the semicolon
// and leaves 'a. A hash is plain text even at the start of a line, which makes "# k" a key.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpReading,
    ::testing::Values(ReferenceCase{.name = "a_semicolon_comment_ends_the_value",
                                    .text = "[PHP]\nmemory_limit = 128M ; raised\n",
                                    .section = "PHP",
                                    .key = "memory_limit",
                                    .value = "128M"},
                      ReferenceCase{.name = "a_comment_needs_no_blank_before_it",
                                    .text = "[PHP]\nk = x;y\n",
                                    .section = "PHP",
                                    .key = "k",
                                    .value = "x"},
                      ReferenceCase{.name = "the_quotes_around_a_value_are_removed",
                                    .text = "[Date]\ndate.timezone = \"Europe/Berlin\"\n",
                                    .section = "Date",
                                    .key = "date.timezone",
                                    .value = "Europe/Berlin"},
                      ReferenceCase{.name = "quotes_keep_a_semicolon",
                                    .text = "[s]\nk = \"a ; b\" ; said\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "a ; b"},
                      ReferenceCase{.name = "only_quotes_around_the_whole_value_go",
                                    .text = "[s]\nk = \"a\" \"b\"\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "a\" \"b"},
                      ReferenceCase{.name = "backslashes_stay_and_keep_a_quote_open",
                                    .text = "[s]\nk = \"a\\\"b;c\"\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "a\\\"b;c"},
                      ReferenceCase{.name = "single_quotes_are_no_quotes",
                                    .text = "[s]\nk = 'a;b'\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "'a"},
                      ReferenceCase{.name = "a_hash_inside_a_value_stays",
                                    .text = "[s]\nk = x#y\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "x#y"},
                      ReferenceCase{.name = "a_hash_begins_no_comment",
                                    .text = "[s]\n# k = 1\n",
                                    .section = "s",
                                    .key = "# k",
                                    .value = "1"},
                      ReferenceCase{.name = "keys_compare_byte_for_byte",
                                    .text = "[s]\nKey = 1\n",
                                    .section = "s",
                                    .key = "key",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "sections_compare_byte_for_byte",
                                    .text = "[PHP]\nk = 1\n",
                                    .section = "php",
                                    .key = "k",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "a_repeated_section_is_merged_and_its_last_key_counts",
                                    .text = "[a]\nk = 1\nj = 0\n[b]\nk = 2\n[a]\nk = 3\n",
                                    .section = "a",
                                    .key = "k",
                                    .value = "3"},
                      ReferenceCase{.name = "a_section_name_keeps_its_blanks",
                                    .text = "[ s ]\nk = 1\n",
                                    .section = " s ",
                                    .key = "k",
                                    .value = "1"},
                      ReferenceCase{.name = "keys_above_the_first_header_are_section_empty",
                                    .text = "k = top\n[s]\nk = 1\n",
                                    .section = "",
                                    .key = "k",
                                    .value = "top"}),
    caseName);

// Runs its cases through pythonReads and the python dialect, the one here in which a value may
// hold line feeds because indented lines continue it.
class PythonReading : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PythonReading, GivesWhatConfigParserGives) {
    readsAsItsProgram(GetParam(), vorlex::Dialect::python, pythonReads);
}

// Indentation is measured against the key's own line: under "  k = a" the line "    b" is deeper
// and continues the value, while "  j = c" is level with it and starts a new key. Continued lines
// lose their indent and are joined by line feeds. A blank line between them stays as an empty
// line, those after the last one are dropped, and a comment line leaves nothing behind, so "a", "#
// said", "b" gives "a\nb". An empty first line still counts, hence "\nx".
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonReading,
    ::testing::Values(ReferenceCase{.name = "a_colon_separates",
                                    .text = "[s]\nk: v\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "v"},
                      ReferenceCase{.name = "the_first_separator_of_either_kind_counts",
                                    .text = "[s]\nk = a:b\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "a:b"},
                      ReferenceCase{.name = "an_indented_line_continues_the_value_blank_lines_kept",
                                    .text = "[s]\nk = first\n  second\n\n  third\n\n\n[t]\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "first\nsecond\n\nthird"},
                      ReferenceCase{.name = "a_comment_inside_an_indented_value_is_passed",
                                    .text = "[s]\n  k = a\n# said\n    b\n  j = c\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "a\nb"},
                      ReferenceCase{.name = "a_line_no_deeper_than_its_key_begins_another",
                                    .text = "[s]\n  k = a\n  j = c\n",
                                    .section = "s",
                                    .key = "j",
                                    .value = "c"},
                      ReferenceCase{.name = "an_empty_first_line_leaves_a_line_feed",
                                    .text = "[s]\nk =\n  x\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "\nx"},
                      ReferenceCase{.name = "keys_ignore_case",
                                    .text = "[s]\nKey = v\n",
                                    .section = "s",
                                    .key = "KEY",
                                    .value = "v"},
                      ReferenceCase{.name = "sections_keep_their_case",
                                    .text = "[S]\nk = 1\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "a_value_of_DEFAULT_is_seen_in_every_section",
                                    .text = "[DEFAULT]\nd = 1\n[s]\nk = 2\n",
                                    .section = "s",
                                    .key = "d",
                                    .value = "1"},
                      ReferenceCase{.name = "a_section_s_own_value_comes_before_DEFAULT_s",
                                    .text = "[DEFAULT]\nd = 1\n[s]\nd = 2\n",
                                    .section = "s",
                                    .key = "d",
                                    .value = "2"},
                      ReferenceCase{.name = "DEFAULT_is_read_as_a_section_too",
                                    .text = "[DEFAULT]\nd = 1\n",
                                    .section = "DEFAULT",
                                    .key = "d",
                                    .value = "1"},
                      ReferenceCase{.name = "a_semicolon_in_a_value_is_no_comment",
                                    .text = "[s]\nk = 1 ; not\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "1 ; not"},
                      ReferenceCase{.name = "a_header_runs_to_the_last_bracket_blanks_kept",
                                    .text = "[ a]b ]\nk = 1\n",
                                    .section = " a]b ",
                                    .key = "k",
                                    .value = "1"},
                      ReferenceCase{.name = "a_repeated_section_is_merged_and_its_last_key_counts",
                                    .text = "[s]\nk = 1\n[t]\n[s]\nk = 2\n",
                                    .section = "s",
                                    .key = "k",
                                    .value = "2"}),
    caseName);

// Runs its cases through keyFileReads and the desktop dialect. Groups and keys are matched by
// their exact bytes, and quotes are ordinary characters of the value.
class DesktopReading : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DesktopReading, GivesWhatGKeyFileGives) {
    readsAsItsProgram(GetParam(), vorlex::Dialect::desktop, keyFileReads);
}

// Blanks are dropped on one side only: those after the equals sign go, those at the end of the
// line stay, so "Name = a b  " keeps its last two. Dropping comes before decoding. In "k= \s x"
// the blank after the equals sign goes, then \s gives a space that is kept, and with the blank
// before x the value begins with two spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopReading,
    ::testing::Values(ReferenceCase{.name = "the_blanks_that_end_a_value_stay",
                                    .text = "[Desktop Entry]\nName = a b  \n",
                                    .section = "Desktop Entry",
                                    .key = "Name",
                                    .value = "a b  "},
                      ReferenceCase{.name = "escapes_are_decoded",
                                    .text = "[A]\nk=a\\sb\\tc\\\\d\\ne\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "a b\tc\\d\ne"},
                      ReferenceCase{.name = "an_escaped_space_begins_a_value",
                                    .text = "[A]\nk= \\s x\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "  x"},
                      ReferenceCase{.name = "a_repeated_key_gives_its_last_line",
                                    .text = "[A]\nk=1\nk=2\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "2"},
                      ReferenceCase{.name = "a_repeated_group_continues_the_first",
                                    .text = "[A]\nk=1\n[B]\n[A]\nj=3\n",
                                    .section = "A",
                                    .key = "j",
                                    .value = "3"},
                      ReferenceCase{.name = "keys_compare_byte_for_byte",
                                    .text = "[A]\nKey=1\n",
                                    .section = "A",
                                    .key = "key",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "groups_compare_byte_for_byte",
                                    .text = "[Desktop Entry]\nk=1\n",
                                    .section = "desktop entry",
                                    .key = "k",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "a_group_name_keeps_its_blanks",
                                    .text = "[ A ]  \nk=1\n",
                                    .section = " A ",
                                    .key = "k",
                                    .value = "1"},
                      ReferenceCase{.name = "blanks_around_the_key_and_after_the_equals_go",
                                    .text = "[A]\n\tk\t=\tv\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "v"},
                      ReferenceCase{.name = "a_hash_inside_a_value_and_quotes_stay",
                                    .text = "[A]\nk=\"a#b\"\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "\"a#b\""},
                      ReferenceCase{.name = "a_hash_line_is_a_comment",
                                    .text = "[A]\n  # k=1\n",
                                    .section = "A",
                                    .key = "# k",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "lines_may_end_in_cr_lf",
                                    .text = "[A]\r\nk=1\r\n",
                                    .section = "A",
                                    .key = "k",
                                    .value = "1"}),
    caseName);

// Runs its cases through mysqlReads and the mysql dialect. Groups are matched without regard to
// letter case but keys by their exact bytes, so user-name does not find user_name.
class MysqlReading : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(MysqlReading, GivesWhatMyPrintDefaultsGives) {
    readsAsItsProgram(GetParam(), vorlex::Dialect::mysql, mysqlReads);
}

// Quotes have two separate effects. They keep a hash from starting a comment wherever they stand,
// even when left open, as in "x # y. They are removed only when they enclose the whole value, so
// "a # b" c keeps both its hash and its quotes. Escapes are decoded as well, and one that is not
// known keeps its backslash: \q stays as two characters. A semicolon starts a comment only at the
// beginning of a line, so a;b is a whole value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlReading,
    ::testing::Values(ReferenceCase{.name = "a_hash_ends_the_value_without_a_blank_before_it",
                                    .text = "[client]\nx=a#b\n",
                                    .section = "client",
                                    .key = "x",
                                    .value = "a"},
                      ReferenceCase{.name = "double_quotes_around_the_whole_value_are_removed",
                                    .text = "[client]\nhost = \"a b\"  # said\n",
                                    .section = "client",
                                    .key = "host",
                                    .value = "a b"},
                      ReferenceCase{.name = "single_quotes_too_and_they_keep_a_hash",
                                    .text = "[client]\nc='a # b'\n",
                                    .section = "client",
                                    .key = "c",
                                    .value = "a # b"},
                      ReferenceCase{.name = "quotes_inside_a_value_stay",
                                    .text = "[client]\nb=\"a # b\" c\n",
                                    .section = "client",
                                    .key = "b",
                                    .value = "\"a # b\" c"},
                      ReferenceCase{.name = "an_escaped_quote_keeps_its_quotes_open",
                                    .text = "[client]\nk=\"a\\\"#b\"\n",
                                    .section = "client",
                                    .key = "k",
                                    .value = "a\"#b"},
                      ReferenceCase{.name = "a_quote_left_open_keeps_the_rest",
                                    .text = "[client]\ne = \"x # y\n",
                                    .section = "client",
                                    .key = "e",
                                    .value = "\"x # y"},
                      ReferenceCase{.name = "escapes_are_decoded_an_unknown_one_kept",
                                    .text = "[client]\na=x\\ty\\sz\\\\w\\qv\n",
                                    .section = "client",
                                    .key = "a",
                                    .value = "x\ty z\\w\\qv"},
                      ReferenceCase{.name = "a_key_without_equals_is_empty",
                                    .text = "[client]\nflag # on\n",
                                    .section = "client",
                                    .key = "flag",
                                    .value = ""},
                      ReferenceCase{.name = "groups_ignore_case",
                                    .text = "[Client]\nk=1\n",
                                    .section = "client",
                                    .key = "k",
                                    .value = "1"},
                      ReferenceCase{.name = "a_group_keeps_the_blanks_after_its_bracket",
                                    .text = "[ client ]\nk=1\n",
                                    .section = "client",
                                    .key = "k",
                                    .value = std::nullopt},
                      ReferenceCase{.name = "text_after_a_group_s_bracket_is_ignored",
                                    .text = "[client] x\nj=2\n",
                                    .section = "client",
                                    .key = "j",
                                    .value = "2"},
                      ReferenceCase{.name = "a_repeated_group_is_merged_and_its_last_key_counts",
                                    .text = "[client]\nk=1\n[other]\nk=9\n[client]\nk=3\n",
                                    .section = "client",
                                    .key = "k",
                                    .value = "3"},
                      ReferenceCase{.name = "blanks_around_key_and_value_go",
                                    .text = "[client]\n  k  =  v  \n",
                                    .section = "client",
                                    .key = "k",
                                    .value = "v"},
                      ReferenceCase{.name = "a_semicolon_begins_a_comment_line_only",
                                    .text = "[client]\n; k=1\nk=a;b\n",
                                    .section = "client",
                                    .key = "k",
                                    .value = "a;b"},
                      ReferenceCase{.name = "keys_compare_byte_for_byte",
                                    .text = "[client]\nuser_name=1\n",
                                    .section = "client",
                                    .key = "user-name",
                                    .value = std::nullopt}),
    caseName);

// A unit's lines as systemd reads them. systemd-analyze verify tells the value of each
// assignment of Nice= in [Service] that it cannot take as a priority, in file order: every
// value the cases give is one, so that it tells them all.
struct UnitCase {
    // The test's name, under the same rules as in ReferenceCase. caseName takes parameters of that
    // other type, so the suite of these cases brings a small function of its own.
    const char* name;
    // It may open further sections itself, as the cases with [Unit] and [service] do, and it may
    // end without a line feed to test a backslash as the file's last character.
    std::string body; // the lines after the [Service] header
    // In file order, with one entry for each assignment read and not just the last one. The values
    // are such as "1x" and not "1", because systemd takes a valid priority without a message and
    // it would then be missing from what systemdReads collects.
    std::vector<std::string> values;
};

// Gets the values out of the program's complaints: each rejected Nice= is quoted in a message, and
// the quoted text shows what systemd made of the line after joining continuations and trimming
// blanks.
std::vector<std::string> systemdReads(const std::string& file) {
    auto outcome = testing_support::runProgram("/usr/bin/systemd-analyze",
                                               {"systemd-analyze", "verify", "--man=no", file}, ".",
                                               testing_support::currentEnvironment());
    // Any status from zero up is accepted, since these units are meant to draw complaints and the
    // status says nothing about the values. What was read is judged by the messages alone.
    EXPECT_GE(outcome.status, 0) << outcome.err;
    std::vector<std::string> values;
    // This wording and the "', ignoring" below have to match systemd's message letter for letter.
    // If the message changes, nothing is found and the list stays empty, which fails the cases, as
    // each of them expects at least one value.
    const std::string said = "Failed to parse nice priority '";
    // Both streams are searched as one text, so it does not matter which of them carries the
    // messages.
    std::string all = outcome.out + outcome.err;
    // Each search starts from where the last value began, past the wording already found, so the
    // loop moves forward and keeps the values in the order of the messages.
    for (std::size_t at = all.find(said); at != std::string::npos; at = all.find(said, at)) {
        at += said.size();
        // The closing mark is longer than the quote alone, so an apostrophe inside a value does
        // not cut it short. From "priority '1x', ignoring" this takes 1x. Were the mark not found,
        // substr would take the rest of the text.
        std::size_t close = all.find("', ignoring", at);
        values.push_back(all.substr(at, close - at));
    }
    return values;
}

// Takes UnitCase in place of ReferenceCase, as the program answers with a list of values and
// cannot be asked for one key. The test therefore does the steps of readsAsItsProgram itself.
class SystemdReading : public ::testing::TestWithParam<UnitCase> {};

TEST_P(SystemdReading, GivesWhatSystemdAnalyzeVerifyReads) {
    const UnitCase& c = GetParam();
    ScratchDir dir;
    // The ending matters: systemd tells the type of a unit by its file name, and only a .service
    // unit has the [Service] section that holds Nice=.
    const std::string file = (dir.path() / "probe.service").string();
    // The fixed part ends with a line feed inside [Service], so the first line of the body belongs
    // to that section. The ExecStart gives the unit a command, so a body needs to bring none.
    writeFile(file, "[Unit]\nDescription=probe\n[Service]\nExecStart=/bin/true\n" + c.body);
    EXPECT_EQ(systemdReads(file), c.values) << "the program's reading changed";
    vorlex::ProfileOptions options;
    options.dialect = vorlex::Dialect::systemd;
    vorlex::Profile profile = vorlex::Profile::load(file, options);
    // Asks for all assignments, which is what the program's messages list; the [Service] sections
    // of a file count as one here, so 1x and 2x are both found with a [Unit] between them.
    std::vector<std::string_view> all = profile.getAll("Service", "Nice");
    // The views are copied into strings because a vector of string_view does not compare with a
    // vector of string.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()), c.values);
    // The single get must give the last assignment, "2x" where the list is 1x, 2x. The test for an
    // empty list comes first because back() on an empty vector is undefined; a body without any
    // Nice= would then expect nullopt.
    EXPECT_EQ(profile.get<std::string>("Service", "Nice"),
              c.values.empty() ? std::nullopt : std::optional<std::string>(c.values.back()));
}

// The spaces in the joined values are counted. After "foo " the backslash becomes one space and
// the next line brings its two, which gives four with the blank before the backslash. Comment
// lines in between add nothing, so "a", its blank, the backslash and "  b" give four as well. A
// backslash that ends the file would leave a space too, but trimming removes it, hence "a". Two
// backslashes at the end of a line continue nothing and both stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemdReading,
    ::testing::Values(
        UnitCase{.name = "a_backslash_at_the_line_end_becomes_a_space_before_the_next_line",
                 .body = "Nice=/usr/bin/foo \\\n  --bar ; baz\n",
                 .values = {"/usr/bin/foo    --bar ; baz"}},
        UnitCase{.name = "an_exec_start_continued_with_a_backslash_takes_its_next_line",
                 .body = "ExecStart=/bin/true \\\n  Nice=inside\nNice=after\n",
                 .values = {"after"}},
        UnitCase{.name = "comment_lines_inside_a_continuation_are_passed",
                 .body = "Nice=a \\\n# c\n  ; d\n  b\n",
                 .values = {"a    b"}},
        UnitCase{.name = "a_blank_line_ends_a_continuation",
                 .body = "Nice=a\\\n\nNice=b\n",
                 .values = {"a", "b"}},
        UnitCase{.name = "an_even_number_of_backslashes_continues_nothing",
                 .body = "Nice=a\\\\\nNice=b\n",
                 .values = {"a\\\\", "b"}},
        UnitCase{.name = "a_continuation_may_end_the_file", .body = "Nice=a\\", .values = {"a"}},
        UnitCase{.name = "a_header_inside_a_continuation_is_text",
                 .body = "Nice=a \\\n[Unit]\n",
                 .values = {"a  [Unit]"}},
        UnitCase{.name = "every_assignment_counts_in_file_order_a_repeated_section_continuing",
                 .body = "Nice=1x\n[Unit]\nDocumentation=man:x(1)\n[Service]\nNice=2x\n",
                 .values = {"1x", "2x"}},
        UnitCase{.name = "names_compare_byte_for_byte",
                 .body = "nice=q\nNice=r\n[service]\nNice=s\n",
                 .values = {"r"}},
        UnitCase{.name = "blanks_around_key_and_value_go_quotes_and_semicolons_stay",
                 .body = " Nice  =  \"q\" ; x  \n",
                 .values = {"\"q\" ; x"}},
        UnitCase{.name = "comment_lines_begin_with_a_hash_or_a_semicolon",
                 .body = "#Nice=x\n  ;Nice=y\nNice=z\n",
                 .values = {"z"}}),
    [](const ::testing::TestParamInfo<UnitCase>& param) { return std::string(param.param.name); });

// getAll lists every line of a key, as git's --get-all does.
TEST(GitReadingAll, ListsEveryLineOfAKeyInFileOrder) {
    // Stands apart from the GitReading cases because those hold one value for a key, while this
    // one compares a whole list.
    ScratchDir dir;
    const std::string file = (dir.path() / "config").string();
    // Puts the rules of the dialect that could disturb a list into one file: the section comes
    // twice with another between, one key is spelled Fetch, one value is quoted with a comment
    // after it, and the last is continued, where "c", the joined line and " d" give "c d".
    writeFile(file, "[remote \"o\"]\n\tfetch = a\n[core]\n\tx = 1\n[remote \"o\"]\n"
                    "\tFetch = \"b\" ; c\n\tfetch = c\\\n d\n");
    auto outcome = testing_support::runProgram(
        "/usr/bin/git", {"git", "config", "--file", file, "-z", "--get-all", "remote.o.fetch"}, ".",
        testing_support::currentEnvironment());
    // ASSERT here, since without a successful run there is no list to compare.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // With -z each value is followed by a NUL, the last one too. The length has to be given
    // because a string built from the literal alone would stop at the first NUL: a, NUL, b, NUL,
    // c, space, d, NUL make 8.
    EXPECT_EQ(outcome.out, std::string("a\0b\0c d\0", 8));
    vorlex::ProfileOptions options;
    options.dialect = vorlex::Dialect::git;
    vorlex::Profile profile = vorlex::Profile::load(file, options);
    // Git is given the joined name remote.o.fetch, the Profile the section and the key apart. The
    // parentheses around the expected vector are needed, since the macro would otherwise take the
    // commas between the braces as separating its own arguments.
    EXPECT_EQ(profile.getAll("remote.o", "fetch"),
              (std::vector<std::string_view>{"a", "b", "c d"}));
}

} // namespace
