#pragma once
// What the blur stages filter and how their results are put together, shared
// by the Gaussian, Box and Supersmart stages.
//
// A luma stage filters the BT.709 luma of an "RGB" image and puts the change
// back into the colours; a per-channel stage filters R, G and B each on its
// own. Every other mode is filtered from channel 0 and gives an "L" image.
#include <algorithm>
#include <vector>

#include "effect/core/EffectImage.h"
#include "effect/core/RowChunks.h"

namespace Effect {

enum class StageForm { Luma, PerChannel };

// The unfiltered planes: one for a luma stage or a non-"RGB" image, three
// (R, G, B) for a per-channel stage on "RGB". Channels of the image are
// borrowed, so the image must outlive them; they are only ever read.
std::vector<BytePlane> StageSources(StageForm form, const ByteImage& image);

// The stage's image from its filtered planes, which it takes over: the luma
// recombined into the colours, the three channels as "RGB", or one plane as
// "L". `sources` are the planes StageSources gave for the same call.
ByteImage StageResult(StageForm form, const ByteImage& image, const std::vector<BytePlane>& sources,
                      std::vector<BytePlane>&& filtered);

}  // namespace Effect
