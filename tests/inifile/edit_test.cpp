// The class's newer calls: exact matching, a batch of edits in one rewrite with either line-end
// rule, the read-only open and the enumerations.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/text.h"

#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::exists;
using profile_test::namesIn;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

// Fixture for the tests that edit or read one profile. Two ways to a file stand side by side:
// openWith, from the base class, gives an open object on the fixture's own path, while edited()
// makes a separate e.ini with an object of its own and returns only the bytes left on disk.
class IniFileEdit : public profile_test::ProfileTest {
protected:
    // Applies the edits to a profile of the given content and gives the bytes it then holds.
    std::string edited(const std::string& before, const IniFile::Edits& edits,
                       IniFile::Matching matching, IniFile::LineEnds ends) {
        // The name is the same for each call, so a call overwrites what the one before left. The
        // batch test relies on this when it expects e.ini to be the only name in the directory
        // after any number of rows.
        std::string file = dir / "e.ini";
        writeFile(file, before);
        IniFile p;
        p.setFileName(file.c_str(), nullptr);
        p.setMatching(matching);
        p.setLineEnds(ends);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns a string. After a failure here the helper goes
        // on, and the byte comparison in the caller will most likely fail as well.
        EXPECT_EQ(p.open(0), 1);
        EXPECT_EQ(p.apply(edits), 1) << p.lastError();
        p.close();
        return readFile(file);
    }
};

// One lookup with its answer under both matching rules. A null section asks for the key in the
// whole file. An expected null means that readString must hand back the null default it was given.
struct Lookup {
    const char* what;
    const char* section;
    const char* key;
    const char* prefixValue; // null: not found
    const char* exactValue;
};

// The order of the lines carries the tests. [srvx] stands before [srv], so a section found by its
// beginning would be the wrong one. The namespace line stands before Name, so a search for "name"
// by prefix stops at beta, while the exact search passes on to alpha. [ SRV ] repeats the section,
// so its line late belongs to a second block that a lookup in srv does not reach.
const std::string lookupProfile = "top = 0\n"
                                  "[srvx]\n"
                                  "name = x\n"
                                  "[srv] ; servers\n"
                                  "namespace = beta\n"
                                  "  Name  =  alpha\n"
                                  "k=first\n"
                                  "k=second\n"
                                  "[ SRV ]\n"
                                  "late = 1\n";

// Only keys are affected by the prefix rule: srv never finds [srvx] in either mode. Take the key
// "nam" in srv: by prefix it begins the namespace line and gives beta, by exact matching no key
// equals it and the result is null. Without a section, "na" gives x by prefix, since the name line
// of [srvx] is the first in the file that begins so.
const Lookup lookups[] = {
    {"a key is not found by a longer one's prefix", "srv", "name", "beta", "alpha"},
    {"blanks and case around the key do not count", "srv", "NAME", "beta", "alpha"},
    {"a prefix of the key is no key", "srv", "nam", "beta", nullptr},
    {"the first of a repeated key wins", "srv", "k", "first", "first"},
    {"a section ends at the next header, its own name repeated included", "srv", "late", nullptr,
     nullptr},
    {"a header with blanks inside its brackets is its section's", "SRV", "namespace", "beta",
     "beta"},
    {"a longer section name is another section", "srvx", "name", "x", "x"},
    {"without a section the first line in the file wins", nullptr, "name", "x", "x"},
    {"without a section a prefix finds the first line it begins", nullptr, "na", "x", nullptr},
};

TEST_F(IniFileEdit, ExactMatchingComparesWholeKeysAndSections) {
    // A single object serves all rows and has its matching rule switched between lookups, so the
    // rule must take effect on a file already open, and nothing remembered from a lookup by one
    // rule may answer a lookup by the other.
    IniFile& p = openWith(lookupProfile);
    for (const Lookup& c : lookups) {
        SCOPED_TRACE(c.what);
        for (bool exact : {false, true}) {
            p.setMatching(exact ? IniFile::Matching::exact : IniFile::Matching::prefix);
            const char* want = exact ? c.exactValue : c.prefixValue;
            // The null default lets a missing key be told from a key with an empty value, which
            // would come back as an empty string.
            const char* got = p.readString(c.section, c.key, nullptr);
            if (want == nullptr)
                EXPECT_EQ(got, nullptr) << (exact ? "exact" : "prefix");
            else
                EXPECT_STREQ(got, want) << (exact ? "exact" : "prefix");
        }
    }
}

// Profiles and edits on which a batch with CR LF line ends and prefix matching must give the
// very bytes writeString gives.
const std::vector<std::string> sameProfiles = {
    "",
    "[a]\r\nK=1\r\n[b]\r\nK=2\r\n",
    "[a]\nZIPX = 1\nX=2\n; c\n\n[b]\n",
    "K=1\r\nX=2",
    "[a]",
    "\xEF\xBB\xBF"
    "K=1\r\n[a]\r\nK=3\r\n",
    "[a]\r\nK=1\rx\r\n\x1agone\r\n",
};

// The section may be null, meaning no section is named. The key must not be null, since the tests
// build a std::string from it for their trace message.
struct BatchEdit {
    const char* section;
    const char* key;
    // An empty string is still a value to set and leaves the key in place; only null turns the row
    // into a removal.
    const char* value; // null removes
};

// Crossed with the seven profiles above, these eleven edits meet a key that is present, absent, or
// only the beginning of a longer one (ZIP against ZIPX), a section that no profile has (c), and
// edits without a section. Setting K to an empty value and removing K are separate rows because
// they must leave different bytes.
const BatchEdit sameEdits[] = {
    {"a", "K", "new"},     {"a", "ZIP", "new"},     {"b", "K", "new"},       {"c", "K", "new"},
    {nullptr, "K", "new"}, {nullptr, "Q", "new"},   {"a", "K", ""},          {"a", "K", nullptr},
    {"b", "K", nullptr},   {nullptr, "K", nullptr}, {nullptr, "X", nullptr},
};

// Uses writeString as the reference: no expected bytes are written by hand. Each pair of profile
// and edit is run once through writeString on w.ini and once through a batch of one edit on e.ini,
// and the two files must be equal. Changing what writeString produces therefore moves the
// expectation of this test along with it.
TEST_F(IniFileEdit, ABatchOfOneEditGivesTheBytesOfWriteString) {
    for (const std::string& before : sameProfiles) {
        for (const BatchEdit& e : sameEdits) {
            SCOPED_TRACE("profile '" + before + "', key " + e.key + " in " +
                         (e.section ? e.section : "(none)"));
            std::string file = dir / "w.ini";
            writeFile(file, before);
            IniFile legacy;
            legacy.setFileName(file.c_str(), nullptr);
            // The file has to be open before findSection below can tell whether the row is one to
            // leave out.
            ASSERT_EQ(legacy.open(0), 1);
            // A removal from a missing section is where the batch differs on purpose.
            if (e.value == nullptr && e.section != nullptr &&
                legacy.findSection(e.section) == nullptr)
                continue;
            // The result is 1 for a removal that finds no such key too, as with K in the profile
            // that is just "[a]". Only a removal from a section that does not exist has been left
            // out above.
            ASSERT_EQ(legacy.writeString(e.section, e.key, e.value), 1);
            legacy.close();
            // The code allows for the file being gone once the object is closed, and counts that
            // as no bytes, the same as an empty file. Read only after close, so that whatever
            // closing does to the file is part of the expectation.
            std::string expected = exists(file) ? readFile(file) : std::string();

            IniFile::Edits edits;
            if (e.value != nullptr)
                edits.set(e.section, e.key, e.value);
            else
                edits.remove(e.section, e.key);
            // Prefix matching and CR LF are the settings under which the two ways must agree. With
            // the file's own line ends a profile ending its lines in LF would keep them, and the
            // comparison would no longer hold.
            EXPECT_EQ(edited(before, edits, IniFile::Matching::prefix, IniFile::LineEnds::crlf),
                      expected);
        }
    }
}

