// The Blacklight Edges style's edge signal, prepare pass and tile render.
#include "plugin/BlacklightEdgesStyle.h"

#include <cmath>

#include "effect/core/Bands.h"
#include "effect/core/Blend.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Smoothers.h"
#include "plugin/BlurGroups.h"
#include "plugin/GothStyle.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin {

using Effect::BytePlane;
using Effect::ByteImage;
using Effect::FloatImage;

namespace {
// The tile render makes eight progress calls, Step(0) to Step(7).
constexpr int kSteps = 8;

// Reports progress, then checks for a cancel, which the render's catch of Plugin::Interrupted
// turns into the empty record.
void Step(int k)
{
    Effect::HostSetProgress(static_cast<std::uint64_t>(k), kSteps);
    Effect::HostCheckInterrupt();
}

// Without a blur group the picture passes through as it is; with one, ranges is the prepare pass's
// output after its first float.
ByteImage Blurred(const BlacklightEdgesSettings& s, const float* ranges, const ByteImage& image)
{
    return s.edgesBlur ? ApplyBlurGroup(*s.edgesBlur, true, ranges, image) : image;
}

// Takes its size from a and reads b by the same flat index, so b must be at least as large; here
// both come from the same luma.
Effect::Plane<int> Difference(const BytePlane& a, const BytePlane& b)
{
    Effect::Plane<int> d(a.Rows(), a.Cols());
    const unsigned char *pa = a.Data(), *pb = b.Data();
    int* pd = d.Data();
    for (std::size_t i = 0, n = a.Size(); i < n; ++i)
        pd[i] = int(pa[i]) - int(pb[i]);
    return d;
}

// The glow: the HSV value mixed with its 3-tap mean, the value weighing at
// most one half.
ByteImage Glow(const ByteImage& rgb)
{
    const FloatImage hsv = Effect::RGBToHSV(rgb);
    std::vector<FloatImage> parts = hsv.SplitChannels();
    Effect::FloatPlane& value = parts[2].channel[0];
    value = Effect::AlphaMixHalf(value, Effect::BoxMean3Float(value));
    return Effect::HSVToRGB(parts[0], parts[1], parts[2]);
}
}  // namespace

Effect::Plane<int> BlacklightEdgeSignal(int n, const ByteImage& image)
{
    // The second smoothing runs on the first one's output, so the signal is the first smoothing
    // minus a smoother one.
    const BytePlane luma = Effect::Luma601Plane(image);
    const BytePlane s1 = Effect::SmoothBinomialBanded(n, luma);
    const BytePlane s2 = Effect::SmoothBinomialBanded(n, s1);
    return Difference(s1, s2);
}

BytePlane BlacklightChannel(const Effect::Plane<int>& signal, float c, float statistic)
{
    // A 256-entry table from OffsetScaleArray at 127.5: each byte v becomes (v - 127.5) 2, clamped
    // and rounded, so 0 to 127 turn black. It is rebuilt on every call.
    const BytePlane half = [] {
        BytePlane all(1, 256);
        for (int v = 0; v < 256; ++v)
            all(0, v) = static_cast<unsigned char>(v);
        return OffsetScaleArray(all, 127.5f);
    }();
    auto kernel = [&](const Effect::Plane<int>& d) {
        BytePlane e(d.Rows(), d.Cols());
        const int* pd = d.Data();
        unsigned char* pe = e.Data();
        for (std::size_t i = 0, n = d.Size(); i < n; ++i) {
            unsigned char v;
            if (statistic == 0.0f) {
                // The scale is infinite: only the sign of the signal counts
                // (0 / 0 would reach a byte otherwise).
                v = pd[i] > 0 ? 255 : 0;
            } else {
                // Example: signal 10, component 1 and statistic 5 give 10 · 50 / 5 + 128 = 228,
                // which the table turns into (228 - 127.5) 2 = 201.
                float f = float(pd[i]) * c * 50.0f / statistic + 128.0f;
                if (f > 255.0f)
                    f = 255.0f;
                if (f < 0.0f)
                    f = 0.0f;
                v = Effect::TruncToByte(f);
            }
            pe[i] = half(0, v);
        }
        return Effect::Gaussian5x5(e);
    };
    // The band runner is given 2, the same as the Gaussian's radius of two rows.
    return Effect::RunBands<unsigned char>(2, kernel, signal);
}

