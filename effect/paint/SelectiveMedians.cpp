#include "effect/paint/SelectiveMedians.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/CpuFeatures.h"
#include "effect/filters/ColumnScan.h"
#include "effect/filters/FilterSupport.h"

namespace Effect {

using namespace FilterDetail;

namespace {

void RequireArguments(int radius, const BytePlane& guide, const BytePlane& work, int threshold)
{
    RequireRadius(radius);
    if (threshold < 0)
        throw std::invalid_argument("negative selective-median threshold");
    RequireSameExtent(guide, work);
}

// The candidates' range around a guide value; a threshold of 255 already
// admits every level.
struct Range {
    int lo, hi;
};
inline Range RangeAround(int c, int threshold)
{
    const int t = std::min(threshold, 255);
    return {std::max(c - t, 0), std::min(c + t, 255)};
}

#define ZINTRA_INLINE __attribute__((always_inline)) inline

// Running sums of the 16 lanes, in place (each step adds the lanes S below,
// zeros shifted in). By reference: a vector return would change the ABI.
template <class V>
ZINTRA_INLINE void PrefixSums(V& v)
{
    const V z{};
    v += __builtin_shufflevector(z, v, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    v += __builtin_shufflevector(z, v, 0, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    v += __builtin_shufflevector(z, v, 0, 0, 0, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    v += __builtin_shufflevector(z, v, 0, 0, 0, 0, 0, 0, 0, 0, 16, 17, 18, 19, 20, 21, 22, 23);
}

// The lower median of the levels lo..hi of a 256-level histogram, or lo when
// they hold nothing: the smallest level whose cumulative count from lo
// reaches (n + 1) / 2. The histogram is held as 16 chunks of 16 counters
// (chunk(k) gives chunk k) with the chunk totals beside them (total[k]). Only
// the chunks at the two ends of the range and the one where the count is
// reached are read, each whole, masked to the range and summed by lanes; the
// chunks in between are counted by their totals, and the level comes from one
// comparison of a chunk's running sums.
template <class T, class Chunk>
ZINTRA_INLINE unsigned char SelectedMedian(Chunk&& chunk, const T* total, Range range)
{
    using V = typename Counts16<T>::type;
    const V lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const int k0 = range.lo >> 4, k1 = range.hi >> 4;
    V first = chunk(k0) & (V)(lane >= T(range.lo & 15));
    if (k0 == k1)
        first &= (V)(lane <= T(range.hi & 15));
    PrefixSums(first);
    V last = {};
    if (k1 > k0) {
        last = chunk(k1) & (V)(lane <= T(range.hi & 15));
        PrefixSums(last);
    }
    int inner = 0;
    for (int k = k0 + 1; k < k1; ++k)
        inner += int(total[k]);
    const int n = int(first[15]) + inner + (k1 > k0 ? int(last[15]) : 0);
    if (n == 0)
        return static_cast<unsigned char>(range.lo);
    const int need = (n + 1) / 2;
    if (need <= int(first[15]))
        return static_cast<unsigned char>(16 * k0 + BinOfRank<T>(first, T(need - 1)));
    int seen = int(first[15]);
    for (int k = k0 + 1; k < k1; ++k) {
        if (seen + int(total[k]) >= need) {
            V c = chunk(k);
            PrefixSums(c);
            return static_cast<unsigned char>(16 * k + BinOfRank<T>(c, T(need - seen - 1)));
        }
        seen += int(total[k]);
    }
    return static_cast<unsigned char>(16 * k1 + BinOfRank<T>(last, T(need - seen - 1)));
}

// The square window on the shared column scan. Every input column keeps the
// working plane's 256-level histogram of its pixels in the window's rows, in
// 16 chunks of 16 levels, and the 16 chunk totals; the window keeps the sum of
// its columns' totals at every step. Its chunks themselves are kept lazily:
// only the chunks at the two ends of a pixel's range, and the one where the
// median falls, are needed, and only those are brought up to date, from the
// columns that entered or left since each was last read (or summed afresh
// when that is cheaper); the chunks in between are counted by their totals.
// The window only moves right along a row, and every chunk starts empty at a
// row's start.
template <class T>
struct SelectiveMedianPolicy {
    using V = typename Counts16<T>::type;
    const BytePlane& guide;
    int threshold;
    ZeroedBlock fineBlock, totalBlock;
    V* F = nullptr;       // chunk k of column c: F[k * nc + c]
    T* counts = nullptr;  // F as plain counters
    V* K = nullptr;       // the chunk totals of column c: K[c]
    T* totals = nullptr;  // K as plain counters
    int nc = 0;
    V kc = {};            // the window's chunk totals
    V kf[16] = {};        // the window's chunks, as of columns s0[k]..s1[k]
    int s0[16], s1[16];

    SelectiveMedianPolicy(const BytePlane& g, int t) : guide(g), threshold(t) {}

    ZINTRA_INLINE void BeginTile(int columns)
    {
        nc = columns;
        F = fineBlock.Reset<V>(std::size_t(nc) * 16);
        counts = reinterpret_cast<T*>(F);
        K = totalBlock.Reset<V>(std::size_t(nc));
        totals = reinterpret_cast<T*>(K);
    }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v)
    {
        ++counts[(std::size_t(v >> 4) * nc + std::size_t(c)) * 16 + (v & 15)];
        ++totals[std::size_t(c) * 16 + (v >> 4)];
    }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v)
    {
        --counts[(std::size_t(v >> 4) * nc + std::size_t(c)) * 16 + (v & 15)];
        --totals[std::size_t(c) * 16 + (v >> 4)];
    }
    ZINTRA_INLINE void BeginRow()
    {
        kc = V{};
        for (int k = 0; k < 16; ++k) {
            s0[k] = 0;
            s1[k] = -1;
            kf[k] = V{};
        }
    }
    ZINTRA_INLINE void AddColumn(int c) { kc += K[c]; }
    ZINTRA_INLINE void RemoveColumn(int c) { kc -= K[c]; }

    // Chunk k of the window of columns w0..w1.
    ZINTRA_INLINE const V& Catch(int k, int w0, int w1)
    {
        const V* const column = F + std::size_t(k) * nc;
        V f = kf[k];
        int a = s0[k], b = s1[k];
        if ((w0 - a) + (w1 - b) > w1 - w0 + 1 || b < w0) {
            f = V{};
            for (int c = w0; c <= w1; ++c)
                f += column[c];
        } else {
            while (b < w1)
                f += column[++b];
            while (a < w0)
                f -= column[a++];
        }
        kf[k] = f;
        s0[k] = w0;
        s1[k] = w1;
        return kf[k];
    }

    ZINTRA_INLINE unsigned char Read(int y, int x, int, int w0, int w1)
    {
        return SelectedMedian<T>([&](int k) -> const V& { return Catch(k, w0, w1); },
                                 reinterpret_cast<const T*>(&kc), RangeAround(guide(y, x), threshold));
    }
};

#if defined(__x86_64__)
ZINTRA_AVX512_QUIET_BEGIN
// The square window in AVX-512, for 16-bit counters and thresholds up to 31
// (a range of at most 63 levels). Every input column keeps its whole
// 256-level histogram, and the window keeps its own whole at every step (one
// column added, one removed, eight vectors of 32 counters each): no chunk is
// ever stale and nothing branches on the data. A pixel's range is cut out of
// the window's histogram by two two-source permutes starting at its lowest
// level, the levels past its highest masked off; running sums over those 64
// counters give the count n and the first level whose running sum reaches
// (n + 1) / 2, which is level lo when n is 0.
struct SelectiveMedianPolicyAvx512 {
    static constexpr int kMaxThreshold = 31;
    // Output columns per tile: the columns' histograms (512 bytes each) stay
    // in the second-level cache, the ones leaving the window in the first.
    static constexpr int kColumnTile = 256;
    alignas(64) static constexpr std::uint16_t kLanes[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

    // The window's histogram, then two vectors of zeros that the permutes of
    // a range starting in the last vector read.
    alignas(64) std::uint16_t window[320] = {};
    const BytePlane& guide;
    int threshold;
    ZeroedBlock block;
    std::uint16_t* columns = nullptr;  // column c's histogram: columns + 256 * c, 64-byte aligned

    SelectiveMedianPolicyAvx512(const BytePlane& g, int t) : guide(g), threshold(t) {}

    ZINTRA_INLINE void BeginTile(int nc)
    {
        void* const raw = block.Reset<std::uint16_t>(std::size_t(nc) * 256 + 32);
        columns = reinterpret_cast<std::uint16_t*>((reinterpret_cast<std::uintptr_t>(raw) + 63) & ~std::uintptr_t(63));
    }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v) { ++columns[256 * std::size_t(c) + v]; }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v) { --columns[256 * std::size_t(c) + v]; }
    ZINTRA_INLINE const __m512i* Column(int c) const
    {
        return reinterpret_cast<const __m512i*>(columns + 256 * std::size_t(c));
    }
    // Along a row the window's histogram lives in registers, cut into
    // segments of kSegment pixels: a segment keeps only the blocks of 32
    // levels that its pixels' ranges reach (from its guide's least and
    // greatest value), summed afresh at its start and stored at each step
    // for the reads of the ranges; levels outside them are never read.
    static constexpr int kSegment = 64;
    ZINTRA_AVX512 inline void ScanRow(const RowSpan& span, unsigned char* out)
    {
        for (int x0 = span.x0; x0 < span.x1; x0 += kSegment) {
            const int x1 = std::min(x0 + kSegment, span.x1);
            int least, most;
            GuideSpan(guide.Row(span.y) + x0, x1 - x0, least, most);
            const int b0 = RangeAround(least, threshold).lo >> 5;
            switch ((RangeAround(most, threshold).hi >> 5) - b0) {
            case 0: ScanSegment<1>(span, x0, x1, b0, out); break;
            case 1: ScanSegment<2>(span, x0, x1, b0, out); break;
            case 2: ScanSegment<3>(span, x0, x1, b0, out); break;
            case 3: ScanSegment<4>(span, x0, x1, b0, out); break;
            case 4: ScanSegment<5>(span, x0, x1, b0, out); break;
            case 5: ScanSegment<6>(span, x0, x1, b0, out); break;
            case 6: ScanSegment<7>(span, x0, x1, b0, out); break;
            default: ScanSegment<8>(span, x0, x1, b0, out); break;
            }
        }
    }

    // Pixels [x0, x1) of the row with blocks b0..b0+N-1 of the window. What
    // the steps read is held in locals: the stores of the results (bytes)
    // could otherwise alias it and force it to be read again at every pixel.
    template <int N>
    ZINTRA_AVX512 inline void ScanSegment(const RowSpan& row, int x0, int x1, int b0, unsigned char* out)
    {
        const RowSpan span = row;
        const __m512i* const blocks = Column(0) + b0;  // column c's blocks: blocks + 8 * c
        const unsigned char* const centre = guide.Row(span.y);
        const int t = threshold;
        __m512i w[N];
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
            w[k] = _mm512_setzero_si512();
        const int w0 = std::max(0, x0 - span.r) - span.c0, w1 = std::min(span.cols - 1, x0 + span.r) - span.c0;
        for (int c = w0; c <= w1; ++c) {
            const __m512i* const h = blocks + 8 * std::size_t(c);
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k)
                w[k] = _mm512_add_epi16(w[k], _mm512_load_si512(h + k));
        }
        __m512i* const kept = reinterpret_cast<__m512i*>(window) + b0;
        for (int x = x0; x < x1; ++x) {
            if (x > x0) {
                if (const int c = span.Entering(x); c >= 0) {
                    const __m512i* const h = blocks + 8 * std::size_t(c);
#pragma GCC unroll 8
                    for (int k = 0; k < N; ++k)
                        w[k] = _mm512_add_epi16(w[k], _mm512_load_si512(h + k));
                }
                if (const int c = span.Leaving(x); c >= 0) {
                    const __m512i* const h = blocks + 8 * std::size_t(c);
#pragma GCC unroll 8
                    for (int k = 0; k < N; ++k)
                        w[k] = _mm512_sub_epi16(w[k], _mm512_load_si512(h + k));
                }
            }
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k)
                _mm512_store_si512(kept + k, w[k]);
            out[x] = Select(centre[x], t);
        }
    }

