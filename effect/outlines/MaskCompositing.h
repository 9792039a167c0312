#pragma once
// Drawing an overlay mask onto an image. A mask is an "L" image of the
// image's size whose samples are the inverse of the line's coverage: 255 no
// line (the pixel keeps its value), 0 a full line (black, or the line
// colour), values between blend linearly.
//
// Every kernel runs in chunks of rows on the current host's threads (the
// result does not depend on their number), leaves its inputs unchanged and
// returns a new image. Planes of different extents throw
// std::invalid_argument. Arithmetic is single precision; results are
// truncated after adding 0.5.
#include "effect/core/EffectImage.h"

namespace Effect {

// The class of a line colour that picks its compositing path.
enum OutlineClass : int {
    kOutlineColoured = 0,  // the components differ
    kOutlineGrey = 1,      // equal and not zero (white included)
    kOutlineBlack = 2,     // all zero
};

// Components 0..1, each multiplied by 255 in single precision before they are
// compared.
int OutlineColorClass(float red, float green, float blue);

// Per-channel darken: min(image, mask). An "RGB" image against an "L" mask
// takes the one mask plane for every channel, against an "RGB" mask (a second
// picture) channel by channel; any other image mode darkens its first plane
// by the mask's first plane and gives "L". An amount below 1 mixes the
// darkened value back with the image: image x (1 - amount) + d x amount.
ByteImage ApplyMaskDarken(const ByteImage& image, const ByteImage& mask, float amount);

// Soft black lines: every channel multiplied by the smoothed mask
// (image x s / 255), mixed with `hard` (ApplyMaskDarken of the same image and
// mask at amount 1) by the amount: hard x (1 - amount) + multiplied x amount.
ByteImage ApplyMaskAntialiased(const ByteImage& image, const BytePlane& smoothed, const ByteImage& hard,
                               float amount);

// Lines in a colour (components 0..255): each channel v becomes
// v x f + (1 - f) x k with f = mask / 255. An "L" image stays "L" (k = red)
// for a grey or black class, and becomes "RGB" for a coloured one.
ByteImage CompositeOutlineColor(const ByteImage& image, const ByteImage& mask, int colorClass, float red,
                                float green, float blue);

// The same blend with the first plane of `weights`; an "L" image stays "L"
// and takes red only.
ByteImage CompositeColorByMask(const ByteImage& image, const ByteImage& weights, float red, float green,
                               float blue);

}  // namespace Effect
