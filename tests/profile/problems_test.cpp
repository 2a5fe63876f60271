// Problems: each line that does not read as its writer meant, and strict reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/scratch.h"
#include "vorlex/profile.h"

namespace {

using namespace std::string_literals;

// A text and the exact list of problems it must give, empty for a profile without any. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores and must be
// unique in its suite.
struct ProblemCase {
    const char* name;
    std::string text;
    std::vector<std::string> problems; // "LINE: what"
};

// Lines "key0 = 0" to "keyN-1 = N-1".
std::string manyKeys(int count) {
    // manyKeys(2) gives "key0 = 0\nkey1 = 1\n", and a count of zero gives an empty string. Below a
    // single header line, keyI stands on line I + 2.
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return lines;
}

// Adds nothing to the gtest base; it exists so that TEST_P can take a ProblemCase as its
// parameter.
class Problems : public ::testing::TestWithParam<ProblemCase> {};

// Puts each problem into one "LINE: what" string, so that a single comparison of vectors covers
// line, wording, number and order.
std::vector<std::string> listed(const vorlex::Profile& p) {
    std::vector<std::string> all;
    for (const vorlex::Problem& problem : p.problems())
        all.push_back(std::to_string(problem.line) + ": " + problem.what);
    return all;
}

// Parsed with default options: problems are collected and nothing is thrown, so one text can show
// several.
TEST_P(Problems, AreListedInFileOrder) {
    EXPECT_EQ(listed(vorlex::Profile::parse(GetParam().text)), GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Problems,
    ::testing::Values(
        ProblemCase{"a_clean_profile_has_none", "; c\n[a]\nk = 1\nj\n\n[b] ; x\nk = 2\n\x1a", {}},
        ProblemCase{"a_header_without_its_bracket",
                    "[a]\n[b\nk = 1\n",
                    {"2: header without its closing ']'"}},
        ProblemCase{"a_NUL_byte", "[a]\nk = 1\0x\n"s, {"2: NUL byte in the line"}},
        ProblemCase{
            "a_line_without_key", "[a]\n = 1\n", {"2: key line without a key before its '='"}},
        ProblemCase{"a_repeated_section",
                    "[a]\n[b]\n[A]\n",
                    {"3: section 'A' repeated (first on line 1): no lookup reads its lines"}},
        ProblemCase{"a_header_naming_the_empty_section",
                    "k = 1\n[]\n",
                    {"2: section '' repeated: no lookup reads its lines"}},
        ProblemCase{
            "a_repeated_key",
            "[a]\nk = 1\nK = 2\n",
            {"3: key 'K' repeated in section 'a' (first on line 2): get() reads the first"}},
        ProblemCase{"a_repeated_key_of_a_section_of_many",
                    "[a]\n" + manyKeys(40) + "KEY3 = again\n",
                    {"42: key 'KEY3' repeated in section 'a' (first on line 5): get() reads the "
                     "first"}},
        ProblemCase{"keys_under_a_repeated_header_are_no_repeats",
                    "[a]\nk = 1\n[a]\nk = 2\n",
                    {"3: section 'a' repeated (first on line 1): no lookup reads its lines"}},
        ProblemCase{"text_after_a_CtrlZ",
                    "[a]\nk = 1\n\x1a\nmore\n",
                    {"3: text after a Ctrl-Z, which is never read"}},
        ProblemCase{"several_in_file_order",
                    "[a]\nk\nk\n[b\n[a]\n",
                    {"3: key 'k' repeated in section 'a' (first on line 2): get() reads the first",
                     "4: header without its closing ']'",
                     "5: section 'a' repeated (first on line 1): no lookup reads its lines"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Strict, ThrowsTheFirstProblemWithItsLine) {
    vorlex::ProfileOptions strict;
    strict.strict = true;
    try {
        (void)vorlex::Profile::parse("[a]\nk = 1\n[b\n[a]\n", strict);
        // FAIL returns from the test at once, so the check after the handlers is skipped if
        // nothing was thrown.
        FAIL() << "no exception";
    } catch (const vorlex::ProfileError& e) {
        EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::syntax);
        EXPECT_EQ(e.line(), 3u);
        EXPECT_NE(std::string(e.what()).find("closing ']'"), std::string::npos);
    }
    // Strictness rejects problems, not profiles: a text without any parses as usual.
    EXPECT_NO_THROW((void)vorlex::Profile::parse("[a]\nk = 1\n", strict));
}

// A file is read as strictly as a text: a load and a refresh throw its first problem, naming
// the file, and a refresh that throws leaves the Profile as it was.
TEST(Strict, ALoadOrARefreshOfAFileThrowsItsFirstProblem) {
    testing_support::ScratchDir dir;
    const std::string path = dir / "p.ini";
    vorlex::ProfileOptions strict;
    strict.strict = true;
    testing_support::writeFile(path, "[a]\nk = 1\nk = 2\n");
    try {
        (void)vorlex::Profile::load(path, strict);
        ADD_FAILURE() << "no exception";
    } catch (const vorlex::ProfileError& e) {
        EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::syntax);
        EXPECT_EQ(e.file(), path);
        EXPECT_EQ(e.line(), 3u);
    }
    // The same file still loads with default options, so the throw above came from strict and not
    // from a failure to read.
    EXPECT_NO_THROW((void)vorlex::Profile::load(path));

    testing_support::writeFile(path, "[a]\nk = 1\n");
    // refresh() takes no options, so the strictness given to this load has to stay with the
    // Profile for the throw below to happen.
    vorlex::Profile p = vorlex::Profile::load(path, strict);
    // The new text is longer than the loaded one, so the change shows in the size even if the
    // file's times did not move.
    testing_support::writeFile(path, "[a]\nk = 1\n[b\n");
    try {
        p.refresh();
        ADD_FAILURE() << "no exception";
    } catch (const vorlex::ProfileError& e) {
        EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::syntax);
        EXPECT_EQ(e.line(), 3u);
    }
    // The old text is still there in full: a refresh must replace what the Profile holds only once
    // the new text has been read without a throw.
    EXPECT_EQ(p.text(), "[a]\nk = 1\n");
}

} // namespace
