#include "effect/paint/DeviationWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "effect/filters/DiamondScan.h"
#include "effect/filters/FilterSupport.h"

namespace Effect {

using namespace FilterDetail;
using namespace PaintDetail;

namespace {

// The diamond window's histogram, with a coarse level of sixteen bins (count
// and sum of the values in each) so that the deviation around any centre
// needs at most sixteen coarse and fifteen fine bins instead of a walk over
// the occupied range:
//   sum |v - c| = S - 2 S_lo + c (2 N_lo - N),
// N and S the window's count and sum, N_lo and S_lo those of its values
// below c. All integers, exact; the quotient is formed in single precision.
struct DeviationAccumulator {
    const BytePlane& centre;
    std::array<std::int32_t, 256> count{};
    std::array<std::int64_t, 16> coarseCount{}, coarseSum{};
    std::int64_t total = 0, sum = 0;

    void Reset()
    {
        count.fill(0);
        coarseCount.fill(0);
        coarseSum.fill(0);
        total = sum = 0;
    }
    void Add(unsigned char v)
    {
        ++count[v];
        ++coarseCount[v >> 4];
        coarseSum[v >> 4] += v;
        ++total;
        sum += v;
    }
    void Remove(unsigned char v)
    {
        --count[v];
        --coarseCount[v >> 4];
        coarseSum[v >> 4] -= v;
        --total;
        sum -= v;
    }
    float Read(int y, int x, int n)
    {
        const int c = centre(y, x);
        std::int64_t below = 0, belowSum = 0;
        for (int k = 0; k < (c >> 4); ++k) {
            below += coarseCount[std::size_t(k)];
            belowSum += coarseSum[std::size_t(k)];
        }
        for (int v = c & ~15; v < c; ++v) {
            below += count[std::size_t(v)];
            belowSum += std::int64_t(v) * count[std::size_t(v)];
        }
        const std::int64_t d = sum - 2 * belowSum + std::int64_t(c) * (2 * below - total);
        return float(d) / float(n);
    }
};

void DeviationRows2(int radius, const BytePlane& value, const BytePlane& centre, FloatPlane& dst, int y0, int y1)
{
    DeviationAccumulator acc{centre};
    ScanDiamonds(value, radius, acc, dst, y0, y1);
}

void RequireBlendArguments(int radius, const BytePlane& value, const FloatPlane& deviation)
{
    RequireRadius(radius);
    RequireSameExtent(value, deviation);
}

FloatPlane Blend(BlendSamples samples, int radius, float power, const BytePlane& value, const FloatPlane& deviation)
{
    RequireBlendArguments(radius, value, deviation);
    const int rows = value.Rows();
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    FloatPlane powers(deviation);
    RaiseDeviations(plan, powers, power);
    FloatPlane out(rows, value.Cols());
    RunBandRowRanges(plan, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            BlendRow(samples, radius, value, powers, y, out.Row(y));
    });
    return out;
}

// A row the samples are read from: its values and their powers.
struct Sample {
    const unsigned char* v;
    const float* p;
};

// The blend of one pixel from its four samples at the given columns.
inline float BlendPixel(const Sample (&s)[4], const int (&col)[4])
{
    float q[4], w[4];
    for (int k = 0; k < 4; ++k) {
        const float pk = s[k].p[col[k]];
        q[k] = float(s[k].v[col[k]]) / pk;
        w[k] = 1.0f / pk;
    }
    return (((q[0] + q[1]) + q[2]) + q[3]) / (((w[0] + w[1]) + w[2]) + w[3]);
}

}  // namespace

FloatPlane MeanAbsDeviationMap2(int radius, const BytePlane& value, const BytePlane& centre)
{
    RequireRadius(radius);
    RequireSameExtent(value, centre);
    FloatPlane dst(value.Rows(), value.Cols());
    DeviationRows2(radius, value, centre, dst, 0, value.Rows());
    return dst;
}

int DeviationMapBandWorker2(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const DeviationBandJob*>(data);
    WorkerBand(
        host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
        [&](const BytePlane& a, const BytePlane& b) { return MeanAbsDeviationMap2(job.radius, a, b); }, job.a, job.b);
    return 0;
}

