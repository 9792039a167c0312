// The blur group drivers shared by the style pipelines and their prepare
// passes.
#include "plugin/BlurGroups.h"

#include "effect/filters/BlurStages.h"
#include "effect/filters/Supersmart.h"

namespace Plugin {

using Effect::ByteImage;

namespace {

// Gaussian or Box at the group's quality; null for the other types.
ByteImage (*WindowBlur(const BlurGroupSettings& g, bool perChannel))(int, int, const ByteImage&)
{
    // Any quality other than QualityHigh picks the Fast variant.
    const bool high = g.quality == QualityHigh;
    if (g.type == BlurGaussian)
        return high ? (perChannel ? &Effect::BlurGaussianHighRGB : &Effect::BlurGaussianHighLuma)
                    : (perChannel ? &Effect::BlurGaussianFastRGB : &Effect::BlurGaussianFastLuma);
    if (g.type == BlurBox)
        return high ? (perChannel ? &Effect::BlurBoxHighRGB : &Effect::BlurBoxHighLuma)
                    : (perChannel ? &Effect::BlurBoxFastRGB : &Effect::BlurBoxFastLuma);
    // Supersmart and None both land here, and the callers handle them.
    return nullptr;
}

}  // namespace

ByteImage ApplyBlurGroup(const BlurGroupSettings& g, bool perChannel, const float* ranges, const ByteImage& image)
{
    // Gaussian and Box ignore ranges, so they act alike in both passes; the returned pointer takes
    // radius, threshold and image.
    if (const auto blur = WindowBlur(g, perChannel))
        return blur(g.radius, g.thresh, image);
    if (g.type == BlurSupersmart)
        return perChannel ? Effect::SupersmartApplyRGB(ranges, g.blurring, g.testRadius, g.blurRadius, image)
                          : Effect::SupersmartApplyGrey(ranges, g.blurring, g.testRadius, g.blurRadius, image);
    // Any other type returns the image unchanged.
    return image;
}

ByteImage MeasureBlurGroup(const BlurGroupSettings& g, bool perChannel, float* ranges, const ByteImage& image)
{
    // This matches ApplyBlurGroup for window blurs, so the prepare pass sees the same blurred
    // picture as the render.
    if (const auto blur = WindowBlur(g, perChannel))
        return blur(g.radius, g.thresh, image);
    // Only here are the ranges written; for other types ranges is left untouched.
    if (g.type == BlurSupersmart)
        return perChannel ? Effect::SupersmartMeasureRGB(ranges, g.blurring, g.testRadius, g.blurRadius, image)
                          : Effect::SupersmartMeasureGrey(ranges, g.blurring, g.testRadius, g.blurRadius, image);
    return image;
}

}  // namespace Plugin
