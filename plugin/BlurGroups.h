#pragma once
// A blur group of the settings run on an image: Gaussian and Box by quality,
// Supersmart with the normalisation ranges of the prepare pass. The luma
// variants filter the luma of a colour picture and put the change back; the
// per-channel variants filter R, G and B each on its own.
#include "effect/core/EffectImage.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// A tile render: Supersmart reads its ranges (6 floats per channel, 2 for the
// luma). A group of another type (None) gives a copy of the image.
Effect::ByteImage ApplyBlurGroup(const BlurGroupSettings& group, bool perChannel, const float* ranges,
                                 const Effect::ByteImage& image);

// A prepare pass: the same blur, except that Supersmart measures its ranges
// over this image and writes them (6 or 2 floats).
Effect::ByteImage MeasureBlurGroup(const BlurGroupSettings& group, bool perChannel, float* ranges,
                                   const Effect::ByteImage& image);

}  // namespace Plugin
