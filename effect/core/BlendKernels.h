#pragma once
// Element kernels of the blend, mix and select operations. Each computes one
// single-precision expression per element, in the order written, and writes
// it into `out`. `out` must have the operands' extent (std::invalid_argument
// otherwise) and may be one of the operands: every element is read before it
// is written, so the blends can run their later stages in place.
//
// Byte operands enter float arithmetic exactly; byte results go through
// TruncToByte (saturating, NaN gives 0), so a kernel that rounds is given
// d = 0.5 by its caller.
#include "effect/core/Plane.h"

namespace Effect {

// (k - w) x b + w x a.
void EvalAlphaMix(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, const FloatPlane& w, float k);
// ((k - a) x p + a x q) / n, for a byte weight and a float one.
void EvalAlphaMixNorm(FloatPlane& out, const BytePlane& a, const FloatPlane& p, const FloatPlane& q, float k,
                      float n);
void EvalAlphaMixNormFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& p, const FloatPlane& q, float k,
                           float n);
// where(a > p, (c x k1) / k2, q).
void EvalScaleWhereGreater(FloatPlane& out, const BytePlane& a, const BytePlane& c, const FloatPlane& p,
                           const FloatPlane& q, float k1, float k2);
// where(a < k, u, v), a compared as a signed int.
void EvalSelectBelowScalar(BytePlane& out, const BytePlane& a, const BytePlane& u, const BytePlane& v, int k);
// (a x w1 + (k - w2) x c) + d, truncated to a byte.
void EvalScaledMix(BytePlane& out, const BytePlane& a, const FloatPlane& w1, const FloatPlane& w2, float k, float c,
                   float d);
// k - a / c.
void EvalInverseWeight(FloatPlane& out, const FloatPlane& a, float k, float c);
// float(a x b) / k, the product taken exactly in integers.
void EvalMultiply(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k);
// (a x b) / k.
void EvalMultiplyFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, float k);
// (a x k) / (b + c).
void EvalDodge(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k, float c);
// k - ((k1 - a) x (k2 - b)) / k3, for byte and for float operands.
void EvalScreen(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k, float k1, float k2, float k3);
void EvalScreenFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, float k, float k1, float k2,
                     float k3);

}  // namespace Effect