// A batch worked through by hand: the profile before, the edits in the order they are applied, and
// the exact bytes that must result.
struct Batch {
    const char* what;
    std::string before;
    // Here a null section and an empty one differ. Null leaves the section open, so that a key may
    // be found under any header, while "" names the lines above the first header, and a key added
    // there goes in before that header.
    std::vector<BatchEdit> edits;
    std::string after; // with the file's own line ends and exact matching
};

// Fills one piece of an over-long line exactly, so whatever follows it on the same line begins the
// next piece and is read like a line of its own. It is defined above the tables that join it into
// their rows because objects at namespace scope in one file are initialised in the order of their
// definitions.
const std::string longPiece(1023, 'x');

// What a file without any line end of its own gets.
const std::string nl = platform::nativeLineEnd;

// A line that is set takes the form "key = value", while untouched lines keep their spacing. In
// the first row k becomes 2, n is added, the removal takes k, and the last edit finds the added n,
// which leaves only n = 4. In the row with mixed line ends, a=1 ends in LF and keeps it as a = 9,
// while the new c gets CR LF from the header line, the file's first. When the last line has no
// line end, as in "[s]\na=1", it gets one before b = 2, and b = 2 goes without.
const Batch batches[] = {
    {"edits apply in order, each seeing the ones before",
     "[s]\nk=1\n",
     {{"s", "k", "2"}, {"s", "n", "3"}, {"s", "k", nullptr}, {"s", "n", "4"}},
     "[s]\nn = 4\n"},
    {"the same key twice: the later value stands",
     "",
     {{"s", "k", "1"}, {"s", "k", "2"}},
     "[s]" + nl + "k = 2" + nl},
    {"new sections come at the end in the order of the edits",
     "[a]\r\nx=1\r\n",
     {{"c", "k", "1"}, {"b", "k", "2"}, {"c", "j", "3"}},
     "[a]\r\nx=1\r\n[c]\r\nk = 1\r\nj = 3\r\n[b]\r\nk = 2\r\n"},
    {"a key goes to the first block of its section",
     "[s]\na=1\n[t]\n[s]\nb=2\n",
     {{"s", "c", "3"}},
     "[s]\na=1\nc = 3\n[t]\n[s]\nb=2\n"},
    {"each kept line keeps its own line end, an added one takes the first line's",
     "[s]\r\na=1\nb=2\r\n",
     {{"s", "a", "9"}, {"s", "c", "3"}},
     "[s]\r\na = 9\nb=2\r\nc = 3\r\n"},
    {"a file without a last line end keeps it so",
     "[s]\na=1",
     {{"s", "b", "2"}},
     "[s]\na=1\nb = 2"},
    {"a file without any line end gets the platform's",
     "a=1",
     {{nullptr, "b", "2"}},
     "a=1" + nl + "b = 2"},
    {"a removal never adds a header", "a=1\n", {{"nosuch", "a", nullptr}}, "a=1\n"},
    {"a removal takes the first line of a repeated key",
     "k=1\nk=2\n",
     {{nullptr, "k", nullptr}},
     "k=2\n"},
    {"two removals of one key take two lines",
     "k=1\nj=0\nk=2\n",
     {{nullptr, "k", nullptr}, {nullptr, "k", nullptr}},
     "j=0\n"},
    {"the lines above every header are the empty section",
     "a=1\n[s]\nb=2\n",
     {{"", "c", "3"}},
     "a=1\nc = 3\n[s]\nb=2\n"},
    {"a removed piece of an over-long line leaves its line end",
     longPiece + "key=v\nother=1\n",
     {{nullptr, "key", nullptr}},
     longPiece + "\nother=1\n"},
    {"a replaced piece of an over-long line becomes a line of its own",
     longPiece + "key=v\nother=1\n",
     {{nullptr, "key", "w"}},
     longPiece + "\nkey = w\nother=1\n"},
    {"the byte order mark stays in front",
     "\xEF\xBB\xBF"
     "k=1\n",
     {{nullptr, "k", nullptr}},
     "\xEF\xBB\xBF"},
    // Bytes reading drops stay where they were, outside the lines edited.
    {"a lone CR in a line no edit touched stays",
     "[s]\r\na=1\rx\r\nb=2\r\n",
     {{"s", "b", "3"}, {"s", "c", "4"}},
     "[s]\r\na=1\rx\r\nb = 3\r\nc = 4\r\n"},
    {"a lone CR stays with one edit too",
     "[s]\na=1\rx\nb=2\n",
     {{"s", "b", "3"}},
     "[s]\na=1\rx\nb = 3\n"},
    {"CR CR LF stays beside a line replaced",
     "[s]\r\r\na=1\r\nb=2\r\r\n",
     {{"s", "a", "9"}},
     "[s]\r\r\na = 9\r\nb=2\r\r\n"},
    {"CR CR LF stays after the lines edited",
     "[s]\r\na=1\r\nb=2\r\r\nd=4\r\r\n",
     {{"s", "a", "9"}, {"s", "c", "3"}},
     "[s]\r\na = 9\r\nb=2\r\r\nd=4\r\r\nc = 3\r\n"},
    {"a lone CR that begins a line stays when the line before is replaced",
     "[s]\na=1\n\rb=2\n",
     {{"s", "a", "9"}, {"s", "c", "3"}},
     "[s]\na = 9\n\rb=2\nc = 3\n"},
    {"a lone CR inside a line removed goes with it",
     "[s]\na=\r1\nb=2\n",
     {{"s", "a", nullptr}, {"s", "c", "3"}},
     "[s]\nb=2\nc = 3\n"},
    {"a lone CR that ends the file stays with its last line",
     "[s]\na=1\r",
     {{"s", "b", "2"}, {"s", "c", "3"}},
     "[s]\na=1\r\nb = 2\nc = 3"},
    {"lone CRs alone in the file stay",
     "\r\r",
     {{"s", "b", "2"}, {"s", "c", "3"}},
     "\r\r[s]" + nl + "b = 2" + nl + "c = 3" + nl},
    {"what follows a Ctrl-Z stays after every line added",
     "[s]\na=1\n\x1a[t]\nz=9\n",
     {{"s", "b", "2"}, {"t", "y", "1"}},
     "[s]\na=1\nb = 2\n[t]\ny = 1\n\x1a[t]\nz=9\n"},
    {"what follows a Ctrl-Z stays with one edit, a removal too",
     "[s]\r\na=1\r\n\x1a\rjunk\x1a",
     {{"s", "a", nullptr}},
     "[s]\r\n\x1a\rjunk\x1a"},
};

TEST_F(IniFileEdit, ABatchKeepsTheFilesLineEndsAndDoesEveryEditInOrder) {
    for (const Batch& c : batches) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, and in the row's order, since the result depends on which edits
        // came before.
        IniFile::Edits edits;
        for (const BatchEdit& e : c.edits)
            if (e.value != nullptr)
                edits.set(e.section, e.key, e.value);
            else
                edits.remove(e.section, e.key);
        EXPECT_EQ(edited(c.before, edits, IniFile::Matching::exact, IniFile::LineEnds::asFile),
                  c.after);
        // Apart from the profile nothing may be left in the directory, so any helper file a
        // rewrite makes has to be gone by the time the object is closed.
        EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"e.ini"});
    }
}

// Batches whose result is mostly lines no edit touched, which go out as the text read: each
// must stop where the lines it copies stop and leave the lines around it whole. (Each holds
// more than one edit: a single one is made while copying line by line.)
struct CopiedBatch {
    const char* what;
    std::string before;
    std::vector<BatchEdit> edits;
    // Null, the default, removes no section. It is kept apart from the edits because BatchEdit has
    // no form for removing a whole section.
    const char* removedSection = nullptr; // removed after the edits
    IniFile::Matching matching = IniFile::Matching::exact;
    // The defaults let a row name only what sets it apart. Designated initialisers must follow the
    // order of declaration, so moving a field in this struct breaks the rows that use it.
    IniFile::LineEnds ends = IniFile::LineEnds::asFile;
    std::string after;
};

