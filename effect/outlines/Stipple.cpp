#include "effect/outlines/Stipple.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/Geometry.h"
#include "effect/filters/BandJobs.h"
#include "effect/filters/FilterSupport.h"
#include "effect/outlines/StippleTables.h"

namespace Effect {
namespace {

inline std::uint32_t Rotl(std::uint32_t a, int k) noexcept { return (a << k) | (a >> (32 - k)); }

inline std::uint32_t Mix(std::uint32_t a) noexcept
{
    a ^= Rotl(a, 3);
    a += kStippleMixTable[a >> 25];
    return a ^ Rotl(a, 14);
}

BytePlane Threshold(const BytePlane& plane, float t)
{
    BytePlane out(plane.Rows(), plane.Cols());
    for (std::size_t i = 0; i < plane.Size(); ++i)
        out.Data()[i] = float(plane.Data()[i]) > t ? 255 : 0;
    return out;
}

// One plane's dithering: offset, dots on the doubled grid, cut at t.
BytePlane DitherPlane(const BytePlane& plane, float offset, float t, std::uint32_t seed, int tileTop, int tileLeft,
                      int fullWidth)
{
    return Threshold(PlaceStippleDots(OffsetStipplePlane(plane, offset), seed, tileTop, tileLeft, fullWidth), t);
}

// The dithering of rows [inBegin, inEnd) of the job's planes, as a picture of
// their own at their image row; its rows [outBegin, outEnd) go to the
// destinations.
void DitherBand(const StippleBandJob& job, const BandRows& b)
{
    const StippleSeeds seeds = DeriveStippleSeeds(job.seed);
    const unsigned char* src[3] = {job.red, job.green, job.blue};
    unsigned char* dst[3] = {job.redOut, job.greenOut, job.blueOut};
    const std::uint32_t seed[3] = {seeds.red, seeds.green, seeds.blue};
    const std::size_t cols = std::size_t(job.cols);
    for (int p = 0; p < 3; ++p) {
        const BytePlane in = BytePlane::Borrow(src[p] + std::size_t(b.inBegin) * cols, b.inEnd - b.inBegin, job.cols);
        const BytePlane out = DitherPlane(in, job.offset, job.threshold, seed[p], job.tileTop + b.inBegin,
                                          job.tileLeft, job.fullWidth);
        const int skip = b.outBegin - b.inBegin;
        std::copy_n(out.Row(skip), std::size_t(b.outEnd - b.outBegin) * cols, dst[p] + std::size_t(b.outBegin) * cols);
    }
}

// The disc stamp of radius a: a disc of radius 3a + 1 on a grid three times
// finer than the pixels, each pixel the rounded mean of its nine cells.
std::vector<unsigned char> DiscStamp(int a)
{
    const int b = 6 * a + 3, c = 3 * a + 1, s = 2 * a + 1;
    std::vector<unsigned char> disc(std::size_t(b) * b);
    for (int r = 0; r < b; ++r)
        for (int k = 0; k < b; ++k) {
            const int d2 = (c - r) * (c - r) + (c - k) * (c - k);
            disc[std::size_t(r) * b + k] = std::sqrt(float(d2)) <= float(c) ? 0 : 255;
        }
    std::vector<unsigned char> stamp(std::size_t(s) * s);
    for (int j = 0; j < s; ++j)
        for (int k = 0; k < s; ++k) {
            float sum = 0.0f;
            for (int u = 0; u < 3; ++u)
                for (int v = 0; v < 3; ++v)
                    sum += float(disc[std::size_t(3 * j + u) * b + (3 * k + v)]);
            stamp[std::size_t(j) * s + k] = RoundToByte(sum / 9.0f);
        }
    return stamp;
}

}  // namespace

std::uint32_t StippleHash(std::uint32_t i) noexcept
{
    std::uint32_t a = kStippleByteTable[i >> 24];
    for (int shift = 16; shift >= 0; shift -= 8)
        a = Mix(a) + kStippleByteTable[(i >> shift) & 0xFFu] + kStippleHashAdd;
    return (Mix(a) + kStippleHashAdd) & 0xFFFFFFu;
}

float StippleThreshold(float level, float spread, float thresholdFactor) noexcept
{
    if (spread == 0.0f)
        spread = 15.0f;
    float t = std::floor(spread * thresholdFactor + level) + 0.5f;
    if (t < 1.5f)
        t = 1.5f;
    else if (t > 253.5f)
        t = 253.5f;
    return t;
}

float StippleOffset(float spread, float densityFactor) noexcept
{
    return densityFactor * (spread == 0.0f ? 15.0f : spread);
}

StippleSeeds DeriveStippleSeeds(std::uint32_t seed) noexcept
{
    // In single precision, in this order; the values stay below 2^32.
    const auto next = [](std::uint32_t s) { return std::uint32_t(float(s) * 2.0f / 3.0f + 0.5f); };
    const std::uint32_t green = next(seed);
    return {seed, green, next(green)};
}

BytePlane OffsetStipplePlane(const BytePlane& plane, float offset)
{
    BytePlane out(plane.Rows(), plane.Cols());
    for (std::size_t i = 0; i < plane.Size(); ++i) {
        float x = float(plane.Data()[i]) + offset;
        if (x > 255.0f)
            x = 255.0f;
        if (x < 0.0f)
            x = 0.0f;
        out.Data()[i] = RoundToByte(x);
    }
    return out;
}

BytePlane PlaceStippleDots(const BytePlane& plane, std::uint32_t seed, int tileTop, int tileLeft, int fullWidth)
{
    const int rows = plane.Rows(), cols = plane.Cols();
    const ByteImage e("L", cols, rows, plane);
    std::unique_ptr<ByteImage> e2 = Resize(e, 2 * cols, 2 * rows, kSampleBicubic);
    BytePlane& doubled = e2->channel[0];
    for (int r = 0; r < 2 * rows; ++r) {
        unsigned char* row = doubled.Row(r);
        const std::uint32_t first = StippleIndex(r, 0, seed, tileTop, tileLeft, fullWidth);
        for (int c = 0; c < 2 * cols; ++c) {
            const std::uint32_t n = StippleHash(first + std::uint32_t(c)) & 0xFFu;
            if (n > row[c])
                row[c] = 0;
        }
    }
    std::unique_ptr<ByteImage> back = Resize(*e2, cols, rows, kSampleBicubic);
    return std::move(back->channel[0]);
}

BytePlane RoundStippleDots(int a, const BytePlane& plane)
{
    if (a < 1)
        throw std::invalid_argument("stipple dot radius below 1");
    const int rows = plane.Rows(), cols = plane.Cols(), s = 2 * a + 1;
    const std::vector<unsigned char> stamp = DiscStamp(a);
    BytePlane out(plane);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* in = plane.Row(y);
        for (int x = 0; x < cols; ++x) {
            if (in[x] != 0)
                continue;
            const int j0 = std::max(0, a - y), j1 = std::min(s, rows - y + a);
            const int k0 = std::max(0, a - x), k1 = std::min(s, cols - x + a);
            for (int j = j0; j < j1; ++j) {
                unsigned char* o = out.Row(y - a + j) + (x - a);
                const unsigned char* st = stamp.data() + std::size_t(j) * s;
                for (int k = k0; k < k1; ++k)
                    o[k] = std::min(o[k], st[k]);
            }
        }
    }
    return out;
}

