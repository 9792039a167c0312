#include "effect/filters/RangeMeanFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/ColumnScan.h"
#include "effect/filters/RangeMeanSmallWindow.h"
#include "effect/filters/RangeMeanSquare.h"

namespace Effect {

using namespace FilterDetail;

namespace {

inline unsigned char MeanOf(std::int64_t sum, std::int64_t n)
{
    return n > 0 ? RoundToByte(float(sum) / float(n)) : 0;
}

// Threshold range [lo, hi] of levels around g; empty (lo > hi) for t < 0.
inline void RangeAround(int g, int thresh, int& lo, int& hi)
{
    if (thresh < 0) {
        lo = 1;
        hi = 0;
        return;
    }
    const int t = std::min(thresh, 255);
    lo = std::max(g - t, 0);
    hi = std::min(g + t, 255);
}

#define ZINTRA_INLINE __attribute__((always_inline)) inline

// Square window on the column scan. Each column keeps the working plane's
// 256-level histogram in 16 chunks of 16 levels. A pixel's range [lo, hi]
// touches few chunks (at most three for thresholds up to 15), and only those
// chunks of the window's histogram are brought up to date, from the columns
// that entered or left since each was last used. T: 16-bit counters for
// windows below 32768 pixels (their counts and level sums are then taken with
// signed 16-bit multiply-adds, and their means divided a row at a time),
// 32-bit ones beyond. Avx2: the instance run by the AVX2 build of the scan,
// whose reads take a whole chunk per instruction.
template <class T, bool Avx2>
struct RangeMeanPolicy {
    using V = typename Counts16<T>::type;
    const BytePlane& guide;
    int thresh;
    ZeroedBlock block;
    V* F = nullptr;  // chunk k of column c: F[k * nc + c]
    T* counts = nullptr;  // F as plain counters: stores through it cannot alias the members
    int nc = 0;
    alignas(64) V kf[16] = {};  // the window's chunks, as of columns s0[k]..s1[k]
    int s0[16], s1[16];
    int p0 = -1, p1 = -1;  // the previous pixel's window (none at the start of a row)
    std::vector<std::int32_t> deferred;  // 16-bit counters: a tile's worth of level sums, then of counts
    std::int32_t* rowSum = nullptr;
    std::int32_t* rowN = nullptr;
    int pending = 0;  // pixels of the row deferred so far

    RangeMeanPolicy(const BytePlane& g, int t) : guide(g), thresh(t) {}

