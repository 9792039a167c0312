#pragma once
// Renders pictures in the Roto style the way the product host does: one
// prepare pass over the whole picture, then tiles whose input rectangles are
// grown by the style's margin (and to the minimum input size), clamped to the
// picture, each rendered and cut back to its tile.
#include <algorithm>
#include <cstring>
#include <functional>

#include "EffectParameters.h"
#include "effect/core/EffectImage.h"
#include <stdexcept>
#include <string>
#include "plugin/ParameterIndex.h"
#include "plugin/TileMargins.h"
#include "plugin/ZintraPlugin.h"
#include "tests/support/TestHost.h"

namespace ZintraTest {

using Adjust = std::function<void(EffectParameters&)>;

// Every overlay on, each with settings that draw something.
inline void EveryOverlay(EffectParameters& p)
{
    namespace P = Plugin::ParamIndex;
    for (auto i : {P::Soft, P::Comic, P::Marker, P::Shadow, P::Woodcut, P::Scratchboard, P::Conte, P::Stipple,
                   P::Halftone, P::Duotone})
        p.Bool(i, true);
    for (auto i : {P::SoftTransparency, P::ComicTransparency, P::MarkerTransparency, P::ShadowTransparency,
                   P::WoodcutTransparency, P::ScratchboardTransparency, P::ConteTransparency,
                   P::StippleTransparency, P::HalftoneTransparency})
        p.Double(i, 60.0);
}

// A named set of settings, for tables of looks.
struct Look {
    const char* name;
    Adjust adjust;
};

// The given Roto choice, then any further settings.
inline Adjust WithRoto(int roto, Adjust more = {})
{
    return [=](EffectParameters& p) {
        p.Int(Plugin::ParamIndex::Roto, roto);
        if (more)
            more(p);
    };
}

// Every outline overlay's detection at one quality (0 Fast, 1 High).
inline void OutlineQuality(EffectParameters& p, int quality)
{
    namespace P = Plugin::ParamIndex;
    for (auto i : {P::SoftOutlineQuality, P::ComicOutlineQuality, P::WoodcutOutlineQuality, P::ConteOutlineQuality})
        p.Int(i, quality);
}

class RotoRig {
public:
    explicit RotoRig(std::uint64_t threads = 1, const Adjust& adjust = {}) : host(threads), scope(&host)
    {
        if (adjust)
            adjust(params);
    }

    EffectParameters params;
    CountingHost host;
    Effect::HostScope scope;  // the test's own images come from the host too

    Plugin::ZintraPlugin Plugin() { return Plugin::ZintraPlugin(&params.set, &host); }

    static Effect::PlanarImage PlanesOf(const Effect::ByteImage& image)
    {
        Effect::PlanarImage p;
        auto data = [&](int c) { return const_cast<unsigned char*>(image.channel[c].Data()); };
        if (image.channelCount == 1) {
            p.grey = data(0);
        } else {
            p.red = data(0);
            p.green = data(1);
            p.blue = data(2);
        }
        p.rows = image.height;
        p.cols = image.width;
        return p;
    }

    Plugin::PrepassData Prepare(const Effect::ByteImage& image)
    {
        Plugin::PrepassData prepass;
        std::uint64_t index = 0;
        Plugin().PrepareStyle(prepass, PlanesOf(image), index, 1.0f);
        return prepass;
    }

    // Takes a result over as an image and gives its planes back to the host.
    Effect::ByteImage Adopt(const Effect::PlanarImage& r)
    {
        Effect::ByteImage out(r.grey ? "L" : "RGB", r.cols, r.rows);
        unsigned char* planes[3] = {r.grey ? r.grey : r.red, r.green, r.blue};
        for (int c = 0; c < out.channelCount; ++c) {
            std::memcpy(out.channel[c].Data(), planes[c], out.channel[c].Size());
            host.Free(planes[c]);
        }
        return out;
    }

    // The picture rendered as one tile.
    Effect::ByteImage RenderWhole(const Effect::ByteImage& image, const Plugin::PrepassData& prepass)
    {
        std::uint64_t index = 0;
        return Adopt(Plugin().RenderStyle(prepass, PlanesOf(image), index, 1.0f, 0, 0, image.width, image.height));
    }

