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
#include "effect/core/Bands.h"
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage PaintGouacheHigh(int pre, float x, int n, float b, const ByteImage& image);
ByteImage PaintGouacheFast(int pre, float x, int n, float b, const ByteImage& image);

namespace PaintDetail {

// The plane Gouache hands to the chain: (L x + M) - M x, M the median of
// radius pre, clamped to 0..255, M where that leaves L by more than 96,
// rounded. The median's bands come from plan's count, fewer when its own
// radius needs taller bands.
BytePlane GouachePresharpened(int pre, float x, const BytePlane& grey, const BandPlan& plan);

}  // namespace PaintDetail

}  // namespace Effect
