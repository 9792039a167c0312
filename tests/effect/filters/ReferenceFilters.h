/*
 * Every kernel checks its radius with RequireRadius, clips it with EffectiveRadius and gathers
 * each pixel's window straight from the source, so no state carries from one pixel to the next.
 * The rank and range-mean kernels collect a vector or running sums per pixel. The mode, max, min
 * and box-mean kernels share PlainHistogramKernel, which hands a freshly counted 256-bin histogram
 * to a small reader lambda. The smoothers convert to floats with ToFloat, run ThreeStep with an
 * interior and an edge formula from Smoothers.h, and round back with ToByte. Joint forms take a
 * guide and a work plane of equal extents, and the plain forms pass one plane as both.
 */
#pragma once
// Plain, obviously correct forms of the window kernels and smoothers: every
// output pixel computed afresh from its window clipped to the plane (sorting
// for ranks, counting for modes, exact sums for means). The library's fast
// forms must give exactly these bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "effect/core/ByteConvert.h"
#include "effect/core/Plane.h"
#include "effect/filters/Smoothers.h"

namespace Ref {

using namespace Effect;

inline void RequireRadius(int radius)
{
    if (radius < 0)
        throw std::invalid_argument("negative filter radius");
}

// A square window of radius max(rows, cols) already covers the whole plane, so the clamp changes
// no window. It also keeps y + r from overflowing for huge radii; radius 1000 on a 3x5 plane
// becomes 5.
inline int EffectiveRadius(int radius, int rows, int cols) { return std::min(radius, std::max(rows, cols)); }

template <bool Diamond>
inline BytePlane PlainMedian(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    const int rows = src.Rows(), cols = src.Cols();
    BytePlane dst(rows, cols);
    // A diamond reaches |dx| + |dy| <= rows + cols - 2 at most.
    const int r = Diamond ? int(std::min<long long>(radius, (long long)rows + cols)) : EffectiveRadius(radius, rows, cols);
    std::vector<unsigned char> win;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            win.clear();
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u)
                    if (!Diamond || std::abs(v - y) + std::abs(u - x) <= r)
                        win.push_back(src(v, u));
            const int n = int(win.size());
            // In a window clipped at both a row edge and a column edge, an even count takes the
            // lower middle, (n-1)/2; elsewhere n/2 takes the upper one. With radius 1, a corner
            // window has 4 values and k is 1, while an edge window has 6 values and k is 3.
            const bool corner = (y < r || y >= rows - r) && (x < r || x >= cols - r);
            const int k = corner ? (n - 1) / 2 : n / 2;
            // nth_element puts the k-th smallest value at index k, which is all the median needs.
            // No full sort is done.
            std::nth_element(win.begin(), win.begin() + k, win.end());
            dst(y, x) = win[std::size_t(k)];
        }
    return dst;
}

inline BytePlane MedianFilter(int radius, const BytePlane& src) { return PlainMedian<false>(radius, src); }
inline BytePlane DiamondMedianFilter(int radius, const BytePlane& src) { return PlainMedian<true>(radius, src); }

// An empty selection gives 0. This happens in the range means when thresh is negative, because
// even the centre pixel then fails the test.
inline unsigned char MeanOf(std::int64_t sum, std::int64_t n)
{
    return n > 0 ? RoundToByte(float(sum) / float(n)) : 0;
}

inline BytePlane PlainSquare(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    const int rows = guide.Rows(), cols = guide.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    BytePlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int g = guide(y, x);
            std::int64_t sum = 0, n = 0;
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u) {
                    const int w = work(v, u);
                    // The two comparisons together mean |w - g| <= thresh, with no call to abs.
                    if (w - g <= thresh && g - w <= thresh) {
                        sum += w;
                        ++n;
                    }
                }
            dst(y, x) = MeanOf(sum, n);
        }
    return dst;
}

