// The Goth style's tone functions, prepare pass and tile render.
#include "plugin/GothStyle.h"

#include <cmath>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Smoothers.h"
#include "plugin/BlurGroups.h"
#include "plugin/LevelStatistics.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin {

using Effect::BytePlane;
using Effect::ByteImage;

namespace {
// The render makes four progress calls, Step(0) to Step(3).
constexpr int kSteps = 4;

// Reports progress and checks for a cancel, which the render's catch turns into the empty record.
void Step(int k)
{
    Effect::HostSetProgress(static_cast<std::uint64_t>(k), kSteps);
    Effect::HostCheckInterrupt();
}

// Every sample of a plane through a per-value function, on the host's
// threads. The functions here depend on the sample alone, so a table of the
// 256 results gives exactly the per-pixel values.
template <class Fn>
BytePlane MapBytes(const BytePlane& plane, Fn&& fn)
{
    // fn is called 256 times whatever the plane's size.
    std::array<unsigned char, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = fn(static_cast<float>(v));
    BytePlane out(plane.Rows(), plane.Cols());
    const int cols = plane.Cols();
    // Each row range reads and writes only its own rows, so no two ranges write the same sample.
    Effect::RunRowRanges(plane.Rows(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char* s = plane.Row(y);
            unsigned char* d = out.Row(y);
            for (int x = 0; x < cols; ++x)
                d[x] = table[s[x]];
        }
    });
    return out;
}

// Clamped to 255, then to 0, then rounded.
unsigned char Clamped(float y)
{
    if (y > 255.0f)
        y = 255.0f;
    if (y < 0.0f)
        y = 0.0f;
    return Effect::RoundToByte(y);
}

// A plane of the 256 byte values, to run the plane functions over as a table.
BytePlane AllValues()
{
    BytePlane p(1, 256);
    for (int v = 0; v < 256; ++v)
        p(0, v) = static_cast<unsigned char>(v);
    return p;
}

// Keeps t in 1..254 so that t^p and (255 - t)^p, the divisors in ApplyPowerSCurve, stay above 0.
float ClampThreshold(float t)
{
    if (t < 1.0f)
        return 1.0f;
    if (t > 254.0f)
        return 254.0f;
    return t;
}

// The three planes of an "RGB" image (or one plane three times).
struct Channels {
    BytePlane r, g, b;
};
}  // namespace

BytePlane ApplyPowerSCurve(const BytePlane& plane, float p, float t)
{
    // g and h normalise each side so that x = 0 maps to 0 and x = 255 maps to 255.
    const float g = std::pow(t, p), h = std::pow(255.0f - t, p);
    return MapBytes(plane, [&](float x) {
        // Example with p = 0.01 and t = 100: x = 90 gives about 2.3, which rounds to 2, and x =
        // 110 gives about 250.8, which rounds to 251; x = t itself maps to t.
        const float y = x < t ? t - std::pow(t - x, p) * t / g : std::pow(x - t, p) * (255.0f - t) / h + t;
        return Effect::RoundToByte(y);
    });
}

BytePlane ScaleArray(const BytePlane& plane, float v)
{
    return MapBytes(plane, [&](float x) { return Clamped(x * 255.0f / v); });
}

BytePlane OffsetScaleArray(const BytePlane& plane, float v)
{
    return MapBytes(plane, [&](float x) { return Clamped((x - v) * 255.0f / (255.0f - v)); });
}

std::array<float, GothHeadCount> PrepareGothStyle(const GothSettings* s, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    std::array<float, GothHeadCount> head{};
    try {
        Effect::HostCheckInterrupt();
        ByteImage image = ByteImage::CopyFromPlanes(s->planes);
        // The rule pixels come from the unblurred planes; the levels below are read from the
        // planes after the blur.
        const PixelSelection rule = CollectRulePixels(image.channel[0], image.channel[1], image.channel[2]);
        if (s->gothBlur)
            image = MeasureBlurGroup(*s->gothBlur, true, head.data() + 6, image);
        Effect::HostCheckInterrupt();
        for (int c = 0; c < 3; ++c) {
            const LevelPair l = MeasurePlaneLevels(rule, image.channel[c]);
            head[2 * c] = l.level;
            head[2 * c + 1] = l.spread;
        }
        return head;
    } catch (const Plugin::Interrupted&) {
        return {};
    }
}

