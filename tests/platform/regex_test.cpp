// Regex: the POSIX extended syntax, searched for anywhere in a text.
#include <gtest/gtest.h>

#include <string>

#include "platform/regex.h"

namespace {

struct Search {
    const char* what;
    const char* pattern;
    bool ignoreCase;
    const char* text;
    bool found;
};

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
        EXPECT_FALSE(regex.search("a"));
    }
    platform::Regex never;
    EXPECT_FALSE(never.search(""));
}

} // namespace
