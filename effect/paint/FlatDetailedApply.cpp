#include "effect/paint/FlatDetailedApply.h"

#include "effect/core/Colour.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/FlatDetailedPalette.h"

namespace Effect {

namespace {

// Recombines the input's hue and saturation with a new value plane (0..255
// floats) and gives the result in the input's kind: "RGB", or the luma "L".
template <class FillValue>
ByteImage Repaint(const ByteImage& image, FillValue&& fillValue)
{
    const bool rgbInput = image.mode == "RGB";
    ByteImage converted;
    if (!rgbInput)
        converted = EnsureRGBImage(image);
    const ByteImage& rgb = rgbInput ? image : converted;
    std::vector<FloatImage> hsv = RGBToHSV(rgb).SplitChannels();
    FloatImage value("L", rgb.width, rgb.height, fillValue(rgb));
    hsv[2] = FloatImage();  // the old value is not used
    ByteImage colour = HSVToRGB(hsv[0], hsv[1], value);
    if (rgbInput)
        return colour;
    return Luma601Image(colour);
}

// The palette entries (8 bytes) of every pixel's octant at level t.
BytePlane MapOctants(const ByteImage& rgb, float t, const std::uint8_t* entries)
{
    const OctantLookup lookup(t);
    BytePlane mapped(rgb.height, rgb.width);
    const unsigned char* r = rgb.channel[0].Data();
    const unsigned char* g = rgb.channel[1].Data();
    const unsigned char* b = rgb.channel[2].Data();
    unsigned char* out = mapped.Data();
    for (std::size_t i = 0; i < mapped.Size(); ++i)
        out[i] = entries[lookup.Octant(r[i], g[i], b[i])];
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
    return Repaint(image, [&](const ByteImage& rgb) { return ToFloat(BoxMean3(MapOctants(rgb, t, palette.data()))); });
}

ByteImage FlatDetailedApplyTemporal(float level, const FlatDetailedPalette& palette, const ByteImage& image)
{
    const float t = OctantLevel(level);
    return Repaint(image, [&](const ByteImage& rgb) {
        const BytePlane main = MapOctants(rgb, t, palette.data());
        const BytePlane upper = MapOctants(rgb, t + 2.0f, palette.data() + 8);
        const BytePlane lower = MapOctants(rgb, t - 2.0f, palette.data() + 16);
        FloatPlane value(main.Rows(), main.Cols());
        for (std::size_t i = 0; i < value.Size(); ++i)
            value.Data()[i] = 0.5f * float(main.Data()[i]) + 0.25f * float(upper.Data()[i]) +
                              0.25f * float(lower.Data()[i]);
        return value;
    });
}

}  // namespace Effect
