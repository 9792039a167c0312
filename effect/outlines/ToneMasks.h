#pragma once
// The tone image and the two-valued masks behind the Comic, Woodcut and
// Shadow overlays (255 no line, 0 full line). Inputs are "L" or "RGB" byte
// images, only read; results are new "L" images of the input's size. The
// curves run in row bands on the current host's threads (no halo, so the
// result does not depend on their number); the cuts run on the calling
// thread.
#include "effect/core/EffectImage.h"

namespace Effect {

// The prepare pass's brightness statistics of a picture, passed as a pair.
struct ToneLevels {
    float level;
    float spread;
};

// The picture's tones bent by the gamma curve 255 x (x / 255)^g that carries
// the typical level onto the line threshold t (0..254 on the byte scale):
// g = ln(t / 255) / (lnf(level) - ln 255), t at least 1e-8. An "RGB" picture
// is curved channel by channel and the result is the BT.601 luma of the
// curved channels; any other mode is curved through its first plane.
// Only levels.level is read. A level at or below 0 (or not a number) gives
// g = 0, a white image; a level at or above 255, where g means nothing,
// gives the picture's tones unchanged. Exponents whose literal form would
// overflow keep their curve (0 stays 0 and 255 stays 255 for every g).
ByteImage ToneCurveForLines(float threshold, ToneLevels levels, const ByteImage& image);

// Two-valued mask of an outline image: the power curve of exponent k
// (byte(x^k x 255 / 255^k + 0.5), double precision), its soft light with
// itself, then 255 where that is above floor(t) + 0.5, else 0. k must be
// finite and above 0 (std::invalid_argument otherwise).
ByteImage ThresholdAfterMedian(float k, float threshold, const ByteImage& outline);

// Two-valued mask: 255 where the picture is above floor(spread x c + level)
// + 0.5 held in [1.5, 253.5], else 0. A spread of 0 reads as 15. An "RGB"
// picture is cut through its channel maximum; any other through its first
// plane, with the level first mapped by powf(level, 0.8) x 255 / powf(255, 0.8).
ByteImage ThresholdByLevels(float level, float spread, float c, const ByteImage& image);

}  // namespace Effect
