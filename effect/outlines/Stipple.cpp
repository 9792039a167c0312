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

// The hash, inlined into the dithering's loop.
inline std::uint32_t Hash(std::uint32_t i) noexcept
{
    std::uint32_t a = kStippleByteTable[i >> 24];
    for (int shift = 16; shift >= 0; shift -= 8)
        a = Mix(a) + kStippleByteTable[(i >> shift) & 0xFFu] + kStippleHashAdd;
    return (Mix(a) + kStippleHashAdd) & 0xFFFFFFu;
}

// One plane of the dithering: its source, its noise seed and its result.
struct DotPlane {
    const BytePlane* src;
    std::uint32_t seed;
    BytePlane* out;
};

inline int ClampIndex(int i, int hi) noexcept { return i < 0 ? 0 : (i > hi ? hi : i); }

// Rows [y0, y1) of the whole planes' dithering: each source sample lightened
// by the offset, the plane doubled by the bicubic sampler, the noise applied
// on the doubled grid, the result halved by the bicubic sampler and, when a
// threshold is given, cut into ink (0) and paper (255). The doubling and
// halving are the sampler's own arithmetic at the fixed scales 2 and 1/2 (a
// doubled column or row falls on a source sample or half-way between two,
// and a halved one half-way between two doubled ones), done separably row
// by row so that rows shared by neighbouring results are interpolated once.
// Each call reads the source rows its results reach, so any split of the
// rows gives the bytes of one call over all of them.
void DotRows(const DotPlane* planes, int count, float offset, const float* threshold, int tileTop, int tileLeft,
             int fullWidth, int y0, int y1)
{
    if (y0 >= y1)
        return;
    const int rows = planes[0].src->Rows(), cols = planes[0].src->Cols();
    const int wide = 2 * cols, tall = 2 * rows;
    constexpr int kChunk = 32;  // result rows per step: the working rows stay in cache
    const int chunk = std::min(kChunk, y1 - y0);
    // Doubled rows of a step of `chunk` results, and the source rows they read.
    const int maxDoubled = 2 * chunk + 4, maxSource = chunk + 6;
    BytePlane lifted(1, cols);
    FloatPlane across(maxSource, wide);  // source rows interpolated along the doubled columns
    BytePlane doubled(maxDoubled, wide);  // the doubled rows (no noise yet)
    BytePlane dotted(1, wide);
    FloatPlane halved(maxDoubled, cols);  // noisy doubled rows interpolated along the halved columns
    for (int c0 = y0; c0 < y1; c0 += chunk) {
        const int c1 = std::min(y1, c0 + chunk);
        // Result row y reads doubled rows 2y - 2 .. 2y + 1; doubled row r reads
        // source rows f - 1 .. f + 2 with f = (r - 1) / 2 rounded down.
        const int d0 = std::max(0, 2 * c0 - 2), d1 = std::min(tall, 2 * c1 + 2);
        const auto firstTap = [](int r) { return (r >= 1 ? (r - 1) / 2 : -1) - 1; };
        const int s0 = std::max(0, firstTap(d0)), s1 = std::min(rows, firstTap(d1 - 1) + 4);
        const BytePlane* lastSource = nullptr;
        for (int p = 0; p < count; ++p) {
            const DotPlane& plane = planes[p];
            if (plane.src != lastSource) {  // the same source plane is doubled once
                lastSource = plane.src;
                for (int sy = s0; sy < s1; ++sy) {
                    const unsigned char* in = plane.src->Row(sy);
                    unsigned char* v = lifted.Row(0);
                    for (int x = 0; x < cols; ++x) {
                        float o = float(in[x]) + offset;
                        if (o > 255.0f)
                            o = 255.0f;
                        if (o < 0.0f)
                            o = 0.0f;
                        v[x] = RoundToByte(o);
                    }
                    float* h = across.Row(sy - s0);
                    for (int k = 0; k < cols; ++k) {
                        // Doubled column 2k lies half-way between columns k - 1
                        // and k, column 2k + 1 on column k.
                        h[2 * k] = CubicThrough(v[ClampIndex(k - 2, cols - 1)], v[ClampIndex(k - 1, cols - 1)],
                                                v[k], v[ClampIndex(k + 1, cols - 1)], 0.5f);
                        h[2 * k + 1] = float(v[k]);
                    }
                }
                for (int r = d0; r < d1; ++r) {
                    unsigned char* out = doubled.Row(r - d0);
                    const int f = r >= 1 ? (r - 1) / 2 : -1;
                    if (r % 2 == 1) {  // on source row f
                        const float* h = across.Row(f - s0);
                        for (int c = 0; c < wide; ++c)
                            out[c] = TruncToByte(h[c]);
                        continue;
                    }
                    const float* h0 = across.Row(ClampIndex(f - 1, rows - 1) - s0);
                    const float* h1 = across.Row(ClampIndex(f, rows - 1) - s0);
                    const float* h2 = across.Row(ClampIndex(f + 1, rows - 1) - s0);
                    const float* h3 = across.Row(ClampIndex(f + 2, rows - 1) - s0);
                    for (int c = 0; c < wide; ++c)
                        out[c] = TruncToByte(CubicThrough(h0[c], h1[c], h2[c], h3[c], 0.5f));
                }
            }
            for (int r = d0; r < d1; ++r) {
                const unsigned char* in = doubled.Row(r - d0);
                unsigned char* n = dotted.Row(0);
                const std::uint32_t first = StippleIndex(r, 0, plane.seed, tileTop, tileLeft, fullWidth);
                for (int c = 0; c < wide; ++c) {
                    const unsigned char v = in[c];
                    n[c] = (Hash(first + std::uint32_t(c)) & 0xFFu) > v ? 0 : v;
                }
                // Halved column x lies half-way between doubled columns 2x - 1 and 2x.
                float* g = halved.Row(r - d0);
                for (int x = 0; x < cols; ++x)
                    g[x] = CubicThrough(n[ClampIndex(2 * x - 2, wide - 1)], n[ClampIndex(2 * x - 1, wide - 1)],
                                        n[2 * x], n[2 * x + 1], 0.5f);
            }
            for (int y = c0; y < c1; ++y) {
                const float* g0 = halved.Row(ClampIndex(2 * y - 2, tall - 1) - d0);
                const float* g1 = halved.Row(ClampIndex(2 * y - 1, tall - 1) - d0);
                const float* g2 = halved.Row(2 * y - d0);
                const float* g3 = halved.Row(2 * y + 1 - d0);
                unsigned char* out = plane.out->Row(y);
                for (int x = 0; x < cols; ++x) {
                    const unsigned char v = TruncToByte(CubicThrough(g0[x], g1[x], g2[x], g3[x], 0.5f));
                    out[x] = threshold ? (float(v) > *threshold ? 255 : 0) : v;
                }
            }
        }
    }
}

