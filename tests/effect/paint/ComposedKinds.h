#pragma once
// Gouache and Bristle made again from their documented steps: the grey
// plane, the presharpening, the brush chain and the colour put back, each
// step its own tested piece. A kind that hands on a wrong plane or puts the
// colour back wrongly gives other bytes.
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"
#include "effect/core/EffectImage.h"
#include "effect/core/Evaluators.h"
#include "effect/paint/Bristle.h"
#include "effect/paint/DeviationBrushChain.h"
#include "effect/paint/Gouache.h"

namespace ZintraTest {

inline Effect::ByteImage ComposedGouache(int pre, float x, int n, float b, Effect::BrushQuality quality,
                                         const Effect::ByteImage& image)
{
    using namespace Effect;
    const bool rgb = image.mode == "RGB";
    const BandPlan plan = BrushBandPlan(image.height, n);
    const BytePlane luma = rgb ? Luma709Plane(image) : image.channel[0];
    const BytePlane out =
        DeviationBrushChain(PaintDetail::GouachePresharpened(pre, x, luma, plan), n, b, quality, plan);
    return rgb ? LuminosityRecombine(image, luma, out) : ByteImage("L", image.width, image.height, out);
}

inline Effect::ByteImage ComposedBristle(float s, int n, float b, Effect::BrushQuality quality,
                                         const Effect::ByteImage& image)
{
    using namespace Effect;
    const BandPlan plan = BrushBandPlan(image.height, n);
    if (image.mode != "RGB")
        return ByteImage("L", image.width, image.height,
                         DeviationBrushChain(PaintDetail::BristlePresharpened(s, ToFloatPlane(image.channel[0]), plan),
                                             n, b, quality, plan));
    const std::vector<FloatImage> ycc = RGBToYCbCr709(image).SplitChannels();
    const BytePlane out =
        DeviationBrushChain(PaintDetail::BristlePresharpened(s, ycc[0].channel[0], plan), n, b, quality, plan);
    return YCbCr709ToRGB(FloatImage("L", image.width, image.height, ToFloatPlane(out)), ycc[1], ycc[2]);
}

}  // namespace ZintraTest