void FillChannels(const ByteImage& image, BytePlane& red, BytePlane& green, BytePlane& blue, bool colourFlow)
{
    BytePlane* out[3] = {&red, &green, &blue};
    for (int c = 0; c < 3; ++c) {
        if (colourFlow)
            *out[c] = image.channel[image.channelCount == 1 ? 0 : c];
        else
            *out[c] = BytePlane(image.height, image.width, 0);
    }
}

std::array<float, BlacklightEdgesHeadCount> PrepareBlacklightEdgesStyle(const BlacklightEdgesSettings* s,
                                                                        Plugin::Host* host)
{
    // Makes host current for the argument-free Host calls below.
    const Effect::HostScope scope(host);
    std::array<float, BlacklightEdgesHeadCount> head{};
    try {
        Effect::HostCheckInterrupt();
        ByteImage image = ByteImage::CopyFromPlanes(s->planes);
        // The measured blur also replaces the picture, so the statistic comes from the same
        // blurred picture that the render builds through Blurred; head[1] onwards holds the
        // Supersmart ranges.
        if (s->edgesBlur)
            image = MeasureBlurGroup(*s->edgesBlur, true, head.data() + 1, image);
        Effect::HostCheckInterrupt();
        const Effect::Plane<int> d = BlacklightEdgeSignal(s->edgeWidth, image);
        Effect::HostCheckInterrupt();
        float sum = 0.0f;
        const int* p = d.Data();
        for (std::size_t i = 0, n = d.Size(); i < n; ++i)
            sum += static_cast<float>(std::abs(p[i]));
        // An empty picture stores 0, which sends every render channel down the sign-only branch.
        head[0] = d.Empty() ? 0.0f : sum / static_cast<float>(d.Size());
        return head;
    } catch (const Plugin::Interrupted&) {
        return {};
    }
}

PlanarImage RenderBlacklightEdgesStyle(const float* head, const BlacklightEdgesSettings* s, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    try {
        Step(0);
        const ByteImage image = Blurred(*s, head + 1, ByteImage::CopyFromPlanes(s->planes));
        Step(1);
        const Effect::Plane<int> d = BlacklightEdgeSignal(s->edgeWidth, image);
        Step(2);
        // Steps 2 and 3 are reported together, before any channel work.
        Step(3);
        ByteImage lit("RGB", image.width, image.height);
        // A channel with a positive edge component is replaced whole below, so the start plane
        // survives only where that component is 0 or less.
        FillChannels(image, lit.channel[0], lit.channel[1], lit.channel[2], s->colorFlow != 0);
        const float edge[3] = {s->edgeColor.r, s->edgeColor.g, s->edgeColor.b};
        for (int c = 0; c < 3; ++c) {
            if (edge[c] > 0.0f)
                lit.channel[c] = BlacklightChannel(d, edge[c], head[0]);
            // Steps 4 and 5 follow red and green; blue's finish is reported with Step(6).
            if (c < 2)
                Step(4 + c);
        }
        const float ground[3] = {s->backgroundColor.r, s->backgroundColor.g, s->backgroundColor.b};
        // Only channels with a positive background component are blended, and the channel is
        // passed as both plane arguments.
        for (int c = 0; c < 3; ++c)
            if (ground[c] > 0.0f)
                lit.channel[c] = Effect::BlendScaledMix(lit.channel[c], ground[c] * 255.0f, lit.channel[c]);
        Step(6);
        ByteImage out = Glow(lit);
        Step(7);
        // Inversion comes last, after the glow.
        if (s->invert)
            out = InvertImage(out);
        return RotoDetail::OutputPlanes(out, *host);
    } catch (const Plugin::Interrupted&) {
        return PlanarImage{};
    }
}

}  // namespace Plugin
