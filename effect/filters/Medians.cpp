/*
 * Implements the square and diamond median filters, their band workers and band drivers, and
 * MedianSelect. The square median goes to the constant-time square routines, whole-plane or by
 * rows. The diamond median hands a histogram-based RunningMedian to ScanDiamonds, which adds and
 * removes window values and reads one median per pixel. Band drivers give each band its own rows
 * of one shared output plane.
 */
#include "effect/filters/Medians.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "effect/filters/ConstantTimeMedian.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/DiamondScan.h"

namespace Effect {

using namespace FilterDetail;

unsigned char MedianSelect(unsigned char* buf, int n)
{
    if (n < 1)
        throw std::invalid_argument("MedianSelect of no values");
    // The lower middle rank: n = 4 gives k = 1, n = 5 gives k = 2.
    const int k = (n - 1) / 2;
    int lo = 0, hi = n - 1;
    for (;;) {
        if (hi <= lo)
            return buf[k];
        if (hi == lo + 1) {
            if (buf[lo] > buf[hi])
                std::swap(buf[lo], buf[hi]);
            return buf[k];
        }
        // Median of three: after these swaps buf[mid] <= buf[lo] <= buf[hi], and moving buf[mid]
        // to lo + 1 makes both ends sentinels, so the two inner scans cannot leave [lo + 1, hi].
        const int mid = (lo + hi) / 2;
        if (buf[mid] > buf[hi])
            std::swap(buf[mid], buf[hi]);
        if (buf[lo] > buf[hi])
            std::swap(buf[lo], buf[hi]);
        if (buf[mid] > buf[lo])
            std::swap(buf[mid], buf[lo]);
        std::swap(buf[mid], buf[lo + 1]);
        const unsigned char p = buf[lo];
        int i = lo + 1, j = hi;
        for (;;) {
            do
                ++i;
            while (buf[i] < p);
            do
                --j;
            while (buf[j] > p);
            if (j < i)
                break;
            std::swap(buf[i], buf[j]);
        }
        // The pivot lands at j, its sorted place; only the side holding k is kept, and j == k sets
        // hi below lo, which returns buf[k].
        buf[lo] = buf[j];
        buf[j] = p;
        if (j >= k)
            hi = j - 1;
        if (j <= k)
            lo = i;
    }
}

namespace {

// The running median of a histogram: m is the current level and lt the number
// of window values below it; a read walks m to the wanted rank from where the
// previous pixel left it, which is a short walk on neighbouring windows.
struct RunningMedian {
    // r is the corner-block size that Read's rank rule tests against.
    int rows, cols, r;
    std::array<int, 256> count;
    // Invariant: lt equals the count of held values strictly below level m; Add and Remove keep it
    // while m stays fixed.
    int m, lt;

    void Reset()
    {
        count.fill(0);
        m = 0;
        lt = 0;
    }
    void Add(unsigned char v)
    {
        ++count[v];
        lt += v < m;
    }
    void Remove(unsigned char v)
    {
        --count[v];
        lt -= v < m;
    }
    unsigned char Read(int y, int x, int n)
    {
        const bool corner = (y < r || y >= rows - r) && (x < r || x >= cols - r);
        // Corner pixels take rank (n - 1) / 2, all others n / 2: for n = 6 that is rank 2 against
        // rank 3.
        const int rank = corner ? (n - 1) / 2 : n / 2;
        // Walk down until lt <= rank, then up until the rank falls inside level m's count, so lt
        // <= rank < lt + count[m].
        while (lt > rank)
            lt -= count[std::size_t(--m)];
        while (lt + count[std::size_t(m)] <= rank)
            lt += count[std::size_t(m++)];
        return static_cast<unsigned char>(m);
    }
};

// Rows [y0, y1) of the diamond median into dst, windows clipped to the whole
// plane.
void DiamondMedianRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    // Starts with an empty histogram, m = 0 and lt = 0, which satisfies the invariant.
    RunningMedian acc{src.Rows(), src.Cols(), DiamondRadius(radius, src.Rows(), src.Cols()), {}, 0, 0};
    ScanDiamonds(src, radius, acc, dst, y0, y1);
}

}  // namespace

BytePlane MedianFilter(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return SquareMedianConstantTime(radius, src);
}

BytePlane DiamondMedianFilter(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    BytePlane dst(src.Rows(), src.Cols());
    DiamondMedianRows(radius, src, dst, 0, src.Rows());
    return dst;
}

int MedianBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    // The worker filters its band with the plain square kernel, taking a halo of radius rows.
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return MedianFilter(job.radius, in); }, job.src);
    return 0;
}

int DiamondMedianBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return DiamondMedianFilter(job.radius, in); }, job.src);
    return 0;
}

BytePlane MedianFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    RequireRadius(radius);
    // Every band writes its rows straight into the shared output from the whole src, so the plan's
    // split cannot change the bytes.
    return FillInBandsWith<unsigned char>(plan, Halo(radius, src.Rows()), src.Rows(), src.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            SquareMedianRows(radius, src, dst, y0, y1);
        });
}

BytePlane MedianFilterBanded(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    // The plan is built with the same halo as the one passed to the band fill.
    return MedianFilterInBands(PlanBandsForCurrentHost(src.Rows(), Halo(radius, src.Rows())), radius, src);
}

BytePlane DiamondMedianFilterInBands(const BandPlan& plan, int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return FillInBandsWith<unsigned char>(plan, Halo(radius, src.Rows()), src.Rows(), src.Cols(),
        [&](BytePlane& dst, int y0, int y1) {
            DiamondMedianRows(radius, src, dst, y0, y1);
        });
}

BytePlane DiamondMedianFilterBanded(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return DiamondMedianFilterInBands(PlanBandsForCurrentHost(src.Rows(), Halo(radius, src.Rows())), radius, src);
}

}  // namespace Effect
