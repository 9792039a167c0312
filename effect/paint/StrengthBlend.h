#pragma once
// The painting strength: how much of a filtered plane's change from the plane
// it was made from reaches the picture. Below 1 the two are interpolated, at 1
// the filtered plane is kept, above 1 the change is pushed further and the
// result clamped to the byte range.
#include "effect/core/Plane.h"

namespace Effect {

// f := mix of f (filtered) and l (reference) by strength x, in place:
//   x < 1: l x (1 - x) + f x x, plus 0.5, truncated;
//   x > 1: (f - l) x x + l clamped to 0..255, plus 0.5, truncated;
//   otherwise (x = 1, or NaN) f is unchanged.
// Single precision in that order, in row ranges on the current host's
// threads. Planes of different extents throw std::invalid_argument; empty
// planes are left alone.
void StrengthBlend(BytePlane& f, const BytePlane& l, float x);

// The extrapolation expression alone, (f - l) x x + l clamped to 0..255:
// the difference first, then the product, then the sum, each rounded to
// single precision; the clamps test > 255 first, then < 0 (NaN passes).
inline float StrengthExtrapolate(float f, float l, float x) noexcept
{
    float g = (f - l) * x + l;
    if (g > 255.0f)
        g = 255.0f;
    if (g < 0.0f)
        g = 0.0f;
    return g;
}

// g := StrengthExtrapolate(g, l, x) for every sample, kept in float. For the
// kinds that apply the expression to a float plane (Airbrush, the brush
// chain), whatever the factor. Extents must match.
void StrengthExtrapolatePlane(FloatPlane& g, const FloatPlane& l, float x);
void StrengthExtrapolatePlane(FloatPlane& g, const BytePlane& l, float x);

}  // namespace Effect