PlanarImage RenderGothStyle(const float* head, const GothSettings* s, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    try {
        Step(0);
        ByteImage image = ByteImage::CopyFromPlanes(s->planes);
        if (s->gothBlur)
            image = ApplyBlurGroup(*s->gothBlur, true, head + 6, image);
        Step(1);
        // Level 0 gives k = 3.5, 0.5 gives -0.5 and 1 gives -4.5, so a higher level moves each
        // threshold down, by up to 4.5 spreads.
        const float k = (1.0f - s->level) * 8.0f - 4.5f;
        float t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = ClampThreshold(head[2 * c] + head[2 * c + 1] * k);
        ByteImage toned("RGB", image.width, image.height);
        for (int c = 0; c < 3; ++c)
            toned.channel[c] = ApplyPowerSCurve(image.channel[c], 0.01f, t[c]);
        const BytePlane luma = Effect::Luma601Plane(toned);
        Step(2);

        // From here every output pixel depends on its luma alone: the
        // light/dark split, the mid band and the colour replacements are
        // worked out once for each of the 256 lumas.
        const float v = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
        // The curves run over all 256 lumas and pivot at v, the luma of the three thresholds.
        const BytePlane y = AllValues();
        BytePlane a = y, l = y;
        // A type other than 0 or 1 leaves both a and l as the identity, so d is 0 for every luma.
        if (s->type == 0) {
            a = ScaleArray(y, v);
            l = OffsetScaleArray(y, v);
        } else if (s->type == 1) {
            const BytePlane once = ScaleArray(y, v);
            a = ScaleArray(once, v);
            l = OffsetScaleArray(once, v);
        }
        // colorWidth 1 gives w = 5, the widest mid band; 0 gives 255, which d, a byte difference,
        // never exceeds.
        const float w = (1.0f - s->colorWidth) * 250.0f + 5.0f;
        const float mid[3] = {s->midColor.r, s->midColor.g, s->midColor.b};
        const float light[3] = {s->lightColor.r, s->lightColor.g, s->lightColor.b};
        const float dark[3] = {s->darkColor.r, s->darkColor.g, s->darkColor.b};
        std::array<std::array<unsigned char, 3>, 256> table;
        for (int i = 0; i < 256; ++i) {
            // Example, type 0 with v = 100: luma 100 gives a = 255 and l = 0, so d = 255 and the
            // pixel takes the mid colour.
            const int d = a(0, i) - l(0, i);
            const unsigned char split = static_cast<float>(a(0, i)) > 127.5f ? 255 : 0;
            std::array<unsigned char, 3> px{split, split, split};
            if (static_cast<float>(d) > w)
                for (int c = 0; c < 3; ++c)
                    px[c] = Effect::RoundToByte(mid[c] * 255.0f);
            // The sum is taken before the loop, so replacing one channel does not change the other
            // channels' tests; it is 765 only for all-255 pixels, including a mid colour of pure
            // white.
            const int sum = px[0] + px[1] + px[2];
            for (int c = 0; c < 3; ++c) {
                if (light[c] != 1.0f && sum == 765)
                    px[c] = Effect::RoundToByte(light[c] * 255.0f);
                if (dark[c] != 0.0f && sum == 0)
                    px[c] = Effect::RoundToByte(dark[c] * 255.0f);
            }
            table[i] = px;
        }
        ByteImage out("RGB", image.width, image.height);
        // The float luma is a whole byte value, so the cast indexes the table exactly.
        for (int c = 0; c < 3; ++c)
            out.channel[c] = MapBytes(luma, [&](float x) { return table[static_cast<int>(x)][c]; });

        // Each channel is mixed with its [1 2 1] smoothing at weight aa; the band runner gets 1,
        // the same count the smoothing uses.
        if (s->antialias > 0.0f) {
            const float aa = s->antialias;
            for (int c = 0; c < 3; ++c)
                out.channel[c] = Effect::RunBands<unsigned char>(
                    1,
                    [aa](const BytePlane& band) {
                        BytePlane mixed = Effect::SmoothBinomial(1, band);
                        const unsigned char* src = band.Data();
                        unsigned char* m = mixed.Data();
                        // Adding 0.5 before truncation rounds the mix; the result is written over
                        // the smoothed plane, which is then returned.
                        for (std::size_t i = 0, n = band.Size(); i < n; ++i)
                            m[i] = Effect::TruncToByte((1.0f - aa) * src[i] + aa * m[i] + 0.5f);
                        return mixed;
                    },
                    out.channel[c]);
        }
        Step(3);
        return RotoDetail::OutputPlanes(out, *host);
    } catch (const Plugin::Interrupted&) {
        return PlanarImage{};
    }
}

}  // namespace Plugin