// The two line-end rules treat the same bytes differently. With the file's own ends, lone CRs and
// the text after a Ctrl-Z stay. With CR LF, "x=1\rq" becomes "x=1q", "[b]\r\r\n" becomes
// "[b]\r\n", and the Ctrl-Z with the [c] behind it is dropped. The long-piece row shows a header
// in the middle of a physical line: after 1023 characters "[b]" begins a new piece and counts as a
// header, while the bracket in "x=[b]" does not.
const CopiedBatch copiedBatches[] = {
    {.what = "a removed line in a block splits what is copied around it",
     .before = "[a]\nx=1\ny=2\nz=3\n[b]\nq=1\n",
     .edits = {{"a", "y", nullptr}, {"b", "q", "2"}},
     .after = "[a]\nx=1\nz=3\n[b]\nq = 2\n"},
    {.what = "a section removed between two others",
     .before = "[a]\nx=1\n[b]\ny=2\n[c]\nz=3\n",
     .edits = {},
     .removedSection = "b",
     .after = "[a]\nx=1\n[c]\nz=3\n"},
    {.what = "lines added to a block between two others",
     .before = "[a]\nx=1\n[b]\ny=2\n[c]\nz=3\n",
     .edits = {{"b", "n", "1"}, {"b", "m", "2"}},
     .after = "[a]\nx=1\n[b]\ny=2\nn = 1\nm = 2\n[c]\nz=3\n"},
    {.what = "a last line without line end in a block no edit touched",
     .before = "[a]\nx=1\n[b]\ny=2",
     .edits = {{"a", "n", "1"}, {"a", "m", "2"}},
     .after = "[a]\nx=1\nn = 1\nm = 2\n[b]\ny=2"},
    {.what = "a byte order mark before a header, its block untouched",
     .before = "\xEF\xBB\xBF[a]\nx=1\n[b]\ny=2\n",
     .edits = {{"b", "n", "1"}, {"b", "m", "2"}},
     .after = "\xEF\xBB\xBF[a]\nx=1\n[b]\ny=2\nn = 1\nm = 2\n"},
    {.what = "a byte order mark before the header of the block edited",
     .before = "\xEF\xBB\xBF[a]\nx=1\n",
     .edits = {{"a", "x", "2"}, {"a", "y", "3"}},
     .after = "\xEF\xBB\xBF[a]\nx = 2\ny = 3\n"},
    {.what = "a byte order mark before the first header, edits without a section",
     .before = "\xEF\xBB\xBF[a]\nx=1\n",
     .edits = {{nullptr, "x", "2"}, {nullptr, "y", "3"}},
     .after = "\xEF\xBB\xBF[a]\nx = 2\ny = 3\n"},
    {.what = "a header that begins a later piece of an over-long line",
     .before = longPiece + "[b]\ny=2\n[c]\n",
     .edits = {{"b", "n", "1"}, {"c", "k", "2"}},
     .after = longPiece + "[b]\ny=2\nn = 1\n[c]\nk = 2\n"},
    {.what = "a bracket inside a value is no header, blanks before one are",
     .before = "[a]\nx=[b]\n  [b]\ny=1\n",
     .edits = {{"b", "n", "1"}, {"b", "m", "2"}},
     .after = "[a]\nx=[b]\n  [b]\ny=1\nn = 1\nm = 2\n"},
    {.what = "with CR LF line ends an untouched block's line feeds become CR LF",
     .before = "[a]\nx=1\r\n[b]\ny=2\n",
     .edits = {{"b", "y", "3"}, {"b", "n", "4"}},
     .matching = IniFile::Matching::prefix,
     .ends = IniFile::LineEnds::crlf,
     .after = "[a]\r\nx=1\r\n[b]\r\ny = 3\r\nn = 4\r\n"},
    {.what = "with CR LF line ends a last line gets one before a new section",
     .before = "[a]\nx=1",
     .edits = {{"b", "y", "1"}, {"b", "z", "2"}},
     .matching = IniFile::Matching::prefix,
     .ends = IniFile::LineEnds::crlf,
     .after = "[a]\r\nx=1\r\n[b]\r\ny = 1\r\nz = 2\r\n"},
    {.what = "with CR LF line ends a removed line and an added one",
     .before = "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n",
     .edits = {{"a", "x", nullptr}, {"b", "n", "1"}},
     .matching = IniFile::Matching::prefix,
     .ends = IniFile::LineEnds::crlf,
     .after = "[a]\r\ny=2\r\n[b]\r\nz=3\r\nn = 1\r\n"},
    {.what = "with CR LF line ends lone CRs go and a Ctrl-Z ends the file",
     .before = "[a]\r\nx=1\rq\r\n[b]\r\r\ny=2\r\n\x1a[c]\r\n",
     .edits = {{"b", "n", "1"}, {"b", "m", "2"}},
     .matching = IniFile::Matching::prefix,
     .ends = IniFile::LineEnds::crlf,
     .after = "[a]\r\nx=1q\r\n[b]\r\ny=2\r\nn = 1\r\nm = 2\r\n"},
    {.what = "mixed line ends of untouched lines stay as they were",
     .before = "[a]\r\nx=1\n[b]\r\ny=2\r\n",
     .edits = {{"b", "n", "1"}, {"b", "m", "2"}},
     .after = "[a]\r\nx=1\n[b]\r\ny=2\r\nn = 1\r\nm = 2\r\n"},
};

TEST_F(IniFileEdit, ABatchCopiesTheLinesNoEditTouchesAsTheyWere) {
    for (const CopiedBatch& c : copiedBatches) {
        SCOPED_TRACE(c.what);
        IniFile::Edits edits;
        for (const BatchEdit& e : c.edits)
            if (e.value != nullptr)
                edits.set(e.section, e.key, e.value);
            else
                edits.remove(e.section, e.key);
        // Queued last, so the removal would also take lines that earlier edits had put into that
        // section.
        if (c.removedSection != nullptr)
            edits.removeSection(c.removedSection);
        EXPECT_EQ(edited(c.before, edits, c.matching, c.ends), c.after);
    }
}

// A block runs from its header to the next header or the end of the text, so the comment and the
// blank line below x=1 go with [a]. The second block goes as well, though it is spelled [ A ]:
// case and blanks inside the brackets do not count. What stands above the first header belongs to
// no named section and stays.
TEST_F(IniFileEdit, RemovingASectionTakesEveryHeaderOfItWithItsLines) {
    IniFile::Edits edits;
    edits.removeSection("a");
    EXPECT_EQ(edited("top=1\n[a]\nx=1\n; note\n\n[b]\ny=2\n[ A ]\nz=3\n", edits,
                     IniFile::Matching::exact, IniFile::LineEnds::asFile),
              "top=1\n[b]\ny=2\n");
}

// Adding lines and removing them again gives back the file byte for byte.
TEST_F(IniFileEdit, AddingAndRemovingAgainGivesBackTheSameBytes) {
    // The hardest of these is "[s]\na=1": adding has to give the a=1 line an end so that something
    // can follow it, and the undo has to take that end away again. The empty profile must likewise
    // come back as no bytes at all.
    const std::string profiles[] = {
        "",          "[s]\na=1\n", "[s]\r\na=1\r\n",         "[s]\na=1", "\xEF\xBB\xBF[s]\na=1\n",
        "[s]\n\n\n", "a=1\r\nb=2", "[t]\nx=1\n[s]\n; end\n",
    };
    for (const std::string& before : profiles) {
        SCOPED_TRACE(before);
        IniFile::Edits add;
        // Two kinds of addition in one batch: a line in a section that most of the profiles have,
        // and a section n that none of them has.
        add.set("s", "new", "v");
        add.set("n", "k", "1");
        std::string added =
            edited(before, add, IniFile::Matching::exact, IniFile::LineEnds::asFile);
        // Without this check, an apply that did nothing in either direction would pass.
        ASSERT_NE(added, before);
        IniFile::Edits undo;
        undo.remove("s", "new");
        undo.removeSection("n");
        // In these profiles the batch itself had to add the [s] header, and removing the key alone
        // would leave that header behind.
        if (before.find("[s]") == std::string::npos)
            undo.removeSection("s");
        std::string file = dir / "e.ini";
        writeFile(file, added);
        IniFile p;
        p.setFileName(file.c_str(), nullptr);
        p.setMatching(IniFile::Matching::exact);
        p.setLineEnds(IniFile::LineEnds::asFile);
        ASSERT_EQ(p.open(0), 1);
        ASSERT_EQ(p.apply(undo), 1);
        // Read while the object is still open: apply itself must have put the bytes on disk,
        // without waiting for close.
        EXPECT_EQ(readFile(file), before);
    }
}

