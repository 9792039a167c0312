#pragma once
// Puts a new brightness into a picture: its hue and saturation (RGBToHSV)
// recombined with a given HSV value plane (HSVToRGB). The painting kinds
// that keep a picture's colour and repaint its brightness share it.
#include "effect/core/EffectImage.h"

namespace Effect {

// `value` holds the new HSV value (0..255 floats) of every pixel of `image`
// (same extent). An "RGB" image gives its own hue and saturation; any other
// mode is read as grey through its first channel (saturation 0). The result
// is the recombined "RGB" image, or with `luma` its BT.601 luma as an "L"
// image. Per pixel, so the rows are done in chunks on the current host's
// threads with the bytes of one whole-picture conversion.
ByteImage RecombineHSVValue(const ByteImage& image, const FloatPlane& value, bool luma);

}  // namespace Effect