    ZINTRA_INLINE void BeginTile(int columns)
    {
        nc = columns;
        // On a 64-byte boundary: no chunk straddles two cache lines.
        const auto base = reinterpret_cast<std::uintptr_t>(block.Reset<V>(std::size_t(nc) * 16 + 2));
        F = reinterpret_cast<V*>((base + 63) & ~std::uintptr_t(63));
        counts = reinterpret_cast<T*>(F);
        if constexpr (sizeof(T) == 2) {
            deferred.resize(2 * std::size_t(nc));  // the tile's output columns are at most its input ones
            rowSum = deferred.data();
            rowN = rowSum + nc;
        }
    }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v) { ++counts[(std::size_t(v >> 4) * nc + c) * 16 + (v & 15)]; }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v)
    {
        --counts[(std::size_t(v >> 4) * nc + c) * 16 + (v & 15)];
    }
    ZINTRA_INLINE void BeginRow()
    {
        std::fill_n(s0, 16, 1);  // s0 > s1: nothing held yet
        std::fill_n(s1, 16, 0);
        p0 = p1 = -1;
    }
    // 16-bit counters: each pixel's level sum and count wait for the row's
    // end, where the divisions run together (lane by lane, the same
    // single-precision operations as MeanOf).
    ZINTRA_INLINE void Defer(std::int32_t sum, std::int32_t n)
    {
        rowSum[pending] = sum;
        rowN[pending] = n;
        ++pending;
    }
    // Pixels i0..count-1 of the row, at out.
    ZINTRA_INLINE void FinishScalar(unsigned char* out, int i0, int count)
    {
        for (int i = i0; i < count; ++i) {
            // n = 0 comes with sum = 0: 0 / 1 + 0.5 truncates to 0. The mean
            // is never below 0, so only the top end needs saturating.
            const float v = float(rowSum[i]) / float(std::max(rowN[i], 1)) + 0.5f;
            out[i - i0] = v >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(v));
        }
    }
    ZINTRA_INLINE void FinishRow(unsigned char* out, int count)
    {
        if constexpr (sizeof(T) == 2) {
#if defined(__x86_64__)
            if constexpr (Avx2)
                Finish256(out, count);
            else
#endif
                FinishScalar(out, 0, count);
        }
        pending = 0;
    }
    ZINTRA_INLINE void AddColumn(int) {}
    ZINTRA_INLINE void RemoveColumn(int) {}

    // Chunk k of the window's histogram over columns w0..w1.
    // Also copied to out: the reads then take it from the register just
    // written rather than back through memory.
    ZINTRA_INLINE void Chunk(int k, int w0, int w1, V& out)
    {
        const V* const column = F + std::size_t(k) * nc;
        V h = kf[k];
        if (s0[k] == p0 && s1[k] == p1) {
            // Held the previous pixel's window: the scan moves each end by at
            // most one column, the common case by far.
            if (w1 != p1)
                h += column[w1];
            if (w0 != p0)
                h -= column[p0];
        } else if (s0[k] <= s1[k] && w0 <= s1[k] + 1 && (w0 - s0[k]) + (w1 - s1[k]) < w1 - w0 + 1) {
            for (int c = s0[k]; c < w0; ++c)
                h -= column[c];
            for (int c = s1[k] + 1; c <= w1; ++c)
                h += column[c];
        } else {
            h = V{};
            for (int c = w0; c <= w1; ++c)
                h += column[c];
        }
        s0[k] = w0;
        s1[k] = w1;
        kf[k] = h;
        out = h;
    }

#if defined(__x86_64__)
    __attribute__((target("avx2"))) unsigned char Read256(int lo, int hi, int w0, int w1)
    {
        // Counts summed level by level over the chunks (at most the window's
        // pixels, so 16 bits hold them), level sums in 32-bit lanes.
        __m256i n = _mm256_setzero_si256(), sum = _mm256_setzero_si256();
        const __m256i below = _mm256_set1_epi16(short(lo - 1)), above = _mm256_set1_epi16(short(hi + 1)),
                      iota = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (int k = lo >> 4; k <= (hi >> 4); ++k) {
            V h;
            Chunk(k, w0, w1, h);
            __m256i c;
            std::memcpy(&c, &h, 32);
            const __m256i level = _mm256_add_epi16(_mm256_set1_epi16(short(16 * k)), iota);
            const __m256i in = _mm256_and_si256(_mm256_cmpgt_epi16(level, below), _mm256_cmpgt_epi16(above, level));
            c = _mm256_and_si256(c, in);
            n = _mm256_add_epi16(n, c);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(c, level));
        }
        // Both totals from one reduction: [n n s s] pairs per half, then halves, then pairs.
        const __m256i pairs = _mm256_hadd_epi32(_mm256_madd_epi16(n, _mm256_set1_epi16(1)), sum);
        __m128i t = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0xB1));
        Defer(_mm_extract_epi32(t, 2), _mm_cvtsi128_si32(t));
        return 0;
    }

    // The row's means, eight lanes at a time.
    __attribute__((target("avx2"))) void Finish256(unsigned char* out, int count)
    {
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            __m256i s, m;
            std::memcpy(&s, rowSum + i, 32);
            std::memcpy(&m, rowN + i, 32);
            const __m256 v = _mm256_add_ps(
                _mm256_div_ps(_mm256_cvtepi32_ps(s), _mm256_cvtepi32_ps(_mm256_max_epi32(m, _mm256_set1_epi32(1)))),
                _mm256_set1_ps(0.5f));
            const __m256i b = _mm256_cvttps_epi32(_mm256_min_ps(v, _mm256_set1_ps(255.0f)));
            const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
            const __m128i bytes = _mm_packus_epi16(w, w);
            std::memcpy(out + i, &bytes, 8);
        }
        FinishScalar(out + i, i, count);
    }
