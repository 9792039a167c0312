#pragma once
// Per-pixel combinations of two planes shared by the outline effects and the
// style pipelines. Each reads its operands (which may be the same plane) and
// returns a new plane of their extent; operands of different extents throw
// std::invalid_argument. Arithmetic is single precision in the order given;
// byte results are the value plus 0.5, truncated and saturated.
#include "effect/core/Plane.h"

namespace Effect {

// w = m / 255; a x w + (1 - w) x x, rounded: a where the mask is 255, the
// constant x where it is 0. x is a colour component on the 0..255 scale.
BytePlane BlendScaledMix(const BytePlane& a, float x, const BytePlane& m);

// w = 1 - a / 255; (1 - w) x b + w x a: follows b where a is light.
FloatPlane AlphaMixInverted(const FloatPlane& a, const FloatPlane& b);

// w = a / 510; (1 - w) x b + w x a: a weighs at most one half.
FloatPlane AlphaMixHalf(const FloatPlane& a, const FloatPlane& b);

// a x b / 255, rounded; the product is exact.
BytePlane BlendMultiply(const BytePlane& a, const BytePlane& b);
FloatPlane BlendMultiplyFloat(const FloatPlane& a, const FloatPlane& b);

// Colour dodge: (a x 256) / (b + 1), at most 255, rounded. b = 255 gives a.
BytePlane BlendDodge(const BytePlane& a, const BytePlane& b);

// Soft light weighted by a: the multiply of a and b where a is dark, their
// screen where a is light; a = 0 gives 0 and a = 255 gives 255.
BytePlane BlendSoftLight(const BytePlane& a, const BytePlane& b);
FloatPlane BlendSoftLightFloat(const FloatPlane& a, const FloatPlane& b);

// (a x k) / x where a > b, else b; rounded. The caller keeps a x k / x at
// most 255 wherever a > b.
BytePlane BlendSelectScale(const BytePlane& a, const BytePlane& b, float x, float k);

}  // namespace Effect
