#include "effect/core/Blend.h"

#include "effect/core/BlendKernels.h"
#include "effect/core/Evaluators.h"

namespace Effect {
namespace {

template <class T, class U>
Plane<T> Like(const Plane<U>& p)
{
    return Plane<T>(p.Rows(), p.Cols());
}

}  // namespace

BytePlane BlendScaledMix(const BytePlane& a, float x, const BytePlane& m)
{
    RequireSameExtent(a, m);
    FloatPlane w = ToFloatPlane(m);
    w.Array() /= 255.0f;
    BytePlane out = Like<unsigned char>(a);
    EvalScaledMix(out, a, w, w, 1.0f, x, 0.5f);
    return out;
}

FloatPlane AlphaMixInverted(const FloatPlane& a, const FloatPlane& b)
{
    RequireSameExtent(a, b);
    FloatPlane w = Like<float>(a);
    EvalInverseWeight(w, a, 1.0f, 255.0f);
    EvalAlphaMix(w, a, b, w, 1.0f);
    return w;
}

FloatPlane AlphaMixHalf(const FloatPlane& a, const FloatPlane& b)
{
    RequireSameExtent(a, b);
    FloatPlane w = EvalDivideScalar(a, 510.0f);
    EvalAlphaMix(w, a, b, w, 1.0f);
    return w;
}

BytePlane BlendMultiply(const BytePlane& a, const BytePlane& b)
{
    FloatPlane m = Like<float>(a);
    EvalMultiply(m, a, b, 255.0f);
    return EvalAddScalarTrunc(m, 0.5f);
}

FloatPlane BlendMultiplyFloat(const FloatPlane& a, const FloatPlane& b)
{
    FloatPlane m = Like<float>(a);
    EvalMultiplyFloat(m, a, b, 255.0f);
    return m;
}

BytePlane BlendDodge(const BytePlane& a, const BytePlane& b)
{
    FloatPlane d = Like<float>(a);
    EvalDodge(d, a, b, 256.0f, 1.0f);
    EvalReplaceAbove(d, d, 255.0f, 255.0f, d);
    return EvalAddScalarTrunc(d, 0.5f);
}

BytePlane BlendSoftLight(const BytePlane& a, const BytePlane& b)
{
    FloatPlane m = Like<float>(a);
    EvalMultiply(m, a, b, 255.0f);
    FloatPlane s = Like<float>(a);
    EvalScreen(s, a, b, 255.0f, 255.0f, 255.0f, 255.0f);
    EvalAlphaMixNorm(m, a, m, s, 255.0f, 255.0f);
    return EvalAddScalarTrunc(m, 0.5f);
}

FloatPlane BlendSoftLightFloat(const FloatPlane& a, const FloatPlane& b)
{
    FloatPlane m = Like<float>(a);
    EvalMultiplyFloat(m, a, b, 255.0f);
    FloatPlane s = Like<float>(a);
    EvalScreenFloat(s, a, b, 255.0f, 255.0f, 255.0f, 255.0f);
    EvalAlphaMixNormFloat(m, a, m, s, 255.0f, 255.0f);
    return m;
}

BytePlane BlendSelectScale(const BytePlane& a, const BytePlane& b, float x, float k)
{
    RequireSameExtent(a, b);
    FloatPlane t = ToFloatPlane(b);
    EvalScaleWhereGreater(t, a, a, t, t, k, x);
    return EvalAddScalarTrunc(t, 0.5f);
}

}  // namespace Effect
