/*
 * Implements each kernel as one Blitz++ array expression assigned to out's array, after
 * RequireSameExtent checks every plane. Blitz++ evaluates the expression element by element, and
 * byte operands are lifted with cast<float> or cast<int>.
 */
#include "effect/core/BlendKernels.h"

#include "effect/core/ByteConvert.h"

namespace Effect {
namespace {

// This fixes the float overload of TruncToByte under one non-overloaded name.
// BZ_DECLARE_FUNCTION_RET can then lift it into an element-wise array function returning unsigned
// char.
unsigned char TruncByte(float v) { return TruncToByte(v); }
BZ_DECLARE_FUNCTION_RET(TruncByte, unsigned char)

}  // namespace

using blitz::cast;
using blitz::where;

void EvalAlphaMix(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, const FloatPlane& w, float k)
{
    RequireSameExtent(out, a, b, w);
    out.Array() = (k - w.Array()) * b.Array() + w.Array() * a.Array();
}

void EvalAlphaMixNorm(FloatPlane& out, const BytePlane& a, const FloatPlane& p, const FloatPlane& q, float k,
                      float n)
{
    RequireSameExtent(out, a, p, q);
    // The byte weight is cast to float at each use. a = 0 yields k x p / n, and a = k yields k x q
    // / n, which is q when k equals n.
    out.Array() = ((k - cast<float>(a.Array())) * p.Array() + cast<float>(a.Array()) * q.Array()) / n;
}

void EvalAlphaMixNormFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& p, const FloatPlane& q, float k,
                           float n)
{
    RequireSameExtent(out, a, p, q);
    out.Array() = ((k - a.Array()) * p.Array() + a.Array() * q.Array()) / n;
}

void EvalScaleWhereGreater(FloatPlane& out, const BytePlane& a, const BytePlane& c, const FloatPlane& p,
                           const FloatPlane& q, float k1, float k2)
{
    RequireSameExtent(out, a, c, p, q);
    out.Array() = where(cast<float>(a.Array()) > p.Array(), (cast<float>(c.Array()) * k1) / k2, q.Array());
}

void EvalSelectBelowScalar(BytePlane& out, const BytePlane& a, const BytePlane& u, const BytePlane& v, int k)
{
    RequireSameExtent(out, a, u, v);
    // Comparing as int lets k lie outside 0..255. k = 0 selects v everywhere, and k = 256 selects
    // u everywhere.
    out.Array() = where(cast<int>(a.Array()) < k, u.Array(), v.Array());
}

void EvalScaledMix(BytePlane& out, const BytePlane& a, const FloatPlane& w1, const FloatPlane& w2, float k, float c,
                   float d)
{
    RequireSameExtent(out, a, w1, w2);
    // The parentheses fix the order: first the weighted sum, then d, then saturation through
    // TruncByte. This is why d = 0.5 rounds.
    out.Array() = TruncByte((cast<float>(a.Array()) * w1.Array() + (k - w2.Array()) * c) + d);
}

void EvalInverseWeight(FloatPlane& out, const FloatPlane& a, float k, float c)
{
    RequireSameExtent(out, a);
    out.Array() = k - a.Array() / c;
}

void EvalMultiply(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k)
{
    RequireSameExtent(out, a, b);
    // The int casts keep the product, at most 65025, exact before its single conversion to float.
    out.Array() = cast<float>(cast<int>(a.Array()) * cast<int>(b.Array())) / k;
}

void EvalMultiplyFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, float k)
{
    RequireSameExtent(out, a, b);
    out.Array() = (a.Array() * b.Array()) / k;
}

void EvalDodge(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k, float c)
{
    RequireSameExtent(out, a, b);
    out.Array() = (cast<float>(a.Array()) * k) / (cast<float>(b.Array()) + c);
}

void EvalScreen(FloatPlane& out, const BytePlane& a, const BytePlane& b, float k, float k1, float k2, float k3)
{
    RequireSameExtent(out, a, b);
    out.Array() = k - ((k1 - cast<float>(a.Array())) * (k2 - cast<float>(b.Array()))) / k3;
}

void EvalScreenFloat(FloatPlane& out, const FloatPlane& a, const FloatPlane& b, float k, float k1, float k2,
                     float k3)
{
    RequireSameExtent(out, a, b);
    out.Array() = k - ((k1 - a.Array()) * (k2 - b.Array())) / k3;
}

}  // namespace Effect
