#include "imaging/dib_strips.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#endif

namespace imaging {

namespace {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define IMAGING_SHUFFLED_TRIPLES 1

// Five groups per 16-byte shuffle, whose 16th byte is copied as it is and rewritten by the next
// step or by the plain tail; four independent steps a round, with the rows ahead asked for
// early (the picture is usually fresh from the file, not in the cache). Returns the groups done.
// Reads and writes stay within the groups: a step runs only while six groups (18 bytes) remain.
__attribute__((target("ssse3"))) size_t ReverseTriplesShuffled(const uint8_t* from, uint8_t* to, size_t groups) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t g = 0;
    for (; g + 21 <= groups; g += 20) {
        const uint8_t* in = from + 3 * g;
        uint8_t* out = to + 3 * g;
        _mm_prefetch(reinterpret_cast<const char*>(in + 384), _MM_HINT_T0);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 15));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 30));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 45));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(a, order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 15), _mm_shuffle_epi8(b, order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 30), _mm_shuffle_epi8(c, order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 45), _mm_shuffle_epi8(d, order));
    }
    for (; g + 6 <= groups; g += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * g), _mm_shuffle_epi8(v, order));
    }
    return g;
}

bool HasShuffle() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

}  // namespace

void ReverseTriplesPlain(const uint8_t* from, uint8_t* to, size_t groups) {
    for (size_t g = 0; g < groups; ++g) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        from += 3;
        to += 3;
    }
}

void ReverseTriples(const uint8_t* from, uint8_t* to, size_t groups) {
#ifdef IMAGING_SHUFFLED_TRIPLES
    static const bool shuffle = HasShuffle();
    if (shuffle) {
        const size_t done = ReverseTriplesShuffled(from, to, groups);
        from += 3 * done;
        to += 3 * done;
        groups -= done;
    }
#endif
    ReverseTriplesPlain(from, to, groups);
}

bool CopyStripRows(StripCursor& cursor, uint8_t* destination, size_t length, Strip& strip) {
    strip = Strip{};
    if (!cursor.Pixels || cursor.Stride == 0 || cursor.Height == 0 || !destination) return false;
    if (cursor.RowsDelivered >= cursor.Height) return false;
    const size_t fit = length / cursor.Stride;
    const uint32_t left = cursor.Height - cursor.RowsDelivered;
    const uint32_t rows = fit < left ? static_cast<uint32_t>(fit) : left;
    // The strip's rows are read in the order memory holds them (its last row first), so the
    // source streams forward as a block copy does; they land top row first in the destination.
    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t i = rows - 1 - k;
        // Row r from the top is stored (height - 1 - r) rows above the first in memory.
        const uint32_t fromTop = cursor.RowsDelivered + i;
        const uint8_t* row = cursor.Pixels + static_cast<size_t>(cursor.Height - 1 - fromTop) * cursor.Stride;
        uint8_t* out = destination + static_cast<size_t>(i) * cursor.Stride;
        if (cursor.BitCount == 24) {
            ReverseTriples(row, out, cursor.Stride / 3);
        } else {
            std::memcpy(out, row, cursor.Stride);
        }
    }
    cursor.RowsDelivered += rows;
    strip.Rows = rows;
    strip.BytesWritten = static_cast<size_t>(rows) * cursor.Stride;
    strip.Last = rows > 0 && cursor.RowsDelivered == cursor.Height;
    return true;
}

}  // namespace imaging