    // The least and greatest of count (1 to 64) bytes at g.
    ZINTRA_AVX512 static inline void GuideSpan(const unsigned char* g, int count, int& least, int& most)
    {
        const __mmask64 k = _bzhi_u64(~0ull, unsigned(count));
        // Bytes past count read as 255 for the least, as 0 (inverted: 255)
        // for the greatest.
        const __m512i low = _mm512_mask_loadu_epi8(_mm512_set1_epi8(-1), k, g);
        const __m512i high = _mm512_xor_si512(_mm512_maskz_loadu_epi8(k, g), _mm512_set1_epi8(-1));
        least = LeastByte(low);
        most = 255 - LeastByte(high);
    }
    ZINTRA_AVX512 static inline int LeastByte(__m512i v)
    {
        const __m256i a = _mm256_min_epu8(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
        __m128i b = _mm_min_epu8(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        b = _mm_min_epu8(b, _mm_srli_epi16(b, 8));  // each word's low byte: the least of its two
        return _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(b, _mm_set1_epi16(0xFF)))) & 0xFFFF;
    }

    // Running sums of the 32 lanes: each step adds the lanes d below.
    ZINTRA_AVX512 static inline __m512i RunningSums(__m512i v)
    {
        for (int d = 1; d < 32; d *= 2)
            v = _mm512_add_epi16(v, _mm512_maskz_permutexvar_epi16(~0u << d, _mm512_loadu_si512(kLanes + 32 - d), v));
        return v;
    }

