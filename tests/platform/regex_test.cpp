// Regex: the POSIX extended syntax, searched for anywhere in a text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../common/limits.h"
#include "platform/regex.h"

namespace {

// The tables name these fields in their initializers, and C++ wants them in the order of
// declaration, so moving a field here breaks every row.
struct Search {
    const char* what;
    const char* pattern;
    bool ignoreCase;
    const char* text;
    bool found;
};

// A row without anchors may match anywhere, so "ost" is found in "host", while ^ and $ together
// force the whole text, so "^a{2,3}$" refuses four letters. In "^[r-^]+$" the ends are folded to
// capitals: r (0x72) lies above ^ (0x5E), but R (0x52) lies below it, and the range then holds S
// to Z and '['. "[^a]" ignoring case finds nothing in "AaA", since it leaves out both letters.
// "\\bost" fails on "host" because h and o are both word characters.
const Search searches[] = {
    {.what = "a literal anywhere",
     .pattern = "ost",
     .ignoreCase = false,
     .text = "host",
     .found = true},
    {.what = "anchors bind to the text's ends",
     .pattern = "^h.*t$",
     .ignoreCase = false,
     .text = "host",
     .found = true},
    {.what = "an anchor that does not hold",
     .pattern = "^ost",
     .ignoreCase = false,
     .text = "host",
     .found = false},
    {.what = "alternation without backslashes",
     .pattern = "^(user|pass)$",
     .ignoreCase = false,
     .text = "pass",
     .found = true},
    {.what = "a bound", .pattern = "^a{2,3}$", .ignoreCase = false, .text = "aaaa", .found = false},
    {.what = "a bracket with a class",
     .pattern = "^[[:digit:]]+$",
     .ignoreCase = false,
     .text = "0123",
     .found = true},
    {.what = "one or more", .pattern = "^x+y?$", .ignoreCase = false, .text = "xxx", .found = true},
    {.what = "letter case counts unless ignored",
     .pattern = "^HOST$",
     .ignoreCase = false,
     .text = "host",
     .found = false},
    {.what = "letter case ignored",
     .pattern = "^HOST$",
     .ignoreCase = true,
     .text = "host",
     .found = true},
    {.what = "a backslash makes a bracket literal",
     .pattern = "^\\[a]$",
     .ignoreCase = false,
     .text = "[a]",
     .found = true},
    {.what = "a ']' first in a bracket is a member",
     .pattern = "^[]a]+$",
     .ignoreCase = false,
     .text = "]a]",
     .found = true},
    {.what = "a negated bracket",
     .pattern = "^[^0-9]+$",
     .ignoreCase = false,
     .text = "ab1",
     .found = false},
    {.what = "a '-' last in a bracket is a member",
     .pattern = "^[a-]+$",
     .ignoreCase = false,
     .text = "a-a",
     .found = true},
    {.what = "ranges by byte value",
     .pattern = "^[a-cx-z]+$",
     .ignoreCase = false,
     .text = "abzy",
     .found = true},
    {.what = "ignoring case, a range runs between capitals",
     .pattern = "^[r-^]+$",
     .ignoreCase = true,
     .text = "rZ[^s",
     .found = true},
    {.what = "a negated bracket ignoring case leaves out both cases",
     .pattern = "[^a]",
     .ignoreCase = true,
     .text = "AaA",
     .found = false},
    {.what = "a class ignoring case takes both cases",
     .pattern = "^[[:upper:]]+$",
     .ignoreCase = true,
     .text = "Host",
     .found = true},
    {.what = "an equivalence class and a collating element are their character",
     .pattern = "^[[=a=][.-.]]+$",
     .ignoreCase = false,
     .text = "a-a",
     .found = true},
    {.what = "a dot takes any byte, one beyond ASCII too",
     .pattern = "^h.st$",
     .ignoreCase = false,
     .text = "h\xc3st",
     .found = true},
    {.what = "an open bound",
     .pattern = "^a{2,}$",
     .ignoreCase = false,
     .text = "aaaaa",
     .found = true},
    {.what = "a bound without its start",
     .pattern = "^a{,2}$",
     .ignoreCase = false,
     .text = "aaa",
     .found = false},
    {.what = "a bound of none",
     .pattern = "^ab{0}c$",
     .ignoreCase = false,
     .text = "ac",
     .found = true},
    {.what = "an empty alternative",
     .pattern = "^(a|)b$",
     .ignoreCase = false,
     .text = "b",
     .found = true},
    {.what = "a repetition of a repetition",
     .pattern = "^(a*)*$",
     .ignoreCase = false,
     .text = "aaa",
     .found = true},
    {.what = "an anchor inside a group",
     .pattern = "(^a|b$)",
     .ignoreCase = false,
     .text = "cab",
     .found = true},
    {.what = "a ')' that closes no group is a character",
     .pattern = ")a",
     .ignoreCase = false,
     .text = "b)a",
     .found = true},
    {.what = "a backslash makes any character literal",
     .pattern = "^a\\.b\\*$",
     .ignoreCase = false,
     .text = "a.b*",
     .found = true},
    {.what = "a word boundary",
     .pattern = "\\bost",
     .ignoreCase = false,
     .text = "host",
     .found = false},
    {.what = "the start and the end of a word",
     .pattern = "\\<ho\\w*\\>",
     .ignoreCase = false,
     .text = "a host!",
     .found = true},
    {.what = "a space class and its complement",
     .pattern = "^\\S+\\s\\S+$",
     .ignoreCase = false,
     .text = "a b",
     .found = true},
    {.what = "the empty pattern matches everything",
     .pattern = "",
     .ignoreCase = false,
     .text = "any",
     .found = true},
};

TEST(PlatformRegex, SearchesAsGrepEDoes) {
    for (const Search& c : searches) {
        SCOPED_TRACE(c.what);
        platform::Regex regex;
        std::string reason;
        // A pattern that is refused here ends the whole test, and its reason goes into the
        // message; a wrong search result only marks its row.
        ASSERT_TRUE(regex.compile(c.pattern, c.ignoreCase, reason)) << reason;
        EXPECT_EQ(regex.search(c.text), c.found);
    }
}

TEST(PlatformRegex, ABadPatternIsRefusedWithAReasonAndMatchesNothing) {
    for (const char* pattern : {"(a", "a{2", "[b"}) {
        SCOPED_TRACE(pattern);
        platform::Regex regex;
        std::string reason;
        EXPECT_FALSE(regex.compile(pattern, false, reason));
        EXPECT_FALSE(reason.empty());
        // The patterns "(a" and "a{2" contain the letter that is searched for, so a half-built
        // expression left behind by the failed compile could show itself here.
        EXPECT_FALSE(regex.search("a"));
    }
    struct Bad {
        // The pattern is a std::string because one row holds a null character. That row passes the
        // length 3; a plain literal would stop at the null and leave "a", which is a good pattern.
        std::string pattern, reason;
    };
    // These reasons are compared word for word. Offsets count bytes from 0 and point at the part
    // that is wrong: in "(|+)" the '+' is at 2, and in "\\b{2}" the backslash and the b take 0 and
    // 1, so the bound is at 2. For an unclosed bracket or bound the offset is where it opens, not
    // where the pattern ends.
    const Bad bad[] = {
        {"(a", "a '(' without its ')'"},
        {"a{2", "the bound at offset 1 is not {m}, {m,} or {m,n}"},
        {"a{x}", "the bound at offset 1 is not {m}, {m,} or {m,n}"},
        {"a{3,2}", "the bound {3,2} ends below its start"},
        {"[b", "the bracket expression at offset 0 has no closing ']'"},
        {"*a", "the repetition at offset 0 repeats nothing"},
        {"(|+)", "the repetition at offset 2 repeats nothing"},
        {"a^*", "the repetition at offset 2 repeats an anchor, which matches no character"},
        {"\\b{2}", "the repetition at offset 2 repeats an anchor, which matches no character"},
        {"[z-a]", "the range z-a ends below its start"},
        {"[[.z.]-a]", "the range [.z.]-a ends below its start"},
        {"[[:word:]]", "the class [:word:] is not known"},
        {"[[:alpha]", "a '[:' at offset 1 without its ':]'"},
        {"[[.ab.]]", "the collating element [.ab.] is not one character"},
        {"a\\", "a '\\' that ends the pattern"},
        {std::string("a\0b", 3), "the pattern holds a NUL character"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.pattern);
        platform::Regex regex;
        std::string reason;
        EXPECT_FALSE(regex.compile(c.pattern, false, reason));
        EXPECT_EQ(reason, c.reason);
    }
    // An object that was never compiled matches nothing, not even the empty text, which a compiled
    // empty pattern would match.
    platform::Regex never;
    EXPECT_FALSE(never.search(""));
}

// Joins the text to itself the given number of times; 0 gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// The first word stands before the loop so that each later one can bring its own bar: 3 gives
// "w0|w1|w2". A count below 1 still gives "w0".
std::string alternatives(int count) {
    std::string all = "w0";
    for (int i = 1; i < count; ++i)
        all += "|w" + std::to_string(i);
    return all;
}

// A pattern that a system's engine alone would take without bound to compile or to search
// with: each ends in an answer or in a refusal that says why, under a limit of time and memory.
struct Costly {
    const char* what;
    // The pattern and the text are std::string because several rows build them from thousands of
    // characters.
    std::string pattern;
    std::string text;
    // Only a part is asked for, so a row can leave out the end of a long reason, such as the
    // number of positions.
    const char* refusal; // a part of the reason, or null for an answer
    // The default lets the rows that expect a refusal leave this field out, as it plays no part
    // for them.
    bool found = false;
};

// The figures in the reasons fit one count: a character is 1, a group adds 1, and a repetition is
// its operand times its highest count, or its start if open, plus 1. So (a{0,200}) is 202 and five
// of them are 1010. In "(ab{0,250}){4,}" the group is 1 + 251 + 1 = 253, and four copies plus 1
// are 1013; three copies make 760 and pass. In the row with three nested bounds, two levels
// already give 257 * 255 + 1 = 65536.
const Costly costly[] = {
    {.what = "back-references are refused",
     .pattern = "(a*)\\1\\1\\1\\1\\1\\1\\1\\1b",
     .text = std::string(40, 'a'),
     .refusal = "the back-reference \\1 is refused: back-references are not part of extended "
                "regular expressions"},
    {.what = "a back-reference inside a group is refused too",
     .pattern = "(x)(y(\\2))",
     .text = "xyy",
     .refusal = "the back-reference \\2 is refused"},
    {.what = "bounds nested in bounds multiply",
     .pattern = "(((a{0,255}){0,255}){0,255})b",
     .text = std::string(100, 'a'),
     .refusal = "the repetition {0,255} nested in another ({0,255}) makes the pattern too large: "
                "it stands for 65536 positions, more than 1000"},
    {.what = "bounds of one and more nested in each other",
     .pattern = "((a{1,100}){1,100}){1,100}",
     .text = "a",
     .refusal = "the repetition {1,100} nested in another ({1,100}) makes the pattern too large"},
    {.what = "a bound following a bound repeats it",
     .pattern = "a{0,200}{0,200}",
     .text = "a",
     .refusal = "the repetition {0,200} nested in another ({0,200})"},
    {.what = "a run of '+' costs no more than one, as x++ is x+",
     .pattern = "a" + std::string(20, '+') + "b",
     .text = "xaab",
     .refusal = nullptr,
     .found = true},
    {.what = "'+' and '?' of a group that holds x* alone stand for x*",
     .pattern = "((((((((((a*)+)?)+)?)+)?)+)?)+)b",
     .text = "b",
     .refusal = nullptr,
     .found = true},
    {.what = "each open bound of two or more copies its operand again",
     .pattern = "a{2,}{2,}{2,}{2,}{2,}{2,}{2,}{2,}{2,}{2,}",
     .text = "a",
     .refusal = "the repetition {2,} nested in another ({2,}) makes the pattern too large"},
    {.what = "an open bound is as many copies as its start",
     .pattern = "(ab{0,250}){4,}",
     .text = "ab",
     .refusal = "the repetition {4,} nested in another ({0,250}) makes the pattern too large: "
                "it stands for 1013 positions"},
    {.what = "an open bound one short of the limit is taken",
     .pattern = "(ab{0,250}){3,}",
     .text = "ab",
     .refusal = nullptr,
     .found = false},
    {.what = "a count past the bound",
     .pattern = "a{256}",
     .text = "a",
     .refusal = "the count 256 in a bound is more than 255"},
    {.what = "a huge count is refused without overflowing",
     .pattern = "a{1,99999999999999999999999}",
     .text = "a",
     .refusal = "the count 99999999999999999999999 in a bound is more than 255"},
    {.what = "groups nested thousands deep",
     .pattern = repeated("(", 5000) + "a" + repeated(")", 5000),
     .text = "a",
     .refusal = "groups are nested more than 256 deep"},
    {.what = "a very long alternation",
     .pattern = alternatives(20000),
     .text = "w19999",
     .refusal = "the pattern is too large: it stands for"},
    {.what = "repetitions side by side add up",
     .pattern = repeated("(a{0,200})", 5),
     .text = "a",
     .refusal = "the pattern is too large: it stands for 1010 positions, more than 1000"},
    {.what = "groups nested as deep as allowed",
     .pattern = repeated("(", 256) + "a" + repeated(")", 256),
     .text = "xay",
     .refusal = nullptr,
     .found = true},
    {.what = "an alternation that backtracks on a long text",
     .pattern = "(a|aa)*b",
     .text = std::string(100000, 'a'),
     .refusal = nullptr,
     .found = false},
    {.what = "a repeated repetition on a long text",
     .pattern = "(a*)*b",
     .text = std::string(100000, 'a'),
     .refusal = nullptr,
     .found = false},
    {.what = "nested bounds within the limit on a long text",
     .pattern = "((a{0,250}){0,3}|c)b",
     .text = std::string(4000, 'a'),
     .refusal = nullptr,
     .found = false},
    {.what = "the largest count, found",
     .pattern = "^x{255}$",
     .text = std::string(255, 'x'),
     .refusal = nullptr,
     .found = true},
    {.what = "brackets holding what elsewhere opens a group or a bound",
     .pattern = "^[({\\1]{3}[]|)][[:alpha:][.(.][=(=]]$",
     .text = "({1]a",
     .refusal = nullptr,
     .found = true},
};

// What a child tells of one compile and search.
enum Result { refusedAsExpected = 10, refusedOtherwise, found, notFound };

// Good answers and refusals are both accepted, each where its row expects it. What fails is the
// wrong one of the two, or a child that the limits stop before it can tell its result. The long
// texts of the letter a with no b would keep an engine that tries every split busy far beyond the
// limit.
TEST(PlatformRegex, EveryPatternEndsInAnAnswerOrARefusalThatSaysWhy) {
    for (const Costly& c : costly) {
        SCOPED_TRACE(c.what);
        // The child's result comes back as a plain int. The enum starts at 10, so an ordinary exit
        // code such as 0 or 1 is not taken for one of its values.
        int result = testing_support::runLimited(
            [&] {
                // The expression is built inside the function that is run under the limits, so
                // compiling counts against the time and memory as searching does.
                platform::Regex regex;
                std::string reason;
                // Every row is compiled ignoring case, unlike the tables above, where each row
                // chooses.
                if (!regex.compile(c.pattern, true, reason)) {
                    // The reason stays in the child's memory and only a number comes back, so it
                    // is printed here for whoever has to look into a failed row.
                    std::fprintf(stderr, "refused: %s\n", reason.c_str());
                    // A refusal counts only if the row expects one and the reason holds its text.
                    // A row that wants an answer gives refusedOtherwise, which the check below
                    // never expects.
                    return c.refusal != nullptr && reason.find(c.refusal) != std::string::npos
                               ? refusedAsExpected
                               : refusedOtherwise;
                }
                return regex.search(c.text) ? found : notFound;
            },
            {.seconds = 10, .megabytes = 512});
        // A row with a refusal text must be refused for that reason; only the others are judged by
        // their found field.
        EXPECT_EQ(result, c.refusal != nullptr ? refusedAsExpected : c.found ? found : notFound);
    }
}

// The earlier pattern "a" would match "aa", so a search that still finds something shows that the
// failed compile left the old expression in place.
TEST(PlatformRegex, ARefusedPatternMatchesNothingAfterAGoodOne) {
    platform::Regex regex;
    std::string reason;
    ASSERT_TRUE(regex.compile("a", false, reason)) << reason;
    EXPECT_FALSE(regex.compile("(a)\\1", false, reason));
    EXPECT_FALSE(regex.search("aa"));
}

} // namespace
