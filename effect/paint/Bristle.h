#pragma once
// Bristle: the brush chain of Gouache on the Y of the picture's BT.709
// Y'CbCr form, Cb and Cr left untouched. Y is sharpened by Sharpen3x3 of
// strength s, each value that leaves Y by more than 96 levels falling back to
// Y; the brush chain paints it with radius n and postsharpen factor b. An
// "RGB" image is converted back with the painted Y; any other mode gives an
// "L" image of the painted first plane. High runs the chain on the plane
// enlarged by 1.414213, Fast at its size.
//
// The image is only read. Checks for cancellation at the start and twice in
// the chain.
#include "effect/core/Bands.h"
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage PaintBristleHigh(float s, int n, float b, const ByteImage& image);
ByteImage PaintBristleFast(float s, int n, float b, const ByteImage& image);

namespace PaintDetail {

// The plane Bristle hands to the chain: Sharpen3x3 (s, Y) clamped to
// 0..255, Y where that leaves Y by more than 96, rounded. Runs over plan's
// band count.
BytePlane BristlePresharpened(float s, const FloatPlane& y, const BandPlan& plan);

}  // namespace PaintDetail

}  // namespace Effect