    ZINTRA_AVX512 inline unsigned char Select(int centre, int t)
    {
        const Range range = RangeAround(centre, t);
        const unsigned last = unsigned(range.hi - range.lo);  // lanes 0..last are the range's
        const __m512i* const w = reinterpret_cast<const __m512i*>(window) + (range.lo >> 5);
        const __m512i from = _mm512_loadu_si512(kLanes + (range.lo & 31));
        __m512i a = _mm512_maskz_permutex2var_epi16(_bzhi_u32(~0u, last + 1), w[0], from, w[1]);
        __m512i b = _mm512_maskz_permutex2var_epi16(last > 31 ? _bzhi_u32(~0u, last - 31) : 0u, w[1], from, w[2]);
        const __m512i top = _mm512_set1_epi16(31);
        a = RunningSums(a);
        b = _mm512_add_epi16(RunningSums(b), _mm512_permutexvar_epi16(top, a));
        // (n + 1) / 2 without overflow at n = 65535.
        const __m512i need = _mm512_avg_epu16(_mm512_permutexvar_epi16(top, b), _mm512_setzero_si512());
        const std::uint64_t reached = std::uint64_t(_cvtmask32_u32(_mm512_cmpge_epu16_mask(a, need))) |
                                      std::uint64_t(_cvtmask32_u32(_mm512_cmpge_epu16_mask(b, need))) << 32;
        return static_cast<unsigned char>(range.lo + int(_tzcnt_u64(reached)));
    }
};
ZINTRA_AVX512_QUIET_END
#endif

