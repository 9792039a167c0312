#pragma once
// Flat Detailed painting of one tile: every pixel keeps its hue and
// saturation, and its brightness (the HSV value, max(R, G, B)) becomes the
// palette entry of its octant, from the palette built once over the whole
// picture, so every tile maps an octant to the same brightness.
#include "effect/core/EffectImage.h"
#include "effect/paint/PaintTables.h"

namespace Effect {

// The main palette (bytes 0-7) at t = floor(level) + 0.5, the mapped
// brightness smoothed once by the 3-tap mean. `image` is an 8-bit "L" or
// "RGB" image; the result has its size and is "RGB" for an "RGB" input and
// the BT.601 luma ("L") of the painted colour otherwise. An octant whose
// entry is 0 (no pixel of the prepared picture) paints black.
ByteImage FlatDetailedApply(float level, const FlatDetailedPalette& palette, const ByteImage& image);

// Each pixel mapped at t, t + 2 and t - 2 through the main, upper and lower
// palettes; the brightness is 0.5 main + 0.25 upper + 0.25 lower in float,
// not smoothed, and rounded only by the HSV recombination.
ByteImage FlatDetailedApplyTemporal(float level, const FlatDetailedPalette& palette, const ByteImage& image);

}  // namespace Effect
