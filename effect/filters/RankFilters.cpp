#include "effect/filters/RankFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "effect/core/ByteConvert.h"
#include "effect/filters/FilterSupport.h"

namespace Effect {

using namespace FilterDetail;

namespace {

// Runs read(y, x, window) over every pixel with the clipped window's
// histogram (plain: counted afresh).
template <class Read>
BytePlane PlainHistogramKernel(int radius, const BytePlane& src, Read&& read)
{
    RequireRadius(radius);
    const int rows = src.Rows(), cols = src.Cols();
    const int r = EffectiveRadius(radius, rows, cols);
    BytePlane dst(rows, cols);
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

unsigned char ModeIn(const std::array<int, 256>& h, int lo, int hi, unsigned char none)
{
    int best = 0, level = -1;
    for (int i = lo; i <= hi; ++i)
        if (h[std::size_t(i)] > best) {
            best = h[std::size_t(i)];
            level = i;
        }
    return level < 0 ? none : static_cast<unsigned char>(level);
}

}  // namespace

BytePlane SelectiveModeFilter(int radius, const BytePlane& a, const BytePlane& b, int thresh)
{
    RequireSameExtent(a, b);
    return PlainHistogramKernel(radius, b, [&](int y, int x, const std::array<int, 256>& h) {
        const int c = a(y, x);
        const int lo = thresh < 0 ? 1 : std::max(c - std::min(thresh, 255), 0);
        const int hi = thresh < 0 ? 0 : std::min(c + std::min(thresh, 255), 255);
        return ModeIn(h, lo, hi, b(y, x));
    });
}

BytePlane ModeFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src,
                                [&](int y, int x, const std::array<int, 256>& h) { return ModeIn(h, 0, 255, src(y, x)); });
}

BytePlane MaxFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        int i = 255;
        while (h[std::size_t(i)] == 0)
            --i;
        return static_cast<unsigned char>(i);
    });
}

BytePlane MinFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        int i = 0;
        while (h[std::size_t(i)] == 0)
            ++i;
        return static_cast<unsigned char>(i);
    });
}

BytePlane BoxMeanFilter(int radius, const BytePlane& src)
{
    return PlainHistogramKernel(radius, src, [](int, int, const std::array<int, 256>& h) {
        std::int64_t sum = 0, n = 0;
        for (int i = 0; i < 256; ++i) {
            sum += std::int64_t(h[std::size_t(i)]) * i;
            n += h[std::size_t(i)];
        }
        return RoundToByte(float(sum) / float(n));
    });
}

FloatPlane Sharpen3x3(float s, const FloatPlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    FloatPlane dst(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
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
            dst(y, x) = n == 8 ? sum * 0.125f : sum / float(n);
        }
    return dst;
}

// ---- band workers and drivers ----

namespace {

template <BytePlane (*Kernel)(int, const BytePlane&)>
int PlainWorker(Plugin::Host* host, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    WorkerBand(host, band, bands, job.rowsPerBand, job.radius, job.rows, job.cols, job.dst,
               [&](const BytePlane& in) { return Kernel(job.radius, in); }, job.src);
    return 0;
}

template <BytePlane (*Kernel)(int, const BytePlane&)>
BytePlane PlainDriver(int radius, const BytePlane& src)
{
    RequireRadius(radius);
    return RunBands<unsigned char>(
        Halo(radius, src.Rows()), [&](const BytePlane& in) { return Kernel(radius, in); }, src);
}

}  // namespace

int SelectiveModeBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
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

BytePlane SelectiveModeFilterBanded(int radius, const BytePlane& a, const BytePlane& b, int thresh)
{
    RequireRadius(radius);
    return RunBands<unsigned char>(
        Halo(radius, a.Rows()),
        [&](const BytePlane& ba, const BytePlane& bb) { return SelectiveModeFilter(radius, ba, bb, thresh); }, a, b);
}

BytePlane ModeFilterBanded(int radius, const BytePlane& src) { return PlainDriver<ModeFilter>(radius, src); }
BytePlane MaxFilterBanded(int radius, const BytePlane& src) { return PlainDriver<MaxFilter>(radius, src); }
BytePlane MinFilterBanded(int radius, const BytePlane& src) { return PlainDriver<MinFilter>(radius, src); }
BytePlane BoxMeanFilterBanded(int radius, const BytePlane& src) { return PlainDriver<BoxMeanFilter>(radius, src); }

}  // namespace Effect
