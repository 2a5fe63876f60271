// The line scan of IniFile's enumerations: the first line feed of a text and the first "="
// before it, found in one pass. With SSE2 (unless the build turns SIMD off with VORLEX_SIMD)
// it looks at 32 bytes at a time; its scalar twin gives the same answer byte by byte and is
// what every other build runs. Inline, since the enumerations call it once for every line.
#pragma once

#include <bit>
#include <cstdint>

// Whether the vector paths of IniFile's scans are built: SSE2, for this scan and the line-end
// scans of line_ends.cpp.
#if !defined(VORLEX_NO_SIMD) && defined(__SSE2__)
#define VORLEX_PROFILE_SSE2 1
#include <emmintrin.h>
#else
#define VORLEX_PROFILE_SSE2 0
#endif

namespace vorlex::profile_detail {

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

} // namespace vorlex::profile_detail
