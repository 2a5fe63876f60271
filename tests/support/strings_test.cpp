// The path-name and in-place string routines, case by case.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorlex/support.h"

using namespace support;

namespace {

struct ExtensionCase {
    const char* source;
    const char* extension;
    const char* expected;
};

TEST(ForceExtension, ReplacesAddsOrRemovesTheExtension) {
    const ExtensionCase cases[] = {
        {"C:\\DIST\\FILE.ZIP", ".BAK", "C:\\DIST\\FILE.BAK"},
        {"FILE", ".BAK", "FILE.BAK"},
        {"FILE", nullptr, "FILE"},
        {"FILE.", ".BAK", "FILE.BAK"},
        {"FILE.", nullptr, "FILE"},
        {"PAGE.HTML", ".BAK", "PAGE.HTML.BAK"},
        {"PAGE.HTML", nullptr, "PAGE.HTML"},
        {"C:\\MY.DIR\\FILE", ".BAK", "C:\\MY.DIR\\FILE.BAK"},
        {"C:\\A.B\\F", ".BAK", "C:\\A.B\\F.BAK"},
        {"dist/a.b/f", ".BAK", "dist/a.b/f.BAK"},
        {"TOOL.EXE", ".cfg", "TOOL.cfg"},
        {"FILE.ZIP", "", "FILE"},
        {"FILE", "", "FILE"},
        {"", ".cfg", ".cfg"},
        {".profile", ".tmp", ".profile.tmp"},
        {"A.B.C", ".tmp", "A.B.tmp"},
        {"/usr/local/bin/vorlex", ".cfg", "/usr/local/bin/vorlex.cfg"},
    };
    for (const auto& c : cases) {
        std::string destination = "previous text";
        EXPECT_EQ(&forceExtension(destination, c.source, c.extension), &destination);
        EXPECT_EQ(destination, c.expected)
            << c.source << " with " << (c.extension ? c.extension : "(null)");
    }
}

TEST(ForceExtension, HandlesAPathLongerThanAnMsDosBuffer) {
    std::string source = std::string(300, 'd') + "/" + std::string(300, 'f') + ".ZIP";
    std::string destination;
    forceExtension(destination, source.c_str(), ".BAK");
    EXPECT_EQ(destination, source.substr(0, source.size() - 4) + ".BAK");
}

TEST(PathOfFile, GivesTheDirectoryPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\DIST\\FILE.ZIP", "C:\\DIST\\"},
        {"C:/DIST/FILE.ZIP", "C:/DIST/"},
        {"C:\\", "C:\\"},
        {"FILE.ZIP", ".\\"},
        {"C:FILE.ZIP", ".\\"},
        {"", ".\\"},
        {"A\\B/C", "A\\"},
        {"A/B\\C", "A/B\\"},
        {"/", "/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_STREQ(pathOfFile(path), expected) << path;
}

TEST(PathOfFile, EachCallOverwritesTheLastResult) {
    const char* first = pathOfFile("A\\B\\C");
    std::string kept = first;
    const char* second = pathOfFile("X/Y");
    EXPECT_EQ(kept, "A\\B\\");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "X/");
}

struct DeleteCase {
    const char* string;
    std::size_t position;
    std::size_t count;
    const char* expected;
};

TEST(StrDelete, DeletesWithinTheString) {
    const DeleteCase cases[] = {
        {"ABCDE", 1, 3, "AE"},    {"ABCDE", 3, 10, "ABC"},
        {"ABCDE", 5, 1, "ABCDE"}, {"ABCDE", 9, 3, "ABCDE"},
        {"ABCDE", 2, 0, "ABCDE"}, {"ABCDE", 0, 5, ""},
        {"", 0, 4, ""},           {"ABCDE", 0, static_cast<std::size_t>(-1), ""},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.string);
        EXPECT_EQ(strDelete(buffer, c.position, c.count), buffer);
        EXPECT_STREQ(buffer, c.expected)
            << c.string << " at " << c.position << " count " << c.count;
    }
}

struct InsertCase {
    const char* string;
    const char* text;
    std::size_t position;
    const char* expected;
};

TEST(StrInsert, InsertsOrAppends) {
    const InsertCase cases[] = {
        {"ABC", "XY", 0, "XYABC"}, {"ABC", "XY", 3, "ABCXY"}, {"ABC", "XY", 7, "ABCXY"},
        {"ABC", "XY", 1, "AXYBC"}, {"", "XY", 0, "XY"},       {"", "XY", 5, "XY"},
        {"ABC", "", 1, "ABC"},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.string);
        EXPECT_EQ(strInsert(buffer, c.text, c.position), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.string << " + " << c.text << " at " << c.position;
        // Nothing past the result's terminator is touched.
        std::size_t end = std::strlen(c.expected) + 1;
        for (std::size_t i = std::max(end, std::strlen(c.string) + 1); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#');
    }
}

TEST(SkipSpaces, StopsAtTheFirstOtherCharacter) {
    EXPECT_EQ(skipSpaces(static_cast<const char*>(nullptr)), nullptr);
    const std::pair<const char*, std::size_t> cases[] = {
        {" \t\r\n\v\fkey", 6}, {"key", 0},   {"   ", 3},  {"", 0},
        {"\xa0 x", 0},         {" \xa0", 1}, {"\x1f", 0},
    };
    for (const auto& [text, offset] : cases)
        EXPECT_EQ(skipSpaces(text), text + offset) << '"' << text << '"';
    char writable[] = "  x";
    char* result = skipSpaces(writable);
    EXPECT_EQ(result, writable + 2);
}

struct ReplaceCase {
    const char* string;
    const char* token;
    const char* replacement;
    const char* expected;
};

const ReplaceCase replaceCases[] = {
    {"xABy", "AB", "ABAB", "xABABy"},
    {"ABAB", "AB", "Z", "ZZ"},
    {"xAByABz", "AB", "", "xyz"},
    {"xaby", "AB", "Z", "xaby"},
    {"plain", "AB", "Z", "plain"},
    {"AAA", "AA", "B", "BA"},
    {"AAAA", "AA", "AAA", "AAAAAA"},
    {"%ARCHIVE%", "%ARCHIVE%", "a.zip", "a.zip"},
    {"zip -@ %ARCHIVE% < %LIST%", "%LIST%", "files.lst", "zip -@ %ARCHIVE% < files.lst"},
    {"a%LIST%b%LIST%c", "%LIST%", "LONGER-NAME", "aLONGER-NAMEbLONGER-NAMEc"},
    {"", "AB", "Z", ""},
    {"ABC", "", "Z", "ABC"},
};

TEST(StrReplaceAll, ReplacesInPlace) {
    for (const auto& c : replaceCases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.string);
        EXPECT_EQ(strReplaceAll(buffer, c.token, c.replacement), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.string << ": " << c.token << " -> " << c.replacement;
        std::size_t used = std::max(std::strlen(c.expected), std::strlen(c.string)) + 1;
        for (std::size_t i = used; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "wrote past the result for " << c.string;
    }
}

TEST(StrReplaceAll, GrowsAStringAsNeeded) {
    for (const auto& c : replaceCases) {
        std::string s = c.string;
        EXPECT_EQ(&strReplaceAll(s, c.token, c.replacement), &s);
        EXPECT_EQ(s, c.expected);
    }
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "<%A%>";
    strReplaceAll(many, "%A%", "a-much-longer-replacement");
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "<a-much-longer-replacement>";
    EXPECT_EQ(many, expected);
}

} // namespace