inline BytePlane PlainLine(int radius, const BytePlane& guide, const BytePlane& work, int thresh, int horizontal)
{
    RequireRadius(radius);
    RequireSameExtent(guide, work);
    const int rows = guide.Rows(), cols = guide.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    BytePlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int g = guide(y, x);
            std::int64_t sum = 0, n = 0;
            for (int d = -r; d <= r; ++d) {
                // A nonzero horizontal walks along the row, otherwise along the column. Taps
                // outside the plane are skipped, so edge pixels average fewer samples.
                const int v = horizontal ? y : y + d, u = horizontal ? x + d : x;
                if (v < 0 || v >= rows || u < 0 || u >= cols)
                    continue;
                const int w = work(v, u);
                if (w - g <= thresh && g - w <= thresh) {
                    sum += w;
                    ++n;
                }
            }
            dst(y, x) = MeanOf(sum, n);
        }
    return dst;
}

inline BytePlane JointRangeMeanFilter2D(int radius, const BytePlane& guide, const BytePlane& work, int thresh)
{
    return PlainSquare(radius, guide, work, thresh);
}
inline BytePlane RangeMeanFilter2D(int radius, const BytePlane& src, int thresh) { return PlainSquare(radius, src, src, thresh); }
inline BytePlane JointRangeMeanFilter1D(int radius, const BytePlane& guide, const BytePlane& work, int thresh, int horizontal)
{
    return PlainLine(radius, guide, work, thresh, horizontal);
}
inline BytePlane RangeMeanFilter1D(int radius, const BytePlane& src, int thresh, int horizontal)
{
    return PlainLine(radius, src, src, thresh, horizontal);
}

// Runs read(y, x, window) over every pixel with the clipped window's
// histogram (plain: counted afresh).
template <class Read>
inline BytePlane PlainHistogramKernel(int radius, const BytePlane& src, Read&& read)
{
    RequireRadius(radius);
    const int rows = src.Rows(), cols = src.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    BytePlane dst(rows, cols);
    // One histogram is reused and cleared for each pixel.
    std::array<int, 256> h;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            h.fill(0);
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u)
                    ++h[src(v, u)];
            dst(y, x) = read(y, x, h);
        }
    return dst;
}

// Only a strictly greater count replaces the best, so ties go to the lowest level; counts of 2 at
// levels 3 and 5 give 3. If no bin in lo..hi is positive, none is returned.
inline unsigned char ModeIn(const std::array<int, 256>& h, int lo, int hi, unsigned char none)
{
    int best = 0, level = -1;
    for (int i = lo; i <= hi; ++i)
        if (h[std::size_t(i)] > best) {
            best = h[std::size_t(i)];
            level = i;
        }
    return level < 0 ? none : static_cast<unsigned char>(level);
}

inline BytePlane SelectiveModeFilter(int radius, const BytePlane& a, const BytePlane& b, int thresh)
{
    RequireSameExtent(a, b);
    return PlainHistogramKernel(radius, b, [&](int y, int x, const std::array<int, 256>& h) {
        const int c = a(y, x);
        // A negative thresh makes lo 1 and hi 0, so ModeIn scans nothing and keeps b(y, x).
        // Otherwise the range is centred on a's pixel, with thresh capped at 255 and the ends
        // clamped to 0..255.
        const int lo = thresh < 0 ? 1 : std::max(c - std::min(thresh, 255), 0);
        const int hi = thresh < 0 ? 0 : std::min(c + std::min(thresh, 255), 255);
        return ModeIn(h, lo, hi, b(y, x));
    });
}

inline BytePlane ModeFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src,
                                [&](int y, int x, const std::array<int, 256>& h) { return ModeIn(h, 0, 255, src(y, x)); });
}

inline BytePlane MaxFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        int i = 255;
        // The scan stops because the window is never empty; it always contains the centre pixel.
        while (h[std::size_t(i)] == 0)
            --i;
        return static_cast<unsigned char>(i);
    });
}

inline BytePlane MinFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        int i = 0;
        while (h[std::size_t(i)] == 0)
            ++i;
        return static_cast<unsigned char>(i);
    });
}

inline BytePlane BoxMeanFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        std::int64_t sum = 0, n = 0;
        for (int i = 0; i < 256; ++i) {
            sum += std::int64_t(h[std::size_t(i)]) * i;
            n += h[std::size_t(i)];
        }
        // n is at least 1 because the window contains the centre pixel.
        return RoundToByte(float(sum) / float(n));
    });
}