// The file's identity is taken before and after, because equal bytes alone cannot tell an
// untouched file from one rewritten with the same content.
TEST_F(IniFileEdit, ABatchThatChangesNothingLeavesTheFileUnwritten) {
    IniFile& p = openWith("[s]\nk  =  v\n");
    p.setMatching(IniFile::Matching::exact);
    p.setLineEnds(IniFile::LineEnds::asFile);
    platform::FileIdentity before;
    ASSERT_FALSE(platform::identityOf(path.c_str(), before));
    IniFile::Edits edits;
    // K finds k, as case does not count, and the value is already v. A rewrite would turn "k  =
    // v" into "k = v", so the spacing shows that an equal value leaves the line alone.
    edits.set("s", "K", "v");
    edits.remove("s", "absent");
    edits.remove("nosuch", "k");
    edits.removeSection("nosuch");
    // Having nothing to do is a success: removals of a missing key or section do not make the
    // batch fail.
    ASSERT_EQ(p.apply(edits), 1);
    platform::FileIdentity after;
    ASSERT_FALSE(platform::identityOf(path.c_str(), after));
    EXPECT_TRUE(after.unchanged(before));
    EXPECT_EQ(readFile(path), "[s]\nk  =  v\n");
}

TEST_F(IniFileEdit, OneEditThatCannotBeStoredStopsTheWholeBatch) {
    IniFile& p = openWith("[s]\nk=1\n");
    IniFile::Edits edits;
    edits.set("s", "a", "1");
    // A blank at the front of a value is dropped when the line is read, so this value could not be
    // read back as it was given.
    edits.set("s", "b", " leading");
    edits.set("s", "c", "3");
    // The good edit before the bad one must not reach the file, nor the one after it. A batch is
    // written whole or not at all, with the reason left in lastError.
    EXPECT_EQ(p.apply(edits), 0);
    EXPECT_FALSE(p.lastError().empty());
    EXPECT_EQ(readFile(path), "[s]\nk=1\n");
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"p.ini"});
}

struct Storable {
    const char* section;
    const char* key;
    const char* value;
    bool storable;
};

// The 1019 characters are the most a key and its value may have together, so this key is accepted
// only with an empty value. The table keeps its c_str() pointer, which holds because this constant
// is defined first and never changes.
const std::string longestKey(1019, 'k');

// The rule behind the rows is that a line must read back as the same section, key and value. A key
// "a=b" would read back as key a, since the first "=" splits the line. ";k" and "#k" would be
// comments, and a value with a line feed or a Ctrl-Z would be cut short. Blanks at the end of a
// value are kept by reading, so "a = b ; c  " is storable. An empty section name is allowed, as it
// stands for the lines above the first header, but an empty key is not.
const Storable storables[] = {
    {"s", "k", "v", true},
    {nullptr, "k", "", true},
    {"s", "k", "a = b ; c  ", true},
    {"s", "k", "  v", false},
    {"s", "k", "v\nw", false},
    {"s", "k", "v\r", false},
    {"s", "k", "v\x1aw", false},
    {"s", "", "v", false},
    {"s", " k", "v", false},
    {"s", "k ", "v", false},
    {"s", "a=b", "v", false},
    {"s", ";k", "v", false},
    {"s", "#k", "v", false},
    {"s", "[k", "v", false},
    {"s", "\xEF\xBB\xBFk", "v", false},
    {"", "k", "v", true},
    {" s", "k", "v", false},
    {"a]b", "k", "v", false},
    {"s\n", "k", "v", false},
    {nullptr, longestKey.c_str(), "", true},
};

TEST_F(IniFileEdit, WhatCannotBeReadBackIsRefusedWithAReason) {
    // No file is set or opened: whether something can be stored is decided from the three
    // arguments alone.
    IniFile p;
    for (const Storable& c : storables) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(none)") + " / " + c.key + " / " +
                     c.value);
        // An empty result means the entry can be stored; otherwise it is the reason, which is
        // printed when a row fails.
        std::string loss = p.unstorable(c.section, c.key, c.value);
        EXPECT_EQ(loss.empty(), c.storable) << loss;
    }
    // One character over the limit: the key's 1 and the value's 1019 make 1020. The last row of
    // the table, 1019 and 0, just fits.
    EXPECT_EQ(p.unstorable(nullptr, "k", std::string(1019, 'v').c_str()),
              "a key and value longer than 1019 characters");
}

TEST_F(IniFileEdit, AReadOnlyOpenReadsWhatWritesRefuseAndNeverDeletes) {
    path = dir / "ro.ini";
    writeFile(path, "[s]\nk = 1\n");
    // From here on the file cannot be written, which makes the ordinary open fail and leaves
    // openForReading as the only way in. The same object is used for both, so a failed open must
    // not spoil the next one.
    testing_support::makeReadOnly(path);
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    EXPECT_EQ(p.open(0), 0);
    ASSERT_EQ(p.openForReading(), 1);
    EXPECT_STREQ(p.readString("s", "k", nullptr), "1");
    EXPECT_EQ(p.writeString("s", "k", "2"), 0);
    IniFile::Edits edits;
    edits.set("s", "k", "2");
    // Both ways of writing must refuse on an object opened for reading, and the batch must also
    // say why.
    EXPECT_EQ(p.apply(edits), 0);
    EXPECT_EQ(p.lastError(), "Permission denied");
    p.close();
    EXPECT_EQ(readFile(path), "[s]\nk = 1\n");

    // Closing an object opened for reading must leave an empty file where it is.
    std::string empty = dir / "empty.ini";
    writeFile(empty, "");
    IniFile q;
    q.setFileName(empty.c_str(), nullptr);
    ASSERT_EQ(q.openForReading(), 1);
    q.close();
    EXPECT_TRUE(exists(empty));
}

// Holds one of each oddity an enumeration meets: a byte order mark, a header with blanks inside, a
// commented key, a key repeated in another case, a line without "=", an empty section, a repeated
// section, a header that is never closed, a line with nothing before its "=", and a last line
// without line end.
const std::string listed = "\xEF\xBB\xBF"
                           "top = 1\n"
                           "[ b ]\n"
                           "x = 1\n"
                           "; x = comment\n"
                           "X = again\n"
                           "\n"
                           "y\n"
                           "[a]\n"
                           "[B]\n"
                           "z = late\n"
                           "[open\n"
                           "w = 2\n"
                           "[c] tail\n"
                           "= novalue\n"
                           "v = last";

