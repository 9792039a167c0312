/*
 * Computes window filters on byte planes (selective and plain mode, maximum, minimum, box mean)
 * and a 3 x 3 sharpen on float planes. Each window filter is a row kernel that fills rows [y0, y1)
 * while reading its windows from the whole source. One kernel therefore serves both the
 * whole-plane call and the banded drivers, which hand it to FillInBandsWith with a halo from the
 * radius and either the caller's plan or one made for the current host. Mode kernels read
 * histograms from ScanSquareBins; the others run separable passes on scratch vectors local to each
 * call. Band workers cast their job and run the whole-plane filter through WorkerBand.
 */
#include "effect/filters/RankFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/ColumnScan.h"

namespace Effect {

using namespace FilterDetail;

namespace {

// Each kernel below fills rows [y0, y1) of its result, its windows clipped to
// the whole plane: the whole-plane call fills every row, the banded driver
// each band's own rows (FillInBands).

// Counts B; the range comes from A. A pixel whose range holds no counted
// value keeps B's own value there, so no pixel is left unwritten.
void SelectiveModeRows(int radius, const BytePlane& a, const BytePlane& b, int thresh, BytePlane& dst, int y0, int y1)
{
    // The histogram is built from b, so the chosen level is always a value of B; a is read only at
    // the centre, to place the range.
    ScanSquareBins(b, radius, dst, y0, y1, [&](int y, int x, int, const auto& bins) __attribute__((always_inline)) {
        // The threshold is tested inside the per-pixel callback, so the scan still runs; every
        // pixel then simply copies B.
        if (thresh < 0)
            return b(y, x);
        // Clamping thresh first keeps c + t within int for any threshold, even one near the int
        // maximum.
        const int c = a(y, x), t = std::min(thresh, 255);
        // The range is clipped to the byte levels. For example, c = 10 and t = 20 ask for the mode
        // among levels 0 to 30.
        const int level = bins.Mode(std::max(c - t, 0), std::min(c + t, 255));
        // The code treats a negative level as no counted value in the range and falls back to B's
        // own pixel.
        return level < 0 ? b(y, x) : static_cast<unsigned char>(level);
    });
}

void ModeRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    ScanSquareBins(src, radius, dst, y0, y1, [](int, int, int, const auto& bins) __attribute__((always_inline)) {
        // Lowest to Highest spans every level present in the window, so the mode is taken over the
        // whole window.
        return static_cast<unsigned char>(bins.Mode(bins.Lowest(), bins.Highest()));
    });
}

// Separable maximum (minimum): the window's extreme is the extreme over its
// rows of each column's extreme. Padding a row with 0 (255) at both ends
// changes no maximum (minimum), so the row pass needs no clipping.
template <bool Max>
void ExtremeRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    if (src.Empty())
        return;
    const int r = EffectiveRadius(radius, rows, cols);
    const unsigned char pad = Max ? 0 : 255;
    // The buffer holds r pad bytes on each side of a cols-wide row of column extremes. Only
    // m[0..cols) is ever written, so the pads keep their neutral value for every row.
    std::vector<unsigned char> line(std::size_t(cols) + 2 * std::size_t(r), pad);
    unsigned char* const m = line.data() + r;
    for (int y = y0; y < y1; ++y) {
        // The window's rows are clipped to the plane; near the top or bottom, fewer rows are
        // folded into m.
        const int v0 = std::max(0, y - r), v1 = std::min(rows - 1, y + r);
        // The first row seeds m, and each further row is folded in with max or min.
        std::memcpy(m, src.Row(v0), std::size_t(cols));
        for (int v = v0 + 1; v <= v1; ++v) {
            const unsigned char* s = src.Row(v);
            for (int x = 0; x < cols; ++x)
                m[x] = Max ? std::max(m[x], s[x]) : std::min(m[x], s[x]);
        }
        unsigned char* const out = dst.Row(y);
        const unsigned char* const l = line.data();
        // out[x] starts at l[x] = m[x - r], and the offsets d up to 2r bring in m[x + r]. For r =
        // 1 and x = 0, it takes l[0] (pad), l[1] = m[0] and l[2] = m[1].
        std::memcpy(out, l, std::size_t(cols));
        for (int d = 1; d <= 2 * r; ++d)
            for (int x = 0; x < cols; ++x)
                out[x] = Max ? std::max(out[x], l[x + d]) : std::min(out[x], l[x + d]);
    }
}

