/*
 * Paints one tile by replacing each pixel's brightness with its octant's palette byte and
 * recombining that with the pixel's hue and saturation. The temporal form blends three palettes
 * instead of smoothing one.
 */
#include "effect/paint/FlatDetailedApply.h"

#include "effect/filters/Smoothers.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "effect/paint/ValueRecombine.h"

namespace Effect {

namespace {

// The palette entries (8 bytes) of every pixel's octant at level t.
// An image of another mode than "RGB" is read as grey (R = G = B = its first
// channel).
BytePlane MapOctants(const ByteImage& image, float t, const std::uint8_t* entries)
{
    const OctantLookup lookup(t);
    // A non-"RGB" pixel has R = G = B, so it only ever lands in octant 0 (below t) or 7 (above t).
    const bool rgb = image.mode == "RGB";
    BytePlane mapped(image.height, image.width);
    const unsigned char* r = image.channel[0].Data();
    const unsigned char* g = image.channel[rgb ? 1 : 0].Data();
    const unsigned char* b = image.channel[rgb ? 2 : 0].Data();
    unsigned char* out = mapped.Data();
    RunRowRanges(image.height, [&](int y0, int y1) {
        const std::size_t end = std::size_t(y1) * std::size_t(image.width);
        // Each row range maps a contiguous run of the flat buffers, so ranges write disjoint
        // bytes.
        for (std::size_t i = std::size_t(y0) * std::size_t(image.width); i < end; ++i)
            out[i] = entries[lookup.Octant(r[i], g[i], b[i])];
    });
    return mapped;
}

FloatPlane ToFloat(const BytePlane& p)
{
    FloatPlane f(p.Rows(), p.Cols());
    for (std::size_t i = 0; i < p.Size(); ++i)
        f.Data()[i] = float(p.Data()[i]);
    return f;
}

}  // namespace

ByteImage FlatDetailedApply(float level, const FlatDetailedPalette& palette, const ByteImage& image)
{
    const float t = OctantLevel(level);
    const BytePlane smooth = BoxMean3Banded(MapOctants(image, t, palette.data()));
    return RecombineHSVValue(image, ToFloat(smooth), image.mode != "RGB");
}

ByteImage FlatDetailedApplyTemporal(float level, const FlatDetailedPalette& palette, const ByteImage& image)
{
    const float t = OctantLevel(level);
    const BytePlane main = MapOctants(image, t, palette.data());
    // Offsets 8 and 16 pick the upper and lower palettes, in the order FlatDetailedPaletteTemporal
    // writes them.
    const BytePlane upper = MapOctants(image, t + 2.0f, palette.data() + 8);
    const BytePlane lower = MapOctants(image, t - 2.0f, palette.data() + 16);
    FloatPlane value(main.Rows(), main.Cols());
    for (std::size_t i = 0; i < value.Size(); ++i)
        value.Data()[i] =
            0.5f * float(main.Data()[i]) + 0.25f * float(upper.Data()[i]) + 0.25f * float(lower.Data()[i]);
    return RecombineHSVValue(image, value, image.mode != "RGB");
}

}  // namespace Effect
