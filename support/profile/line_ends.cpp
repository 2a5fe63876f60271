// Line-end translation: what reading drops from a file's bytes (each CR before no line feed,
// and all from a Ctrl-Z on) and the bare line feeds a rewrite turns into CR LF.
#include <cstdint>
#include <cstring>

#include "inifile_internal.h"
#include "line_scan.h"

namespace vorlex::profile_detail {

namespace {

// The scalar part of firstDroppedOrEnd, from position i on.
std::size_t droppedOrEndFrom(const char* text, std::size_t i, std::size_t size) {
    for (; i < size; ++i)
        if (text[i] == ctrlZ || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            return i;
    return size;
}

// The scalar part of firstBareLineFeed, from position i (at least 1) on.
std::size_t bareLineFeedFrom(const char* text, std::size_t i, std::size_t size) {
    for (; i < size; ++i)
        if (text[i] == '\n' && text[i - 1] != '\r')
            return i;
    return size;
}

#if VORLEX_PROFILE_SSE2
// The bytes of a 16-byte group for which a comparison held, one bit each.
int bitsOf(__m128i compared) { return _mm_movemask_epi8(compared); }
#endif

} // namespace

std::size_t firstDroppedOrEndScalar(const char* text, std::size_t size) {
    return droppedOrEndFrom(text, 0, size);
}

// One pass over whole 16-byte groups, then byte by byte.
std::size_t firstDroppedOrEnd(const char* text, std::size_t size) {
    std::size_t i = 0;
#if VORLEX_PROFILE_SSE2
    const __m128i ctrlZs = _mm_set1_epi8(ctrlZ);
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    // The group at "at" holds a Ctrl-Z or a CR whose next byte is no line feed.
    auto found = [&](std::size_t at) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
        return _mm_or_si128(
            _mm_cmpeq_epi8(here, ctrlZs),
            _mm_andnot_si128(_mm_cmpeq_epi8(next, lineFeeds), _mm_cmpeq_epi8(here, returns)));
    };
    // Four groups at a time while all of them and the byte after them can be read.
    for (; i + 65 <= size; i += 64)
        if (bitsOf(_mm_or_si128(_mm_or_si128(found(i), found(i + 16)),
                                _mm_or_si128(found(i + 32), found(i + 48)))) != 0)
            break;
    for (; i + 17 <= size; i += 16)
        if (bitsOf(found(i)) != 0)
            break;
#endif
    return droppedOrEndFrom(text, i, size);
}

std::size_t firstBareLineFeedScalar(const char* text, std::size_t size) {
    if (size == 0 || text[0] == '\n')
        return 0;
    return bareLineFeedFrom(text, 1, size);
}

// One pass over whole 16-byte groups, then byte by byte.
std::size_t firstBareLineFeed(const char* text, std::size_t size) {
    if (size == 0 || text[0] == '\n')
        return 0;
    std::size_t i = 1;
#if VORLEX_PROFILE_SSE2
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 1));
        if (bitsOf(_mm_andnot_si128(_mm_cmpeq_epi8(before, returns),
                                    _mm_cmpeq_epi8(here, lineFeeds))) != 0)
            break;
    }
#endif
    return bareLineFeedFrom(text, i, size);
}

// Turns raw file bytes into the text the scans read, in place: cut at the first Ctrl-Z, every
// CR dropped that does not stand before a line feed. The new size; cut tells whether a Ctrl-Z
// ended the data.
std::size_t translate(char* text, std::size_t size, bool& cut) {
    cut = false;
    std::size_t to = firstDroppedOrEnd(text, size);
    std::size_t from = to;
    while (from < size) {
        if (text[from] == ctrlZ) {
            cut = true;
            break;
        }
        ++from; // the lone CR goes
        std::size_t run = firstDroppedOrEnd(text + from, size - from);
        std::memmove(text + to, text + from, run);
        to += run;
        from += run;
    }
    return to;
}

} // namespace vorlex::profile_detail
