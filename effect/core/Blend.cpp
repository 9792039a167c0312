/*
 * Computes the two-plane blends by chaining the element kernels, mostly through a float scratch
 * plane of the operands' extent. Later kernels overwrite that plane in place, and one rounding
 * step then turns it into bytes. BlendMultiply instead fuses the product and the rounding in a
 * single row loop. It uses a sixteen-pixel AVX-512 path when UseAvx512() allows, and a scalar loop
 * finishes each row.
 */
#include "effect/core/Blend.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/BlendKernels.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CpuFeatures.h"
#include "effect/core/Evaluators.h"

namespace Effect {
namespace {

template <class T, class U>
Plane<T> Like(const Plane<U>& p)
{
    return Plane<T>(p.Rows(), p.Cols());
}

#if defined(__x86_64__)
ZINTRA_AVX512_QUIET_BEGIN
// Pixels [0, count - count % 16) of a row of BlendMultiply, sixteen at a
// time in the same single-precision steps (never NaN, never below 0.5).
ZINTRA_AVX512 int MultiplyRow16(const unsigned char* a, const unsigned char* b, int count, unsigned char* out)
{
    const __m512 k = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    int x = 0;
    // Only whole groups of sixteen are done. The int product is at most 65025, so its float
    // conversion is exact. Since v is at most 255.5, the min against 255 gives the same saturation
    // as the scalar TruncToByte.
    for (; x + 16 <= count; x += 16) {
        const __m512i av = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)));
        const __m512i bv = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
        const __m512 v = _mm512_add_ps(_mm512_div_ps(_mm512_cvtepi32_ps(_mm512_mullo_epi32(av, bv)), k), half);
        const __m512i bytes = _mm512_cvttps_epi32(_mm512_min_ps(v, k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm512_cvtepi32_epi8(bytes));
    }
    return x;
}
ZINTRA_AVX512_QUIET_END
#endif

}  // namespace

BytePlane BlendScaledMix(const BytePlane& a, float x, const BytePlane& m)
{
    RequireSameExtent(a, m);
    FloatPlane w = ToFloatPlane(m);
    w.Array() /= 255.0f;
    BytePlane out = Like<unsigned char>(a);
    // Passing w as both weights gives a x w + (1 - w) x x + 0.5. For example, a = 200, m = 51 (w
    // about 0.2) and x = 100 give about 120.5, stored as 120.
    EvalScaledMix(out, a, w, w, 1.0f, x, 0.5f);
    return out;
}

FloatPlane AlphaMixInverted(const FloatPlane& a, const FloatPlane& b)
{
    RequireSameExtent(a, b);
    FloatPlane w = Like<float>(a);
    // The weight is built in the result plane, and the mix then overwrites w while reading it as
    // its weight. For example, a = 255 gives w = 0 and the value b.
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
    RequireSameExtent(a, b);
    // a x b / 255 + 0.5 in single precision, truncated: the staged product
    // and rounding in one pass, with no float plane in between.
    BytePlane out = Like<unsigned char>(a);
    for (int y = 0; y < a.Rows(); ++y) {
        const unsigned char* const pa = a.Row(y);
        const unsigned char* const pb = b.Row(y);
        unsigned char* const po = out.Row(y);
        int x = 0;
#if defined(__x86_64__)
        if (UseAvx512())
            x = MultiplyRow16(pa, pb, a.Cols(), po);
#endif
        // This finishes the pixels the vector path left, or the whole row without it. For example,
        // a = b = 128 gives 16384 / 255 + 0.5, about 64.75, stored as 64.
        for (; x < a.Cols(); ++x)
            po[x] = TruncToByte(float(int(pa[x]) * int(pb[x])) / 255.0f + 0.5f);
    }
    return out;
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
    // The + 1 keeps the divisor at least 1. So b = 0 gives a x 256, which ends as 255 for any a
    // above 0, and a = 100 with b = 127 gives exactly 200.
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
    // m is both the output and the multiply operand. For example, a = b = 128 gives a multiply of
    // about 64.25, a screen of about 191.75 and a mix of about 128.25, stored as 128.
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
    // t holds b and serves as comparison, fallback and output at once. With k = 2 and x = 1, a =
    // 100 over b = 50 gives 200, while a = 40 keeps 50.
    EvalScaleWhereGreater(t, a, a, t, t, k, x);
    return EvalAddScalarTrunc(t, 0.5f);
}

}  // namespace Effect