#endif

    ZINTRA_INLINE unsigned char Read(int y, int x, int, int w0, int w1)
    {
        int lo, hi;
        RangeAround(guide(y, x), thresh, lo, hi);
        unsigned char out = 0;
        if (lo <= hi)
            out = ReadRange(lo, hi, w0, w1);
        else if constexpr (sizeof(T) == 2)
            Defer(0, 0);
        p0 = w0;  // every pixel records its window, whether or not it read chunks
        p1 = w1;
        return out;
    }

    ZINTRA_INLINE unsigned char ReadRange(int lo, int hi, int w0, int w1)
    {
#if defined(__x86_64__)
        if constexpr (Avx2 && sizeof(T) == 2)
            return Read256(lo, hi, w0, w1);
#endif
#if defined(__SSE2__)
        if constexpr (sizeof(T) == 2) {
            __m128i n = _mm_setzero_si128(), sum = _mm_setzero_si128();
            const __m128i ones = _mm_set1_epi16(1), below = _mm_set1_epi16(short(lo - 1)),
                          above = _mm_set1_epi16(short(hi + 1));
            for (int k = lo >> 4; k <= (hi >> 4); ++k) {
                V h;
                Chunk(k, w0, w1, h);
                for (int half = 0; half < 2; ++half) {
                    __m128i c;
                    std::memcpy(&c, reinterpret_cast<const char*>(&h) + 16 * half, 16);
                    const __m128i level = _mm_add_epi16(_mm_set1_epi16(short(16 * k + 8 * half)),
                                                        _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
                    const __m128i in = _mm_and_si128(_mm_cmpgt_epi16(level, below), _mm_cmpgt_epi16(above, level));
                    c = _mm_and_si128(c, in);
                    n = _mm_add_epi32(n, _mm_madd_epi16(c, ones));
                    sum = _mm_add_epi32(sum, _mm_madd_epi16(c, level));
                }
            }
            // Horizontal sums of the four 32-bit lanes.
            n = _mm_add_epi32(n, _mm_shuffle_epi32(n, 0x4E));
            n = _mm_add_epi32(n, _mm_shuffle_epi32(n, 0xB1));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
            Defer(_mm_cvtsi128_si32(sum), _mm_cvtsi128_si32(n));
            return 0;
        }
#endif
        std::int64_t n = 0, sum = 0;
        for (int k = lo >> 4; k <= (hi >> 4); ++k) {
            V h;
            Chunk(k, w0, w1, h);
            for (int i = std::max(lo, 16 * k); i <= std::min(hi, 16 * k + 15); ++i) {
                n += h[i & 15];
                sum += std::int64_t(h[i & 15]) * i;
            }
        }
        if constexpr (sizeof(T) == 2) {
            Defer(std::int32_t(sum), std::int32_t(n));
            return 0;
        }
        return MeanOf(sum, n);
    }
};

// The scan for counters T, its AVX2 build picked at run time as RunColumnScan
// does (the AVX2 reads need a policy instance of their own).
template <class T>
void RunRangeMeanScan(const BytePlane& work, int r, const BytePlane& guide, int thresh, BytePlane& dst, int y0,
                      int y1)
{
    if (work.Empty() || y0 >= y1)
        return;
#if defined(__x86_64__)
    if (UseAvx2()) {
        RangeMeanPolicy<T, true> policy(guide, thresh);
        return ScanColumnsAvx2(work, r, policy, dst, y0, y1);
    }
#endif
    RangeMeanPolicy<T, false> policy(guide, thresh);
    ScanColumnsBaseline(work, r, policy, dst, y0, y1);
}

