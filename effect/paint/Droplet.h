#pragma once
// Droplet: the grey plane (the BT.709 luma of "RGB", channel 0 of anything
// else) flattened into patches of one value each by four passes of the window
// mode filter and one median, all with the brush size as radius; mixed back
// with the unfiltered plane by the strength (StrengthBlend), softened by a
// half mix with its 3 x 3 box mean, and for "RGB" put back into the colours.
// The pass count is fixed: there is no argument for it.
//
// A grey ("L" or any other non-"RGB") input gets one more median after the
// five passes, which an "RGB" input of the same levels does not.
//
// The passes run in bands on the current host's threads; the host is asked
// for cancellation on entry and after each of the five passes. The result is
// "RGB" for "RGB", else "L".
#include "effect/core/EffectImage.h"

namespace Effect {

inline constexpr int kDropletModePasses = 4;

ByteImage PaintDroplet(int brushSize, float strength, const ByteImage& image);

}  // namespace Effect
