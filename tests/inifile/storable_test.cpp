// What either class refuses to store, and why: one rule, worded once, which IniFile applies to
// lines of at most a piece and Profile to lines of any length.
#include <string>

#include <gtest/gtest.h>

#include "vorlex/inifile.h"
#include "vorlex/profile.h"

namespace {

// One edit put to both classes. The reason is compared byte for byte with what each gives, so a
// change in the wording of a refusal must be made here too.
struct Refusal {
    const char* what;
    std::string section;
    std::string key;
    std::string value;
    std::string reason; // empty: stored
    // When true, reason is IniFile's alone and Profile must store the same edit.
    bool longLine;      // only IniFile, whose lines are pieces, refuses it
};

// With key 'k' this makes 1101 characters of key and value, past the 1019 allowed. It must stay
// above the table, which copies it during static initialization in order of definition.
const std::string longValue(1100, 'v');

const Refusal refusals[] = {
    {.what = "a plain key line is stored",
     .section = "s",
     .key = "k",
     .value = "v",
     .reason = "",
     .longLine = false},
    {.what = "blanks before a value go",
     .section = "s",
     .key = "k",
     .value = " v",
     .reason = "value ' v', which would read back as 'v'",
     .longLine = false},
    {.what = "blanks before a key go",
     .section = "s",
     .key = " k",
     .value = "v",
     .reason = "key ' k', which would read back as 'k'",
     .longLine = false},
    {.what = "a key that begins as a comment is none",
     .section = "s",
     .key = ";k",
     .value = "v",
     .reason = "key ';k', which would not read back as a key",
     .longLine = false},
    {.what = "a CR in a value is a line end",
     .section = "s",
     .key = "k",
     .value = "v\r",
     .reason = "a line end or Ctrl-Z in key 'k' or its value",
     .longLine = false},
    {.what = "a closing bracket ends a section's name",
     .section = "a]b",
     .key = "k",
     .value = "v",
     .reason = "section 'a]b', which would read back as 'a'",
     .longLine = false},
    {.what = "a Ctrl-Z in a section ends the data",
     .section = "a\x1a",
     .key = "k",
     .value = "v",
     .reason = "a line end or Ctrl-Z in section 'a\\x1A'",
     .longLine = false},
    {.what = "the empty key is none",
     .section = "s",
     .key = "",
     .value = "v",
     .reason = "an empty key",
     .longLine = false},
    {.what = "a line longer than a piece is cut into pieces",
     .section = "s",
     .key = "k",
     .value = longValue,
     .reason = "a key and value longer than 1019 characters",
     .longLine = true},
    {.what = "a header longer than a piece is cut into pieces",
     .section = std::string(1021, 's'),
     .key = "k",
     .value = "v",
     .reason = "a section name longer than 1020 characters",
     .longLine = true},
};

// What Profile's commit of the one edit refuses: the reason its error gives, or empty.
std::string profileRefusal(const Refusal& c) {
    vorlex::Profile p = vorlex::Profile::parse("[s]\nk = 1\n");
    try {
        p.edit().set(c.section, c.key, c.value).commit();
    } catch (const vorlex::ProfileError& error) {
        EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::unstorable);
        std::string what = error.what();
        std::string::size_type at = what.find("cannot store ");
        // 13 is the length of "cannot store ", so "cannot store an empty key" gives "an empty
        // key". A message without these words comes back whole: an empty result would pass for a
        // stored edit.
        return at == std::string::npos ? what : what.substr(at + 13);
    }
    return "";
}

TEST(Storable, BothClassesRefuseWhatWouldNotReadBackWithTheSameReason) {
    // One checker serves every row; it is given no file name and opens nothing, since unstorable
    // is asked about the strings alone.
    IniFile checker;
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checker.unstorable(c.section.c_str(), c.key.c_str(), c.value.c_str()), c.reason);
        // For the 1021-character section, IniFile must name its limit of 1020 while Profile must
        // give the empty string, that is, commit without throwing.
        EXPECT_EQ(profileRefusal(c), c.longLine ? "" : c.reason);
    }
}

} // namespace