TEST_F(IniFileEdit, EnumerationsGiveEachNameOnceInFileOrder) {
    IniFile& p = openWith(listed);
    std::vector<std::string> sections;
    // [B] is not given again, since b came first, and "[open" has no closing bracket and so names
    // no section.
    ASSERT_EQ(p.forEachSection([&](std::string_view s) { sections.emplace_back(s); }), 1);
    EXPECT_EQ(sections, (std::vector<std::string>{"b", "a", "c"}));

    using Entry = std::vector<std::string>;
    std::vector<Entry> keys;
    // Copies the three views into strings at once, so the checks below do not depend on how long
    // the views stay valid.
    auto collect = [&](std::string_view s, std::string_view k, std::string_view v) {
        keys.push_back({std::string(s), std::string(k), std::string(v)});
    };
    p.setMatching(IniFile::Matching::exact);
    // Asked for as "B", the section is reported as b, the spelling of its first header. Only that
    // first block counts, so z under the later [B] is missing, x has its first value 1, and y, a
    // line without "=", has an empty one.
    ASSERT_EQ(p.forEachKey("B", collect), 1);
    EXPECT_EQ(keys, (std::vector<Entry>{{"b", "x", "1"}, {"b", "y", ""}}));
    keys.clear();
    // A missing section gives 0 and no call at all, unlike a section that exists.
    EXPECT_EQ(p.forEachKey("nosuch", collect), 0);
    EXPECT_TRUE(keys.empty());
    // Without a section the repeated [B] block and the lines below "[open" are read too: z comes
    // with the name B as spelled there, and w with an empty name, because a header that is not
    // closed ends the section before it without starting a named one.
    ASSERT_EQ(p.forEachKey(nullptr, collect), 1);
    EXPECT_EQ(keys, (std::vector<Entry>{{"", "top", "1"},
                                        {"b", "x", "1"},
                                        {"b", "y", ""},
                                        {"B", "z", "late"},
                                        {"", "w", "2"},
                                        {"c", "v", "last"}}));
    keys.clear();
    std::vector<std::string> seen;
    // This goes by the first block of each section, so z and w, which the call without a section
    // gave, are absent here, while top above the first header is still given.
    ASSERT_EQ(p.forEachSectionKey([&](std::string_view s) { seen.emplace_back(s); }, collect), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(keys, (std::vector<Entry>{
                        {"", "top", "1"}, {"b", "x", "1"}, {"b", "y", ""}, {"c", "v", "last"}}));
}

} // namespace

namespace {

// Many sections and keys, each name repeated later in another letter case: every name shows
// once however many there are.
TEST_F(IniFileEdit, EnumerationsTellManyNamesApart) {
    std::string text;
    std::vector<std::string> sections, keys;
    for (int s = 0; s < 300; ++s) {
        std::string name = "Section" + std::to_string(s);
        sections.push_back(name);
        text += "[" + name + "]\n";
        for (int k = 0; k < 40; ++k) {
            // The value is the number of the section, which lets the last check tell from a name
            // and a value alone whether the right line was given.
            text += "key" + std::to_string(k) + " = " + std::to_string(s) + "\n";
            text += "KEY" + std::to_string(k) + " = again\n";
        }
        // Adds a repeated header, and since s / 2 is never more than s, the section it repeats is
        // always written already: s = 14 repeats Section7, s = 0 repeats Section0. The key late
        // occurs only in such repeated blocks.
        if (s % 7 == 0)
            text += "[SECTION" + std::to_string(s / 2) + "]\nlate = 1\n";
    }
    for (int k = 0; k < 40; ++k)
        keys.push_back("key" + std::to_string(k));
    keys.push_back("late");
    IniFile& p = openWith(text);

    std::vector<std::string> seen;
    ASSERT_EQ(p.forEachSection([&](std::string_view s) { seen.emplace_back(s); }), 1);
    EXPECT_EQ(seen, sections);

    seen.clear();
    // Over the whole file a key name is given once, whatever section it turns up in again. The
    // first late comes straight after the keys of Section0, which puts it last in the expected
    // list.
    ASSERT_EQ(p.forEachKey(nullptr, [&](std::string_view, std::string_view k,
                                        std::string_view) { seen.emplace_back(k); }),
              1);
    EXPECT_EQ(seen, keys);

    std::size_t count = 0;
    bool allFirst = true;
    ASSERT_EQ(p.forEachSectionKey([](std::string_view) {},
                                  [&](std::string_view s, std::string_view, std::string_view v) {
                                      ++count;
                                      // Dropping the 7 letters of "Section" leaves the number,
                                      // which the value must equal. An "again" from the second
                                      // spelling of a key, or a value from another section, would
                                      // not.
                                      allFirst = allFirst && v == s.substr(7);
                                  }),
              1);
    // Counts 40 keys for each of 300 sections. The late lines do not add to it, as they stand in
    // repeated blocks.
    EXPECT_EQ(count, 300u * 40u);
    EXPECT_TRUE(allFirst);
}

} // namespace