#undef ZINTRA_INLINE

// Rows [y0, y1) of the square-window mean, counters chosen by window size.
void SquareRows(int radius, const BytePlane& guide, const BytePlane& work, int thresh, BytePlane& dst, int y0, int y1)
{
    const int rows = guide.Rows(), cols = guide.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    if (RangeMeanSmallApplies(r, thresh, cols))
        return RangeMeanSmallRows(r, guide, work, thresh, dst, y0, y1);
    const long long window = std::min<long long>(rows, 2LL * r + 1) * std::min<long long>(cols, 2LL * r + 1);
    if (window > 32767)
        RunRangeMeanScan<std::uint32_t>(work, r, guide, thresh, dst, y0, y1);
    else
        RunRangeMeanScan<std::uint16_t>(work, r, guide, thresh, dst, y0, y1);
}

BytePlane Square(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    BytePlane dst(guide.Rows(), guide.Cols());
    SquareRows(radius, guide, work, thresh, dst, 0, guide.Rows());
    return dst;
}

BytePlane SquareBanded(const BandPlan& plan, int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    return FillInBandsWith<unsigned char>(plan, Halo(radius, guide.Rows()), guide.Rows(), guide.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            SquareRows(radius, guide, work, thresh, dst, y0, y1);
        });
}

}  // namespace

BytePlane FilterDetail::RangeMeanSquare(int r, const BytePlane& guide, const BytePlane& work, int thresh, bool wide)
{
    BytePlane dst(guide.Rows(), guide.Cols());
    if (wide)
        RunRangeMeanScan<std::uint32_t>(work, r, guide, thresh, dst, 0, guide.Rows());
    else
        RunRangeMeanScan<std::uint16_t>(work, r, guide, thresh, dst, 0, guide.Rows());
    return dst;
}

namespace {

// Line window: its taps summed directly, the loop bounds clipped to the plane.
BytePlane Line(int radius, const BytePlane& guide, const BytePlane& work, int thresh, int horizontal)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    const int rows = guide.Rows(), cols = guide.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    BytePlane dst(rows, cols);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* g = guide.Row(y);
        unsigned char* out = dst.Row(y);
        for (int x = 0; x < cols; ++x) {
            int lo, hi;
            RangeAround(g[x], thresh, lo, hi);
            std::int64_t sum = 0, n = 0;
            if (horizontal) {
                const unsigned char* w = work.Row(y);
                for (int u = std::max(0, x - r), u1 = std::min(cols - 1, x + r); u <= u1; ++u) {
                    const int v = w[u];
                    const bool in = v >= lo && v <= hi;
                    sum += in ? v : 0;
                    n += in;
                }
            } else {
                const unsigned char* w = work.Data() + x;
                for (int v0 = std::max(0, y - r), v1 = std::min(rows - 1, y + r), k = v0; k <= v1; ++k) {
                    const int v = w[std::size_t(k) * std::size_t(cols)];
                    const bool in = v >= lo && v <= hi;
                    sum += in ? v : 0;
                    n += in;
                }
            }
            out[x] = MeanOf(sum, n);
        }
    }
    return dst;
}

}  // namespace

BytePlane JointRangeMeanFilter2D(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    return Square(radius, guide, work, thresh);
}

BytePlane RangeMeanFilter2D(int radius, const BytePlane& src, int thresh)
{
    return Square(radius, src, src, thresh);
}

BytePlane JointRangeMeanFilter1D(int radius, const BytePlane& guide, const BytePlane& work, int thresh, int horizontal)
{
    return Line(radius, guide, work, thresh, horizontal);
}

BytePlane RangeMeanFilter1D(int radius, const BytePlane& src, int thresh, int horizontal)
{
    return Line(radius, src, src, thresh, horizontal);
}

