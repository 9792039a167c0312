#pragma once
// Median outline detection: a grey outline image that is 255 wherever a pixel
// is about as bright as the brightest smoothed surroundings within the
// radius, and darker where it is darker than them, so thin dark features and
// the dark side of edges come out as lines.
#include "effect/core/EffectImage.h"

namespace Effect {

enum OutlineQuality : int {
    kOutlineFast = 0,
    kOutlineHigh = 1,  // adds a pass on the picture turned by 45 degrees
};

// An "L" image of the input's size. The input is "L" or "RGB" (its BT.601
// luma is used); radius (at least 0) is half the side of the square median
// and maximum windows. Quality kOutlineHigh averages the result with the
// same chain run on the picture turned by 45 degrees inside a padded square
// and turned back; any other value leaves that pass out.
//
// Checks for cancellation after the luma and after each window filter
// (Plugin::Interrupted, every plane released); the window filters and the
// per-pixel steps run in bands on the current host's threads, and the result
// does not depend on their number.
ByteImage DetectMedianOutlines(int radius, const ByteImage& image, int quality);

}  // namespace Effect
