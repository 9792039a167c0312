#include "effect/paint/StrengthBlend.h"

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"

namespace Effect {

namespace {

template <class L>
void ExtrapolateRows(FloatPlane& g, const Plane<L>& l, float x)
{
    RequireSameExtent(g, l);
    float* const pg = g.Data();
    const L* const pl = l.Data();
    const std::size_t n = g.Size();
    for (std::size_t i = 0; i < n; ++i)
        pg[i] = StrengthExtrapolate(pg[i], float(pl[i]), x);
}

}  // namespace

void StrengthBlend(BytePlane& f, const BytePlane& l, float x)
{
    RequireSameExtent(f, l);
    if (f.Empty() || !(x < 1.0f || x > 1.0f))
        return;
    // Every pixel on its own, so the rows go over the host's threads.
    RunRowRanges(f.Rows(), [&](int begin, int end) {
        unsigned char* const pf = f.Row(begin);
        const unsigned char* const pl = l.Row(begin);
        const std::size_t n = std::size_t(end - begin) * std::size_t(f.Cols());
        if (x < 1.0f) {
            const float w = 1.0f - x;
            // In 0 .. 255.5 for 0 <= x < 1; RoundToByte also keeps a negative
            // strength defined.
            for (std::size_t i = 0; i < n; ++i)
                pf[i] = RoundToByte(float(pl[i]) * w + float(pf[i]) * x);
        } else {
            // The four whole-plane steps fused: every pixel gets the value of
            // the steps in their order, with no temporary plane.
            for (std::size_t i = 0; i < n; ++i)
                pf[i] = RoundToByte(StrengthExtrapolate(float(pf[i]), float(pl[i]), x));
        }
    });
}

void StrengthExtrapolatePlane(FloatPlane& g, const FloatPlane& l, float x) { ExtrapolateRows(g, l, x); }
void StrengthExtrapolatePlane(FloatPlane& g, const BytePlane& l, float x) { ExtrapolateRows(g, l, x); }

}  // namespace Effect
