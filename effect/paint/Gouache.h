#pragma once
// Gouache: flat, soft-edged patches of the picture's lightness, like opaque
// water colour, with the colours kept. The grey plane (BT.709 luma of an
// "RGB" image, else the first plane) is unsharp-masked against its own median
// of radius `pre` by the factor x, each value that leaves the plane by more
// than 96 levels falling back to the median; the brush chain paints it with
// radius n and postsharpen factor b; an "RGB" image takes the painted plane
// as its new luma, any other mode gives an "L" image of it. High runs the
// chain on the plane enlarged by 1.414213, Fast at its size.
//
// The image is only read. Checks for cancellation at the start, after the
// pre-blur of an "RGB" image and twice in the chain.
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage PaintGouacheHigh(int pre, float x, int n, float b, const ByteImage& image);
ByteImage PaintGouacheFast(int pre, float x, int n, float b, const ByteImage& image);

}  // namespace Effect
