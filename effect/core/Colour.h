#pragma once
// Colour conversions and luma planes. Colour inputs are "RGB" byte images
// (channels 0, 1, 2 are R, G, B); results are new images or planes.
#include "effect/core/ByteConvert.h"
#include "effect/core/EffectImage.h"

namespace Effect {

inline constexpr float kLuma601[3] = {0.299f, 0.587f, 0.114f};
inline constexpr float kLuma709[3] = {0.2126f, 0.7152f, 0.0722f};

// Per pixel the largest of R, G and B.
BytePlane ChannelMaxPlane(const ByteImage& rgb);
ByteImage ChannelMaxImage(const ByteImage& rgb);

// "HSV" float image: hue in degrees [0, 360), saturation 0..1, value 0..255.
FloatImage RGBToHSV(const ByteImage& rgb);
// From single-channel hue, saturation and value images (channel 0 of each).
ByteImage HSVToRGB(const FloatImage& hue, const FloatImage& saturation, const FloatImage& value);

// BT.709 Y'CbCr in an "HSV"-mode float image: (255 Y' + 0.5, Cb, Cr).
FloatImage RGBToYCbCr709(const ByteImage& rgb);
// From a luma image on the byte scale and Cb, Cr images; clamps to 0..255.
ByteImage YCbCr709ToRGB(const FloatImage& luma, const FloatImage& cb, const FloatImage& cr);

// The two conversions for one pixel, in the same single-precision steps, so
// that a kernel can convert the pixels it needs where it needs them instead of
// keeping whole float planes. Forward: each channel over 255, Y' the weighted
// sum (0.2126 R + 0.7152 G) + 0.0722 B, Cb = (B - Y') / 1.8556,
// Cr = (R - Y') / 1.5748, and the luma 255 Y' + 0.5.
struct YCbCr709 {
    float luma, cb, cr;
};

inline YCbCr709 RGBToYCbCr709Pixel(unsigned char red, unsigned char green, unsigned char blue) noexcept
{
    const float r = float(red) / 255.0f, g = float(green) / 255.0f, b = float(blue) / 255.0f;
    const float y = (kLuma709[0] * r + kLuma709[1] * g) + kLuma709[2] * b;
    return {y * 255.0f + 0.5f, (b - y) / 1.8556f, (r - y) / 1.5748f};
}

// Back: Y' = luma / 255, R = Cr x 1.5748 + Y', B = Cb x 1.8556 + Y',
// G = ((Y' - 0.2126 R) - 0.0722 B) / 0.7152; each channel times 255, clamped
// to 0..255 (NaN passes the clamps and becomes 0), plus 0.5, truncated.
inline void YCbCr709ToRGBPixel(float luma, float cb, float cr, unsigned char& red, unsigned char& green,
                               unsigned char& blue) noexcept
{
    const float y = luma / 255.0f;
    const float r = cr * 1.5748f + y, b = cb * 1.8556f + y;
    const float g = ((y - r * kLuma709[0]) - b * kLuma709[2]) / kLuma709[1];
    auto toByte = [](float v) {
        v = v * 255.0f;
        v = v > 255.0f ? 255.0f : v;
        v = v < 0.0f ? 0.0f : v;
        return TruncToByte(v + 0.5f);
    };
    red = toByte(r);
    green = toByte(g);
    blue = toByte(b);
}

// BT.601 / BT.709 luma of a colour image, or a copy of an "L" image's plane.
BytePlane Luma601Plane(const ByteImage& image);
ByteImage Luma601Image(const ByteImage& image);
BytePlane Luma709Plane(const ByteImage& image);

// Puts a filtered luma back into colour: every channel moves by the luma
// change and is pulled back toward the new luma where it leaves 0..255.
ByteImage LuminosityRecombine(const ByteImage& rgb, const BytePlane& oldLuma, const BytePlane& newLuma);

}  // namespace Effect
