// The line scans of the module, each found in one pass over a line: Profile's (the line feed,
// the first "=" and whether a byte needs a closer look), the one of IniFile's enumerations
// (the line feed and the first "=" before it), and scanProfile's search for a name's text.
// With SSE2 (unless the build turns SIMD off with VORLEX_SIMD) they look at 16 or 32 bytes at a
// time; each has a scalar twin that gives the same answer byte by byte, which is what every
// other build runs. Inline, since the scans call them once for every line.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Whether the vector paths of the module's scans are built: SSE2, for these scans and the
// line-end scans of line_ends.cpp.
#if !defined(VORLEX_NO_SIMD) && defined(__SSE2__)
#define VORLEX_PROFILE_SSE2 1
#include <emmintrin.h>
#else
#define VORLEX_PROFILE_SSE2 0
#endif

namespace vorlex::profile_detail {

// What the scan of one line finds: its line feed (or the limit), its first "=" (or null), and
// whether it holds a byte that needs a closer look (a NUL, or a CR that ends no line).
struct LineScan {
    const char* lineFeed;
    const char* equals;
    bool odd;
};

// The scalar part of scanLine from p on, adding to what scan found before p.
[[gnu::always_inline]] inline LineScan scanLineFrom(const char* p, const char* limit,
                                                    LineScan scan) {
    for (; p < limit; ++p) {
        char c = *p;
        if (c == '\n') {
            scan.lineFeed = p;
            return scan;
        }
        if (c == '=' && scan.equals == nullptr)
            scan.equals = p;
        else if (c == '\0' || (c == '\r' && (p + 1 == limit || p[1] != '\n')))
            scan.odd = true;
    }
    return scan;
}

// Profile's scan from text for the next line feed, byte by byte.
[[gnu::always_inline]] inline LineScan scanLineScalar(const char* text, const char* limit) {
    return scanLineFrom(text, limit, LineScan{limit, nullptr, false});
}

// The same answer, 16 bytes at a time where SSE2 is built.
[[gnu::always_inline]] inline LineScan scanLine(const char* text, const char* limit) {
    LineScan scan{limit, nullptr, false};
    const char* p = text;
#if VORLEX_PROFILE_SSE2
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i equalSigns = _mm_set1_epi8('=');
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i zeros = _mm_setzero_si128();
    bool crBefore = false; // the last byte of the group before was a CR
    for (; limit - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto bits = [&](__m128i wanted) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        };
        std::uint32_t lf = bits(lineFeeds);
        std::uint32_t eq = bits(equalSigns);
        std::uint32_t cr = bits(returns);
        std::uint32_t nul = bits(zeros);
        // A CR is in order where a line feed follows it.
        std::uint32_t loneCr = cr & ~(lf >> 1);
        if (crBefore && (lf & 1u) == 0)
            scan.odd = true;
        if (lf != 0) {
            std::uint32_t before = (lf & (0u - lf)) - 1; // the bytes before the line feed
            if (scan.equals == nullptr && (eq & before) != 0)
                scan.equals = p + std::countr_zero(eq & before);
            if (((loneCr | nul) & before) != 0)
                scan.odd = true;
            scan.lineFeed = p + std::countr_zero(lf);
            return scan;
        }
        if (scan.equals == nullptr && eq != 0)
            scan.equals = p + std::countr_zero(eq);
        if (((loneCr & 0x7fffu) | nul) != 0)
            scan.odd = true;
        crBefore = (cr & 0x8000u) != 0;
    }
    if (crBefore && (p == limit || *p != '\n'))
        scan.odd = true;
#endif
    return scanLineFrom(p, limit, scan);
}

// The scalar part of a scan from text on: the first line feed up to limit (null when there is
// none), equals becoming the first "=" before it unless it names one already.
[[gnu::always_inline]] inline const char* lineFeedAndEqualsFrom(const char* text, const char* limit,
                                                                const char*& equals) {
    for (; text < limit; ++text) {
        if (*text == '\n')
            return text;
        if (*text == '=' && equals == nullptr)
            equals = text;
    }
    return nullptr;
}

// The first line feed from text up to limit, or null when there is none; equals becomes the
// first "=" before it (null when there is none). Byte by byte.
[[gnu::always_inline]] inline const char*
lineFeedAndEqualsScalar(const char* text, const char* limit, const char*& equals) {
    equals = nullptr;
    return lineFeedAndEqualsFrom(text, limit, equals);
}

// The same answer: one pass over 32-byte groups looking for both at once where SSE2 is built,
// then byte by byte.
[[gnu::always_inline]] inline const char* lineFeedAndEquals(const char* text, const char* limit,
                                                            const char*& equals) {
    equals = nullptr;
#if VORLEX_PROFILE_SSE2
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i equalSigns = _mm_set1_epi8('=');
    auto found = [](__m128i low, __m128i high, __m128i wanted) {
        auto bits = [&](__m128i bytes) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        };
        return bits(low) | bits(high) << 16;
    };
    for (; limit - text >= 32; text += 32) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
        std::uint32_t lf = found(low, high, lineFeeds);
        if (equals == nullptr) {
            std::uint32_t eq = found(low, high, equalSigns);
            if (lf != 0)
                eq &= (lf - 1) & ~lf; // the signs before the line feed
            if (eq != 0)
                equals = text + std::countr_zero(eq);
        }
        if (lf != 0)
            return text + std::countr_zero(lf);
    }
#endif
    return lineFeedAndEqualsFrom(text, limit, equals);
}

// The first place from text up to limit where needle (two bytes or more) begins, or null, by
// the string's own search.
inline const char* findTextScalar(const char* text, const char* limit, std::string_view needle) {
    std::size_t at = std::string_view(text, static_cast<std::size_t>(limit - text)).find(needle);
    return at == std::string_view::npos ? nullptr : text + at;
}

// The same answer where SSE2 is built by testing 32 places at once for the needle's first and
// last byte, and only the places that hold both for the bytes between.
inline const char* findText(const char* text, const char* limit, std::string_view needle) {
#if VORLEX_PROFILE_SSE2
    const std::size_t n = needle.size();
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    auto places = [&](const char* p) {
        __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
    };
    for (; static_cast<std::size_t>(limit - text) >= 32 + n - 1; text += 32) {
        for (std::uint32_t both = places(text) | places(text + 16) << 16; both != 0;
             both &= both - 1) {
            const char* at = text + std::countr_zero(both);
            if (std::memcmp(at + 1, needle.data() + 1, n - 2) == 0)
                return at;
        }
    }
#endif
    return findTextScalar(text, limit, needle);
}

} // namespace vorlex::profile_detail
