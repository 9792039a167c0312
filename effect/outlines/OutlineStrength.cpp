#include "effect/outlines/OutlineStrength.h"

#include <array>
#include <cmath>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/Blend.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Evaluators.h"
#include "effect/core/RowChunks.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/OutlineImages.h"

namespace Effect {
namespace {

// Halo of the bands: the three-tap mean reads one row on each side.
constexpr int kHalo = 1;

// powf(v, p) x 255 / powf(255, p) for every byte v, in single precision:
// the power curve of a byte plane is a lookup.
using CurveTable = std::array<float, 256>;

CurveTable PowerCurve(float p)
{
    const float norm = std::pow(255.0f, p);
    CurveTable t;
    for (int v = 0; v < 256; ++v)
        t[v] = std::pow(float(v), p) * 255.0f / norm;
    return t;
}

FloatPlane Curved(const BytePlane& src, const CurveTable& t)
{
    FloatPlane out(src.Rows(), src.Cols());
    const unsigned char* s = src.Data();
    float* d = out.Data();
    for (std::size_t i = 0, n = src.Size(); i < n; ++i)
        d[i] = t[s[i]];
    return out;
}

// The edge images of A and B: A's curve given contrast by a soft light with
// itself (a2), B's curve (b1).
std::pair<FloatPlane, FloatPlane> CurvedEdges(float p1, float p2, const BytePlane& a, const BytePlane& b)
{
    RequireSameExtent(a, b);
    const FloatPlane a1 = Curved(a, PowerCurve(p1));
    return {BlendSoftLightFloat(a1, a1), Curved(b, PowerCurve(p2))};
}

// Average of the two, then light samples take their three-tap mean.
BytePlane CombineEdges(const FloatPlane& x, const FloatPlane& y)
{
    const FloatPlane c = EvalWeightedSum2(x, y, 0.5f, 0.5f);
    return RoundToBytePlane(AlphaMixInverted(c, BoxMean3Float(c)));
}

BytePlane StrengthPlane(float p1, float p2, const BytePlane& a, const BytePlane& b)
{
    auto [a2, b1] = CurvedEdges(p1, p2, a, b);
    return CombineEdges(a2, b1);
}

BytePlane DarkenPlane(float p1, float p2, const BytePlane& grey, const BytePlane& a, const BytePlane& b)
{
    RequireSameExtent(grey, a);
    auto [a2, b1] = CurvedEdges(p1, p2, a, b);
    const FloatPlane g = ToFloatPlane(grey);
    return CombineEdges(BlendMultiplyFloat(g, a2), BlendMultiplyFloat(g, b1));
}

// The grey plane an image is darkened through: the channel maximum of an
// "RGB" image, else its first plane, borrowed for reading.
BytePlane Brightness(const ByteImage& image)
{
    if (IsRGBImage(image))
        return ChannelMaxPlane(image);
    const BytePlane& p = image.channel[0];
    return BytePlane::Borrow(const_cast<unsigned char*>(p.Data()), p.Rows(), p.Cols());
}

// The darkened brightness back into the image: "L" as it is; "RGB" as the
// HSV value (the rounded bytes) under the pixel's own hue and saturation.
// The conversions are per pixel, so they run in row bands.
ByteImage WithBrightness(const ByteImage& image, BytePlane&& value)
{
    const int w = image.width, h = image.height;
    if (!IsRGBImage(image))
        return AdoptPlanes(w, h, std::move(value));
    ByteImage out = AdoptPlanes(w, h, BytePlane(h, w), BytePlane(h, w), BytePlane(h, w));
    RunRowRanges(h, [&](int begin, int end) {
        const int rows = end - begin;
        FloatImage hsv = RGBToHSV(ImageRows(image, begin, end));
        const FloatImage hue = AdoptPlanes(w, rows, std::move(hsv.channel[0]));
        const FloatImage saturation = AdoptPlanes(w, rows, std::move(hsv.channel[1]));
        const FloatImage v = AdoptPlanes(w, rows, ToFloatPlane(value.RowsView(begin, end)));
        const ByteImage rgb = HSVToRGB(hue, saturation, v);
        for (int c = 0; c < 3; ++c)
            out.channel[c].RowsView(begin, end).CopyFrom(rgb.channel[c]);
    });
    return out;
}

template <class Job, class Kernel, class... In>
void RunBand(Plugin::Host* host, std::uint64_t band, std::uint64_t bands, const Job& job, Kernel&& kernel,
             const In*... in)
{
    HostScope scope(host);
    const BandPlan plan{int(bands), job.rowsPerBand};
    BytePlane dst = BytePlane::Borrow(job.dst, job.rows, job.cols);
    RunOneBand(plan, kHalo, int(band), kernel, dst, BytePlane::Borrow(in, job.rows, job.cols)...);
}

// One band run of a worker over its job; the plan never has more bands than
// the halo allows, so no band is empty or starts above the plane.
template <class Job>
BytePlane RunWorker(Plugin::WorkerFunction worker, Job job, int rows, int cols)
{
    const BandPlan plan = PlanBandsForCurrentHost(rows, kHalo);
    BytePlane dst(rows, cols);
    job.dst = dst.Data();
    job.rowsPerBand = plan.rowsPerBand;
    RequireHost().RunParallel(worker, &job, std::uint64_t(plan.count));
    return dst;
}

bool OneBand(int rows) { return PlanBandsForCurrentHost(rows, kHalo).count <= 1; }

}  // namespace

ByteImage OutlineStrength(float p1, float p2, const ByteImage& a, const ByteImage& b)
{
    return AdoptPlanes(a.width, a.height, StrengthPlane(p1, p2, a.channel[0], b.channel[0]));
}

ByteImage OutlineDarken(float p1, float p2, const ByteImage& image, const ByteImage& a, const ByteImage& b)
{
    return WithBrightness(image, DarkenPlane(p1, p2, Brightness(image), a.channel[0], b.channel[0]));
}

int OutlineStrengthBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const OutlineStrengthBandJob*>(data);
    RunBand(
        host, band, bands, job,
        [&](const BytePlane& a, const BytePlane& b) { return StrengthPlane(job.p1, job.p2, a, b); }, job.a, job.b);
    return 0;
}

int OutlineDarkenBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    const auto& job = *static_cast<const OutlineDarkenBandJob*>(data);
    RunBand(
        host, band, bands, job,
        [&](const BytePlane& g, const BytePlane& a, const BytePlane& b) { return DarkenPlane(job.p1, job.p2, g, a, b); },
        job.src, job.a, job.b);
    return 0;
}

ByteImage OutlineStrengthParallel(float p1, float p2, const ByteImage& a, const ByteImage& b)
{
    const BytePlane &pa = a.channel[0], &pb = b.channel[0];
    RequireSameExtent(pa, pb);
    if (OneBand(pa.Rows()))
        return OutlineStrength(p1, p2, a, b);
    const OutlineStrengthBandJob job{pa.Rows(), pa.Cols(), p1, p2, pa.Data(), pb.Data(), nullptr, 0};
    return AdoptPlanes(a.width, a.height, RunWorker(&OutlineStrengthBandWorker, job, pa.Rows(), pa.Cols()));
}

ByteImage OutlineDarkenParallel(float p1, float p2, const ByteImage& image, const ByteImage& a, const ByteImage& b)
{
    const BytePlane &pa = a.channel[0], &pb = b.channel[0];
    const BytePlane grey = Brightness(image);
    RequireSameExtent(grey, pa, pb);
    if (OneBand(pa.Rows()))
        return OutlineDarken(p1, p2, image, a, b);
    const OutlineDarkenBandJob job{pa.Rows(), pa.Cols(), p1, p2, grey.Data(), pa.Data(), pb.Data(), nullptr, 0};
    return WithBrightness(image, RunWorker(&OutlineDarkenBandWorker, job, pa.Rows(), pa.Cols()));
}

}  // namespace Effect
