#pragma once
// Colour conversions and luma planes. Colour inputs are "RGB" byte images
// (channels 0, 1, 2 are R, G, B); results are new images or planes.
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

// BT.601 / BT.709 luma of a colour image, or a copy of an "L" image's plane.
BytePlane Luma601Plane(const ByteImage& image);
ByteImage Luma601Image(const ByteImage& image);
BytePlane Luma709Plane(const ByteImage& image);

// Puts a filtered luma back into colour: every channel moves by the luma
// change and is pulled back toward the new luma where it leaves 0..255.
ByteImage LuminosityRecombine(const ByteImage& rgb, const BytePlane& oldLuma, const BytePlane& newLuma);

}  // namespace Effect