// ---- band workers and drivers ----

int RangeMeanHalo(int radius, int rows, bool horizontalLine) { return horizontalLine ? 0 : Halo(radius, rows); }

int JointRangeMeanFilter2DBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands,
                                     void* data)
{
    const auto& job = *static_cast<const GuidedBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& g, const BytePlane& w) { return JointRangeMeanFilter2D(job.radius, g, w, job.thresh); },
        job.guide, job.work);
    return 0;
}

int JointRangeMeanFilter1DBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands,
                                     void* data)
{
    const auto& job = *static_cast<const GuidedAxisBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.horizontal ? 0 : job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& g, const BytePlane& w) {
            return JointRangeMeanFilter1D(job.radius, g, w, job.thresh, job.horizontal);
        },
        job.guide, job.work);
    return 0;
}

int RangeMeanFilter2DBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const SelfGuidedBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& s) { return RangeMeanFilter2D(job.radius, s, job.thresh); }, job.src);
    return 0;
}

int RangeMeanFilter1DBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const SelfGuidedAxisBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.horizontal ? 0 : job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& s) { return RangeMeanFilter1D(job.radius, s, job.thresh, job.horizontal); }, job.src);
    return 0;
}

// The square kernels fill each band's rows in place (no halo copies); the line
// kernels run under the copying band protocol.
BytePlane JointRangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                       const BytePlane& work, int thresh)
{
    return SquareBanded(plan, radius, guide, work, thresh);
}

BytePlane RangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& src, int thresh)
{
    return SquareBanded(plan, radius, src, src, thresh);
}

BytePlane JointRangeMeanFilter1DBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                       const BytePlane& work, int thresh, int horizontal)
{
    RequireRadius(radius);
    return RunBandsWith<unsigned char>(
        plan, RangeMeanHalo(radius, guide.Rows(), horizontal != 0),
        [&](const BytePlane& g, const BytePlane& w) {
            return JointRangeMeanFilter1D(radius, g, w, thresh, horizontal);
        },
        guide, work);
}

BytePlane RangeMeanFilter1DBanded(const BandPlan& plan, int radius, const BytePlane& src, int thresh, int horizontal)
{
    RequireRadius(radius);
    return RunBandsWith<unsigned char>(
        plan, RangeMeanHalo(radius, src.Rows(), horizontal != 0),
        [&](const BytePlane& s) { return RangeMeanFilter1D(radius, s, thresh, horizontal); }, src);
}

BytePlane JointRangeMeanFilter2DBanded(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    return SquareBanded(PlanBandsForCurrentHost(guide.Rows(), RangeMeanHalo(radius, guide.Rows())), radius, guide,
                        work, thresh);
}

BytePlane RangeMeanFilter2DBanded(int radius, const BytePlane& src, int thresh)
{
    RequireRadius(radius);
    return SquareBanded(PlanBandsForCurrentHost(src.Rows(), RangeMeanHalo(radius, src.Rows())), radius, src, src,
                        thresh);
}

BytePlane JointRangeMeanFilter1DBanded(int radius, const BytePlane& guide, const BytePlane& work, int thresh,
                                       int horizontal)
{
    RequireRadius(radius);
    return JointRangeMeanFilter1DBanded(
        PlanBandsForCurrentHost(guide.Rows(), RangeMeanHalo(radius, guide.Rows(), horizontal != 0)), radius, guide,
        work, thresh, horizontal);
}

BytePlane RangeMeanFilter1DBanded(int radius, const BytePlane& src, int thresh, int horizontal)
{
    RequireRadius(radius);
    return RangeMeanFilter1DBanded(
        PlanBandsForCurrentHost(src.Rows(), RangeMeanHalo(radius, src.Rows(), horizontal != 0)), radius, src, thresh,
        horizontal);
}

}  // namespace Effect