inline FloatPlane Sharpen3x3(float s, const FloatPlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    FloatPlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // n counts the in-plane neighbours, excluding the centre: 8 inside, 5 on an edge, 3 at
            // a corner, and 0 on a 1x1 plane, which is copied unchanged.
            int n = 0;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u)
                    n += (v >= 0 && v < rows && u >= 0 && u < cols && (v != y || u != x)) ? 1 : 0;
            const float c = src(y, x);
            if (n == 0) {
                dst(y, x) = c;
                continue;
            }
            float sum = 0.0f;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u) {
                    if (v < 0 || v >= rows || u < 0 || u >= cols)
                        continue;
                    if (v == y && u == x)
                        sum += (c * float(n)) * s;
                    else
                        sum += -((s - 1.0f) * src(v, u));
                }
            // The centre is weighted by n*s and each neighbour by -(s - 1), then the sum is
            // divided by n. With s = 1 the neighbour terms vanish and the result is c.
            dst(y, x) = n == 8 ? sum * 0.125f : sum / float(n);
        }
    return dst;
}

// The three-step smoothing on a float working plane W, with
// the interior formula f3(centre, previous, next) and the edge formula
// f2(edge, inner). An axis of one pixel has no neighbour: that axis's steps
// leave the plane as it is.
template <class F3, class F2>
inline void ThreeStep(FloatPlane& w, int iterations, F3 f3, F2 f2)
{
    const int rows = w.Rows(), cols = w.Cols();
    // q is the snapshot each step reads, so writes within a step never feed its own neighbours.
    FloatPlane q(w);
    for (int it = 0; it < iterations; ++it) {
        // Vertical interior pass over rows 1 to rows-2, then the horizontal interior pass, then
        // the edges, each reading the previous step's result.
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
        // Both edge loops read the same snapshot. At the four corners, the column loop's write
        // replaces the row loop's.
        if (cols >= 2)
            for (int y = 0; y < rows; ++y) {
                w(y, 0) = f2(q(y, 0), q(y, 1));
                w(y, cols - 1) = f2(q(y, cols - 1), q(y, cols - 2));
            }
        q.CopyFrom(w);
    }
}

inline FloatPlane ToFloat(const BytePlane& src)
{
    FloatPlane w(src.Rows(), src.Cols());
    for (std::size_t i = 0; i < src.Size(); ++i)
        w.Data()[i] = float(src.Data()[i]);
    return w;
}

inline BytePlane ToByte(const FloatPlane& w)
{
    BytePlane out(w.Rows(), w.Cols());
    for (std::size_t i = 0; i < w.Size(); ++i)
        out.Data()[i] = RoundToByte(w.Data()[i]);
    return out;
}

inline BytePlane SmoothBinomial(int iterations, const BytePlane& src)
{
    FloatPlane w = ToFloat(src);
    // Negative iterations become zero, which returns the source after the float round trip alone.
    ThreeStep(w, std::max(iterations, 0), EvalBinomial3, EvalBinomialEdge);
    return ToByte(w);
}

inline BytePlane BoxMean3(const BytePlane& src)
{
    FloatPlane w = ToFloat(src);
    ThreeStep(w, 1, EvalMean3, EvalMean2Edge);
    return ToByte(w);
}

inline FloatPlane BoxMean3Float(const FloatPlane& src)
{
    FloatPlane w(src);
    ThreeStep(w, 1, EvalMean3, EvalMean2Edge);
    return w;
}

inline BytePlane Gaussian5x5(const BytePlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    // The 5x5 weights are computed once. The common factor f multiplies every weight alike.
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
                    // Neighbours that differ from the centre by more than 128 are dropped, and the
                    // sum is divided by the weights kept. The centre always differs by 0, so total
                    // is positive.
                    if (std::abs(s - c) > 128)
                        continue;
                    total += wt[i + 2][j + 2];
                    sum += float(s) * wt[i + 2][j + 2];
                }
            dst(y, x) = RoundToByte(sum / total);
        }
    return dst;
}

// Each output is the mean, over the clipped window in a, of the absolute difference from b's
// centre pixel. n is at least 1, so the division is defined.
inline FloatPlane MeanAbsDeviationMap(int radius, const BytePlane& a, const BytePlane& b)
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

}  // namespace Ref