namespace {

// A profile whose key lines edge1..edge3 end with a CR LF split between two read blocks (the
// CR the last byte of one, the line feed the first of the next), among lines ending in LF.
std::string profileSplittingCrLfAcrossBlocks() {
    std::string text = "[s]\r\ntop=1\r\n";
    for (std::size_t k = 1; k <= 3; ++k) {
        // "edge1 = v1" and its CR LF are 12 bytes, so for k = 1 the line starts at readBlock - 11.
        // Its CR then lies at readBlock - 1, the last byte of the first block, and its line feed
        // at readBlock.
        std::string edge = "edge" + std::to_string(k) + " = v" + std::to_string(k) + "\r\n";
        // The edge line's CR is the byte before the boundary.
        std::size_t start = k * IniFile::readBlock + 1 - edge.size();
        const std::string fill = "fill = some filler text\n";
        // The 2 keeps room for the ";" and the line feed of the padding comment. Without it the
        // padding below, an unsigned subtraction, could wrap round to a huge length.
        while (text.size() + fill.size() + 2 <= start)
            text += fill;
        // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict) for a literal
        // added to a temporary string.
        const std::size_t padding = start - text.size() - 2;
        text.append(1, ';').append(padding, 'p').append(1, '\n');
        text += edge;
    }
    // The last line, "z=1\r\n", is 5 bytes long. The test cuts exactly that many off the end to
    // build what it expects, so the two must change together.
    return text + "[t]\r\nz=1\r\n";
}

// Where two texts first differ (their common length when one is the other's start), or npos
// when they are equal: a short message for files too large to print.
std::size_t firstDifference(const std::string& a, const std::string& b) {
    // The form with both ends given stops at the shorter text; with only the start of b it would
    // read past the end of b when a is longer.
    auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return at == a.end() && other == b.end() ? std::string::npos
                                             : static_cast<std::size_t>(at - a.begin());
}

// Text of filler lines, CR LF and LF ends by turns, then a comment padding it to exactly size
// bytes, so that what follows begins at that offset.
std::string filledTo(std::string text, std::size_t size) {
    const std::string fills[] = {"fill = some filler text\r\n", "fill = more filler text\n"};
    // Stops at the first filler line that would not leave those 2 bytes, and the comment takes up
    // whatever remains.
    for (std::size_t i = 0; text.size() + fills[i % 2].size() + 2 <= size; ++i)
        text += fills[i % 2];
    const std::size_t padding = size - text.size() - 2;
    text.append(1, ';').append(padding, 'p').append(1, '\n');
    return text;
}

struct CopiedEdit {
    const char* what;
    std::string before;
    std::string after; // after setting k to 2, keeping the file's line ends
};

// Profiles of several copy blocks (and more than one read block), with the edited line or a
// byte the copy must translate at the very start, the very end or a copy block's boundary.
std::vector<CopiedEdit> copiedEdits() {
    const std::size_t block = IniFile::copyBlock;
    // Neither the filler lines nor the padding comment has the key k, so the edit can meet only
    // the k line a row places on purpose.
    const std::string body = filledTo("", 5 * block);
    std::vector<CopiedEdit> rows;
    rows.push_back({.what = "the first line is the one replaced",
                    .before = "k=1\r\n" + body,
                    .after = "k = 2\r\n" + body});
    rows.push_back({.what = "the last line is the one replaced",
                    .before = "x=0\r\n" + body + "k=1\r\n",
                    .after = "x=0\r\n" + body + "k = 2\r\n"});
    rows.push_back({.what = "a last line without line end stays without one",
                    .before = "x=0\r\n" + body + "k=1",
                    .after = "x=0\r\n" + body + "k = 2"});
    // The CR LF put between y=1 and the new line comes from the file's first line, x=0.
    rows.push_back({.what = "a line added after a last line without line end has none",
                    .before = "x=0\r\n" + body + "y=1",
                    .after = "x=0\r\n" + body + "y=1\r\nk = 2"});
    const std::string across = filledTo("x=0\r\n", 2 * block - 2);
    // The text before ends 2 bytes short of the boundary, so "k=" closes the second block and
    // "1\r\n" opens the third.
    rows.push_back({.what = "the line replaced spans two copy blocks",
                    .before = across + "k=1\r\n" + body,
                    .after = across + "k = 2\r\n" + body});
    // Its CR the last byte of the second block, its line feed the first of the third.
    const std::string split = filledTo("x=0\r\n", 3 * block - 4);
    rows.push_back({.what = "a CR LF split between two copy blocks stays one line end",
                    .before = split + "y=1\r\n" + body + "k=1\r\n",
                    .after = split + "y=1\r\n" + body + "k = 2\r\n"});
    // The same offset as the row above, but with z in the place of the line feed. Whether the CR
    // is part of a line end can be told only from the next block, and here it is not.
    rows.push_back({.what = "a lone CR that ends a copy block stays",
                    .before = split + "y=1\rz\n" + body + "k=1\r\n",
                    .after = split + "y=1\rz\n" + body + "k = 2\r\n"});
    // Exactly two blocks long, which makes the Ctrl-Z the first byte of the third. The k=1 far
    // behind it is not part of the text, so the edit adds a line in front of the Ctrl-Z instead of
    // replacing that one.
    const std::string cut = filledTo("x=0\r\n", 2 * block);
    rows.push_back({.what = "a Ctrl-Z that begins a copy block ends the text, and all after it "
                            "stays after the key added",
                    .before = cut + "\x1a" + body + "k=1\r\n",
                    .after = cut + "k = 2\r\n\x1a" + body + "k=1\r\n"});
    return rows;
}

TEST_F(IniFileEdit, OneEditCopiesEveryOtherByteAcrossTheCopyBlocks) {
    for (const CopiedEdit& row : copiedEdits()) {
        SCOPED_TRACE(row.what);
        IniFile::Edits edit;
        edit.set(nullptr, "k", "2");
        const std::string after =
            edited(row.before, edit, IniFile::Matching::exact, IniFile::LineEnds::asFile);
        // Checked first because a difference in length says at once whether bytes were lost or
        // doubled, which the offset of the first difference does not.
        EXPECT_EQ(after.size(), row.after.size());
        EXPECT_EQ(firstDifference(after, row.after), std::string::npos);
    }
}

TEST_F(IniFileEdit, ACrLfSplitBetweenReadBlocksStaysOneLineEnd) {
    const std::string before = profileSplittingCrLfAcrossBlocks();
    for (std::size_t k = 1; k <= 3; ++k)
        ASSERT_EQ(before.substr(k * IniFile::readBlock - 1, 2), "\r\n");

    // Lookups, each the first of its object so that it scans the file, and an enumeration.
    for (const char* key : {"edge1", "edge2", "edge3"}) {
        SCOPED_TRACE(key);
        IniFile& p = openWith(before);
        // key + 4 skips "edge", so "edge2" must answer "v2". A CR not joined with the line feed in
        // the next block could show up at the end of the value.
        EXPECT_STREQ(p.readString(nullptr, key, nullptr), std::string("v").append(key + 4).c_str());
        p.close();
    }
    IniFile& p = openWith(before);
    std::vector<std::string> values;
    ASSERT_EQ(p.forEachKey("s",
                           [&](std::string_view, std::string_view k, std::string_view v) {
                               // The section also holds top and the filler key, which do not
                               // matter here.
                               if (k.substr(0, 4) == "edge")
                                   values.emplace_back(v);
                           }),
              1);
    EXPECT_EQ(values, (std::vector<std::string>{"v1", "v2", "v3"}));
    p.close();

    // One edit (copied line by line) and a batch (edited in memory) keep every other byte.
    std::string afterTop = before;
    // The replacement is 2 bytes longer, so all that follows moves by 2 and the CR LF pairs no
    // longer lie on the same offsets in the result.
    afterTop.replace(afterTop.find("top=1"), 5, "top = 2");
    IniFile::Edits one;
    one.set("s", "top", "2");
    EXPECT_EQ(
        firstDifference(edited(before, one, IniFile::Matching::exact, IniFile::LineEnds::asFile),
                        afterTop),
        std::string::npos);
    // The edited line now comes after all the boundaries, so the split pairs are copied before the
    // edit is reached. In the edit of top they come after it.
    IniFile::Edits last;
    last.set("t", "z", "2");
    EXPECT_EQ(
        firstDifference(edited(before, last, IniFile::Matching::exact, IniFile::LineEnds::asFile),
                        before.substr(0, before.size() - 5) + "z = 2\r\n"),
        std::string::npos);
    IniFile::Edits batch;
    batch.set("s", "top", "2");
    batch.set("t", "z", "2");
    std::string afterBoth = afterTop.substr(0, afterTop.size() - 5) + "z = 2\r\n";
    EXPECT_EQ(
        firstDifference(edited(before, batch, IniFile::Matching::exact, IniFile::LineEnds::asFile),
                        afterBoth),
        std::string::npos);
}

} // namespace

