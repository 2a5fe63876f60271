// Reading profiles: the line format, lookup rules and typed reads on real files, and the
// rules of opening and closing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::exists;
using profile_test::ProfileDir;
using profile_test::writeFile;

namespace {

class IniFileRead : public profile_test::ProfileTest {};

struct Lookup {
    const char* what;
    std::string content;
    const char* section; // none when null
    const char* key;
    // An optional keeps a key with an empty value apart from a key that isn't there.
    std::optional<std::string> value; // none: not found, the default comes back
};

constexpr std::nullopt_t notFound = std::nullopt;

// Fills exactly one piece of a long line, so what follows begins the second piece. It has to be
// defined above the table, whose rows copy it while they are initialized.
const std::string longPiece(1023, 'x');

// The lengths turn on pieces of 1023 characters. "A=" and 1500 v fill the first piece with 2 +
// 1021, so the value has 1021. "A=" and 1022 v are 1024, so one v is left over and reads as a key
// of its own with an empty value. "A=", 1020 v and the line feed make 1023, which fits in one
// piece only because the CR isn't counted. After 1023 * 300 characters a [ begins a piece and can
// open a header; 5 characters further on it can't.
const Lookup lookups[] = {
    {"prefix finds a longer key", "[a]\r\nZIPX = 1\r\n", "a", "ZIP", "1"},
    {"key letter case is ignored", "zip=packer\r\n", nullptr, "ZIP", "packer"},
    {"a longer section name is not the header", "[ZIPPER]\r\nA=1\r\n", "ZIP", "A", notFound},
    {"indented header with trailing text", "  [zip] ; archivers\r\nA = 2\r\n", "ZIP", "A", "2"},
    {"comment with ;", "; ZIP = packer\r\nX=1\r\n", nullptr, "ZIP", notFound},
    {"comment with # after blanks", "  # ZIP = packer\r\n", nullptr, "ZIP", notFound},
    {"key alone has the empty value", "ZIP\r\n", nullptr, "ZIP", ""},
    {"further = and trailing blanks stay", "ZIP = packer -a = b  \r\n", nullptr, "ZIP",
     "packer -a = b  "},
    {"; inside a value stays", "ZIP = packer ; old\r\n", nullptr, "ZIP", "packer ; old"},
    {"white space after = is skipped", "A =\t  v\r\n", nullptr, "A", "v"},
    {"blanks alone after = give the empty value", "A =   \r\n", nullptr, "A", ""},
    {"the first line wins", "A=1\r\nA=2\r\n", nullptr, "A", "1"},
    {"no section: any section's line", "[s1]\r\nX=1\r\n[s2]\r\nA=2\r\n", nullptr, "A", "2"},
    {"no section: a line above the first header", "A=0\r\n[s]\r\nA=1\r\n", nullptr, "A", "0"},
    {"section: its own line", "A=0\r\n[s]\r\nA=1\r\n", "s", "A", "1"},
    {"missing section gives the default", "[s]\r\nA=1\r\n", "t", "A", notFound},
    {"scope ends at the next header", "[s]\r\nX=1\r\n[t]\r\nA=2\r\n", "s", "A", notFound},
    {"only the first header of a name", "[s]\r\nX=1\r\n[t]\r\n[s]\r\nA=2\r\n", "s", "A", notFound},
    {"empty key: first line that is no comment", "; c\r\n\r\nA=1\r\n", nullptr, "", ""},
    {"empty key: a key line", "; c\r\nB = 2\r\n", nullptr, "", "2"},
    {"last line without line end", "A=1\r\nB = last", nullptr, "B", "last"},
    {"LF-only line ends", "A=1\nB=2\n", nullptr, "B", "2"},
    {"a lone CR is dropped", "A = x\ry\r\n", nullptr, "A", "xy"},
    {"nothing after Ctrl-Z is seen",
     "A=1\r\n\x1a"
     "B=2\r\n",
     nullptr, "B", notFound},
    {"Ctrl-Z ends a value",
     "A=1\x1a"
     "2\r\n",
     nullptr, "A", "1"},
    {"160 is no white space",
     "\xa0"
     "A=1\r\n",
     nullptr, "A", notFound},
    {"long line: its first piece", "A=" + std::string(1500, 'v') + "\r\n", nullptr, "A",
     std::string(1021, 'v')},
    {"long line: a key in its second piece", longPiece + "B=1\r\n", nullptr, "B", "1"},
    {"long line: its rest is a line of its own", "A=" + std::string(1022, 'v') + "\r\nB=2\r\n",
     nullptr, "v", ""},
    {"a header in a long line's second piece", std::string(1023, 'y') + "[s]\r\nA=1\r\n", "s", "A",
     "1"},
    {"a header in a later piece of a line longer than a read block",
     "[a]\r\nA=0\r\n" + std::string(1023 * 300, 'y') + "[s]\r\nA=1\r\n", "s", "A", "1"},
    {"a [ in a line longer than a read block, not where a piece begins",
     "[a]\r\nA=0\r\n" + std::string(1023 * 300 + 5, 'y') + "[s]\r\nA=1\r\n", "s", "A", notFound},
    {"a header after a line longer than a read block without any [",
     "[a]\r\nA=0\r\n" + std::string(1023 * 300 + 5, 'y') + "\r\n[s]\r\nA=1\r\n", "s", "A", "1"},
    {"[ inside a value is no header", "X = [s]\r\n[t]\r\nA=1\r\n[s]\r\nA=2\r\n", "s", "A", "2"},
    {"CR does not count toward a piece", "A=" + std::string(1020, 'v') + "\r\nB=2\r\n", nullptr,
     "B", "2"},
    {"a CR LF line of 1022 characters is one piece, its value without the CR",
     "A=" + std::string(1020, 'v') + "\r\nB=2\r\n", nullptr, "A", std::string(1020, 'v')},
    {"byte order mark before the first header", "\xEF\xBB\xBF[s]\r\nA=1\r\n", "s", "A", "1"},
    {"byte order mark before the first key",
     "\xEF\xBB\xBF"
     "A=1\r\n",
     nullptr, "A", "1"},
    {"a mark later in the file is text", "\r\n\xEF\xBB\xBF[s]\r\nA=1\r\n", "s", "A", notFound},
    {"empty file", "", nullptr, "A", notFound},
};

TEST_F(IniFileRead, LookupsFollowTheFormatRules) {
    for (const Lookup& c : lookups) {
        SCOPED_TRACE(c.what);
        // A new object for each row, so that no answer can come from what an earlier row's file
        // left in it.
        IniFile reader;
        std::string file = dir / "lookup.ini";
        writeFile(file, c.content);
        reader.setFileName(file.c_str(), nullptr);
        ASSERT_EQ(reader.open(0), 1);
        // Not found is recognized by address: readString hands back this very pointer, so even a
        // stored value spelled "default" would be told apart. The comparisons of got with dflt
        // below compare pointers, not text.
        const char* dflt = "default";
        const char* got = reader.readString(c.section, c.key, dflt);
        if (!c.value) {
            EXPECT_EQ(got, dflt) << "got \"" << got << "\"";
        } else {
            ASSERT_NE(got, dflt);
            // Converted to std::string so that the text is compared, now that the pointer is known
            // not to be the default.
            EXPECT_EQ(std::string(got), *c.value);
        }
        reader.close();
    }
}

TEST_F(IniFileRead, ValueLivesInTheObjectUntilTheNextOperation) {
    IniFile& p = openWith("A = first\r\nB = second\r\n");
    const char* a = p.readString(nullptr, "A", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "first");
    const char* b = p.readString(nullptr, "B", nullptr);
    // Both reads return the same buffer, so the second one overwrites the first value: a now reads
    // "second". A caller that needs a value for longer has to copy it first.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "second");
}

TEST_F(IniFileRead, ScansReadOnFromTheCurrentLine) {
    IniFile& p = openWith("[a]\r\nK=1\r\n[b]\r\nK=2\r\n[a]\r\n");
    p.readString(nullptr, "nothing", nullptr); // rewinds and scans to the end
    EXPECT_EQ(p.findSection("a"), nullptr);    // nothing left to read
    p.readString("a", "K", nullptr);           // now just past a's first key line
    // findSection doesn't rewind. The lookup stopped after K=1, so the scan passes [b] and finds
    // the second [a], at the end of the file. Had it begun at the top, the first [a] would have
    // matched and the test could not tell the two apart by the text.
    char* header = p.findSection("A");
    ASSERT_NE(header, nullptr);
    // The line comes back with its line feed but without the CR that the file has before it.
    EXPECT_STREQ(header, "[a]\n");
}

struct Typed {
    const char* value; // null: no such key; "": the key alone
    int asBool;
    std::int32_t asLong;
    std::int16_t asInt;
};

// The three defaults differ from the results that the rows expect of a conversion, so a default in
// the table can only mean that the value wasn't converted or the key is absent.
constexpr int boolDefault = 7;
constexpr std::int32_t longDefault = 42;
constexpr std::int16_t intDefault = -3;

// The boolean goes by how the text begins, not by its number: "0x1F" gives 0 though it is 31, and
// "12abc" gives 1. Numbers take 0x for hexadecimal and a leading 0 for octal, so "010" is 8 and
// "08" stops at the 8 with 0. Longs are held at the 32-bit limits. The short read keeps the low 16
// bits of the long: 70000 - 65536 = 4464, and 2147483647 ends in sixteen one bits, which is -1.
const Typed typedReads[] = {
    {nullptr, boolDefault, longDefault, intDefault},
    {"", 1, 0, 0},
    {"Yes", 1, 0, 0},
    {"true", 1, 0, 0},
    {"1", 1, 1, 1},
    {"No", 0, 0, 0},
    {"False", 0, 0, 0},
    {"0", 0, 0, 0},
    {"on", boolDefault, 0, 0},
    {"off", boolDefault, 0, 0},
    {"0x1F", 0, 31, 31},
    {"010", 0, 8, 8},
    {"08", 0, 0, 0},
    {"12abc", 1, 12, 12},
    {"abc", boolDefault, 0, 0},
    {"+5", boolDefault, 5, 5},
    {"-0x10", boolDefault, -16, -16},
    {"2147483647", boolDefault, 2147483647, -1},
    {"2147483648", boolDefault, 2147483647, -1},
    {"99999999999999999999999", boolDefault, 2147483647, -1},
    {"-2147483648", boolDefault, INT32_MIN, 0},
    {"-2147483649", boolDefault, INT32_MIN, 0},
    {"65535", boolDefault, 65535, -1},
    {"32768", boolDefault, 32768, -32768},
    {"70000", boolDefault, 70000, 4464},
};

TEST_F(IniFileRead, TypedReadsConvertTheValue) {
    for (const Typed& c : typedReads) {
        SCOPED_TRACE(c.value == nullptr ? "(absent)" : c.value);
        // The section always exists and holds another key, so the row without V tests a missing
        // key and not a missing section.
        std::string content = "[s]\r\nother = 9\r\n";
        // Null adds no line, an empty string adds the key without an equals sign, and other values
        // become the file's last line, with no line end.
        if (c.value != nullptr)
            content += *c.value == '\0' ? std::string("V\r\n") : "V = " + std::string(c.value);
        IniFile& p = openWith(content);
        EXPECT_EQ(p.readBool("s", "V", boolDefault), c.asBool);
        EXPECT_EQ(p.readLong("s", "V", longDefault), c.asLong);
        EXPECT_EQ(p.readInt("s", "V", intDefault), c.asInt);
        // The fixture's object is used for all rows, so it is closed before the next row writes
        // the same file anew.
        p.close();
    }
}

TEST_F(IniFileRead, WithoutAnOpenFileReadsGiveTheirDefaults) {
    IniFile p;
    // Only the name is set; open is never called.
    p.setFileName((dir / "absent.ini").c_str(), nullptr);
    const char* dflt = "d";
    // The pointer itself comes back, not a copy of the text.
    EXPECT_EQ(p.readString(nullptr, "A", dflt), dflt);
    EXPECT_EQ(p.readBool(nullptr, "A", 5), 5);
    EXPECT_EQ(p.readLong(nullptr, "A", -9), -9);
    // A write without an open profile fails and must not create the file on the way.
    EXPECT_EQ(p.writeString(nullptr, "A", "1"), 0);
    EXPECT_FALSE(exists(dir / "absent.ini"));
}

TEST_F(IniFileRead, NameTakesTheGivenExtension) {
    std::string base = dir / "tool.exe";
    // Only tool.cfg is written. The given extension replaces .exe, so a successful open shows that
    // the name wasn't used as it stood.
    writeFile(dir / "tool.cfg", "ZIP = pkzip\r\n");
    IniFile p;
    p.setFileName(base.c_str(), ".cfg");
    ASSERT_EQ(p.open(0), 1);
    EXPECT_STREQ(p.readString(nullptr, "zip", nullptr), "pkzip");
}

TEST_F(IniFileRead, AnAbsentFileIsCreatedOnlyWhenAskedAndDeletedWhenLeftEmpty) {
    std::string file = dir / "new.ini";
    IniFile p;
    p.setFileName(file.c_str(), nullptr);
    // With 0 a missing file is a failure and nothing is created; with 1 below it is created empty.
    EXPECT_EQ(p.open(0), 0);
    EXPECT_FALSE(exists(file));
    ASSERT_EQ(p.open(1), 1);
    EXPECT_TRUE(exists(file));
    // Null is allowed as the default and comes back when the key isn't found.
    EXPECT_EQ(p.readString(nullptr, "A", nullptr), nullptr);
    // Nothing was written to the new profile, so closing takes it away again.
    p.close();
    EXPECT_FALSE(exists(file));
}

TEST_F(IniFileRead, TheReadOnlyAttributeRefusesTheProfileEvenForRoot) {
    std::string file = dir / "ro.ini";
    writeFile(file, "A=1\r\n");
    ASSERT_TRUE(platform::setReadOnly(file.c_str(), true));
    // Reading the attribute back makes sure it was really set; otherwise the refusals below would
    // prove nothing. Permission bits alone don't keep root from opening a file for writing, so the
    // attribute has to be checked for itself.
    unsigned attributes = 0;
    ASSERT_TRUE(platform::getAttributes(file.c_str(), attributes));
    ASSERT_NE(attributes & platform::attrReadOnly, 0u);
    IniFile p;
    p.setFileName(file.c_str(), nullptr);
    EXPECT_EQ(p.open(0), 0);
    // Asking to create the file doesn't get round the attribute either.
    EXPECT_EQ(p.open(1), 0);
    EXPECT_EQ(p.readString(nullptr, "A", nullptr), nullptr);
}

TEST_F(IniFileRead, ADirectoryIsNoProfile) {
    std::string sub = dir / "sub.ini";
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    IniFile p;
    p.setFileName(sub.c_str(), nullptr);
    EXPECT_EQ(p.open(0), 0);
    // Neither way of opening takes a directory, also not the one that may create a file.
    EXPECT_EQ(p.open(1), 0);
}

// The members from keysRead on have defaults, so the short rows can leave them out.
struct Closing {
    const char* what;
    const char* profile;
    std::string content;
    const char* neighbour; // another file in the directory, or null
    std::string neighbourContent;
    bool profileRemains;
    std::vector<const char*> keysRead = {"A"}; // one after the other before closing
    // What the object writes first (key C), and what another handle then gives the file in
    // place before the object closes it.
    bool writes = false;
    // None leaves the file alone, while an empty string empties it; the two must not be mixed up.
    std::optional<std::string> changedTo = std::nullopt;
    bool forReading = false; // opened for reading alone
};

// What counts is the file as it is at closing, not as the object last read it: a profile emptied
// by another handle goes, and one filled in the meantime stays. Opening for reading alone never
// deletes. In the rows with ? and * the neighbour is empty as well and its name fits the profile's
// name taken as a pattern, so a deletion that expanded wildcards would remove it too.
const Closing closings[] = {
    {"an empty profile is deleted", "p.ini", "", nullptr, "", false},
    {"a profile with data stays", "p.ini", "A=1\r\n", nullptr, "", true},
    {"a dot file with data stays", ".profile", "A=1\r\n", nullptr, "", true},
    {"an empty dot file is deleted", ".profile", "", nullptr, "", false},
    {.what = "an empty profile that lookups of two keys read is deleted",
     .profile = "p.ini",
     .content = "",
     .neighbour = nullptr,
     .neighbourContent = "",
     .profileRemains = false,
     .keysRead = {"A", "B"}},
    {.what = "a profile another handle emptied after a write and lookups is deleted",
     .profile = "p.ini",
     .content = "A=1\r\nB=2\r\n",
     .neighbour = nullptr,
     .neighbourContent = "",
     .profileRemains = false,
     .keysRead = {"A", "B", "C"},
     .writes = true,
     .changedTo = ""},
    {.what = "a profile another handle emptied after lookups of two keys is deleted",
     .profile = "p.ini",
     .content = "A=1\r\nB=2\r\n",
     .neighbour = nullptr,
     .neighbourContent = "",
     .profileRemains = false,
     .keysRead = {"A", "B"},
     .changedTo = ""},
    {.what = "an empty profile another handle filled after lookups stays",
     .profile = "p.ini",
     .content = "",
     .neighbour = nullptr,
     .neighbourContent = "",
     .profileRemains = true,
     .keysRead = {"A", "B"},
     .changedTo = "A=1\r\n"},
    {.what = "a profile opened for reading stays when another handle empties it",
     .profile = "p.ini",
     .content = "A=1\r\nB=2\r\n",
     .neighbour = nullptr,
     .neighbourContent = "",
     .profileRemains = true,
     .keysRead = {"A", "B"},
     .changedTo = "",
     .forReading = true},
// Windows names hold no wildcard characters.
#if !defined(_WIN32)
    {"a name with ? deletes only itself", "a?c.ini", "", "abc.ini", "", false},
    {"a name with * deletes only itself", "a*.ini", "", "ab.ini", "", false},
    {"a name with * that holds data stays", "a*.ini", "A=1\r\n", "ab.ini", "", true},
#endif
};

TEST_F(IniFileRead, CloseDeletesOnlyTheEmptyProfileItself) {
    for (const Closing& c : closings) {
        SCOPED_TRACE(c.what);
        // Each row has a directory of its own, so no file of an earlier row can be taken for this
        // row's profile or neighbour.
        ProfileDir here;
        std::string file = here / c.profile;
        writeFile(file, c.content);
        if (c.neighbour != nullptr)
            writeFile(here / c.neighbour, c.neighbourContent);
        {
            // The object lives only in this block and isn't closed by hand, so the row also shows
            // that the destructor deletes an empty profile as close does.
            IniFile p;
            p.setFileName(file.c_str(), nullptr);
            ASSERT_EQ(c.forReading ? p.openForReading() : p.open(0), 1);
            if (c.writes) {
                ASSERT_EQ(p.writeString(nullptr, "C", "3"), 1);
            }
            // With two or more keys the object has looked at the file repeatedly before it
            // changes, so a stale view of it could mislead the decision at closing.
            for (const char* key : c.keysRead)
                p.readString(nullptr, key, nullptr);
            if (c.changedTo)
                writeFile(file, *c.changedTo); // in place, through a handle of its own
        }                                      // destruction closes
        // This has to stand after the block, since the file is deleted only when the object is
        // destroyed.
        EXPECT_EQ(exists(file), c.profileRemains);
        if (c.neighbour != nullptr) {
            // The neighbour must remain in each row that has one, although it is empty itself.
            EXPECT_TRUE(exists(here / c.neighbour));
        }
    }
}

} // namespace
