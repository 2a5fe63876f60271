// The vector scans against their scalar twins on random text: the same answers at every length
// and every alignment.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inifile_internal.h"
#include "line_scan.h"

namespace {

namespace detail = vorlex::profile_detail;

struct Alphabet {
    const char* what;
    // A byte written twice comes up twice as often: in the third alphabet CR and LF are each drawn
    // one time in three.
    std::string bytes; // drawn from with equal chance
};

// The bytes 0x8d and 0x8a are CR and LF with the top bit set, so a scan that ignored that bit
// would take them for line ends. The two alphabets with a NUL pass their length, 34 and 6, because
// a string built from the bare literal would stop at the NUL.
const Alphabet alphabets[] = {
    {.what = "line feeds and equals signs among letters", .bytes = "ab=\n cd"},
    {.what = "long lines, a rare line feed and equals sign", .bytes = "abcdefghijklmnopqrstu=\n"},
    {.what = "CRs alone and before line feeds", .bytes = "a\r\r\n\nb"},
    {.what = "Ctrl-Zs among CRs and line feeds", .bytes = "a\x1a\r\nbc"},
    {.what = "bytes of 128 and more", .bytes = "\x80\xff\x8d\x8a=\n"},
    {.what = "long lines with lone CRs and NULs",
     .bytes = std::string("abcdefghijklmnopqrstuvwxyz0123\r\0=\n", 34)},
    {.what = "NUL bytes among CRs and line feeds", .bytes = std::string("a\0\r\n=b", 6)},
};

// Random texts of the alphabet, each in a buffer at every offset of a vector group.
template <class Check> void forRandomTexts(const Alphabet& alphabet, Check&& check) {
    // The seed is fixed and the generator is made anew in each call, so a failing text comes up
    // again on the next run with the same library.
    std::mt19937 random(20251231);
    // The upper bound is inclusive, hence the minus one. An empty alphabet would make it wrap
    // round, so each one needs at least a byte.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.bytes.size() - 1);
    // Zero is in the range, so empty texts are scanned too, and 300 bytes span many groups of 16.
    std::uniform_int_distribution<std::size_t> length(0, 300);
    for (int round = 0; round < 400; ++round) {
        std::string text(length(random), ' ');
        for (char& c : text)
            c = alphabet.bytes[pick(random)];
        // The offsets are 0, 5, 10 and 15, so each text is checked four times at different
        // distances from the buffer's start.
        for (std::size_t offset = 0; offset < 16; offset += 5) {
            // The spare byte at the end keeps the buffer from being empty when offset and text are
            // both zero, and leaves room for a pointer one past text + size.
            std::vector<char> buffer(offset + text.size() + 1);
            std::copy(text.begin(), text.end(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(offset));
            check(buffer.data() + offset, text.size());
        }
    }
}

TEST(LineScan, TheLineFeedAndEqualsScanAnswersAsItsScalarTwin) {
    for (const Alphabet& a : alphabets) {
        SCOPED_TRACE(a.what);
        forRandomTexts(a, [](const char* text, std::size_t size) {
            // Line after line, as the enumerations read a text.
            for (const char* p = text; p < text + size;) {
                // Both results start from the same pointer, so if one scan leaves its own
                // untouched, the other must do so too.
                const char* equals = text;
                const char* twinEquals = text;
                const char* found = detail::lineFeedAndEquals(p, text + size, equals);
                const char* twin = detail::lineFeedAndEqualsScalar(p, text + size, twinEquals);
                // A failed ASSERT leaves only this lambda: the rest of this text is skipped, but
                // the following texts are still checked.
                ASSERT_EQ(found, twin) << std::string(text, size);
                ASSERT_EQ(equals, twinEquals) << std::string(text, size);
                // A null result means no line feed is left, and p then goes to the end to stop the
                // loop.
                p = found == nullptr ? text + size : found + 1;
            }
        });
    }
}

TEST(LineScan, ProfilesLineScanAnswersAsItsScalarTwin) {
    for (const Alphabet& a : alphabets) {
        SCOPED_TRACE(a.what);
        forRandomTexts(a, [](const char* text, std::size_t size) {
            // Line after line, as the index reads a text.
            for (const char* p = text; p < text + size;) {
                detail::LineScan found = detail::scanLine(p, text + size);
                detail::LineScan twin = detail::scanLineScalar(p, text + size);
                ASSERT_EQ(found.lineFeed, twin.lineFeed) << std::string(text, size);
                ASSERT_EQ(found.equals, twin.equals) << std::string(text, size);
                ASSERT_EQ(found.odd, twin.odd) << std::string(text, size);
                // There is no null test here as in the loop above: lineFeed has to be a real
                // pointer even for a last line without a line feed. Should it be text + size, p
                // still stays within the buffer thanks to the spare byte.
                p = found.lineFeed + 1;
            }
        });
    }
}

TEST(LineScan, TheLineEndScansAnswerAsTheirScalarTwins) {
    for (const Alphabet& a : alphabets) {
        SCOPED_TRACE(a.what);
        forRandomTexts(a, [](const char* text, std::size_t size) {
            // These two scans start from the beginning of the text only, so their start varies
            // just with the buffer's offset.
            ASSERT_EQ(detail::firstDroppedOrEnd(text, size),
                      detail::firstDroppedOrEndScalar(text, size))
                << std::string(text, size);
            ASSERT_EQ(detail::firstBareLineFeed(text, size),
                      detail::firstBareLineFeedScalar(text, size))
                << std::string(text, size);
        });
    }
}

TEST(LineScan, TheSearchForANamesTextAnswersAsItsScalarTwin) {
    // Needles of two bytes and more, one that ends as it begins among them.
    const std::string needles[] = {"ab", "a=b", "aba", "\n a\r", "\x80\xff\x8d"};
    for (const Alphabet& a : alphabets) {
        SCOPED_TRACE(a.what);
        forRandomTexts(a, [&](const char* text, std::size_t size) {
            for (const std::string& needle : needles)
                for (const char* p = text; p < text + size;) {
                    const char* found = detail::findText(p, text + size, needle);
                    ASSERT_EQ(found, detail::findTextScalar(p, text + size, needle))
                        << std::string(text, size) << " for " << needle;
                    // The search goes on one byte after the match and not after the whole needle,
                    // so overlapping matches count: in "ababa", "aba" is found at 0 and again at
                    // 2.
                    p = found == nullptr ? text + size : found + 1;
                }
        });
    }
}

} // namespace