FloatPlane MeanAbsDeviationMap2Banded(int radius, const BytePlane& value, const BytePlane& centre)
{
    return MeanAbsDeviationMap2InBands(PlanBandsForCurrentHost(value.Rows(), Halo(radius, value.Rows())), radius,
                                      value, centre);
}

FloatPlane MeanAbsDeviationMap2InBands(const BandPlan& plan, int radius, const BytePlane& value,
                                      const BytePlane& centre)
{
    RequireRadius(radius);
    RequireSameExtent(value, centre);
    return FillInBandsWith<float>(plan, Halo(radius, value.Rows()), value.Rows(), value.Cols(),
        [&](FloatPlane& dst, int y0, int y1) {
            DeviationRows2(radius, value, centre, dst, y0, y1);
        });
}

FloatPlane InverseDeviationBlend(int radius, float power, const BytePlane& value, const FloatPlane& deviation)
{
    return Blend(BlendSamples::SquareCorners, radius, power, value, deviation);
}

FloatPlane InverseDeviationBlend2(int radius, float power, const BytePlane& value, const FloatPlane& deviation)
{
    return Blend(BlendSamples::DiamondTips, radius, power, value, deviation);
}

namespace PaintDetail {

void RaiseDeviations(const BandPlan& plan, FloatPlane& d, float power)
{
    RunBandRowRanges(plan, d.Rows(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = d.Row(y);
            for (int x = 0; x < d.Cols(); ++x)
                row[x] = std::pow(row[x], power);
        }
    });
}

void ShiftAndRaiseDeviations(const BandPlan& plan, FloatPlane& d, float minimum, float power)
{
    RunBandRowRanges(plan, d.Rows(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = d.Row(y);
            for (int x = 0; x < d.Cols(); ++x)
                row[x] = std::pow((row[x] + 1.0f) - minimum, power);
        }
    });
}

float PlaneMinimum(const BandPlan& plan, const FloatPlane& d)
{
    const int rows = d.Rows();
    float least = std::numeric_limits<float>::max();
    if (d.Empty())
        return least;
    // Row minima in parallel, then the least of them: a minimum is exact in
    // any order.
    FloatPlane rowLeast(1, rows);
    RunBandRowRanges(plan, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* row = d.Row(y);
            float m = std::numeric_limits<float>::max();
            for (int x = 0; x < d.Cols(); ++x)
                m = row[x] < m ? row[x] : m;
            rowLeast(0, y) = m;
        }
    });
    for (int y = 0; y < rows; ++y)
        least = rowLeast(0, y) < least ? rowLeast(0, y) : least;
    return least;
}

void BlendRow(BlendSamples samples, int radius, const BytePlane& value, const FloatPlane& powers, int y, float* out)
{
    const int rows = value.Rows(), cols = value.Cols();
    // Any radius from the larger extent on clamps every sample alike.
    const int r = std::min(radius, std::max(rows, cols));
    const int up = std::max(y - r, 0), down = std::min(y + r, rows - 1);
    const Sample at[3] = {{value.Row(up), powers.Row(up)},
                          {value.Row(down), powers.Row(down)},
                          {value.Row(y), powers.Row(y)}};
    const bool square = samples == BlendSamples::SquareCorners;
    // The rows of the four samples in blend order: the square reads the rows
    // above and below at the left and right columns, the diamond its own row
    // at the left and right columns, then the rows above and below at its own.
    const Sample s[4] = {square ? at[0] : at[2], square ? at[0] : at[2], square ? at[1] : at[0], at[1]};
    auto pixel = [&](int x) {
        const int left = std::max(x - r, 0), right = std::min(x + r, cols - 1);
        const int col[4] = {left, right, square ? left : x, square ? right : x};
        return BlendPixel(s, col);
    };
    // Columns whose samples need no clamping form one run in the middle.
    const int begin = std::min(r, cols), end = std::max(begin, cols - r);
    for (int x = 0; x < begin; ++x)
        out[x] = pixel(x);
    if (square) {
        for (int x = begin; x < end; ++x) {
            const int col[4] = {x - r, x + r, x - r, x + r};
            out[x] = BlendPixel(s, col);
        }
    } else {
        for (int x = begin; x < end; ++x) {
            const int col[4] = {x - r, x + r, x, x};
            out[x] = BlendPixel(s, col);
        }
    }
    for (int x = end; x < cols; ++x)
        out[x] = pixel(x);
}

}  // namespace PaintDetail

}  // namespace Effect
