#pragma once
// Element-wise formulas shared by several effect families. Each computes one
// single-precision expression per element, in the order written, from the
// elements at the same place of its operands, and returns a new plane. To
// update an operand in place, assign the result back to it.
//
// where(c, x, y) is x where c holds, else y: a tie or a NaN takes y.
// Conversions to bytes go through TruncToByte (saturating; NaN gives 0).
// Every operand plane must have the extent of the first (std::invalid_argument).
#include "effect/core/Plane.h"

namespace Effect {

// (a x wa + b x wb) + k, truncated to a byte.
BytePlane EvalWeightedSum2Round(const BytePlane& a, const BytePlane& b, float wa, float wb, float k);
// a x wa + b x wb.
FloatPlane EvalWeightedSum2(const FloatPlane& a, const FloatPlane& b, float wa, float wb);
// (wa x a + wb x b) + wc x c.
FloatPlane EvalWeightedSum3(const FloatPlane& a, const FloatPlane& b, const FloatPlane& c, float wa, float wb,
                            float wc);
// where(a < b, x, y).
BytePlane EvalSelectLess(const BytePlane& a, const BytePlane& b, const BytePlane& x, const BytePlane& y);
// where(a > b, x, y).
BytePlane EvalSelectGreater(const BytePlane& a, const BytePlane& b, const BytePlane& x, const BytePlane& y);
// k - a modulo 256.
BytePlane EvalScalarMinus(unsigned char k, const BytePlane& a);
// where(a > k, x, y).
BytePlane EvalSelectAboveScalar(const BytePlane& a, int k, const BytePlane& x, const BytePlane& y);
// where(float(a) > t, c1, c2), storing the low eight bits of the constant.
BytePlane EvalSelectAboveToConst(const BytePlane& a, float t, int c1, int c2);
// a + k.
FloatPlane EvalAddScalar(const FloatPlane& a, float k);
// where(a > k, c, b) and where(a < k, c, b).
FloatPlane EvalReplaceAbove(const FloatPlane& a, float k, float c, const FloatPlane& b);
FloatPlane EvalReplaceBelow(const FloatPlane& a, float k, float c, const FloatPlane& b);
// where(a > k, c, b) written into d, which may be a or b: a clamp in place
// without a second plane.
void EvalReplaceAbove(FloatPlane& d, const FloatPlane& a, float k, float c, const FloatPlane& b);
// a + k, truncated to a byte (k = 0.5 rounds).
BytePlane EvalAddScalarTrunc(const FloatPlane& a, float k);
// (a - k1) / k2.
FloatPlane EvalNormalize(const FloatPlane& a, float k1, float k2);
// a / k.
FloatPlane EvalDivideScalar(const FloatPlane& a, float k);
// (a - b) / k.
FloatPlane EvalDifferenceScaled(const FloatPlane& a, const FloatPlane& b, float k);
// a x k + c.
FloatPlane EvalScaleOffset(const FloatPlane& a, float k, float c);
// a x k + b.
FloatPlane EvalScaleAdd(const FloatPlane& a, const FloatPlane& b, float k);
// ((a - b x k1) - c x k2) / k3.
FloatPlane EvalResidual2(const FloatPlane& a, const FloatPlane& b, const FloatPlane& c, float k1, float k2, float k3);
// a x k.
FloatPlane EvalScale(const FloatPlane& a, float k);

// Plane conversions: bytes to floats exactly; floats to bytes by the byte
// result rule (v + 0.5, truncated, saturated).
FloatPlane ToFloatPlane(const BytePlane& a);
BytePlane RoundToBytePlane(const FloatPlane& a);

}  // namespace Effect
