#include "effect/filters/Smoothers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"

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
    FloatPlane q(w);
    for (int it = 0; it < iterations; ++it) {
        for (int y = 1; y + 1 < rows; ++y)
            for (int x = 0; x < cols; ++x)
                w(y, x) = f3(q(y, x), q(y - 1, x), q(y + 1, x));
        q.CopyFrom(w);
        for (int y = 0; y < rows; ++y)
            for (int x = 1; x + 1 < cols; ++x)
                w(y, x) = f3(q(y, x), q(y, x - 1), q(y, x + 1));
        q.CopyFrom(w);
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
    ThreeStep(w, 1, EvalMean3, EvalMean2Edge);
    return w;
}

BytePlane Gaussian5x5(const BytePlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    const float f = std::sqrt(6.2831855f) * 1.6645215f;
    float wt[5][5];
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            wt[i + 2][j + 2] = std::exp(float(-(i * i + j * j)) / 0.7218571f) * f;
    BytePlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int c = src(y, x);
            float sum = 0.0f, total = 0.0f;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j) {
                    const int v = y + i, u = x + j;
                    if (v < 0 || v >= rows || u < 0 || u >= cols)
                        continue;
                    const int s = src(v, u);
                    if (std::abs(s - c) > 128)
                        continue;
                    total += wt[i + 2][j + 2];
                    sum += float(s) * wt[i + 2][j + 2];
                }
            dst(y, x) = RoundToByte(sum / total);
        }
    return dst;
}

FloatPlane MeanAbsDeviationMap(int radius, const BytePlane& a, const BytePlane& b)
{
    RequireRadius(radius);
    RequireSameExtent(a, b);
    const int rows = a.Rows(), cols = a.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    FloatPlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int c = b(y, x);
            std::int64_t d = 0, n = 0;
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u) {
                    d += std::abs(int(a(v, u)) - c);
                    ++n;
                }
            dst(y, x) = float(d) / float(n);
        }
    return dst;
}

// ---- band workers and drivers ----

int SmoothBinomialBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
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
    return RunBands<unsigned char>(
        Halo(iterations, src.Rows()), [&](const BytePlane& in) { return SmoothBinomial(iterations, in); }, src);
}

FloatPlane MeanAbsDeviationMapBanded(int radius, const BytePlane& a, const BytePlane& b)
{
    RequireRadius(radius);
    return RunBands<float>(
        Halo(radius, a.Rows()), [&](const BytePlane& ba, const BytePlane& bb) { return MeanAbsDeviationMap(radius, ba, bb); },
        a, b);
}

}  // namespace Effect
