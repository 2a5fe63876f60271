// What reading drops from a profile's bytes and which line feeds a rewrite turns into CR LF,
// wherever the bytes fall in the scans' groups of 16.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "inifile_internal.h"

namespace {

using vorlex::profile_detail::firstBareLineFeed;
using vorlex::profile_detail::translate;

// A run of letters long enough to put what follows it at a given place of a vector group.
std::string filler(std::size_t length) { return std::string(length, 'x'); }

// A row gives translate the bytes in raw and expects text back. The members are std::string so
// that rows can be joined from fillers.
struct Translation {
    const char* what;
    std::string raw;
    std::string text; // as the scans read it
    bool cut;         // a Ctrl-Z ended the data
};

// Literals are split after \x1a where a hex digit follows, since the escape would otherwise take
// in that c or a. The fillers place the bytes: filler(15) puts a CR at index 15, the last of the
// first group of 16, so whether it stays depends on index 16 in the next group. In the row with
// several lone CRs they stand at 63, 128, 129 and 200, and 197 letters remain.
const Translation translations[] = {
    {.what = "text without CR or Ctrl-Z stays as it is",
     .raw = "a = 1\n[s]\n",
     .text = "a = 1\n[s]\n",
     .cut = false},
    {.what = "a CR before a line feed stays",
     .raw = "a\r\nb\r\n",
     .text = "a\r\nb\r\n",
     .cut = false},
    {.what = "a lone CR goes", .raw = "a\rb\n", .text = "ab\n", .cut = false},
    {.what = "a CR that ends the data goes", .raw = "a\r", .text = "a", .cut = false},
    {.what = "of CR CR LF only the CR before the line feed stays",
     .raw = "a\r\r\nb",
     .text = "a\r\nb",
     .cut = false},
    {.what = "a Ctrl-Z ends the data, and all after it goes",
     .raw = "a\nb\x1a"
            "c\r\n",
     .text = "a\nb",
     .cut = true},
    {.what = "a Ctrl-Z first leaves nothing",
     .raw = "\x1a"
            "abc",
     .text = "",
     .cut = true},
    {.what = "a CR before a Ctrl-Z goes with it", .raw = "a\r\x1a\n", .text = "a", .cut = true},
    {.what = "a CR LF across two groups stays",
     .raw = filler(15) + "\r\n" + filler(20),
     .text = filler(15) + "\r\n" + filler(20),
     .cut = false},
    {.what = "a lone CR that ends a group goes",
     .raw = filler(15) + "\r" + filler(20),
     .text = filler(35),
     .cut = false},
    {.what = "lone CRs in several groups of four go, each one",
     .raw = filler(63) + "\r" + filler(64) + "\r\r" + filler(70) + "\r",
     .text = filler(63 + 64 + 70),
     .cut = false},
    {.what = "a Ctrl-Z far into the data ends it there",
     .raw = filler(200) + "\x1a" + filler(10),
     .text = filler(200),
     .cut = true},
};

TEST(LineEnds, ReadingDropsLoneCrsAndAllFromACtrlZOn) {
    for (const Translation& c : translations) {
        SCOPED_TRACE(c.what);
        // translate works in place, so it gets a copy and the table stays unchanged for the
        // comparison.
        std::string bytes = c.raw;
        // Starting from the opposite of the expected answer shows that translate sets the flag in
        // both cases.
        bool cut = !c.cut;
        std::size_t size = translate(bytes.data(), bytes.size(), cut);
        // Only the first size bytes are the result; what the buffer holds behind them is not
        // compared.
        EXPECT_EQ(bytes.substr(0, size), c.text);
        EXPECT_EQ(cut, c.cut);
    }
}

struct BareLineFeed {
    const char* what;
    std::string text;
    std::size_t at; // the text's size for none
};

// Indexes count from 0 over the whole text: the last row's bare line feed is at 100 + 2 + 37 =
// 139. Rows without one expect the text's size, such as 58 for 16 + 2 + 40.
const BareLineFeed bareLineFeeds[] = {
    {.what = "no line feed is none", .text = "abc", .at = 3},
    {.what = "a line feed that begins the text is bare", .text = "\nabc", .at = 0},
    {.what = "a line feed after a CR is none", .text = "a\r\nb\r\n", .at = 6},
    {.what = "the first bare line feed after CR LF ones", .text = "a\r\nb\nc\n", .at = 4},
    {.what = "a line feed that begins a group with a CR before it is not bare",
     .text = filler(16) + "\r\n" + filler(40),
     .at = 58},
    {.what = "a bare line feed far into the text",
     .text = filler(100) + "\r\n" + filler(37) + "\n",
     .at = 139},
};

TEST(LineEnds, ARewriteFindsTheLineFeedsWithoutACrBeforeThem) {
    for (const BareLineFeed& c : bareLineFeeds) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(firstBareLineFeed(c.text.data(), c.text.size()), c.at);
    }
}

} // namespace