namespace {

// One place a read block can end: the text around it, "|" marking the first byte of the next
// block, and an entry (section, key, value) that must come out whole.
struct Boundary {
    const char* what;
    std::string text;
    // Section, key and value, in the order in which the test puts its own triples together.
    std::vector<std::string> expected;
};

const std::string overlong(1500, 'x'); // longer than the 1023 characters of a piece

// The rows with repeats expect the first occurrence to win although the boundary cuts the second:
// K = second must not replace k, and j = 3 in the second [ B ] is passed over. In the over-long
// row the long value is split into pieces anyway, so the entry looked for is the j line after it,
// which must still be found.
const Boundary boundaries[] = {
    {.what = "inside a header", .text = "[bou|ndary]\nk = 1\n", .expected = {"boundary", "k", "1"}},
    {.what = "inside a key", .text = "[b]\nlong|key = v\n", .expected = {"b", "longkey", "v"}},
    {.what = "inside a value", .text = "[b]\nk = val|ue\n", .expected = {"b", "k", "value"}},
    {.what = "after a line feed", .text = "[b]\nk = 1\n|j = 2\n", .expected = {"b", "j", "2"}},
    {.what = "between the CR and the LF of a line end",
     .text = "[b]\r|\nk = 1\r\n",
     .expected = {"b", "k", "1"}},
    {.what = "inside a repeated key's second line",
     .text = "[b]\nk = first\nK = sec|ond\n",
     .expected = {"b", "k", "first"}},
    {.what = "inside a repeated section's header",
     .text = "[b]\nk = 1\n[ B| ]\nk = 2\nj = 3\n[c]\nj = 4\n",
     .expected = {"c", "j", "4"}},
    {.what = "inside a line longer than a piece",
     .text = "[b]\nk = " + overlong.substr(0, 700) + "|" + overlong.substr(700) + "\nj = 2\n",
     .expected = {"b", "j", "2"}},
};

// The profile of filler lines under "[s0]" whose read block ends where the text's "|" stands.
std::string profileWithBoundary(const std::string& text) {
    // The text must contain a "|". Its offset is the number of bytes that must still fit into the
    // first block: for "[b]\r|\n" that is 4, and the CR becomes the last byte of the block.
    std::size_t cut = text.find('|');
    std::string profile = "[s0]\n";
    const std::string fill = "fill = some filler text\n";
    // Filled up to a short comment whose length puts the cut on the boundary.
    while (profile.size() + fill.size() + 2 + cut <= IniFile::readBlock)
        profile += fill;
    std::size_t padding = IniFile::readBlock - cut - profile.size() - 2;
    profile.append(1, ';').append(padding, 'p').append(1, '\n');
    // Leaves out the "|" itself, so the byte after it is the first of the next block.
    return profile + text.substr(0, cut) + text.substr(cut + 1);
}

// Wherever a read block ends, the entries are those forEachSectionKey gives, each value the
// one a lookup answers, and each line the text of the profile that it stands for, lines next
// to each other in a run lying next to each other.
TEST_F(IniFileEdit, EntriesGiveWhatLookupsAnswerWhereverAReadBlockEnds) {
    using Triple = std::vector<std::string>;
    for (const Boundary& c : boundaries) {
        SCOPED_TRACE(c.what);
        const std::string text = profileWithBoundary(c.text);
        const std::size_t cut = c.text.find('|');
        // Compares the bytes up to the boundary and the one behind it with the row, so a change to
        // the filling cannot quietly move the cut.
        ASSERT_EQ(text.substr(IniFile::readBlock - cut, cut + 1),
                  c.text.substr(0, cut) + c.text[cut + 1])
            << "the cut is not on the boundary";
        IniFile& p = openWith(text);
        p.setMatching(IniFile::Matching::exact);

        std::vector<Triple> keys;
        // Lives outside the callback because forEachEntry may hand over the entries in several
        // runs, and a run may end between a header and its keys. It is empty until the first
        // header, as for lines above it.
        std::string section;
        ASSERT_EQ(p.forEachSectionKey(
                      [](std::string_view) {},
                      [&](std::string_view s, std::string_view k, std::string_view v) {
                          keys.push_back({std::string(s), std::string(k), std::string(v)});
                      }),
                  1);
        std::vector<Triple> entries;
        std::size_t offset = 0; // where the next line is looked for in the text
        ASSERT_EQ(p.forEachEntry([&](const IniFile::Entry* first, std::size_t count) {
            std::span<const IniFile::Entry> run(first, count);
            for (std::size_t i = 0; i < run.size(); ++i) {
                const IniFile::Entry& e = run[i];
                if (e.isSection) {
                    section = e.name;
                } else {
                    entries.push_back({section, std::string(e.name), std::string(e.value)});
                }
                // The name and the value lie in the line, which is the profile's next such
                // text; a line that follows the one before it in the file follows it here.
                for (std::string_view part : {e.name, e.value})
                    EXPECT_TRUE(part.empty() ||
                                (part.data() >= e.line.data() &&
                                 part.data() + part.size() <= e.line.data() + e.line.size()));
                // Searching on from the end of the line before keeps repeated filler lines apart
                // and proves the file order: a line given twice or out of turn would be looked for
                // too late in the text.
                std::size_t at = text.find(e.line, offset);
                // A failed ASSERT inside a lambda leaves only the lambda, so the enumeration goes
                // on with the next run and the failure is still recorded.
                ASSERT_NE(at, std::string::npos) << e.line;
                // The first entry of a run has none before it to compare with, so adjacency in
                // memory is asked only within a run, and only where the two lines touch in the
                // profile.
                if (i > 0 && at == offset) {
                    EXPECT_EQ(e.line.data(), run[i - 1].line.data() + run[i - 1].line.size());
                }
                offset = at + e.line.size();
            }
        }),
                  1);
        // Entries must leave out the same repeated keys and sections that forEachSectionKey leaves
        // out, and keep the same order.
        EXPECT_EQ(entries, keys);
        EXPECT_NE(std::find(entries.begin(), entries.end(), c.expected), entries.end());
        for (const Triple& e : entries) {
            // The default "(none)" is no value in these profiles, so a key that a lookup misses is
            // not mistaken for one with an empty value.
            EXPECT_STREQ(p.readString(e[0].c_str(), e[1].c_str(), "(none)"), e[2].c_str())
                << e[0] << " " << e[1];
        }
        p.close();
    }
}

} // namespace

namespace {

// A key line's shapes: its key is the text up to the first "=" without the blanks around it,
// its value what follows that "=" and the blanks after it.
struct KeyLine {
    const char* line;
    const char* key; // null: no key
    const char* value;
};

// The first "=" splits, so "k = v = w" has the value "v = w". Blanks go around the key and before
// the value but stay at the end of it, as in "c d ". The row ending in "\r" gets its line feed
// from the test and so becomes a CR LF line end, not part of the value. A line without "=" is a
// key with an empty value, but one with nothing before its "=" is no key.
const KeyLine keyLines[] = {
    {"k = v", "k", "v"},
    {"k  = v", "k", "v"},
    {"k\t= v", "k", "v"},
    {"k =  v", "k", "v"},
    {"k = \tv", "k", "v"},
    {"k=v", "k", "v"},
    {"  k = v", "k", "v"},
    {"k = v = w", "k", "v = w"},
    {"a b = c d ", "a b", "c d "},
    {"k =", "k", ""},
    {"k = ", "k", ""},
    {"k", "k", ""},
    {"k = v\r", "k", "v"},
    {"= v", nullptr, nullptr},
    {" = v", nullptr, nullptr},
    {" ; k = v", nullptr, nullptr},
    {"# k = v", nullptr, nullptr},
};

TEST_F(IniFileEdit, EnumerationsSplitAKeyLineAsALookupReadsIt) {
    for (const KeyLine& c : keyLines) {
        SCOPED_TRACE(c.line);
        // The line after it shows that a line without a key neither ends the section nor disturbs
        // the next one, and it keeps the expected list from ever being empty.
        IniFile& p = openWith(std::string("[s]\n") + c.line + "\nlast = 1\n");
        p.setMatching(IniFile::Matching::exact);
        std::vector<std::pair<std::string, std::string>> keys, entries;
        ASSERT_EQ(p.forEachKey("s", [&](std::string_view, std::string_view k,
                                        std::string_view v) { keys.emplace_back(k, v); }),
                  1);
        ASSERT_EQ(p.forEachEntry([&](const IniFile::Entry* run, std::size_t count) {
            for (const IniFile::Entry& e : std::span<const IniFile::Entry>(run, count))
                if (!e.isSection)
                    entries.emplace_back(e.name, e.value);
        }),
                  1);
        std::vector<std::pair<std::string, std::string>> expected;
        if (c.key != nullptr)
            expected.emplace_back(c.key, c.value);
        expected.emplace_back("last", "1");
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(entries, expected);
        // Rows without a key have no name to look up.
        if (c.key != nullptr) {
            EXPECT_STREQ(p.readString("s", c.key, "(none)"), c.value);
        }
        p.close();
    }
}

} // namespace