    int Margin(bool grey)
    {
        Plugin::ZintraSettings z;
        std::uint64_t index = 0;
        Plugin().ReadSettings(z, index, 1.0f, 0, 0);
        unsigned char any = 0;
        Effect::PlanarImage p;
        p.grey = grey ? &any : nullptr;
        z.SetPlanes(p);
        return Plugin::GetStyleMargin(z);
    }

    int MinimumSize()
    {
        std::uint64_t index = 0;
        return Plugin().GetMinimumInputSize(index, 1.0f);
    }

    // The picture rendered in tiles of `tile` pixels with an input margin.
    Effect::ByteImage RenderTiled(const Effect::ByteImage& image, const Plugin::PrepassData& prepass, int tile,
                                  int margin)
    {
        const int minimum = std::max(MinimumSize(), 15);
        Effect::ByteImage out;
        for (int y0 = 0; y0 < image.height; y0 += tile)
            for (int x0 = 0; x0 < image.width; x0 += tile) {
                const int x1 = std::min(x0 + tile, image.width), y1 = std::min(y0 + tile, image.height);
                int ix0 = std::max(0, x0 - margin), iy0 = std::max(0, y0 - margin);
                int ix1 = std::min(image.width, x1 + margin), iy1 = std::min(image.height, y1 + margin);
                Grow(ix0, ix1, minimum, image.width);
                Grow(iy0, iy1, minimum, image.height);
                const Effect::ByteImage input = Crop(image, ix0, iy0, ix1, iy1);
                std::uint64_t index = 0;
                const Effect::ByteImage r =
                    Adopt(Plugin().RenderStyle(prepass, PlanesOf(input), index, 1.0f, ix0, iy0, image.width,
                                               image.height));
                if (r.width != ix1 - ix0)
                    throw std::runtime_error("a tile came back empty");
                if (out.channelCount == 0)
                    out = Effect::ByteImage(r.mode, image.width, image.height);
                if (out.mode != r.mode)
                    throw std::runtime_error("tiles came back in different modes");
                for (int c = 0; c < out.channelCount; ++c)
                    for (int y = y0; y < y1; ++y)
                        std::memcpy(out.channel[c].Row(y) + x0, r.channel[c].Row(y - iy0) + (x0 - ix0),
                                    std::size_t(x1 - x0));
            }
        return out;
    }

    static Effect::ByteImage Crop(const Effect::ByteImage& image, int x0, int y0, int x1, int y1)
    {
        Effect::ByteImage out(image.mode, x1 - x0, y1 - y0);
        for (int c = 0; c < image.channelCount; ++c)
            for (int y = y0; y < y1; ++y)
                std::memcpy(out.channel[c].Row(y - y0), image.channel[c].Row(y) + x0, std::size_t(x1 - x0));
        return out;
    }

private:
    // Widens [a, b) to at least n inside [0, limit).
    static void Grow(int& a, int& b, int n, int limit)
    {
        while (b - a < n && (a > 0 || b < limit)) {
            if (b < limit)
                ++b;
            if (b - a < n && a > 0)
                --a;
        }
    }
};

// The first differing sample of two images, as text; empty when equal.
inline std::string FirstDifference(const Effect::ByteImage& a, const Effect::ByteImage& b)
{
    if (a.mode != b.mode || a.width != b.width || a.height != b.height)
        return "modes or sizes differ: " + a.mode + " " + std::to_string(a.width) + "x" + std::to_string(a.height) +
               " vs " + b.mode + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
    int count = 0;
    std::string first;
    for (int c = 0; c < a.channelCount; ++c)
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.channel[c](y, x) != b.channel[c](y, x)) {
                    if (count++ == 0)
                        first = "channel " + std::to_string(c) + " at (" + std::to_string(x) + ", " +
                                std::to_string(y) + "): " + std::to_string(a.channel[c](y, x)) + " vs " +
                                std::to_string(b.channel[c](y, x));
                }
    return count ? first + " (" + std::to_string(count) + " samples differ)" : std::string();
}

}  // namespace ZintraTest