// Separable box mean with exact integer sums: running column sums over the
// window's rows, then a running sum along the row; Sum is wide enough for the
// largest window of the plane.
template <class Sum>
void BoxMeanSums(int r, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    // col[x] is column x's sum over the current window rows; row[x] is the full window sum at
    // column x.
    std::vector<Sum> col(static_cast<std::size_t>(cols), Sum(0));
    std::vector<Sum> row(static_cast<std::size_t>(cols), Sum(0));
    // The column sums are primed from y0's own clipped window, so a band starting mid-plane needs
    // no pass over earlier rows.
    for (int v = std::max(0, y0 - r); v <= std::min(rows - 1, y0 + r); ++v) {
        const unsigned char* s = src.Row(v);
        for (int x = 0; x < cols; ++x)
            col[std::size_t(x)] += s[x];
    }
    for (int y = y0; y < y1; ++y) {
        // Sliding down one row adds the entering row y + r and drops the leaving row y - r - 1,
        // each only when it lies inside the plane.
        if (y > y0) {
            if (y + r < rows) {
                const unsigned char* s = src.Row(y + r);
                for (int x = 0; x < cols; ++x)
                    col[std::size_t(x)] += s[x];
            }
            if (y - r - 1 >= 0) {
                const unsigned char* s = src.Row(y - r - 1);
                for (int x = 0; x < cols; ++x)
                    col[std::size_t(x)] -= s[x];
            }
        }
        // nr is the clipped window's row count, for example 1 + r on row 0 when r < rows.
        const Sum nr = Sum(std::min(rows - 1, y + r) - std::max(0, y - r) + 1);
        Sum sum = 0;
        // The running sum starts as the window of x = 0, covering columns 0 to min(cols - 1, r).
        for (int x = 0; x <= std::min(cols - 1, r); ++x)
            sum += col[std::size_t(x)];
        // Invariant: at the store, sum covers columns max(0, x - r) to min(cols - 1, x + r). With
        // r = 0, x = 0 stores col[0], then adds col[1] and drops col[0].
        for (int x = 0; x < cols; ++x) {
            row[std::size_t(x)] = sum;
            if (x + r + 1 < cols)
                sum += col[std::size_t(x + r + 1)];
            if (x - r >= 0)
                sum -= col[std::size_t(x - r)];
        }
        unsigned char* const out = dst.Row(y);
        // Full-width windows share one divisor; the clipped ends have their own.
        const int i0 = std::min(r, cols), i1 = std::max(i0, cols - r);
        for (int x = 0; x < i0; ++x)
            out[x] = RoundToByte(float(row[std::size_t(x)]) /
                                 float(nr * Sum(std::min(cols - 1, x + r) - std::max(0, x - r) + 1)));
        const float full = float(nr * Sum(2 * r + 1));
        for (int x = i0; x < i1; ++x)
            out[x] = RoundToByte(float(row[std::size_t(x)]) / full);
        for (int x = i1; x < cols; ++x)
            out[x] = RoundToByte(float(row[std::size_t(x)]) /
                                 float(nr * Sum(std::min(cols - 1, x + r) - std::max(0, x - r) + 1)));
    }
}

void BoxMeanRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    if (src.Empty())
        return;
    const int r = EffectiveRadius(radius, rows, cols);
    // The window count caps every sum and divisor at 255 per pixel. With r = 1000, 2001 * 2001 *
    // 255 = 1,021,020,255 fits int32; larger windows switch to 64-bit sums.
    const long long window = std::min<long long>(rows, 2LL * r + 1) * std::min<long long>(cols, 2LL * r + 1);
    if (window * 255 <= std::numeric_limits<std::int32_t>::max())
        BoxMeanSums<std::int32_t>(r, src, dst, y0, y1);
    else
        BoxMeanSums<std::int64_t>(r, src, dst, y0, y1);
}

// Whole plane, and in bands, of a kernel filling rows of one input plane.
using RowsKernel = void (*)(int, const BytePlane&, BytePlane&, int, int);

// RequireRadius rejects a negative radius before the result is allocated. The kernel then fills
// every row of a plane with src's extent.
template <RowsKernel Rows>
BytePlane Whole(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    BytePlane dst(src.Rows(), src.Cols());
    Rows(radius, src, dst, 0, src.Rows());
    return dst;
}

// The halo equals the radius clipped by Halo, since each output row reads at most radius rows
// above and below.
template <RowsKernel Rows>
BytePlane Banded(const BandPlan& plan, int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return FillInBandsWith<unsigned char>(plan, Halo(radius, src.Rows()), src.Rows(), src.Cols(),
                                          [&](BytePlane& dst, int y0, int y1) { Rows(radius, src, dst, y0, y1); });
}

template <RowsKernel Rows>
BytePlane Banded(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    // The host-sized plan uses the same halo that the band fill gets.
    return Banded<Rows>(PlanBandsForCurrentHost(src.Rows(), Halo(radius, src.Rows())), radius, src);
}

}  // namespace

BytePlane SelectiveModeFilter(int radius, const BytePlane& a, const BytePlane& b, int thresh)
{
    RequireRadius(radius);
    // The result takes a's extent, so b must match it before any window is read.
    RequireSameExtent(a, b);
    BytePlane dst(a.Rows(), a.Cols());
    SelectiveModeRows(radius, a, b, thresh, dst, 0, a.Rows());
    return dst;
}

