#include "effect/filters/RangeMeanSmallWindow.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/CpuFeatures.h"

namespace Effect::FilterDetail {

namespace {

constexpr int kBlock = 64;  // pixels per vector

#if defined(__x86_64__)
ZINTRA_AVX512_QUIET_BEGIN

// The mean as the histogram forms divide it: single precision, + 0.5,
// truncated, at most 255 (a count of 0 comes with a sum of 0).
inline unsigned char Mean(int sum, int n)
{
    const float v = float(sum) / float(std::max(n, 1)) + 0.5f;
    return v >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(v));
}

// One pixel's clipped window, the rule itself: for the columns whose windows
// the blocks do not hold whole.
unsigned char MeanAt(int r, const BytePlane& guide, const BytePlane& work, int t, int y, int x)
{
    const int g = guide(y, x), lo = std::max(g - t, 0), hi = std::min(g + t, 255);
    int n = 0, sum = 0;
    for (int v = std::max(0, y - r); v <= std::min(work.Rows() - 1, y + r); ++v)
        for (int u = std::max(0, x - r); u <= std::min(work.Cols() - 1, x + r); ++u)
            if (const int p = work(v, u); p >= lo && p <= hi) {
                ++n;
                sum += p;
            }
    return Mean(sum, n);
}

// Pixels x..x+63 of row y (their windows' columns inside the plane): each
// window pixel in range counts in a byte lane and adds its level to 16-bit
// sums kept apart for even and odd pixels; the means are divided sixteen at
// a time.
ZINTRA_AVX512 inline void MeanBlock(int r, const BytePlane& guide, const BytePlane& work, __m512i t, int y, int x,
                                    unsigned char* out)
{
    const __m512i g = _mm512_loadu_si512(guide.Row(y) + x);
    const __m512i lo = _mm512_subs_epu8(g, t);
    const __m512i width = _mm512_sub_epi8(_mm512_adds_epu8(g, t), lo);
    const __m512i low = _mm512_set1_epi16(0x00FF), minusOne = _mm512_set1_epi8(-1);
    __m512i n = _mm512_setzero_si512(), even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
    for (int v = std::max(0, y - r); v <= std::min(work.Rows() - 1, y + r); ++v) {
        const unsigned char* const p = work.Row(v) + x - r;
        for (int d = 0; d <= 2 * r; ++d) {
            const __m512i w = _mm512_loadu_si512(p + d);
            const __mmask64 in = _mm512_cmple_epu8_mask(_mm512_sub_epi8(w, lo), width);
            n = _mm512_mask_sub_epi8(n, in, n, minusOne);
            const __m512i kept = _mm512_maskz_mov_epi8(in, w);
            even = _mm512_add_epi16(even, _mm512_and_si512(kept, low));
            odd = _mm512_add_epi16(odd, _mm512_srli_epi16(kept, 8));
        }
    }
    // The sums back in pixel order: word i of the first half from even[i / 2]
    // or odd[i / 2], of the second from lane 16 on.
    alignas(64) static constexpr std::uint16_t kInterleave[64] = {
        0,  32, 1,  33, 2,  34, 3,  35, 4,  36, 5,  37, 6,  38, 7,  39, 8,  40, 9,  41, 10, 42,
        11, 43, 12, 44, 13, 45, 14, 46, 15, 47, 16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53,
        22, 54, 23, 55, 24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
    const __m512i sums[2] = {_mm512_permutex2var_epi16(even, _mm512_load_si512(kInterleave), odd),
                             _mm512_permutex2var_epi16(even, _mm512_load_si512(kInterleave + 32), odd)};
    for (int q = 0; q < 4; ++q) {
        const __m512i sum = _mm512_cvtepu16_epi32(q % 2 ? _mm512_extracti64x4_epi64(sums[q / 2], 1)
                                                        : _mm512_castsi512_si256(sums[q / 2]));
        __m128i part;
        switch (q) {  // the extract takes a constant
        case 0: part = _mm512_extracti32x4_epi32(n, 0); break;
        case 1: part = _mm512_extracti32x4_epi32(n, 1); break;
        case 2: part = _mm512_extracti32x4_epi32(n, 2); break;
        default: part = _mm512_extracti32x4_epi32(n, 3); break;
        }
        const __m512i count = _mm512_max_epi32(_mm512_cvtepu8_epi32(part), _mm512_set1_epi32(1));
        const __m512 mean = _mm512_add_ps(_mm512_div_ps(_mm512_cvtepi32_ps(sum), _mm512_cvtepi32_ps(count)),
                                          _mm512_set1_ps(0.5f));
        const __m512i bytes = _mm512_cvttps_epi32(_mm512_min_ps(mean, _mm512_set1_ps(255.0f)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q), _mm512_cvtepi32_epi8(bytes));
    }
}

ZINTRA_AVX512 void Rows(int r, const BytePlane& guide, const BytePlane& work, int thresh, BytePlane& dst, int y0,
                        int y1)
{
    const int cols = work.Cols(), t = std::min(thresh, 255);
    const __m512i tv = _mm512_set1_epi8(static_cast<char>(t));
    const int last = cols - r - kBlock;  // the last block's start; the first is at r
    for (int y = y0; y < y1; ++y) {
        unsigned char* const out = dst.Row(y);
        for (int x = 0; x < r; ++x)
            out[x] = MeanAt(r, guide, work, t, y, x);
        // The last block may overlap the one before: both write the same bytes.
        for (int x = r;; x += kBlock) {
            const int at = std::min(x, last);
            MeanBlock(r, guide, work, tv, y, at, out + at);
            if (at == last)
                break;
        }
        for (int x = cols - r; x < cols; ++x)
            out[x] = MeanAt(r, guide, work, t, y, x);
    }
}

ZINTRA_AVX512_QUIET_END
#endif

}  // namespace

bool RangeMeanSmallApplies(int r, int thresh, int cols)
{
#if defined(__x86_64__)
    return r <= kSmallRangeMeanRadius && thresh >= 0 && cols - 2 * r >= kBlock && UseAvx512();
#else
    (void)r, (void)thresh, (void)cols;
    return false;
#endif
}

void RangeMeanSmallRows(int r, const BytePlane& guide, const BytePlane& work, int thresh, BytePlane& dst, int y0,
                        int y1)
{
#if defined(__x86_64__)
    Rows(r, guide, work, thresh, dst, y0, y1);
#else
    (void)r, (void)guide, (void)work, (void)thresh, (void)dst, (void)y0, (void)y1;
#endif
}

}  // namespace Effect::FilterDetail