ByteImage RenderStipple(float level, float spread, float densityFactor, float thresholdFactor, int dotSize,
                        std::uint32_t seed, int tileTop, int tileLeft, int fullWidth, const ByteImage& red,
                        const ByteImage& green, const ByteImage& blue)
{
    if (dotSize < 1)
        throw std::invalid_argument("stipple dot size below 1");
    const BytePlane& r = red.channel[0];
    const BytePlane& g = green.channel[0];
    const BytePlane& b = blue.channel[0];
    RequireSameExtent(r, g, b);
    const int rows = r.Rows(), cols = r.Cols();

    const float t = StippleThreshold(level, spread, thresholdFactor);
    const float offset = StippleOffset(spread, densityFactor);

    ByteImage dotted("RGB", cols, rows);
    StippleBandJob job{rows,    cols,      r.Data(),  g.Data(),
                       b.Data(), offset,   t,         seed,
                       tileTop, tileLeft,  fullWidth, dotted.channel[0].Data(),
                       dotted.channel[1].Data(), dotted.channel[2].Data(), 0};
    const BandPlan plan = PlanBandsForCurrentHost(rows, kStippleResampleReach);
    if (plan.count <= 1) {
        DitherBand(job, BandRows{0, rows, 0, rows});
    } else {
        job.rowsPerBand = plan.rowsPerBand;
        RequireHost().RunParallel(&StippleBandWorker, &job, std::uint64_t(plan.count));
    }

    if (dotSize == 1)
        return ChannelMaxImage(dotted);
    const int a = dotSize - 1;
    BytePlane merged = ChannelMaxPlane(dotted);
    dotted = ByteImage();
    return ByteImage("L", cols, rows,
                     RunBands<unsigned char>(
                         FilterDetail::Halo(a, rows), [a](const BytePlane& in) { return RoundStippleDots(a, in); },
                         merged));
}

int StippleBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const StippleBandJob*>(data);
    const BandPlan plan{int(bands), job.rowsPerBand};
    DitherBand(job, BandRowsFor(plan, job.rows, kStippleResampleReach, int(band)));
    return 0;
}

int RoundDotsBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const PlainBandJob*>(data);
    const int a = job.radius;
    FilterDetail::WorkerBand(host, band, bands, job.rowsPerBand, a, job.rows, job.cols, job.dst,
                             [a](const BytePlane& in) { return RoundStippleDots(a, in); }, job.src);
    return 0;
}

}  // namespace Effect