BytePlane ModeFilter(int radius, const BytePlane& src) { return Whole<ModeRows>(radius, src); }
BytePlane MaxFilter(int radius, const BytePlane& src) { return Whole<ExtremeRows<true>>(radius, src); }
BytePlane MinFilter(int radius, const BytePlane& src) { return Whole<ExtremeRows<false>>(radius, src); }
BytePlane BoxMeanFilter(int radius, const BytePlane& src) { return Whole<BoxMeanRows>(radius, src); }

// The kernel is not windowed or banded; each output reads only its own pixel and up to eight
// neighbours.
FloatPlane Sharpen3x3(float s, const FloatPlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    FloatPlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // n counts the in-plane neighbours, leaving out the centre: 8 inside the plane, 5 on
            // an edge, 3 at a corner.
            int n = 0;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u)
                    n += (v >= 0 && v < rows && u >= 0 && u < cols && (v != y || u != x)) ? 1 : 0;
            const float c = src(y, x);
            // n is 0 only on a 1 x 1 plane, where the formula would divide by zero.
            if (n == 0) {
                dst(y, x) = c;
                continue;
            }
            float sum = 0.0f;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u) {
                    if (v < 0 || v >= rows || u < 0 || u >= cols)
                        continue;
                    // Worked example: s = 2, c = 100 and eight neighbours of 90 give 100 * 8 * 2 -
                    // 8 * 90 = 880, and 880 / 8 = 110.
                    if (v == y && u == x)
                        sum += (c * float(n)) * s;
                    else
                        sum += -((s - 1.0f) * src(v, u));
                }
            // Multiplying by 0.125 gives the same float as dividing by 8, because 8 is a power of
            // two.
            dst(y, x) = n == 8 ? sum * 0.125f : sum / float(n);
        }
    return dst;
}

// ---- band workers and drivers ----

namespace {

template <BytePlane (*Kernel)(int, const BytePlane&)>
int PlainWorker(Plugin::Host* host, std::uint64_t band, std::uint64_t bands, void* data)
{
    // data must point to a PlainBandJob. WorkerBand gives the kernel its band's input plane and
    // stores the result into job.dst.
    const auto& job = *static_cast<const PlainBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return Kernel(job.radius, in); }, job.src);
    // The status is always 0.
    return 0;
}

}  // namespace

int SelectiveModeBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    // For the selective mode, the job's guide acts as A and its work as B.
    const auto& job = *static_cast<const GuidedBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& a, const BytePlane& b) { return SelectiveModeFilter(job.radius, a, b, job.thresh); },
        job.guide, job.work);
    return 0;
}

int ModeFilterBandWorker(Plugin::Host* h, const void*, std::uint64_t i, std::uint64_t n, void* d)
{
    return PlainWorker<ModeFilter>(h, i, n, d);
}
int MaxFilterBandWorker(Plugin::Host* h, const void*, std::uint64_t i, std::uint64_t n, void* d)
{
    return PlainWorker<MaxFilter>(h, i, n, d);
}
int MinFilterBandWorker(Plugin::Host* h, const void*, std::uint64_t i, std::uint64_t n, void* d)
{
    return PlainWorker<MinFilter>(h, i, n, d);
}
int BoxMeanBandWorker(Plugin::Host* h, const void*, std::uint64_t i, std::uint64_t n, void* d)
{
    return PlainWorker<BoxMeanFilter>(h, i, n, d);
}

BytePlane SelectiveModeFilterInBands(const BandPlan& plan, int radius, const BytePlane& a, const BytePlane& b,
                                     int thresh)
{
    RequireRadius(radius);
    RequireSameExtent(a, b);
    // Each band fills only its own rows of one shared result while reading windows from the whole
    // a and b.
    return FillInBandsWith<unsigned char>(plan, Halo(radius, a.Rows()), a.Rows(), a.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            SelectiveModeRows(radius, a, b, thresh, dst, y0, y1);
        });
}

BytePlane SelectiveModeFilterBanded(int radius, const BytePlane& a, const BytePlane& b, int thresh)
{
    RequireRadius(radius);
    // The radius is checked before Halo and the host plan are formed from it.
    return SelectiveModeFilterInBands(PlanBandsForCurrentHost(a.Rows(), Halo(radius, a.Rows())), radius, a, b,
                                      thresh);
}

BytePlane ModeFilterBanded(int radius, const BytePlane& src) { return Banded<ModeRows>(radius, src); }
BytePlane MaxFilterBanded(int radius, const BytePlane& src) { return Banded<ExtremeRows<true>>(radius, src); }
BytePlane MinFilterBanded(int radius, const BytePlane& src) { return Banded<ExtremeRows<false>>(radius, src); }
BytePlane BoxMeanFilterBanded(int radius, const BytePlane& src) { return Banded<BoxMeanRows>(radius, src); }
BytePlane ModeFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    return Banded<ModeRows>(plan, radius, src);
}
BytePlane MaxFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    return Banded<ExtremeRows<true>>(plan, radius, src);
}
BytePlane MinFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    return Banded<ExtremeRows<false>>(plan, radius, src);
}
BytePlane BoxMeanFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    return Banded<BoxMeanRows>(plan, radius, src);
}

}  // namespace Effect
