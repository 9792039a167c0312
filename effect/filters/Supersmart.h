#pragma once
// The Supersmart edge-preserving blur. Every pixel is blended between a
// square-window median and its own value, weighted by how far its
// neighbourhood deviates from the neighbourhood's median: flat areas take the
// median, edges and texture keep their values.
//
// pairs: (offset, divisor) per filtered plane, normalising deviations to the
// weights' 0 .. 1 range. A prepare pass measures them once over the whole
// frame (the Measure forms write them); each tile is then filtered with the
// same pairs (the Apply forms), so all tiles normalise alike. An Apply form
// measures a plane itself when its divisor is not above 0 (NaN included).
//
// Grey forms: 2 floats; they filter the BT.709 luma of an "RGB" image (the
// change goes back into the colours) or the plane of an "L" image.
// RGB forms: 6 floats, (R, G, B) pairs; they filter R, G and B each on its
// own, or channel 0 of any other mode (pairs 0 and 1; the Measure form then
// sets values 2 to 5 to 0).
//
// blurring: the weights' exponent; not above 0 (NaN included) returns a copy
// of the image ("L" for any mode but "RGB") and leaves the pairs untouched.
// testRadius: the window of the deviation measurement and its median;
// blurRadius: the window of the median the pixels blend towards. The image
// must be "RGB" or "L". Cancellation is checked on entry and after the
// medians, the deviations and the weights.
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage SupersmartApplyGrey(const float* pairs, float blurring, int testRadius, int blurRadius,
                              const ByteImage& image);
ByteImage SupersmartMeasureGrey(float* pairs, float blurring, int testRadius, int blurRadius, const ByteImage& image);
ByteImage SupersmartApplyRGB(const float* pairs, float blurring, int testRadius, int blurRadius,
                             const ByteImage& image);
ByteImage SupersmartMeasureRGB(float* pairs, float blurring, int testRadius, int blurRadius, const ByteImage& image);

}  // namespace Effect