// Rows [y0, y1) of the square-window kernel, windows clipped to the whole
// plane, with counters wide enough for its windows.
void SquareRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold, BytePlane& dst, int y0,
                int y1)
{
    const int r = EffectiveRadius(radius, work.Rows(), work.Cols());
#if defined(__x86_64__)
    if (UseAvx512() && threshold <= SelectiveMedianPolicyAvx512::kMaxThreshold &&
        !NeedsWideCounters(r, work.Rows(), work.Cols())) {
        if (work.Empty() || y0 >= y1)
            return;
        SelectiveMedianPolicyAvx512 policy(guide, threshold);
        return ScanColumnsAvx512(work, r, policy, dst, y0, y1);
    }
#endif
    if (NeedsWideCounters(r, work.Rows(), work.Cols())) {
        SelectiveMedianPolicy<std::uint32_t> policy(guide, threshold);
        RunColumnScan(work, r, policy, dst, y0, y1);
    } else {
        SelectiveMedianPolicy<std::uint16_t> policy(guide, threshold);
        RunColumnScan(work, r, policy, dst, y0, y1);
    }
}

// Line windows: many lines (columns of a tile, or rows of a block) step
// together, each with its own 256-level histogram. Every line is read once
// before any is updated again, so each counter's update has settled before
// the chunk holding it is read whole. Positions [p0, p1) of lines of length
// len are filled; windows are clipped to the line.
template <class T, class Work, class Guide, class Put>
ZINTRA_INLINE void StepLines(int lines, int len, int r, int p0, int p1, int threshold, Work work, Guide guide,
                             Put put)
{
    using V = typename Counts16<T>::type;
    ZeroedBlock block;
    // Per line 16 chunks of counters, then their 16 totals.
    V* const hist = block.Reset<V>(std::size_t(lines) * 17);
    T* const counts = reinterpret_cast<T*>(hist);
    auto add = [&](int i, unsigned char v) __attribute__((always_inline)) {
        T* const line = counts + 272 * std::size_t(i);
        ++line[v];
        ++line[256 + (v >> 4)];
    };
    auto remove = [&](int i, unsigned char v) __attribute__((always_inline)) {
        T* const line = counts + 272 * std::size_t(i);
        --line[v];
        --line[256 + (v >> 4)];
    };
    for (int q = std::max(0, p0 - r); q <= std::min(len - 1, p0 + r); ++q)
        for (int i = 0; i < lines; ++i)
            add(i, work(i, q));
    for (int p = p0; p < p1; ++p) {
        for (int i = 0; i < lines; ++i) {
            const V* const chunks = hist + 17 * std::size_t(i);
            put(i, p,
                SelectedMedian<T>([&](int k) -> const V& { return chunks[k]; },
                                  reinterpret_cast<const T*>(chunks + 16), RangeAround(guide(i, p), threshold)));
        }
        if (p + 1 == p1)
            break;
        if (p - r >= 0)
            for (int i = 0; i < lines; ++i)
                remove(i, work(i, p - r));
        if (p + r + 1 < len)
            for (int i = 0; i < lines; ++i)
                add(i, work(i, p + r + 1));
    }
}