namespace {

// An object set to whole lines: the edits it alone makes, their conditions, and the same
// bytes as the edit by pieces gives wherever every line fits a piece.
class IniFileWholeLines : public profile_test::ProfileTest {
protected:
    // What one apply left behind, taken together so that a test can compare all of it after the
    // object is closed.
    struct Result {
        int done;
        // Position of the edit whose condition did not hold, counted from 0, and no value when
        // there was none.
        std::optional<std::size_t> unmet;
        std::string error;
        std::string after;
    };
    Result apply(const std::string& before, const IniFile::Edits& edits, bool whole,
                 IniFile::Matching matching = IniFile::Matching::exact) {
        IniFile& p = openWith(before);
        p.setMatching(matching);
        p.setLineEnds(IniFile::LineEnds::asFile);
        p.setWholeLines(whole);
        // The order inside the braces matters: a braced list is evaluated from left to right, so
        // apply has run before unmetEdit and lastError are asked for its outcome. With parentheses
        // that order would not be fixed.
        Result r{p.apply(edits), p.unmetEdit(), p.lastError(), {}};
        p.close();
        // The "(gone)" tells a deleted file from an empty one, whose content would be an empty
        // string.
        r.after = exists(path) ? readFile(path) : "(gone)";
        return r;
    }
};

// Lets a whole batch be written as one expression inside a table. The steps run in the order
// given, so the position of a step that adds one edit is also the number unmetEdit reports for it.
IniFile::Edits batch(std::initializer_list<std::function<void(IniFile::Edits&)>> steps) {
    IniFile::Edits edits;
    for (const auto& step : steps)
        step(edits);
    return edits;
}

TEST_F(IniFileWholeLines, EachConditionIsDecidedOnTheFileAndAnUnmetOneWritesNothing) {
    struct Case {
        const char* name;
        std::string before;
        IniFile::Edits edits;
        int done;
        std::optional<std::size_t> unmet;
        std::string after; // "=" for as it was
    };
    // In the first case the set of a could be made, yet nothing is written, because edit 1 does
    // not hold. In the removeAll case k first becomes 9, then both k lines go, and the later set
    // adds k = 3 at the end of the block. The rename of j fails although [t] has a j, since only
    // [s] is asked.
    const std::vector<Case> cases = {
        {.name = "a setExisting of a missing key names itself and leaves the file",
         .before = "[s]\nk=1\n",
         .edits = batch({[](auto& e) { e.set("s", "a", "1"); },
                         [](auto& e) { e.setExisting("s", "j", "2"); }}),
         .done = 0,
         .unmet = 1,
         .after = "="},
        {.name = "a setExisting of a key an earlier edit added sets it",
         .before = "[s]\nk=1\n",
         .edits = batch({[](auto& e) { e.set("s", "a", "1"); },
                         [](auto& e) { e.setExisting("s", "a", "2"); }}),
         .done = 1,
         .unmet = std::nullopt,
         .after = "[s]\nk=1\na = 2\n"},
        {.name = "a removeAll takes lines of the file and lines added before it, not after",
         .before = "[s]\nk=1\nj=0\nk=2\n",
         .edits =
             batch({[](auto& e) { e.set("s", "k", "9"); }, [](auto& e) { e.removeAll("s", "k"); },
                    [](auto& e) { e.set("s", "k", "3"); }}),
         .done = 1,
         .unmet = std::nullopt,
         .after = "[s]\nj=0\nk = 3\n"},
        {.name = "a removeAll without a section takes the key's lines in every section",
         .before = "k=0\n[a]\nk=1\n[b]\nK = 2\nj=3\n",
         .edits = batch({[](auto& e) { e.removeAll(nullptr, "k"); }}),
         .done = 1,
         .unmet = std::nullopt,
         .after = "[a]\n[b]\nj=3\n"},
        {.name = "a rename of a missing section names itself",
         .before = "[s]\nk=1\n",
         .edits = batch({[](auto& e) { e.renameSection("t", "u"); }}),
         .done = 0,
         .unmet = 0,
         .after = "="},
        {.name = "a rename of a missing key names itself",
         .before = "[s]\nk=1\n[t]\nj=1\n",
         .edits = batch({[](auto& e) { e.renameKey("s", "j", "i"); }}),
         .done = 0,
         .unmet = 0,
         .after = "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = apply(c.before, c.edits, true);
        EXPECT_EQ(r.done, c.done) << r.error;
        EXPECT_EQ(r.unmet, c.unmet);
        // An unmet condition is an answer and not an error: apply gives 0 and unmetEdit the
        // number, while lastError stays empty. A caller tells it from a refusal or a failed write
        // in this way.
        if (c.done == 0) {
            EXPECT_EQ(r.error, "");
        }
        EXPECT_EQ(r.after, c.after == "=" ? c.before : c.after);
    }
}

TEST_F(IniFileWholeLines, WhatOnlyWholeLinesMakeIsRefusedElsewhereAndARenameGoesAlone) {
    const std::string before = "[s]\nk=1\n";
    // removeAll is understood only when the object works on whole lines. By pieces it must be
    // refused with a reason, not carried out in part.
    Result pieces = apply(before, batch({[](auto& e) { e.removeAll("s", "k"); }}), false);
    EXPECT_EQ(pieces.done, 0);
    EXPECT_NE(pieces.error, "");
    EXPECT_EQ(pieces.after, before);
    // A rename next to another edit is refused as a batch, so it comes with an error text and
    // without the number of an unmet edit, although section s does exist.
    Result crowded = apply(
        before,
        batch({[](auto& e) { e.renameSection("s", "t"); }, [](auto& e) { e.set("t", "j", "2"); }}),
        true);
    EXPECT_EQ(crowded.done, 0);
    EXPECT_FALSE(crowded.unmet);
    EXPECT_NE(crowded.error, "");
    EXPECT_EQ(crowded.after, before);
    // Renaming s to t would leave two sections of one name, of which a lookup sees only the first.
    // It is refused with both names in the message.
    Result taken =
        apply("[s]\nk=1\n[t]\n", batch({[](auto& e) { e.renameSection("s", "t"); }}), true);
    EXPECT_EQ(taken.done, 0);
    EXPECT_EQ(taken.error, "section 's' as 't', a name another section bears");
    EXPECT_EQ(taken.after, "[s]\nk=1\n[t]\n");
}

// Batches whose edits meet one another (a section removed then set again, a set without a
// section finding a line another set added, a removal of the last line) give, on lines a
// piece holds, the bytes the edit by pieces gives, by either matching rule.
TEST_F(IniFileWholeLines, ABatchGivesTheBytesTheEditByPiecesGives) {
    const std::vector<std::string> profiles = {
        "top=1\n[a]\nk=1\nk=2\n; note\n\n[b]\ny=2\n[A]\nk=3\n",
        "\xEF\xBB\xBF[a]\r\nk = 1\r\n[b]\r\nkey=2\r\nk=5",
        "k=0\n[a]\n  K  =  x\n[b]\n[a]\nz=1\n",
        "[a]\nk=1\n\x1a[b]\nk=2\n",
        "",
    };
    // Each batch has an edit whose outcome depends on one before it. With two removals of k in a
    // and then a set, the first profile loses k=1 and k=2 and gets k = 7 in its first [a] block,
    // while k=3 under [A] must stay. Setting b and removing b in either order shows whether an
    // edit sees lines that exist only because of the batch.
    const std::vector<IniFile::Edits> meeting = {
        batch({[](auto& e) { e.removeSection("a"); }, [](auto& e) { e.set(nullptr, "x", "9"); },
               [](auto& e) { e.set("b", "x", "8"); }, [](auto& e) { e.removeSection("b"); }}),
        batch({[](auto& e) { e.removeSection("a"); }, [](auto& e) { e.set(nullptr, "x", "9"); },
               [](auto& e) { e.set("", "x", "8"); }}),
        batch({[](auto& e) { e.set("b", "n", "1"); }, [](auto& e) { e.removeSection("b"); },
               [](auto& e) { e.set(nullptr, "m", "2"); }}),
        batch({[](auto& e) { e.removeSection("a"); }, [](auto& e) { e.set("a", "k", "9"); }}),
        batch({[](auto& e) { e.set("a", "k", "9"); }, [](auto& e) { e.removeSection("a"); }}),
        batch({[](auto& e) { e.set("b", "n", "1"); }, [](auto& e) { e.set(nullptr, "n", "2"); }}),
        batch({[](auto& e) { e.remove("a", "k"); }, [](auto& e) { e.remove("a", "k"); },
               [](auto& e) { e.set("a", "k", "7"); }}),
        batch({[](auto& e) { e.removeSection("b"); }, [](auto& e) { e.set(nullptr, "w", "1"); },
               [](auto& e) { e.remove(nullptr, "k"); }}),
        batch({[](auto& e) { e.set("", "t", "1"); }, [](auto& e) { e.set("new", "k", "1"); },
               [](auto& e) { e.set("NEW", "j", "2"); }, [](auto& e) { e.remove("b", "y"); },
               [](auto& e) { e.remove("b", "k"); }}),
    };
    for (IniFile::Matching matching : {IniFile::Matching::exact, IniFile::Matching::prefix})
        for (const std::string& before : profiles)
            for (std::size_t b = 0; b < meeting.size(); ++b) {
                SCOPED_TRACE(before + " / batch " + std::to_string(b) +
                             (matching == IniFile::Matching::exact ? " exact" : " prefix"));
                // The edit by pieces is the reference, so no bytes are spelled out here. Both runs
                // start from the same profile, written afresh by openWith, and the results of
                // apply are compared as well, so that a refusal by one alone is noticed.
                Result byPieces = apply(before, meeting[b], false, matching);
                Result whole = apply(before, meeting[b], true, matching);
                EXPECT_EQ(whole.done, byPieces.done);
                EXPECT_EQ(whole.after, byPieces.after);
            }
}

} // namespace
