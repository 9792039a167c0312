/*
 * Implements the shared element-wise formulas as blitz array expressions. Each function checks its
 * operands' extents, allocates a result shaped like the first operand, and assigns one expression
 * evaluated per element. TruncByte and LowByte are declared with BZ_DECLARE_FUNCTION_RET so they
 * can appear inside those expressions.
 */
#include "effect/core/Evaluators.h"

#include "effect/core/ByteConvert.h"

namespace Effect {
namespace {

unsigned char TruncByte(float v) { return TruncToByte(v); }
// Keeps only the low eight bits: -1 becomes 255 and 300 becomes 44.
unsigned char LowByte(int v) { return static_cast<unsigned char>(v & 0xff); }
BZ_DECLARE_FUNCTION_RET(TruncByte, unsigned char)
BZ_DECLARE_FUNCTION_RET(LowByte, unsigned char)

template <class T, class U>
Plane<T> Like(const Plane<U>& a)
{
    // Same rows and cols as a, with element type T; the caller's expression then fills every
    // element.
    return Plane<T>(a.Rows(), a.Cols());
}

}  // namespace

using blitz::cast;
using blitz::where;

BytePlane EvalWeightedSum2Round(const BytePlane& a, const BytePlane& b, float wa, float wb, float k)
{
    RequireSameExtent(a, b);
    BytePlane d = Like<unsigned char>(a);
    // The brackets fix the float order: both products are summed before k is added.
    d.Array() = TruncByte((cast<float>(a.Array()) * wa + cast<float>(b.Array()) * wb) + k);
    return d;
}

FloatPlane EvalWeightedSum2(const FloatPlane& a, const FloatPlane& b, float wa, float wb)
{
    RequireSameExtent(a, b);
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() * wa + b.Array() * wb;
    return d;
}

FloatPlane EvalWeightedSum3(const FloatPlane& a, const FloatPlane& b, const FloatPlane& c, float wa, float wb,
                            float wc)
{
    RequireSameExtent(a, b, c);
    FloatPlane d = Like<float>(a);
    d.Array() = (wa * a.Array() + wb * b.Array()) + wc * c.Array();
    return d;
}

BytePlane EvalSelectLess(const BytePlane& a, const BytePlane& b, const BytePlane& x, const BytePlane& y)
{
    RequireSameExtent(a, b, x, y);
    BytePlane d = Like<unsigned char>(a);
    d.Array() = where(a.Array() < b.Array(), x.Array(), y.Array());
    return d;
}

BytePlane EvalSelectGreater(const BytePlane& a, const BytePlane& b, const BytePlane& x, const BytePlane& y)
{
    RequireSameExtent(a, b, x, y);
    BytePlane d = Like<unsigned char>(a);
    d.Array() = where(a.Array() > b.Array(), x.Array(), y.Array());
    return d;
}

BytePlane EvalScalarMinus(unsigned char k, const BytePlane& a)
{
    // Only one operand is given, so no extent check is needed.
    BytePlane d = Like<unsigned char>(a);
    // Computed in int so k - a can go below 0 before wrapping: k = 10, a = 20 gives -10, stored as
    // 246.
    d.Array() = LowByte(int(k) - cast<int>(a.Array()));
    return d;
}

BytePlane EvalSelectAboveScalar(const BytePlane& a, int k, const BytePlane& x, const BytePlane& y)
{
    RequireSameExtent(a, x, y);
    BytePlane d = Like<unsigned char>(a);
    // k stays an int, so values outside 0..255 still compare: k = -1 takes x everywhere, and k =
    // 255 takes y everywhere.
    d.Array() = where(cast<int>(a.Array()) > k, x.Array(), y.Array());
    return d;
}

BytePlane EvalSelectAboveToConst(const BytePlane& a, float t, int c1, int c2)
{
    BytePlane d = Like<unsigned char>(a);
    // The comparison is in float; a NaN t is never exceeded, so every element takes c2.
    d.Array() = where(cast<float>(a.Array()) > t, LowByte(c1), LowByte(c2));
    return d;
}

FloatPlane EvalAddScalar(const FloatPlane& a, float k)
{
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() + k;
    return d;
}

FloatPlane EvalReplaceAbove(const FloatPlane& a, float k, float c, const FloatPlane& b)
{
    FloatPlane d = Like<float>(a);
    // The result is a fresh plane, so it never aliases a or b.
    EvalReplaceAbove(d, a, k, c, b);
    return d;
}

void EvalReplaceAbove(FloatPlane& d, const FloatPlane& a, float k, float c, const FloatPlane& b)
{
    RequireSameExtent(d, a, b);
    // Each element of a and b is read at the same place d is written, which is why d may be a or
    // b.
    d.Array() = where(a.Array() > k, c, b.Array());
}

FloatPlane EvalReplaceBelow(const FloatPlane& a, float k, float c, const FloatPlane& b)
{
    RequireSameExtent(a, b);
    FloatPlane d = Like<float>(a);
    d.Array() = where(a.Array() < k, c, b.Array());
    return d;
}

BytePlane EvalAddScalarTrunc(const FloatPlane& a, float k)
{
    BytePlane d = Like<unsigned char>(a);
    // For example, 12.6 + 0.5 = 13.1 gives 13; sums above 255 saturate.
    d.Array() = TruncByte(a.Array() + k);
    return d;
}

FloatPlane EvalNormalize(const FloatPlane& a, float k1, float k2)
{
    FloatPlane d = Like<float>(a);
    d.Array() = (a.Array() - k1) / k2;
    return d;
}

FloatPlane EvalDivideScalar(const FloatPlane& a, float k)
{
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() / k;
    return d;
}

FloatPlane EvalDifferenceScaled(const FloatPlane& a, const FloatPlane& b, float k)
{
    RequireSameExtent(a, b);
    FloatPlane d = Like<float>(a);
    d.Array() = (a.Array() - b.Array()) / k;
    return d;
}

FloatPlane EvalScaleOffset(const FloatPlane& a, float k, float c)
{
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() * k + c;
    return d;
}

FloatPlane EvalScaleAdd(const FloatPlane& a, const FloatPlane& b, float k)
{
    RequireSameExtent(a, b);
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() * k + b.Array();
    return d;
}

FloatPlane EvalResidual2(const FloatPlane& a, const FloatPlane& b, const FloatPlane& c, float k1, float k2, float k3)
{
    RequireSameExtent(a, b, c);
    FloatPlane d = Like<float>(a);
    // Evaluated left to right, the same shape as the green recovery in YCbCr709ToRGBPixel.
    d.Array() = ((a.Array() - b.Array() * k1) - c.Array() * k2) / k3;
    return d;
}

FloatPlane EvalScale(const FloatPlane& a, float k)
{
    FloatPlane d = Like<float>(a);
    d.Array() = a.Array() * k;
    return d;
}

FloatPlane ToFloatPlane(const BytePlane& a)
{
    FloatPlane d = Like<float>(a);
    d.Array() = cast<float>(a.Array());
    return d;
}

// Rounds half up: 2.5 becomes 3.0 and then 3, while negatives and NaN give 0.
BytePlane RoundToBytePlane(const FloatPlane& a) { return EvalAddScalarTrunc(a, 0.5f); }

}  // namespace Effect
