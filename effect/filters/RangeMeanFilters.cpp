#include "effect/filters/RangeMeanFilters.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/ColumnScan.h"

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

// Square window: the working plane's histogram, read over the guide's range.
BytePlane Square(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    BytePlane dst(guide.Rows(), guide.Cols());
    ScanSquareBins(work, radius, dst, [&](int y, int x, int, const auto& bins) __attribute__((always_inline)) {
        int lo, hi;
        RangeAround(guide(y, x), thresh, lo, hi);
        const auto* count = bins.Count();
        // 16-bit counters hold windows of at most 65535 pixels, whose sums fit 32 bits.
        using Sum = std::conditional_t<sizeof(*count) == 2, std::int32_t, std::int64_t>;
        Sum sum = 0, n = 0;
        for (int i = lo; i <= hi; ++i) {
            sum += Sum(count[i]) * i;
            n += Sum(count[i]);
        }
        return MeanOf(sum, n);
    });
    return dst;
}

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

BytePlane JointRangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                       const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    return RunBandsWith<unsigned char>(
        plan, RangeMeanHalo(radius, guide.Rows()),
        [&](const BytePlane& g, const BytePlane& w) { return JointRangeMeanFilter2D(radius, g, w, thresh); }, guide,
        work);
}

BytePlane RangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& src, int thresh)
{
    RequireRadius(radius);
    return RunBandsWith<unsigned char>(
        plan, RangeMeanHalo(radius, src.Rows()),
        [&](const BytePlane& s) { return RangeMeanFilter2D(radius, s, thresh); }, src);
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
    return JointRangeMeanFilter2DBanded(PlanBandsForCurrentHost(guide.Rows(), RangeMeanHalo(radius, guide.Rows())),
                                        radius, guide, work, thresh);
}

BytePlane RangeMeanFilter2DBanded(int radius, const BytePlane& src, int thresh)
{
    RequireRadius(radius);
    return RangeMeanFilter2DBanded(PlanBandsForCurrentHost(src.Rows(), RangeMeanHalo(radius, src.Rows())), radius,
                                   src, thresh);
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
