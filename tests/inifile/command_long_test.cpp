// A line of any length is read and written whole: a long value comes back every byte, no part
// of a long line is listed or edited as a line of its own, and an edit writes a long line as
// given.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

const std::string longValue = std::string(1500, 'v') + "k=phantom" + std::string(3000, 'w');
// Past the 1023 characters of a lookup's piece the comment reads like a key line.
const std::string longComment = "; " + std::string(1021, 'c') + "ghost = 1";
const std::string lengthy =
    "top = " + longValue + "\r\n" + longComment + "\r\n[s]\r\nk = " + longValue + "\r\nj = 2\r\n";

TEST_F(IniFileCommand, EveryReadingCommandReadsALongLineWhole) {
    check(lengthy,
          {
              {{"get", "-s", "s", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "-s", "", "p.ini", "top"}, 0, longValue + "\n", "="},
              {{"get", "--all", "-s", "s", "p.ini", "k"}, 0, longValue + "\n", "="},
              {{"get", "-s", "s", "p.ini", "j"}, 0, "2\n", "="},
              {{"keys", "p.ini"}, 0, "top\nk\nj\n", "="},
              {{"keys", "-s", "s", "p.ini"}, 0, "k\nj\n", "="},
              {{"dump", "-s", "s", "p.ini"}, 0, "[s]\nk = " + longValue + "\nj = 2\n", "="},
              {{"dump", "-f", "lines", "p.ini"},
               0,
               "[] top = " + longValue + "\n[s] k = " + longValue + "\n[s] j = 2\n",
               "="},
              {{"dump", "-f", "sh", "-s", "s", "p.ini"}, 0, "k='" + longValue + "'\nj='2'\n", "="},
              {{"dump", "-f", "json", "-s", "s", "p.ini"},
               0,
               "{\n  \"s\": {\n    \"k\": \"" + longValue + "\",\n    \"j\": \"2\"\n  }\n}\n",
               "="},
              {{"check", "p.ini"}, 0, "", "="},
          });
}

TEST_F(IniFileCommand, ALongLineIsReadWholeFromStandardInput) {
    Outcome o = runWithInput({"get", "-s", "s", "-", "k"}, lengthy);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, longValue + "\n");
}

} // namespace

