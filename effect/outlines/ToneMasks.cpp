#include "effect/outlines/ToneMasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "effect/core/Blend.h"
#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/core/GammaCurve.h"
#include "effect/core/RowChunks.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/outlines/Stipple.h"

namespace Effect {
namespace {

// What the tone curve does with a level: bend by an exponent, or one of the
// two forms that stand in where the exponent is not meaningful.
struct ToneExponent {
    enum Kind { Curve, White, Unchanged } kind;
    double g;
};

ToneExponent ExponentFor(float threshold, float level)
{
    // At 0 the level's logarithm is -infinity and g is 0; below 0 or NaN it
    // would be NaN. Treat all of them as the level 0 they approach.
    if (!(level > 0.0f))
        return {ToneExponent::White, 0.0};
    // At 255 only the rounding of lnf(255) separates the denominator from 0,
    // and above it g turns negative.
    if (level >= 255.0f)
        return {ToneExponent::Unchanged, 1.0};
    const double t = double(threshold) < 1e-8 ? 1e-8 : double(threshold);
    const double g = std::log(t / 255.0) / (double(std::log(level)) - std::log(255.0));
    if (g == 0.0)
        return {ToneExponent::White, 0.0};
    // A level within lnf's rounding of 255 (the denominator can then be 0 or
    // positive), or a threshold that is not a number.
    if (!(g > 0.0))
        return {ToneExponent::Unchanged, 1.0};
    // A vanishing denominator can take g past the largest double; the curve
    // there is 0 below 255 and 255 at 255, which the largest double gives.
    return {ToneExponent::Curve, std::min(g, std::numeric_limits<double>::max())};
}

BytePlane Bend(const BytePlane& plane, const ToneExponent& e)
{
    switch (e.kind) {
    case ToneExponent::White:
        return BytePlane(plane.Rows(), plane.Cols(), 255);  // x^0 x 255 / 255^0
    case ToneExponent::Unchanged:
        return plane;
    case ToneExponent::Curve:
        break;
    }
    return GammaCurve(plane, e.g);
}

}  // namespace

ByteImage ToneCurveForLines(float threshold, ToneLevels levels, const ByteImage& image)
{
    const ToneExponent e = ExponentFor(threshold, levels.level);
    if (!IsRGBImage(image))
        return AdoptPlanes(image.width, image.height, Bend(image.channel[0], e));
    const ByteImage curved = AdoptPlanes(image.width, image.height, Bend(image.channel[0], e),
                                         Bend(image.channel[1], e), Bend(image.channel[2], e));
    return BandedLuma601Image(curved);
}

ByteImage ThresholdAfterMedian(float k, float threshold, const ByteImage& outline)
{
    const float theta = std::floor(threshold) + 0.5f;
    // Every step is per pixel: the chain is run once on the 256 levels.
    const ByteTable table = TableOfLevels([&](const BytePlane& levels) {
        const BytePlane p = GammaCurve(levels, double(k));
        return EvalSelectAboveToConst(BlendSoftLight(p, p), theta, 255, 0);
    });
    return AdoptPlanes(outline.width, outline.height, MapBytesInRows(outline.channel[0], table));
}

ByteImage ThresholdByLevels(float level, float spread, float c, const ByteImage& image)
{
    const bool rgb = IsRGBImage(image);
    // A grey picture's level goes through a 0.8 power curve first.
    if (!rgb)
        level = std::pow(level, 0.8f) * 255.0f / std::pow(255.0f, 0.8f);
    // The cut sits `c` spreads from the level, the same placement as the
    // stipple's ink threshold; an "RGB" picture is cut by its channel maximum.
    const float theta = StippleThreshold(level, spread, c);
    return AdoptPlanes(image.width, image.height,
                       PlaneInRowChunks<unsigned char>(image.height, image.width, [&](int begin, int end) {
                           const ByteImage part = ImageRows(image, begin, end);
                           if (rgb)
                               return EvalSelectAboveToConst(ChannelMaxPlane(part), theta, 255, 0);
                           return EvalSelectAboveToConst(part.channel[0], theta, 255, 0);
                       }));
}

}  // namespace Effect
