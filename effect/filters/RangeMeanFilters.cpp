#include "effect/filters/RangeMeanFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/ColumnScan.h"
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
// signed 16-bit multiply-adds), 32-bit ones beyond.
template <class T>
struct RangeMeanPolicy {
    using V = typename Counts16<T>::type;
    const BytePlane& guide;
    int thresh;
    ZeroedBlock block;
    V* F = nullptr;  // chunk k of column c: F[k * nc + c]
    int nc = 0;
    V kf[16] = {};   // the window's chunks, as of columns s0[k]..s1[k]
    int s0[16], s1[16];

    RangeMeanPolicy(const BytePlane& g, int t) : guide(g), thresh(t) {}

    ZINTRA_INLINE void BeginTile(int columns)
    {
        nc = columns;
        F = block.Reset<V>(std::size_t(nc) * 16);
    }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v) { ++F[std::size_t(v >> 4) * nc + c][v & 15]; }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v) { --F[std::size_t(v >> 4) * nc + c][v & 15]; }
    ZINTRA_INLINE void BeginRow()
    {
        std::fill_n(s0, 16, 1);  // s0 > s1: nothing held yet
        std::fill_n(s1, 16, 0);
    }
    ZINTRA_INLINE void AddColumn(int) {}
    ZINTRA_INLINE void RemoveColumn(int) {}

    // Chunk k of the window's histogram over columns w0..w1.
    ZINTRA_INLINE const V& Chunk(int k, int w0, int w1)
    {
        const V* const column = F + std::size_t(k) * nc;
        V& h = kf[k];
        if (s0[k] <= s1[k] && w0 <= s1[k] + 1 && (w0 - s0[k]) + (w1 - s1[k]) < w1 - w0 + 1) {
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
        return h;
    }

    ZINTRA_INLINE unsigned char Read(int y, int x, int, int w0, int w1)
    {
        int lo, hi;
        RangeAround(guide(y, x), thresh, lo, hi);
        if (lo > hi)
            return 0;
#if defined(__SSE2__)
        if constexpr (sizeof(T) == 2) {
            __m128i n = _mm_setzero_si128(), sum = _mm_setzero_si128();
            const __m128i ones = _mm_set1_epi16(1), below = _mm_set1_epi16(short(lo - 1)),
                          above = _mm_set1_epi16(short(hi + 1));
            for (int k = lo >> 4; k <= (hi >> 4); ++k) {
                const V& h = Chunk(k, w0, w1);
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
            return MeanOf(_mm_cvtsi128_si32(sum), _mm_cvtsi128_si32(n));
        }
#endif
        std::int64_t n = 0, sum = 0;
        for (int k = lo >> 4; k <= (hi >> 4); ++k) {
            const V& h = Chunk(k, w0, w1);
            for (int i = std::max(lo, 16 * k); i <= std::min(hi, 16 * k + 15); ++i) {
                n += h[i & 15];
                sum += std::int64_t(h[i & 15]) * i;
            }
        }
        return MeanOf(sum, n);
    }
};

#undef ZINTRA_INLINE

// Rows [y0, y1) of the square-window mean, counters chosen by window size.
void SquareRows(int radius, const BytePlane& guide, const BytePlane& work, int thresh, BytePlane& dst, int y0, int y1)
{
    const int rows = guide.Rows(), cols = guide.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    const long long window = std::min<long long>(rows, 2LL * r + 1) * std::min<long long>(cols, 2LL * r + 1);
    if (window > 32767) {
        RangeMeanPolicy<std::uint32_t> policy(guide, thresh);
        RunColumnScan(work, r, policy, dst, y0, y1);
    } else {
        RangeMeanPolicy<std::uint16_t> policy(guide, thresh);
        RunColumnScan(work, r, policy, dst, y0, y1);
    }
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
    return FillInBandsWith<unsigned char>(plan, guide.Rows(), guide.Cols(), [&](BytePlane& dst, int y0, int y1) {
        SquareRows(radius, guide, work, thresh, dst, y0, y1);
    });
}

}  // namespace

BytePlane FilterDetail::RangeMeanSquare(int r, const BytePlane& guide, const BytePlane& work, int thresh, bool wide)
{
    BytePlane dst(guide.Rows(), guide.Cols());
    if (wide) {
        RangeMeanPolicy<std::uint32_t> policy(guide, thresh);
        RunColumnScan(work, r, policy, dst, 0, guide.Rows());
    } else {
        RangeMeanPolicy<std::uint16_t> policy(guide, thresh);
        RunColumnScan(work, r, policy, dst, 0, guide.Rows());
    }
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
