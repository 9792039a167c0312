#include "effect/filters/Median5x5.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/CpuFeatures.h"
#include "effect/filters/ConstantTimeMedian.h"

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

// Forgetful selection: of 2m + 1 values, the least and the greatest of any
// m + 2 (each has m + 1 others on one side) are never the middle one, so both
// are dropped and the next value taken in; the middle of the 2m - 1 left is
// that of all, and so on until three values remain, whose middle it is. Lane
// by lane, min and max only: the same bytes as sorting.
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

// Values v[0..Total) in (Total odd), the middle out. The round's values are
// v[Off..Off+S); it drops the least (v[Off]) and the greatest, taking value
// Next into the greatest's place.
template <int Total, int S = (Total - 1) / 2 + 2, int Next = S, int Off = 0>
ZINTRA_AVX512 inline __m512i Forget(__m512i* v)
{
    if constexpr (Total == 1) {
        return v[0];
    } else {
        LeastAndGreatestToEnds<S>(v + Off);
        if constexpr (Next == Total) {
            static_assert(S == 3);
            return v[Off + 1];
        } else {
            v[Off + S - 1] = v[Next];
            return Forget<Total, S - 1, Next + 1, Off + 1>(v);
        }
    }
}

// Pixels x..x+63 of a row whose window (clipped to the plane) holds rows
// top..top+R-1, none of them in a corner: the rank rule takes the upper
// middle of the 5R values, which for an even count is the middle once a
// 255 (above or equal to all) joins them.
template <int R>
ZINTRA_AVX512 inline void MedianBlock(const BytePlane& src, int top, int x, unsigned char* out)
{
    constexpr int n = 5 * R, total = n % 2 ? n : n + 1;
    __m512i v[total];
#pragma GCC unroll 5
    for (int dy = 0; dy < R; ++dy) {
        const unsigned char* const row = src.Row(top + dy) + x - kR;
#pragma GCC unroll 5
        for (int dx = 0; dx < 5; ++dx)
            v[5 * dy + dx] = _mm512_loadu_si512(row + dx);
    }
    if constexpr (total > n)
        v[n] = _mm512_set1_epi8(-1);
    _mm512_storeu_si512(out, Forget<total>(v));
}

ZINTRA_AVX512 void Rows(const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    const int last = cols - kR - kBlock;  // the last block's start; the first is at kR
    for (int y = y0; y < y1; ++y) {
        unsigned char* const out = dst.Row(y);
        for (int x = 0; x < kR; ++x)
            out[x] = ClippedMedianAt(src, kR, y, x);
        const int top = std::max(0, y - kR), count = std::min(rows - 1, y + kR) - top + 1;
        // The last block may overlap the one before: both write the same bytes.
        for (int x = kR;; x += kBlock) {
            const int at = std::min(x, last);
            switch (count) {
            case 5: MedianBlock<5>(src, top, at, out + at); break;
            case 4: MedianBlock<4>(src, top, at, out + at); break;
            case 3: MedianBlock<3>(src, top, at, out + at); break;
            case 2: MedianBlock<2>(src, top, at, out + at); break;
            default: MedianBlock<1>(src, top, at, out + at); break;
            }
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
