#pragma once
// Poster Paint painting of one tile: the value plane is reduced to the
// levels prepared for the whole picture (PreparePosterPaintLevels), mixed by
// Blend, optionally stretched over its prepared range by Contrast, and then
// the picture's detail decides how much of it survives: a foreground weight
// from the radius-1 deviation map keeps the quantised plane where the
// neighbourhood is busy and takes an iterated smoothing of it where it is
// flat. A colour picture keeps its hue and saturation.
#include "effect/core/EffectImage.h"
#include "effect/paint/PaintTables.h"

namespace Effect {

// paint1, paint2: the level counts (at least 2); blend, foreground, contrast:
// fractions 0..1; radius: the smoothing's iteration count. `tables` must have
// been prepared for the same paint counts, a blend of the same case (exactly
// 0, exactly 1, or between) and, when contrast > 0, a contrast above 0;
// other tables are refused with std::invalid_argument before anything is
// read. Returns an "RGB" image for an "RGB" input, else an "L" image (any
// other mode is read through its first channel). Values outside the prepared
// ranges take the level of the range that holds them, which may be 0
// (black) where the prepared picture had no pixel. Asks the host for
// cancellation first; the same bytes for every thread count.
ByteImage PaintPosterPaint(int paint1, int paint2, float blend, float foreground, int radius, float contrast,
                           const PosterPaintLevelTables& tables, const ByteImage& image);

}  // namespace Effect