// Lines of rows [y0, y1): blocks of rows stepped along the columns, or tiles
// of columns stepped down the rows.
template <class T>
ZINTRA_INLINE void LineRowsBody(int r, const BytePlane& guide, const BytePlane& work, int threshold, int horizontal,
                                BytePlane& dst, int y0, int y1)
{
    const int rows = work.Rows(), cols = work.Cols();
    if (horizontal) {
        constexpr int kBlock = 16;  // rows stepped together
        for (int b0 = y0; b0 < y1; b0 += kBlock)
            StepLines<T>(
                std::min(kBlock, y1 - b0), cols, r, 0, cols, threshold,
                [&](int i, int q) __attribute__((always_inline)) { return work.Row(b0 + i)[q]; },
                [&](int i, int p) __attribute__((always_inline)) { return guide.Row(b0 + i)[p]; },
                [&](int i, int p, unsigned char v) __attribute__((always_inline)) { dst.Row(b0 + i)[p] = v; });
    } else {
        constexpr int kTile = 64;  // columns stepped together: their histograms stay in cache
        for (int x0 = 0; x0 < cols; x0 += kTile)
            StepLines<T>(
                std::min(kTile, cols - x0), rows, r, y0, y1, threshold,
                [&](int i, int q) __attribute__((always_inline)) { return work.Row(q)[x0 + i]; },
                [&](int i, int p) __attribute__((always_inline)) { return guide.Row(p)[x0 + i]; },
                [&](int i, int p, unsigned char v) __attribute__((always_inline)) { dst.Row(p)[x0 + i] = v; });
    }
}

// Built for the baseline and for AVX2 (whole 16-counter chunks per
// instruction), picked at run time as the column scan does.
template <class T>
void LineRowsBaseline(int r, const BytePlane& guide, const BytePlane& work, int threshold, int horizontal,
                      BytePlane& dst, int y0, int y1)
{
    LineRowsBody<T>(r, guide, work, threshold, horizontal, dst, y0, y1);
}