namespace {

using namespace command_test;

// Profiles of every kind of line a listing meets; each lists the same read whole (as one with
// a long line is) as scanned in pieces (as one without is).
const std::string listedProfiles[] = {
    "top = 1\n[ b ]\nx = 1\n; x = comment\nX = again\ny\n[a]\n[B]\nz = late\n[c] tail\nv = q\n",
    "\xEF\xBB\xBFk=0\r\n[s]\r\n  Name  =  alpha\r\nname = second\r\n[]\r\nlate = 1\r\n",
    "[s]\nk = a\rb\nj=\n= 1\n[u]\n\nn = 3\n\x1a[gone]\nw = 4\n",
    "",
};

const std::vector<std::string> listings[] = {
    {"sections"},
    {"keys"},
    {"keys", "-s", "s"},
    {"keys", "-s", "b"},
    {"keys", "-s", ""},
    {"keys", "--match", "^[a-m]"},
    {"dump"},
    {"dump", "-s", "S"},
    {"dump", "-s", "a"},
    {"dump", "-s", "nosuch"},
    {"dump", "-f", "lines"},
    {"dump", "-f", "json"},
    {"dump", "-f", "json", "-s", ""},
    {"dump", "-f", "sh"},
    {"dump", "--match", "a"},
};

TEST_F(IniFileCommand, AProfileReadWholeListsAsOneScannedInPieces) {
    const std::string endingComment = "\n; " + std::string(2000, 'c') + "\n";
    for (const std::string& text : listedProfiles) {
        for (const std::vector<std::string>& listing : listings) {
            SCOPED_TRACE(joined(listing) + "of '" + text + "'");
            std::vector<std::string> args = listing;
            args.push_back("p.ini");
            writeFile(path, text);
            Outcome scanned = run(args);
            // A long comment at the end adds no key and takes the reading whole.
            writeFile(path, text + endingComment);
            Outcome whole = run(args);
            EXPECT_EQ(whole.status, scanned.status);
            EXPECT_EQ(whole.out, scanned.out);
            EXPECT_EQ(whole.err, scanned.err);
        }
    }
}

// The pattern for each number from first to past last, each "#" in it the number.
std::string numbered(const std::string& pattern, int first, int last) {
    std::string lines;
    for (int i = first; i < last; ++i)
        for (char c : pattern)
            lines += c == '#' ? std::to_string(i) : std::string(1, c);
    return lines;
}

// A scope of more keys than a listing compares one by one, each repeated (in other letter
// case too) after the keys that make it that large.
std::string manyKeys() {
    std::string text = "top = 0\n[s]\n" + numbered("k# = #\n", 0, 40);
    for (int i = 40; i < 100; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\nK" +
                std::to_string(i - 40) + " = again\n";
    return text;
}

struct Listing {
    const char* what;
    std::string text;
    std::vector<std::string> args;
    std::string out;
};

// What a listing gives, the same whether the profile is read whole or scanned in pieces: each
// key of a scope once, at its first line, however many keys come before a repeated one, and
// the section "" of a header "[]" once among the names.
TEST_F(IniFileCommand, AListingGivesEachKeyAndSectionOnceHoweverManyThereAre) {
    const Listing cases[] = {
        {.what = "a section's keys past the first 32, each repeated later",
         .text = manyKeys(),
         .args = {"keys", "-s", "s"},
         .out = numbered("k#\n", 0, 100)},
        {.what = "the whole file as one scope",
         .text = manyKeys(),
         .args = {"keys"},
         .out = "top\n" + numbered("k#\n", 0, 100)},
        {.what = "a section dumped with the values of its first lines",
         .text = manyKeys(),
         .args = {"dump", "-s", "s"},
         .out = "[s]\n" + numbered("k# = #\n", 0, 100)},
        {.what = "every section dumped, each its own scope",
         .text = "[a]\n" + numbered("k# = #\n", 0, 40) + "[b]\n" + numbered("k# = #\n", 0, 3) +
                 numbered("K# = b#\n", 0, 40),
         .args = {"dump", "-f", "lines"},
         .out = numbered("[a] k# = #\n", 0, 40) + numbered("[b] k# = #\n", 0, 3) +
                numbered("[b] K# = b#\n", 3, 40)},
        {.what = "keys repeated across sections in the file's one scope",
         .text = "[a]\n" + numbered("k# = #\n", 0, 40) + "[b]\n" + numbered("K# = #\n", 0, 40) +
                 "k40 = 40\n",
         .args = {"keys"},
         .out = numbered("k#\n", 0, 41)},
        {.what = "sections past the first 32, each repeated later",
         .text = numbered("[s#]\nk = #\n", 0, 40) + numbered("[S#]\nj = #\n", 0, 40),
         .args = {"sections"},
         .out = numbered("s#\n", 0, 40)},
        {.what = "a section named by '[]' among others, listed once",
         .text = "[a]\nx = 1\n[]\ny = 2\n[b]\nz = 3\n[]\nw = 4\n[B]\nv = 5\n",
         .args = {"sections"},
         .out = "a\n\nb\n"},
        {.what = "a section named by '[]' as the first header",
         .text = "[]\ny = 2\n[a]\nx = 1\n",
         .args = {"sections"},
         .out = "\na\n"},
        {.what = "a section named by '[]' past many others",
         .text = numbered("[s#]\nk = #\n", 0, 40) + "[]\nk = 1\n[]\n[s1]\n",
         .args = {"sections"},
         .out = numbered("s#\n", 0, 40) + "\n"},
        {.what = "the lines of a section named by '[]', which no lookup reads, left out",
         .text = "[a]\nx = 1\n[]\ny = 2\n",
         .args = {"dump"},
         .out = "[a]\nx = 1\n"},
    };
    const std::string endingComment = "; " + std::string(2000, 'c') + "\n";
    for (const Listing& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.push_back("p.ini");
        for (bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "read whole" : "scanned");
            // A long comment at the end adds no key and takes the reading whole.
            writeFile(path, c.text + (whole ? endingComment : ""));
            Outcome o = run(args);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, "");
        }
    }
}

} // namespace

