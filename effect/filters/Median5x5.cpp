#include "effect/filters/Median5x5.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/filters/ConstantTimeMedian.h"
#include "effect/filters/CpuFeatures.h"

namespace Effect::FilterDetail {

namespace {

constexpr int kBlock = 64;  // pixels per vector
constexpr int kR = 2;

#if defined(__x86_64__)
// Lanes of a low and b high.
ZINTRA_AVX512 inline void Order(__m512i& a, __m512i& b)
{
    const __m512i lo = _mm512_min_epu8(a, b);
    b = _mm512_max_epu8(a, b);
    a = lo;
}

// Forgetful selection: the least and the greatest of any 14 of 25 values
// (each has 13 others on one side) are never the middle one, so both are
// dropped and the next value taken in; the middle of the 23 left is that of
// the 25, and so on until three values remain, whose middle it is. Lane by
// lane, min and max only: the same bytes as sorting.
// Moves the least of v[0..S) to v[0] and the greatest to v[S - 1].
template <int S>
ZINTRA_AVX512 inline void LeastAndGreatestToEnds(__m512i* v)
{
    // Pairs: lows at even places, highs at odd ones (a last unpaired value
    // stays a candidate for both); the least of the lows to v[0].
#pragma GCC unroll 16
    for (int i = 0; i + 1 < S; i += 2)
        Order(v[i], v[i + 1]);
#pragma GCC unroll 16
    for (int i = 2; i < S; i += 2)
        Order(v[0], v[i]);
    // The greatest is now at an odd place or, for odd S, at S - 1 (the last
    // even place, whose value the chain above could only raise).
#pragma GCC unroll 16
    for (int i = 1; i < S - 1; i += 2)
        Order(v[i], v[S - 1]);
}

// Values v[0..25) in, the middle out. The round's values are v[Off..Off+S);
// it drops the least (v[Off]) and the greatest, taking value Next into the
// greatest's place.
template <int S, int Next, int Off>
ZINTRA_AVX512 inline __m512i Forget(__m512i* v)
{
    LeastAndGreatestToEnds<S>(v + Off);
    if constexpr (Next == 25) {
        static_assert(S == 3);
        return v[Off + 1];
    } else {
        v[Off + S - 1] = v[Next];
        return Forget<S - 1, Next + 1, Off + 1>(v);
    }
}

ZINTRA_AVX512 inline void MedianBlock(const BytePlane& src, int y, int x, unsigned char* out)
{
    __m512i v[25];
#pragma GCC unroll 5
    for (int dy = 0; dy < 5; ++dy) {
        const unsigned char* const row = src.Row(y + dy - kR) + x - kR;
#pragma GCC unroll 5
        for (int dx = 0; dx < 5; ++dx)
            v[5 * dy + dx] = _mm512_loadu_si512(row + dx);
    }
    _mm512_storeu_si512(out, Forget<14, 14, 0>(v));
}

ZINTRA_AVX512 void Rows(const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    const int last = cols - kR - kBlock;  // the last block's start; the first is at kR
    for (int y = y0; y < y1; ++y) {
        unsigned char* const out = dst.Row(y);
        if (y < kR || y >= rows - kR) {
            for (int x = 0; x < cols; ++x)
                out[x] = ClippedMedianAt(src, kR, y, x);
            continue;
        }
        for (int x = 0; x < kR; ++x)
            out[x] = ClippedMedianAt(src, kR, y, x);
        // The last block may overlap the one before: both write the same bytes.
        for (int x = kR;; x += kBlock) {
            const int at = std::min(x, last);
            MedianBlock(src, y, at, out + at);
            if (at == last)
                break;
        }
        for (int x = cols - kR; x < cols; ++x)
            out[x] = ClippedMedianAt(src, kR, y, x);
    }
}
#endif

}  // namespace

bool Median5x5Applies(int cols)
{
#if defined(__x86_64__)
    return cols - 2 * kR >= kBlock && UseAvx512();
#else
    (void)cols;
    return false;
#endif
}

void Median5x5Rows(const BytePlane& src, BytePlane& dst, int y0, int y1)
{
#if defined(__x86_64__)
    Rows(src, dst, y0, y1);
#else
    (void)src, (void)dst, (void)y0, (void)y1;
#endif
}

}  // namespace Effect::FilterDetail