#if defined(__x86_64__)
template <class T>
__attribute__((target("avx2"))) void LineRowsAvx2(int r, const BytePlane& guide, const BytePlane& work,
                                                  int threshold, int horizontal, BytePlane& dst, int y0, int y1)
{
    LineRowsBody<T>(r, guide, work, threshold, horizontal, dst, y0, y1);
}
#endif

template <class T>
void LineRowsWith(int r, const BytePlane& guide, const BytePlane& work, int threshold, int horizontal,
                  BytePlane& dst, int y0, int y1)
{
#if defined(__x86_64__)
    if (UseAvx2())
        return LineRowsAvx2<T>(r, guide, work, threshold, horizontal, dst, y0, y1);
#endif
    LineRowsBaseline<T>(r, guide, work, threshold, horizontal, dst, y0, y1);
}

void LineRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold, int horizontal,
              BytePlane& dst, int y0, int y1)
{
    if (work.Empty() || y0 >= y1)
        return;
    const int r = EffectiveRadius(radius, work.Rows(), work.Cols());
    const int longest = std::min(2 * r + 1, horizontal ? work.Cols() : work.Rows());
    if (longest > 65535)
        LineRowsWith<std::uint32_t>(r, guide, work, threshold, horizontal, dst, y0, y1);
    else
        LineRowsWith<std::uint16_t>(r, guide, work, threshold, horizontal, dst, y0, y1);
}

}  // namespace

BytePlane SelectiveMedianHistogram(int radius, const BytePlane& guide, const BytePlane& work, int threshold)
{
    RequireArguments(radius, guide, work, threshold);
    BytePlane dst(guide.Rows(), guide.Cols());
    SquareRows(radius, guide, work, threshold, dst, 0, guide.Rows());
    return dst;
}

BytePlane SelectiveMedianQuickselect(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                     int horizontal)
{
    RequireArguments(radius, guide, work, threshold);
    BytePlane dst(guide.Rows(), guide.Cols());
    LineRows(radius, guide, work, threshold, horizontal, dst, 0, guide.Rows());
    return dst;
}

int FlatShadedHighBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const GuidedBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& g, const BytePlane& w) { return SelectiveMedianHistogram(job.radius, g, w, job.thresh); },
        job.guide, job.work);
    return 0;
}

int FlatShadedFastBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const GuidedAxisBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.horizontal ? 0 : job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& g, const BytePlane& w) {
            return SelectiveMedianQuickselect(job.radius, g, w, job.thresh, job.horizontal);
        },
        job.guide, job.work);
    return 0;
}

BytePlane SelectiveMedianHistogramBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                         const BytePlane& work, int threshold)
{
    RequireArguments(radius, guide, work, threshold);
    return FillInBandsWith<unsigned char>(plan, Halo(radius, guide.Rows()), guide.Rows(), guide.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            SquareRows(radius, guide, work, threshold, dst, y0, y1);
        });
}

BytePlane SelectiveMedianQuickselectBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                           const BytePlane& work, int threshold, int horizontal)
{
    RequireArguments(radius, guide, work, threshold);
    return FillInBandsWith<unsigned char>(plan, Halo(radius, guide.Rows()), guide.Rows(), guide.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            LineRows(radius, guide, work, threshold, horizontal, dst, y0, y1);
        });
}

void SelectiveMedianHistogramRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                  BytePlane& dst, int y0, int y1)
{
    SquareRows(radius, guide, work, threshold, dst, y0, y1);
}

void SelectiveMedianQuickselectRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                    int horizontal, BytePlane& dst, int y0, int y1)
{
    LineRows(radius, guide, work, threshold, horizontal, dst, y0, y1);
}

void RequireSelectiveMedianArguments(int radius, const BytePlane& guide, const BytePlane& work, int threshold)
{
    RequireArguments(radius, guide, work, threshold);
}

}  // namespace Effect

#undef ZINTRA_INLINE