namespace {

using namespace command_test;

// The long line begins in one block of the reading and ends in the next.
TEST_F(IniFileCommand, ALongLineAcrossTheReadingsBlocksIsReadWhole) {
    std::string text = "[s]\n";
    for (int i = 0; text.size() < IniFile::readBlock - 500; ++i)
        text.append("k").append(std::to_string(i)).append(" = 1\n");
    writeFile(path, text);
    const std::string scanned = run({"keys", "-s", "s", "p.ini"}).out;
    writeFile(path, text + "; " + std::string(1021, 'c') + "ghost = 1\nlast = 2\n");
    Outcome o = run({"keys", "-s", "s", "p.ini"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, scanned + "last\n");
}

} // namespace

namespace {

using namespace command_test;

const std::string longKey = std::string(1100, 'K');
const std::string otherValue = std::string(2000, 'o');
const std::string editedLines = "top = 1\r\n" + longComment + "\r\n[s]\r\nk = " + longValue +
                                "\r\n" + longKey + " = 1\r\nj = 2\r\n";
// The lines of editedLines from [s] on, with the key lines of s given.
std::string withS(const std::string& keyLines) {
    return "top = 1\r\n" + longComment + "\r\n[s]\r\n" + keyLines;
}

TEST_F(IniFileCommand, EveryEditingCommandWritesALongLineWhole) {
    writeFile(dir / "source.ini", "[s]\nk = " + otherValue + "\n[u]\n" + longKey + " = v\n");
    check(
        editedLines,
        {
            {{"set", "-s", "s", "p.ini", "k", "new"},
             0,
             "",
             withS("k = new\r\n" + longKey + " = 1\r\nj = 2\r\n")},
            {{"set", "-s", "s", "p.ini", "j", otherValue},
             0,
             "",
             withS("k = " + longValue + "\r\n" + longKey + " = 1\r\nj = " + otherValue + "\r\n")},
            {{"set", "-s", "s", "p.ini", longKey, otherValue},
             0,
             "",
             withS("k = " + longValue + "\r\n" + longKey + " = " + otherValue + "\r\nj = 2\r\n")},
            {{"set", "-s", "t", "p.ini", longKey, otherValue},
             0,
             "",
             editedLines + "[t]\r\n" + longKey + " = " + otherValue + "\r\n"},
            {{"set", "p.ini", "ghost", "2"}, 0, "", editedLines + "ghost = 2\r\n"},
            {{"set", "--existing", "p.ini", "ghost", "2"}, 1, "", "="},
            {{"set", "p.ini", "k", "1"}, 0, "", withS("k = 1\r\n" + longKey + " = 1\r\nj = 2\r\n")},
            {{"del", "-s", "s", "p.ini", "k"}, 0, "", withS(longKey + " = 1\r\nj = 2\r\n")},
            {{"del", "-s", "s", "p.ini", longKey},
             0,
             "",
             withS("k = " + longValue + "\r\nj = 2\r\n")},
            {{"del", "p.ini", "ghost"}, 0, "", "="},
            {{"del", "-s", "s", "p.ini", "phantom"}, 0, "", "="},
            {{"merge", "p.ini", "source.ini"},
             0,
             "",
             withS("k = " + otherValue + "\r\n" + longKey + " = 1\r\nj = 2\r\n[u]\r\n" + longKey +
                   " = v\r\n")},
            {{"rename", "-s", "s", "p.ini", "k", "renamed"},
             0,
             "",
             withS("renamed = " + longValue + "\r\n" + longKey + " = 1\r\nj = 2\r\n")},
            {{"rename", "-s", "s", "p.ini", longKey, "short"},
             0,
             "",
             withS("k = " + longValue + "\r\nshort = 1\r\nj = 2\r\n")},
            {{"rename-section", "p.ini", "s", "t"},
             0,
             "",
             "top = 1\r\n" + longComment + "\r\n[t]\r\nk = " + longValue + "\r\n" + longKey +
                 " = 1\r\nj = 2\r\n"},
            {{"set", "-s", "s", "p.ini", "k", " " + otherValue}, 2, "", "="},
        });
}

// The profile has no long line; the edit writes one.
TEST_F(IniFileCommand, AnEditWritesALongLineIntoAProfileOfShortLines) {
    writeFile(dir / "source.ini", "[s]\n" + longKey + " = " + otherValue + "\n");
    check("[s]\r\nk = 1\r\n", {
                                  {{"set", "-s", "s", "p.ini", "k", longValue},
                                   0,
                                   "",
                                   "[s]\r\nk = " + longValue + "\r\n"},
                                  {{"set", "-s", "s", "p.ini", longKey, "v"},
                                   0,
                                   "",
                                   "[s]\r\nk = 1\r\n" + longKey + " = v\r\n"},
                                  {{"merge", "p.ini", "source.ini"},
                                   0,
                                   "",
                                   "[s]\r\nk = 1\r\n" + longKey + " = " + otherValue + "\r\n"},
                              });
    Outcome filtered = runWithInput({"set", "-s", "s", "-", "k", longValue}, "[s]\r\nk = 1\r\n");
    EXPECT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out, asOutput("[s]\r\nk = " + longValue + "\r\n"));
    Outcome o = run({"set", "-s", "s", "fresh.ini", "k", longValue});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(dir / "fresh.ini"), native("[s]\nk = " + longValue + "\n"));
}

} // namespace

