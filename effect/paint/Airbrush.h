#pragma once
// Airbrush: the luma smoothed by grey-scale morphology and pushed away from
// that smoothing, the colours kept through the Y'CbCr split (only Y changes).
//
// Each of four stages is a maximum or minimum filter followed by a box mean,
// all of radius brushSize, in one of two orders:
//   dilate-first: maximum, minimum, minimum, maximum;
//   erode-first:  minimum, maximum, maximum, minimum.
// lightMix d chooses: 0 the dilate-first order alone, 1 the erode-first one
// alone, anything else both, mixed as (erode - dilate) x d + dilate (clamped
// to 0..255 outside 0 < d < 1). Then, unless strengthFactor e is 1, the new
// luma is (mix - luma) x e + luma clamped to 0..255: the renders pass the
// strength negated, moving the luma away from the mix.
//
// "RGB" input: the luma is Y of RGBToYCbCr709 (255 y + 0.5), filtered as its
// truncated bytes, and the result goes back through YCbCr709ToRGB with the
// input's Cb and Cr; that round trip adds about half a level to Y, so even a
// strength of 0 can brighten a colour by one level. Any other mode: channel 0,
// and an "L" result rounded to bytes.
//
// The filters run in bands on the current host's threads; the host is asked
// for cancellation on entry and after every stage.
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage PaintAirbrush(int brushSize, float lightMix, float strengthFactor, const ByteImage& image);

}  // namespace Effect
