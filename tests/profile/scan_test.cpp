// scanProfile: one pass over a profile's bytes answers a lookup as the profile loaded whole
// from the same bytes does, however the bytes come in blocks and however long the lines are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "vorlex/profile.h"

namespace {

struct ScanCase {
    const char* what;
    std::string text;
    std::optional<std::string> section; // none: the whole file
    std::string key;
    bool prefix = false;
};

// Longer than any block the scan reads at once.
const std::string huge(300000, 'v');

std::vector<ScanCase> cases() {
    return {
        {.what = "a key among others, CR LF",
         .text = "[s]\r\na = 1\r\nk = 2\r\n",
         .section = "s",
         .key = "k"},
        {.what = "a key past a huge value",
         .text = "[s]\nlong = " + huge + "\nk = 2\n",
         .section = "s",
         .key = "k"},
        {.what = "a huge value of the key, CR LF",
         .text = "[s]\r\nk = " + huge + "\r\nj = 1\r\n",
         .section = "s",
         .key = "k"},
        {.what = "a header at the end of a huge comment starts nothing",
         .text = "[a]\n; " + huge + "[b]\nk = 1\n",
         .section = "b",
         .key = "k"},
        {.what = "a key at the end of a huge comment is none",
         .text = "[a]\n# " + huge + "k = 1\n",
         .section = "a",
         .key = "k"},
        {.what = "a header with a huge run of blanks before its name",
         .text = "[x]\nk = 0\n[" + std::string(200000, ' ') + "s]\nk = 1\n",
         .section = "s",
         .key = "k"},
        {.what = "a key line with a huge run of blanks before its key",
         .text = "[s]\n" + std::string(200000, ' ') + "k = 1\n",
         .section = "s",
         .key = "k"},
        {.what = "a later header of the section is never read",
         .text = "[s]\na = 1\n[t]\nk = 2\n[s]\nk = 3\n",
         .section = "s",
         .key = "k"},
        {.what = "a lone CR in a value is dropped",
         .text = "[s]\nk = a\rb\n",
         .section = "s",
         .key = "k"},
        {.what = "nothing past a Ctrl-Z is read",
         .text = "[s]\nj = 1\n\x1a"
                 "k = 2\n",
         .section = "s",
         .key = "k"},
        {.what = "a byte order mark before the first header",
         .text = "\xEF\xBB\xBF[s]\nk = 1\n",
         .section = "s",
         .key = "k"},
        {.what = "a key above the first header",
         .text = "k = 1\n[s]\nk = 2\n",
         .section = "",
         .key = "k"},
        {.what = "no key above the first header",
         .text = "[s]\nk = 2\n",
         .section = "",
         .key = "k"},
        {.what = "a key of the whole file below a header without its bracket",
         .text = "[s\nk = 1\n[t]\nk = 2\n",
         .section = std::nullopt,
         .key = "k"},
        {.what = "a section and a key by prefix",
         .text = "[sect]\n[s]\nkey = 1\nk = 2\n",
         .section = "s",
         .key = "k",
         .prefix = true},
        {.what = "a section by the digits of its name, past other lines that hold them",
         .text = "[a]\nx = s01\n; [s01]\n[S01]\nkey01 = 1\n",
         .section = "s01",
         .key = "KEY01"},
        {.what = "a header before the key's digits ends the section",
         .text = "[s1]\nj = 1\n[t]\nkey22 = 2\n",
         .section = "s1",
         .key = "key22"},
        {.what = "the key's digits in a value, a comment and a huge line before its line",
         .text = "[s]\na = key22\n# key22 = 0\nx = " + huge + "22\nKey22 = 3\n",
         .section = "s",
         .key = "key22"},
        {.what = "a header of the whole file before the key's digits ends nothing",
         .text = "[a]\nj = 1\n[b]\nkey22 = 1\n",
         .section = std::nullopt,
         .key = "key22"},
        {.what = "every line of the key, case aside",
         .text = "[s]\nk = 1\nK = 2\nj = 0\nk = " + huge + "\n[t]\nk = 4\n",
         .section = "s",
         .key = "k"},
        {.what = "every line of the key in the whole file, a huge one last",
         .text = "k = 1\n[s]\nk = 2\n[t]\nk = " + huge,
         .section = std::nullopt,
         .key = "k"},
    };
}

// The values the profile loaded whole gives: every one, or the first.
std::vector<std::string> loaded(const ScanCase& c, bool all) {
    vorlex::ProfileOptions options;
    options.prefixMatching = c.prefix;
    vorlex::Profile profile = vorlex::Profile::parse(c.text, options);
    std::vector<std::string> values;
    if (c.section) {
        for (std::string_view value : profile.getAll(*c.section, c.key))
            values.emplace_back(value);
    } else {
        for (const vorlex::Entry& entry : profile.entries())
            if (c.prefix ? entry.text.substr(0, c.key.size()) == c.key
                         : entry.key.size() == c.key.size() &&
                               std::equal(entry.key.begin(), entry.key.end(), c.key.begin(),
                                          [](char a, char b) {
                                              return std::tolower(a) == std::tolower(b);
                                          }))
                values.emplace_back(entry.value);
    }
    if (!all && values.size() > 1)
        values.resize(1);
    return values;
}

// The values the scan gives, the text coming in blocks of at most the given size.
std::vector<std::string> scanned(const ScanCase& c, bool all, std::size_t block) {
    std::size_t at = 0;
    vorlex::ByteSource source = [&](char* buffer, std::size_t size) {
        std::size_t n = std::min({size, block, c.text.size() - at});
        std::memcpy(buffer, c.text.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    vorlex::ScanQuery query{c.section, c.key, c.prefix, all};
    std::vector<std::string> values{"left over"};
    EXPECT_TRUE(vorlex::scanProfile(source, query, values));
    return values;
}

TEST(ScanProfile, AnswersAsTheProfileLoadedWholeInBlocksOfEverySize) {
    for (const ScanCase& c : cases())
        for (bool all : {false, true})
            for (std::size_t block : {std::size_t{13}, std::size_t{4099}, std::size_t{1} << 24}) {
                SCOPED_TRACE(std::string(c.what) + (all ? ", all" : ", first") + ", blocks of " +
                             std::to_string(block));
                EXPECT_EQ(scanned(c, all, block), loaded(c, all));
            }
}

TEST(ScanProfile, SaysWhenItsSourceFailsAndKeepsWhatItFoundBefore) {
    int calls = 0;
    vorlex::ByteSource source = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0)
            return -1;
        std::memcpy(buffer, "[s]\nk = 1\n", 10);
        return 10;
    };
    std::vector<std::string> values;
    EXPECT_FALSE(vorlex::scanProfile(source, {"s", "k", false, true}, values));
    EXPECT_EQ(values, std::vector<std::string>{"1"});
}

} // namespace