namespace {

using namespace command_test;

struct Emptied {
    const char* what;
    std::string text;
    std::vector<std::string> args;
};

// A profile that an edit leaves empty goes, whether its lines were scanned or read whole.
// Lines longer than the blocks an edit reads the file in: copied through where no edit wants
// them (a CR LF and a lone CR that fall at a block's end included), held whole where one does.
TEST_F(IniFileCommand, EveryEditingCommandKeepsALineLongerThanItsBlocks) {
    // The key line's CR LF straddles the fourth block boundary (768 KiB), a lone CR ends the
    // second (512 KiB); both when the file is read in blocks of 256 KiB from its start.
    const std::size_t crAt = 768 * 1024 - 1;
    const std::size_t loneCrAt = 512 * 1024 - 1;
    const std::string head = "[s]\r\nk = ";
    std::string value(crAt - head.size(), 'v');
    value[loneCrAt - head.size()] = '\r';
    const std::string keyLine = "k = " + value + "\r\n";
    const std::string header = "[" + std::string(300 * 1024, 'h') + "]\r\n";
    const std::string rest = "j = 2\r\n" + header + "q = 1\r\n[t]\r\nm = " + value + "\r\n";
    const std::string before = "[s]\r\n" + keyLine + rest;
    ASSERT_EQ(before.substr(crAt, 2), "\r\n");
    const std::string renamed = "kk = " + value + "\r\n";
    check(
        before,
        {
            {{"get", "-s", "s", "p.ini", "j"}, 0, "2\n", "="},
            {{"set", "-s", "s", "p.ini", "j", "3"},
             0,
             "",
             "[s]\r\n" + keyLine + "j = 3\r\n" + header + "q = 1\r\n[t]\r\nm = " + value + "\r\n"},
            {{"set", "-s", "s", "p.ini", "k", "x"}, 0, "", "[s]\r\nk = x\r\n" + rest},
            {{"rename", "-s", "s", "p.ini", "k", "kk"}, 0, "", "[s]\r\n" + renamed + rest},
            {{"del", "-s", "s", "p.ini", "k"}, 0, "", "[s]\r\n" + rest},
            {{"set", "-s", "t", "p.ini", "n", "1"}, 0, "", before + "n = 1\r\n"},
            {{"rename-section", "p.ini", "t", "u"},
             0,
             "",
             "[s]\r\n" + keyLine + "j = 2\r\n" + header + "q = 1\r\n[u]\r\nm = " + value + "\r\n"},
            {{"del-section", "p.ini", "s"},
             0,
             "",
             header + "q = 1\r\n[t]\r\nm = " + value + "\r\n"},
            {{"del-section", "p.ini", "t"},
             0,
             "",
             "[s]\r\n" + keyLine + "j = 2\r\n" + header + "q = 1\r\n"},
        });
}

TEST_F(IniFileCommand, AProfileAnEditEmptiesGoesWhateverItsLinesLength) {
    for (const Emptied& c : std::vector<Emptied>{
             {.what = "a short line removed", .text = "k = 1\r\n", .args = {"del", "p.ini", "k"}},
             {.what = "a long line removed",
             .text = longKey + " = 1\r\n",
             .args = {"del", "p.ini", longKey}},
             {.what = "a section with a long line removed",
             .text = "[s]\n" + longKey + " = 1\n",
             .args = {"del-section", "p.ini", "s"}},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_FALSE(exists(path));
    }
}

} // namespace

namespace {

using namespace command_test;

// Text that reads, past the 1023 characters of a lookup's piece, like a line of its own.
std::string pieceOf(const std::string& opening, const std::string& tail) {
    return opening + std::string(1023 - opening.size(), 'c') + tail;
}

struct LongGet {
    const char* what;
    std::string text;
    std::vector<std::string> args;
    int status;
    std::string out = "";
};

TEST_F(IniFileCommand, GetTakesNoPieceOfALongLineForALineOfItsOwn) {
    for (const LongGet& c : std::vector<LongGet>{
             {.what = "a key in a long comment's later piece is no key",
   .text = pieceOf("; ", "ghost = 1") + "\n[s]\nk = 1\n",
   .args = {"get", "p.ini", "ghost"},
   .status = 1},
             {.what = "a key in a long comment's later piece in the section is no key",
             .text = "[s]\n" + pieceOf("# ", "ghost = 1") + "\r\nk = 1\r\n",
             .args = {"get", "-s", "s", "p.ini", "ghost"},
             .status = 1},
             {.what = "a header in a long comment's later piece ends no section",
             .text = "[a]\n" + pieceOf("; ", "[b]") + "\nk = 1\n[b]\nk = 2\n",
             .args = {"get", "-s", "a", "p.ini", "k"},
             .status = 0,
             .out = "1\n"},
             {.what = "a header in a long comment's later piece starts no section",
             .text = "[a]\n" + pieceOf("; ", "[b]") + "\nk = 1\n",
             .args = {"get", "-s", "b", "p.ini", "k"},
             .status = 1},
             {.what = "a header in a long line's third piece after a header line starts nothing",
             .text = "[a]\n" + pieceOf("x", std::string(1023, 'x') + "[b]") + "\nk = 1\n",
             .args = {"get", "-s", "b", "p.ini", "k"},
             .status = 1},
             {.what = "a key past a long value is found",
             .text = "[s]\nlong = " + std::string(2000, 'v') + "\nk = 2\n",
             .args = {"get", "-s", "s", "p.ini", "k"},
             .status = 0,
             .out = "2\n"},
             {.what = "a key by the prefix rule past a long comment is found",
             .text = "[s]\n" + pieceOf("; ", "kk = 0") + "\nkey = 3\n",
             .args = {"get", "-p", "-s", "s", "p.ini", "k"},
             .status = 0,
             .out = "3\n"},
         }) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
}

// A key line below a header without its "]" is in no section but in the file as one scope,
// whether the line is short or long and so the profile read whole.
TEST_F(IniFileCommand, AKeyBelowAHeaderWithoutItsBracketIsFoundInTheWholeFile) {
    for (const std::string& value : {std::string("short"), std::string(1500, 'v')}) {
        SCOPED_TRACE(value.size());
        writeFile(path, "[broken\r\n");
        Outcome set = run({"set", "p.ini", "k", value});
        ASSERT_EQ(set.status, 0) << set.err;
        Outcome got = run({"get", "p.ini", "k"});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, value + "\n");
    }
}

// A key line about as long as a lookup's piece, which holds 1023 characters with the line end
// (CR LF counting as the one line feed): shorter, it is edited as the profile is copied; longer,
// on the profile read whole. Either way it is set, read back and edited like any other.
struct NearPiece {
    const char* what;
    std::size_t keyLength; // of the key line "key = value", without its line end
    bool longKey;          // the key takes the line's length, else the value does
    const char* lineEnd;   // of the profile's lines
};

TEST_F(IniFileCommand, AKeyLineAsLongAsALookupsPieceIsSetReadBackAndEdited) {
    const NearPiece lines[] = {
        {.what = "well within a piece", .keyLength = 1019, .longKey = false, .lineEnd = "\n"},
        {.what = "within a piece by three", .keyLength = 1020, .longKey = false, .lineEnd = "\n"},
        {.what = "within a piece by two", .keyLength = 1021, .longKey = false, .lineEnd = "\n"},
        {.what = "a whole piece with its line end",
         .keyLength = 1022,
         .longKey = false,
         .lineEnd = "\n"},
        {.what = "a whole piece with its CR LF",
         .keyLength = 1022,
         .longKey = false,
         .lineEnd = "\r\n"},
        {.what = "a whole piece with a long key",
         .keyLength = 1022,
         .longKey = true,
         .lineEnd = "\n"},
        {.what = "its line end past the piece",
         .keyLength = 1023,
         .longKey = false,
         .lineEnd = "\n"},
        {.what = "its CR LF past the piece",
         .keyLength = 1023,
         .longKey = false,
         .lineEnd = "\r\n"},
        {.what = "a long key past the piece", .keyLength = 1023, .longKey = true, .lineEnd = "\n"},
        {.what = "past the piece by one", .keyLength = 1024, .longKey = false, .lineEnd = "\n"},
        {.what = "past the piece by two", .keyLength = 1025, .longKey = true, .lineEnd = "\r\n"},
    };
    for (const NearPiece& c : lines) {
        SCOPED_TRACE(c.what);
        const std::string end = c.lineEnd;
        const std::size_t length = c.keyLength - 3 - 1; // less " = " and the one other character
        const std::string key = c.longKey ? std::string(length, 'k') : "k";
        const std::string value = c.longKey ? "v" : std::string(length, 'v');
        const std::string other = c.longKey ? "w" : std::string(length, 'w');
        ASSERT_EQ((key + " = " + value).size(), c.keyLength);
        check("[s]" + end + "j = 1" + end,
              {{{"set", "-s", "s", "p.ini", key, value},
                0,
                "",
                "[s]" + end + "j = 1" + end + key + " = " + value + end}});
        writeFile(path, "[s]" + end + key + " = " + value + end + "j = 1" + end);
        Outcome got = run({"get", "-s", "s", "p.ini", key});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, value + "\n");
        check("[s]" + end + key + " = " + value + end + "j = 1" + end,
              {
                  {{"set", "-s", "s", "p.ini", key, other},
                   0,
                   "",
                   "[s]" + end + key + " = " + other + end + "j = 1" + end},
                  {{"set", "-s", "s", "p.ini", "j", "2"},
                   0,
                   "",
                   "[s]" + end + key + " = " + value + end + "j = 2" + end},
                  {{"del", "-s", "s", "p.ini", key}, 0, "", "[s]" + end + "j = 1" + end},
                  {{"del", "-s", "s", "p.ini", key, "absent"}, 0, "", "[s]" + end + "j = 1" + end},
                  {{"keys", "-s", "s", "p.ini"}, 0, key + "\nj\n", "="},
              });
    }
}

} // namespace
