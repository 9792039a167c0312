#include "effect/paint/SelectiveMedians.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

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

// The lower median of the levels lo..hi of a histogram, or lo when they hold
// nothing: the smallest level whose cumulative count from lo reaches
// (n + 1) / 2.
template <class T>
inline unsigned char SelectedMedian(const T* count, Range range)
{
    int n = 0;
    for (int v = range.lo; v <= range.hi; ++v)
        n += count[v];
    if (n == 0)
        return static_cast<unsigned char>(range.lo);
    const int need = (n + 1) / 2;
    int v = range.lo, seen = count[v];
    while (seen < need)
        seen += count[++v];
    return static_cast<unsigned char>(v);
}

// Rows [y0, y1) of the square-window kernel, windows clipped to the whole
// plane, on the shared column scan over the working plane.
void SquareRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold, BytePlane& dst, int y0,
                int y1)
{
    ScanSquareBins(work, radius, dst, y0, y1, [&](int y, int x, int, const auto& bins) __attribute__((always_inline)) {
        return SelectedMedian(bins.Count(), RangeAround(guide(y, x), threshold));
    });
}

// A line window kept as a sorted run of its values: the candidates of a range
// are then one contiguous stretch of it, found by two binary searches.
struct SortedWindow {
    unsigned char* v;
    int n = 0;

    void Insert(unsigned char x)
    {
        unsigned char* at = std::upper_bound(v, v + n, x);
        std::memmove(at + 1, at, std::size_t(v + n - at));
        *at = x;
        ++n;
    }
    void Remove(unsigned char x)
    {
        unsigned char* at = std::lower_bound(v, v + n, x);
        std::memmove(at, at + 1, std::size_t(v + n - at - 1));
        --n;
    }
    unsigned char Read(Range range) const
    {
        const unsigned char* const end = v + n;
        const unsigned char* b = std::lower_bound(static_cast<const unsigned char*>(v), end,
                                                  static_cast<unsigned char>(range.lo));
        const unsigned char* e = std::upper_bound(b, end, static_cast<unsigned char>(range.hi));
        if (b == e)
            return static_cast<unsigned char>(range.lo);
        return b[(e - b - 1) / 2];
    }
};

// Horizontal lines: each row of [y0, y1) slides its own window.
void RowLines(int r, const BytePlane& guide, const BytePlane& work, int threshold, BytePlane& dst, int y0, int y1)
{
    const int cols = work.Cols();
    std::vector<unsigned char> store(std::size_t(std::min(cols, 2 * r + 1)));
    for (int y = y0; y < y1; ++y) {
        const unsigned char* w = work.Row(y);
        const unsigned char* g = guide.Row(y);
        unsigned char* out = dst.Row(y);
        SortedWindow win{store.data()};
        for (int x = 0; x <= std::min(cols - 1, r); ++x)
            win.Insert(w[x]);
        for (int x = 0; x < cols; ++x) {
            out[x] = win.Read(RangeAround(g[x], threshold));
            // Leaving value first: the window never holds more than 2r + 1.
            if (x - r >= 0)
                win.Remove(w[x - r]);
            if (x + r + 1 < cols)
                win.Insert(w[x + r + 1]);
        }
    }
}

// Vertical lines: a tile of columns moves down the rows together, each
// column with its own window, so every step reads whole rows.
void ColumnLines(int r, const BytePlane& guide, const BytePlane& work, int threshold, BytePlane& dst, int y0,
                 int y1)
{
    const int rows = work.Rows(), cols = work.Cols();
    constexpr int kTile = 256;
    const int cap = std::min(rows, 2 * r + 1);
    std::vector<unsigned char> store(std::size_t(cap) * kTile);
    std::vector<SortedWindow> win(kTile, SortedWindow{nullptr});
    for (int x0 = 0; x0 < cols; x0 += kTile) {
        const int nx = std::min(kTile, cols - x0);
        for (int i = 0; i < nx; ++i)
            win[std::size_t(i)] = SortedWindow{store.data() + std::size_t(i) * cap};
        for (int v = std::max(0, y0 - r); v <= std::min(rows - 1, y0 + r); ++v) {
            const unsigned char* w = work.Row(v) + x0;
            for (int i = 0; i < nx; ++i)
                win[std::size_t(i)].Insert(w[i]);
        }
        for (int y = y0; y < y1; ++y) {
            const unsigned char* g = guide.Row(y) + x0;
            unsigned char* out = dst.Row(y) + x0;
            for (int i = 0; i < nx; ++i)
                out[i] = win[std::size_t(i)].Read(RangeAround(g[i], threshold));
            if (y + 1 < y1) {
                if (y - r >= 0) {
                    const unsigned char* w = work.Row(y - r) + x0;
                    for (int i = 0; i < nx; ++i)
                        win[std::size_t(i)].Remove(w[i]);
                }
                if (y + r + 1 < rows) {
                    const unsigned char* w = work.Row(y + r + 1) + x0;
                    for (int i = 0; i < nx; ++i)
                        win[std::size_t(i)].Insert(w[i]);
                }
            }
        }
    }
}

void LineRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold, int horizontal,
              BytePlane& dst, int y0, int y1)
{
    if (work.Empty() || y0 >= y1)
        return;
    const int r = EffectiveRadius(radius, work.Rows(), work.Cols());
    if (horizontal)
        RowLines(r, guide, work, threshold, dst, y0, y1);
    else
        ColumnLines(r, guide, work, threshold, dst, y0, y1);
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
    return FillInBandsWith<unsigned char>(plan, guide.Rows(), guide.Cols(), [&](BytePlane& dst, int y0, int y1) {
        SquareRows(radius, guide, work, threshold, dst, y0, y1);
    });
}

BytePlane SelectiveMedianQuickselectBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                           const BytePlane& work, int threshold, int horizontal)
{
    RequireArguments(radius, guide, work, threshold);
    return FillInBandsWith<unsigned char>(plan, guide.Rows(), guide.Cols(), [&](BytePlane& dst, int y0, int y1) {
        LineRows(radius, guide, work, threshold, horizontal, dst, y0, y1);
    });
}

}  // namespace Effect