// The dithering stage's rows [y0, y1) of the job's three planes.
void DitherRows(const StippleBandJob& job, int y0, int y1)
{
    const StippleSeeds seeds = DeriveStippleSeeds(job.seed);
    const BytePlane src[3] = {BytePlane::Borrow(job.red, job.rows, job.cols),
                              BytePlane::Borrow(job.green, job.rows, job.cols),
                              BytePlane::Borrow(job.blue, job.rows, job.cols)};
    BytePlane out[3] = {BytePlane::Borrow(job.redOut, job.rows, job.cols),
                        BytePlane::Borrow(job.greenOut, job.rows, job.cols),
                        BytePlane::Borrow(job.blueOut, job.rows, job.cols)};
    // A grey picture passes one plane three times: it is doubled once.
    const BytePlane* green = job.green == job.red ? &src[0] : &src[1];
    const BytePlane* blue = job.blue == job.red ? &src[0] : job.blue == job.green ? green : &src[2];
    const DotPlane planes[3] = {{&src[0], seeds.red, &out[0]}, {green, seeds.green, &out[1]},
                                {blue, seeds.blue, &out[2]}};
    DotRows(planes, 3, job.offset, &job.threshold, job.tileTop, job.tileLeft, job.fullWidth, y0, y1);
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

std::uint32_t StippleHash(std::uint32_t i) noexcept { return Hash(i); }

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
    BytePlane out(plane.Rows(), plane.Cols());
    if (plane.Empty())
        return out;
    const DotPlane one{&plane, seed, &out};
    DotRows(&one, 1, 0.0f, nullptr, tileTop, tileLeft, fullWidth, 0, plane.Rows());
    return out;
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
    if (rows == 0 || cols == 0) {
        // nothing to dither
    } else if (plan.count <= 1) {
        DitherRows(job, 0, rows);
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
    const BandRows b = BandRowsFor(BandPlan{int(bands), job.rowsPerBand}, job.rows, 0, int(band));
    DitherRows(job, b.outBegin, b.outEnd);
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
