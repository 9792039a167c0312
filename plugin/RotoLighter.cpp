// The two Lighter tone lifts of the Roto style.
#include <cmath>

#include "effect/core/Blend.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/core/RowChunks.h"
#include "effect/outlines/OutlineImages.h"
#include "plugin/LevelStatistics.h"
#include "plugin/RotoRender.h"

namespace Plugin {

using Effect::ByteImage;
using Effect::BytePlane;
using Effect::FloatImage;
using Effect::FloatPlane;

namespace {

// Wraps one plane as a single-channel image of the same size, taking width from Cols and height
// from Rows.
FloatImage FloatL(FloatPlane&& p)
{
    const int w = p.Cols(), h = p.Rows();
    return Effect::AdoptPlanes(w, h, std::move(p));
}

// The channels of an "HSV" float image as single-channel images.
struct HueSaturation {
    FloatImage hue, saturation;
    FloatPlane value;
};
// Hue and saturation become images for HSVToRGB, and value stays a bare plane; the channels of the
// argument are left moved-from.
HueSaturation SplitHSV(FloatImage&& hsv)
{
    HueSaturation out;
    out.hue = FloatL(std::move(hsv.channel[0]));
    out.saturation = FloatL(std::move(hsv.channel[1]));
    out.value = std::move(hsv.channel[2]);
    return out;
}

// Curves every channel by p, stretches the value channel so that t becomes white, then curves back
// by 1/p. A colour image keeps its hue and saturation through the stretch.
ByteImage LighterRows(float m0, float m1, float p, const ByteImage& image)
{
    const bool rgb = image.mode == "RGB";
    const int w = image.width, h = image.height;
    ByteImage curved = rgb ? Effect::AdoptPlanes(w, h, LighterGammaHere(image.channel[0], p),
                                                 LighterGammaHere(image.channel[1], p),
                                                 LighterGammaHere(image.channel[2], p))
                           : Effect::AdoptPlanes(w, h, LighterGammaHere(image.channel[0], p));
    // floor gives a whole number, so adding 0.5 can never give 0: m0 = 200.3 and m1 = 20 give
    // floor(180.3) + 0.5 = 180.5.
    const float t = std::floor(m0 - m1) + 0.5f;  // never 0, so the stretch never divides by 0

    HueSaturation hs;
    BytePlane value;
    if (rgb) {
        hs = SplitHSV(Effect::RGBToHSV(curved));
        // The value comes from the channel maximum of the curved bytes, not from the float HSV
        // value.
        value = Effect::ChannelMaxPlane(curved);
    } else {
        value = std::move(curved.channel[0]);
    }
    // Above the white point 255, from 1 up to it stretched onto 0..255, 0 kept.
    BytePlane stretched(h, w);
    for (std::size_t i = 0; i < value.Size(); ++i) {
        const float v = value.Data()[i];
        // Byte values never exceed 255, so v > mask is true only when mask is 0. With t = 180.5, v
        // = 90 becomes 90 * 255 / 180.5 = 127.1, which rounds to 127; v = 181 becomes 255, and v =
        // 0 stays 0.
        const float mask = v > t ? 255.0f : 0.0f;
        stretched.Data()[i] = Effect::RoundToByte(v > mask ? v * 255.0f / t : mask);
    }

    // The 1/p curve is the inverse of the p curve applied before the stretch. A grey image skips
    // the HSV round trip.
    const float inverse = 1.0f / p;
    if (!rgb)
        return Effect::AdoptPlanes(w, h, LighterGammaHere(stretched, inverse));
    const ByteImage lifted = Effect::HSVToRGB(hs.hue, hs.saturation, FloatL(Effect::ToFloatPlane(stretched)));
    return Effect::AdoptPlanes(w, h, LighterGammaHere(lifted.channel[0], inverse),
                               LighterGammaHere(lifted.channel[1], inverse), LighterGammaHere(lifted.channel[2], inverse));
}

// Blends the value with AlphaMixInverted(v, white), weighted 1 - lighter and lighter. Hue and
// saturation are kept for a colour image; a grey image blends its single plane.
ByteImage Lighter2Rows(float lighter, const ByteImage& image)
{
    const int w = image.width, h = image.height;
    const bool rgb = image.mode == "RGB";
    HueSaturation hs;
    FloatPlane v;
    if (rgb) {
        hs = SplitHSV(Effect::RGBToHSV(image));
        v = std::move(hs.value);
    } else {
        v = Effect::ToFloatPlane(image.channel[0]);
    }
    const FloatPlane white(h, w, 255.0f);
    const FloatPlane lifted = Effect::EvalWeightedSum2(v, Effect::AlphaMixInverted(v, white), 1.0f - lighter, lighter);
    if (rgb)
        return Effect::HSVToRGB(hs.hue, hs.saturation, FloatL(FloatPlane(lifted)));
    return Effect::AdoptPlanes(w, h, Effect::RoundToBytePlane(lifted));
}

// Both lifts work pixel by pixel: they run on chunks of rows on the host's
// threads.
template <class Rows>
ByteImage InRowChunks(const ByteImage& image, Rows&& rows)
{
    // Any mode other than "RGB" produces a single-channel "L" result. The callback receives only
    // the rows from begin to end.
    return Effect::ImageInRowChunks<unsigned char>(image.mode == "RGB" ? "RGB" : "L", image.width, image.height,
                                                   [&](int begin, int end) {
                                                       return rows(Effect::ImageRows(image, begin, end));
                                                   });
}

}  // namespace

// Every chunk gets the same m0, m1 and p, so every chunk stretches against the same threshold t.
ByteImage ApplyLighter(float m0, float m1, float p, const ByteImage& image)
{
    return InRowChunks(image, [&](const ByteImage& part) { return LighterRows(m0, m1, p, part); });
}

ByteImage ApplyLighter2(float lighter, const ByteImage& image)
{
    return InRowChunks(image, [&](const ByteImage& part) { return Lighter2Rows(lighter, part); });
}

}  // namespace Plugin
