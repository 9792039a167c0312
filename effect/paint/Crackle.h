#pragma once
// Crackle: the picture's lightness broken into flat patches with sharp
// boundaries (the cracks) by a chain of selective mode filters, the colours
// kept; and the same chain on the BT.709 luma as the plane the Marker overlay
// draws its lines from.
//
// Pass k (0 .. crackSize - 1) takes the most frequent working value within
// simplicity + k of the unfiltered plane's value, over the square window of
// radius flatness + k; every pass is guided by the unfiltered plane. The
// passes run in bands on the current host's threads, laid out once for the
// widest window, and the host is asked for cancellation on entry and after
// every pass (Plugin::Interrupted leaves, releasing everything).
#include "effect/core/EffectImage.h"

namespace Effect {

// The chain on the luma of an "RGB" image (or channel 0 of any other), mixed
// with that unfiltered plane by strength (StrengthBlend) and put back into
// the colours: an "RGB" result for "RGB", else "L".
ByteImage PaintCrackle(int flatness, int simplicity, int crackSize, float strength, const ByteImage& image);

// The chain on Luma709Plane of the image (a copy of an "L" image's plane),
// unmixed: a byte plane of the image's height x width.
BytePlane CrackLineMask(int flatness, int simplicity, int crackSize, const ByteImage& image);

}  // namespace Effect
