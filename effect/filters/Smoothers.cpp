/*
 * Smooths byte and float planes in three ways. The first is repeated three-tap passes, with
 * binomial weights or a plain mean, through ThreeStep on a float working copy. The second is a 5 x
 * 5 Gaussian that skips taps far in level from the centre. The third is a map of the mean absolute
 * difference between A's window and B's centre value. Byte results go to float through ToFloat and
 * back through RoundToByte. Banded drivers give each band a halo of the iteration count, of one
 * for BoxMean3, or of the radius for the deviation map, whose row kernel fills only its own rows
 * from the whole plane.
 */
#include "effect/filters/Smoothers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"
#include "effect/filters/ColumnScan.h"

namespace Effect {

using namespace FilterDetail;

namespace {

// The three-step smoothing on a float working plane W, with
// the interior formula f3(centre, previous, next) and the edge formula
// f2(edge, inner). An axis of one pixel has no neighbour: that axis's steps
// leave the plane as it is.
template <class F3, class F2>
void ThreeStep(FloatPlane& w, int iterations, F3 f3, F2 f2)
{
    const int rows = w.Rows(), cols = w.Cols();
    // q holds the state before each pass. Every pass reads q and writes w, and q is refreshed
    // after it, so no pass reads its own output.
    FloatPlane q(w);
    for (int it = 0; it < iterations; ++it) {
        // The vertical step covers rows 1 to rows - 2 only; the first and last rows get the edge
        // formula later.
        for (int y = 1; y + 1 < rows; ++y)
            for (int x = 0; x < cols; ++x)
                w(y, x) = f3(q(y, x), q(y - 1, x), q(y + 1, x));
        q.CopyFrom(w);
        // The horizontal step runs on every row, edge rows included, so the vertical edge formula
        // below reads those rows already smoothed sideways.
        for (int y = 0; y < rows; ++y)
            for (int x = 1; x + 1 < cols; ++x)
                w(y, x) = f3(q(y, x), q(y, x - 1), q(y, x + 1));
        q.CopyFrom(w);
        // The edge formulas read q after both interior steps. A corner is written by both edge
        // loops, and the column loop runs last, so corners keep the sideways edge value.
        if (rows >= 2)
            for (int x = 0; x < cols; ++x) {
                w(0, x) = f2(q(0, x), q(1, x));
                w(rows - 1, x) = f2(q(rows - 1, x), q(rows - 2, x));
            }
        if (cols >= 2)
            for (int y = 0; y < rows; ++y) {
                w(y, 0) = f2(q(y, 0), q(y, 1));
                w(y, cols - 1) = f2(q(y, cols - 1), q(y, cols - 2));
            }
        q.CopyFrom(w);
    }
}

FloatPlane ToFloat(const BytePlane& src)
{
    FloatPlane w(src.Rows(), src.Cols());
    // Byte values are exact in float, so this conversion loses nothing.
    for (std::size_t i = 0; i < src.Size(); ++i)
        w.Data()[i] = float(src.Data()[i]);
    return w;
}

BytePlane ToByte(const FloatPlane& w)
{
    BytePlane out(w.Rows(), w.Cols());
    for (std::size_t i = 0; i < w.Size(); ++i)
        out.Data()[i] = RoundToByte(w.Data()[i]);
    return out;
}

}  // namespace

BytePlane SmoothBinomial(int iterations, const BytePlane& src)
{
    FloatPlane w = ToFloat(src);
    // A negative count is treated as 0, leaving only the byte-to-float-to-byte round trip.
    ThreeStep(w, std::max(iterations, 0), EvalBinomial3, EvalBinomialEdge);
    return ToByte(w);
}

BytePlane BoxMean3(const BytePlane& src)
{
    FloatPlane w = ToFloat(src);
    ThreeStep(w, 1, EvalMean3, EvalMean2Edge);
    return ToByte(w);
}

FloatPlane BoxMean3Float(const FloatPlane& src)
{
    FloatPlane w(src);
    // The float result skips the rounding back to bytes.
    ThreeStep(w, 1, EvalMean3, EvalMean2Edge);
    return w;
}

namespace {

// One output of the 5 x 5 Gaussian; Checked tests each tap against the
// plane's edges (only pixels within two of an edge need it).
template <bool Checked>
inline unsigned char GaussianPixel(const BytePlane& src, const float (&wt)[5][5], int y, int x)
{
    const int rows = src.Rows(), cols = src.Cols();
    const int c = src(y, x);
    float sum = 0.0f, total = 0.0f;
    for (int i = -2; i <= 2; ++i) {
        const int v = y + i;
        if (Checked && (v < 0 || v >= rows))
            continue;
        const unsigned char* row = src.Row(v);
        for (int j = -2; j <= 2; ++j) {
            const int u = x + j;
            if (Checked && (u < 0 || u >= cols))
                continue;
            const int s = row[u];
            // A tap more than 128 levels from the centre is dropped. The centre tap is always
            // kept, so total stays positive.
            if (s - c > 128 || c - s > 128)
                continue;
            total += wt[i + 2][j + 2];
            sum += float(s) * wt[i + 2][j + 2];
        }
    }
    // Dividing by the kept weights only makes the remaining taps sum to weight 1, however many
    // were dropped.
    return RoundToByte(sum / total);
}

}  // namespace

BytePlane Gaussian5x5(const BytePlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    // f scales every weight alike, so it cancels in sum / total apart from float rounding.
    const float f = std::sqrt(6.2831855f) * 1.6645215f;
    float wt[5][5];
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            wt[i + 2][j + 2] = std::exp(float(-(i * i + j * j)) / 0.7218571f) * f;
    BytePlane dst(rows, cols);
    for (int y = 0; y < rows; ++y) {
        unsigned char* out = dst.Row(y);
        // Rows and columns within two of an edge take the checked path. On a 3-row plane, every
        // row is an edge row.
        const bool edgeRow = y < 2 || y >= rows - 2;
        for (int x = 0; x < cols; ++x)
            out[x] = (edgeRow || x < 2 || x >= cols - 2) ? GaussianPixel<true>(src, wt, y, x)
                                                          : GaussianPixel<false>(src, wt, y, x);
    }
    return dst;
}

namespace {

// Rows [y0, y1) of the map: A's histogram, read against B's centre value
// between the lowest and highest level present; windows clipped to the whole
// plane.
// The radius-1 map straight from its clipped 3 x 3 windows: a few
// differences per pixel instead of a histogram scan, the same sums and floats.
void DeviationRows3x3(const BytePlane& a, const BytePlane& b, FloatPlane& dst, int y0, int y1)
{
    const int rows = a.Rows(), cols = a.Cols();
    // The per-column sums are reused across rows and cleared at the start of each row.
    std::vector<int> sums(std::size_t(cols), 0);
    for (int y = y0; y < y1; ++y) {
        const int ya = std::max(y - 1, 0), yb = std::min(y + 1, rows - 1);
        const int windowRows = yb - ya + 1;
        const unsigned char* c = b.Row(y);
        float* out = dst.Row(y);
        std::fill(sums.begin(), sums.end(), 0);
        for (int v = ya; v <= yb; ++v) {
            const unsigned char* p = a.Row(v);
            // Interior columns add three differences per window row, all measured against B's
            // centre value c[x].
            for (int x = 1; x + 1 < cols; ++x)
                sums[std::size_t(x)] += std::abs(int(p[x - 1]) - int(c[x])) + std::abs(int(p[x]) - int(c[x])) +
                                        std::abs(int(p[x + 1]) - int(c[x]));
        }
        // The divisor is the clipped window size, for example 9 on an inner row and 6 on the first
        // or last row.
        const float inner = float(windowRows * 3);
        for (int x = 1; x + 1 < cols; ++x)
            out[x] = float(sums[std::size_t(x)]) / inner;
        // The first and last columns, whose windows are clipped sideways.
        for (int x : {0, cols - 1}) {
            const int xa = std::max(x - 1, 0), xb = std::min(x + 1, cols - 1);
            int sum = 0;
            for (int v = ya; v <= yb; ++v)
                for (int u = xa; u <= xb; ++u)
                    sum += std::abs(int(a(v, u)) - int(c[x]));
            // A corner of a plane at least 2 x 2 divides by 2 * 2 = 4.
            out[x] = float(sum) / float(windowRows * (xb - xa + 1));
        }
    }
}

void DeviationRows(int radius, const BytePlane& a, const BytePlane& b, FloatPlane& dst, int y0, int y1)
{
    // The shortcut needs a non-empty plane because it indexes row and column 0 directly.
    if (radius == 1 && a.Rows() > 0 && a.Cols() > 0) {
        DeviationRows3x3(a, b, dst, y0, y1);
        return;
    }
    ScanSquareBins(a, radius, dst, y0, y1, [&](int y, int x, int n, const auto& bins) __attribute__((always_inline)) {
        // n is the window's pixel count from the scan, so d / n is the mean absolute difference.
        const std::int64_t d = bins.AbsDeviationSum(b(y, x));
        return float(d) / float(n);
    });
}

}  // namespace

FloatPlane MeanAbsDeviationMap(int radius, const BytePlane& a, const BytePlane& b)
{
    RequireRadius(radius);
    RequireSameExtent(a, b);
    FloatPlane dst(a.Rows(), a.Cols());
    DeviationRows(radius, a, b, dst, 0, a.Rows());
    return dst;
}

// ---- band workers and drivers ----

int SmoothBinomialBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    // job.radius serves as the iteration count; clamped at 0, it is also the halo, since each
    // iteration reaches one row further.
    WorkerBand(host, band, bands, job.rowsPerBand, std::max(job.radius, 0), job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return SmoothBinomial(job.radius, in); }, job.src);
    return 0;
}

int DeviationMapBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const DeviationBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& a, const BytePlane& b) { return MeanAbsDeviationMap(job.radius, a, b); }, job.a, job.b);
    return 0;
}

BytePlane SmoothBinomialBanded(int iterations, const BytePlane& src)
{
    // Each iteration's taps reach one row, so a halo of the iteration count gives the bytes of the
    // whole-plane call.
    return RunBands<unsigned char>(
        Halo(iterations, src.Rows()), [&](const BytePlane& in) { return SmoothBinomial(iterations, in); }, src);
}

BytePlane BoxMean3Banded(const BytePlane& src)
{
    // The 3-tap mean reaches one row: bands with a halo of one give the
    // whole-plane bytes.
    return RunBands<unsigned char>(1, [](const BytePlane& band) { return BoxMean3(band); }, src);
}

FloatPlane MeanAbsDeviationMapBanded(int radius, const BytePlane& a, const BytePlane& b)
{
    // The plan is laid out for the same halo that the band fill uses.
    return MeanAbsDeviationMapInBands(PlanBandsForCurrentHost(a.Rows(), Halo(radius, a.Rows())), radius, a, b);
}

FloatPlane MeanAbsDeviationMapInBands(const BandPlan& plan, int radius, const BytePlane& a, const BytePlane& b)
{
    RequireRadius(radius);
    RequireSameExtent(a, b);
    // Both planes must share one extent before any band reads them.
    return FillInBandsWith<float>(plan, Halo(radius, a.Rows()), a.Rows(), a.Cols(),
                                  [&](FloatPlane& dst, int y0, int y1) { DeviationRows(radius, a, b, dst, y0, y1); });
}

}  // namespace Effect
