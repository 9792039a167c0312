#pragma once
// The Gaussian and Box blur stages: a fixed number of passes of one
// range-limited mean over the BT.709 luma of an "RGB" image (the *Luma forms,
// which put the change back into the colours) or over R, G and B each on its
// own (the *RGB forms). Any mode other than "RGB" is filtered from channel 0
// and comes back as "L".
//
// Gaussian passes average the working plane but take every centre value from
// the unfiltered plane; Box passes are self-guided. High quality uses square
// windows, Fast quality alternates vertical and horizontal line windows.
// Each call checks for cancellation on entry and after every pass.
#include "effect/core/EffectImage.h"

namespace Effect {

ByteImage BlurGaussianHighLuma(int radius, int threshold, const ByteImage& image);
ByteImage BlurGaussianHighRGB(int radius, int threshold, const ByteImage& image);
ByteImage BlurGaussianFastLuma(int radius, int threshold, const ByteImage& image);
ByteImage BlurGaussianFastRGB(int radius, int threshold, const ByteImage& image);
ByteImage BlurBoxHighLuma(int radius, int threshold, const ByteImage& image);
ByteImage BlurBoxHighRGB(int radius, int threshold, const ByteImage& image);
ByteImage BlurBoxFastLuma(int radius, int threshold, const ByteImage& image);
ByteImage BlurBoxFastRGB(int radius, int threshold, const ByteImage& image);

}  // namespace Effect
