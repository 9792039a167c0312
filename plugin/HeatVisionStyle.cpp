// The Heat Vision style's prepare pass and tile render.
#include "plugin/HeatVisionStyle.h"

#include <cmath>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "plugin/BlurGroups.h"
#include "plugin/LevelStatistics.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin {

using Effect::ByteImage;
using Effect::FloatImage;

namespace {
constexpr int kSteps = 5;
constexpr float kHeatBlueAtZero = 128.0f;

void Step(int k)
{
    Effect::HostSetProgress(static_cast<std::uint64_t>(k), kSteps);
    Effect::HostCheckInterrupt();
}

// The hue of every pixel turned by `offset` degrees, kept in [0, 360).
ByteImage TurnHue(const ByteImage& rgb, float offset)
{
    FloatImage hsv = Effect::RGBToHSV(rgb);
    std::vector<FloatImage> parts = hsv.SplitChannels();
    Effect::FloatPlane& h = parts[0].channel[0];
    float* p = h.Data();
    for (std::size_t i = 0, n = h.Size(); i < n; ++i) {
        float v = p[i] + offset;
        if (v >= 360.0f)
            v -= 360.0f;
        if (v < 0.0f)
            v += 360.0f;
        p[i] = v;
    }
    return Effect::HSVToRGB(parts[0], parts[1], parts[2]);
}
}  // namespace

HeatRamp MakeHeatRamp(float level, float spread)
{
    if (spread == 0.0f)
        spread = 15.0f;
    float w = 2.0f * spread;
    if (w * 1.5f + level > 255.0f)
        w = (255.0f - level) / 1.5f;
    if (w * 3.5f > level)
        w = level / 3.5f;
    return {level, w};
}

std::array<unsigned char, 3> HeatColour(const HeatRamp& ramp, float P)
{
    const float L = ramp.level, W = ramp.width;
    const float Q = W + L, d1 = L - W, d2 = L - 2.0f * W, d3 = L - 3.0f * W, e = 0.5f * W + d1;
    // The steps run in this order in IEEE float. At level 0 or 255 the width
    // is 0 and a step may divide by it (inf or NaN), but a later step
    // overwrites every such value, with one exception below. Every value is
    // computed in float and becomes a byte once, saturating.
    float r = P > Q ? (1.0f - (P - Q) * 0.5f / (255.0f - Q)) * 255.0f + 0.5f : 255.0f;
    if (P <= L)
        r = (1.0f - (L - P) / W) * 255.0f + 0.5f;
    if (P <= d1)
        r = 0.0f;
    float g = P >= Q ? 0.0f : (1.0f - (P - L) * (P - L) / W / W) * 255.0f + 0.5f;
    if (P <= L)
        g = 255.0f;
    if (P <= d1)
        g = (1.0f - (d1 - P) / (2.0f * W)) * 255.0f + 0.5f;
    if (P <= d3)
        g = 0.0f;
    float b = P >= e ? 0.0f : (1.0f - (P - d2) / (1.5f * W)) * 255.0f + 0.5f;
    if (P <= d2)
        b = 255.0f;
    if (P <= d3)
        b = (1.0f - (d3 - P) * 0.5f / d3) * 255.0f + 0.5f;
    // Only blue at brightness 0 with level 0 (d3 = 0) is still 0 / 0 here:
    // it takes 128, the blue that brightness 0 has at every level above 0.
    if (!std::isfinite(b))
        b = kHeatBlueAtZero;
    return {Effect::TruncToByte(r), Effect::TruncToByte(g), Effect::TruncToByte(b)};
}

std::array<float, HeatVisionHeadCount> PrepareHeatVisionStyle(const HeatVisionSettings* s, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    std::array<float, HeatVisionHeadCount> head{};
    try {
        Effect::HostCheckInterrupt();
        const ByteImage image = ByteImage::CopyFromPlanes(s->planes);
        LevelPair levels;
        if (image.mode == "RGB") {
            const PixelSelection rule = CollectRulePixels(image.channel[0], image.channel[1], image.channel[2]);
            levels = MeasurePlaneLevels(rule, Effect::ChannelMaxPlane(image));
        } else {
            levels = MeasurePlaneLevels({}, image.channel[0]);
        }
        head[0] = levels.level;
        head[1] = levels.spread;
        if (s->heatVisionBlur && s->heatVisionBlur->type == BlurSupersmart)
            MeasureBlurGroup(*s->heatVisionBlur, true, head.data() + 2, image);
        return head;
    } catch (const Plugin::Interrupted&) {
        return {};
    }
}

PlanarImage RenderHeatVisionStyle(const float* head, const HeatVisionSettings* s, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    try {
        Step(0);
        ByteImage image = ByteImage::CopyFromPlanes(s->planes);
        Step(1);
        if (s->heatVisionBlur)
            ApplyBlurGroup(*s->heatVisionBlur, true, head + 2, image).CopyPixels(image);
        Step(2);
        const bool rgb = image.mode == "RGB";
        const Effect::BytePlane brightness = rgb ? Effect::ChannelMaxPlane(image) : image.channel[0];
        float level = head[0];
        if (!rgb)
            level = std::pow(level, 0.8f) * 255.0f / std::pow(255.0f, 0.8f);
        // The brightness is a byte, so the ramps are a table of 256 colours.
        const HeatRamp ramp = MakeHeatRamp(level, head[1]);
        std::array<std::array<unsigned char, 3>, 256> table;
        for (int v = 0; v < 256; ++v)
            table[v] = HeatColour(ramp, static_cast<float>(v));
        ByteImage out("RGB", image.width, image.height);
        const int cols = image.width;
        Effect::RunRowRanges(image.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const unsigned char* p = brightness.Row(y);
                unsigned char *r = out.channel[0].Row(y), *g = out.channel[1].Row(y), *b = out.channel[2].Row(y);
                for (int x = 0; x < cols; ++x) {
                    const auto& c = table[p[x]];
                    r[x] = c[0];
                    g[x] = c[1];
                    b[x] = c[2];
                }
            }
        });
        Step(3);
        if (s->offset != 0.0f)
            out = TurnHue(out, s->offset);
        Step(4);
        return RotoDetail::OutputPlanes(out, *host);
    } catch (const Plugin::Interrupted&) {
        return PlanarImage{};
    }
}

}  // namespace Plugin
