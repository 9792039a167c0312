#pragma once
// The scratchboard overlay: each pixel becomes white or black by comparing
// its grey with its smoothed neighbourhood, the cut pulled toward a global
// threshold by the Detail slope; then one-pixel-thin horizontal and vertical
// pieces of black are scratched away. The mask holds only 0 (black stroke)
// and 255 (no stroke).
#include "effect/core/EffectImage.h"
#include "effect/core/Plane.h"

namespace Effect {

enum class ScratchboardStyle { Rough = 0, Smooth = 1 };

// Step 3 alone: grey against its smoothed plane (both of one extent).
BytePlane ScratchboardThreshold(const BytePlane& grey, const BytePlane& smoothed, float threshold, float slope);

// Step 4 alone: a copy of the black-and-white plane without its thin pieces;
// planes of height or width 4 or less come back unchanged.
BytePlane ScratchboardCleanThin(const BytePlane& bw);

// threshold in 0..255; style 0 Rough (median of radius focus), any other
// Smooth (focus passes of [1 2 1] smoothing); slope >= 0; focus >= 1
// (std::invalid_argument otherwise). The grey plane of an "RGB" image is its
// per-pixel channel maximum, of any other image its first plane. Returns "L".
ByteImage RenderScratchboard(float threshold, int style, float slope, int focus, const ByteImage& image);

}  // namespace Effect
