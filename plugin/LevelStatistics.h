#pragma once
// Brightness statistics that the prepare passes measure over the whole
// picture, so that every tile cuts its tone masks and lifts its tones at the
// same levels: the "rule pixels" (warm, moderately saturated, bright pixels
// such as skin), the level and spread of a plane over them, and the levels
// the Lighter lift stretches to.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "effect/core/EffectImage.h"

namespace Plugin {

// An allocator whose resize leaves new elements uninitialised, so that a
// list about to be filled on several threads is not first cleared on one.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// Pixel indices, row x cols + column, in scan order.
using PixelSelection = std::vector<std::int64_t, UninitialisedAllocator<std::int64_t>>;

// A typical level of a plane and the mean distance of its samples from it.
struct LevelPair {
    float level = 0.0f;
    float spread = 0.0f;
    bool operator==(const LevelPair&) const = default;
};

// Whether one pixel with samples a, b, c of the three planes is a rule pixel.
bool IsRulePixel(int a, int b, int c) noexcept;

// The rule pixels of three planes of one extent (std::invalid_argument
// otherwise), visited row by row. The same plane three times gives none.
PixelSelection CollectRulePixels(const Effect::BytePlane& a, const Effect::BytePlane& b, const Effect::BytePlane& c);

// Over a selection: the lower median of the selected samples and their mean
// distance from it. Over an empty selection: the mean of the whole plane
// rounded to an integer m; below 100 the pair (100, 0), else m with the mean
// distance from m. Means are exact sums divided in single precision. An
// index outside the plane throws std::out_of_range; an empty plane gives
// (100, 0).
LevelPair MeasurePlaneLevels(const PixelSelection& selection, const Effect::BytePlane& plane);
// The same over the image's first channel.
LevelPair MeasureImageLevels(const PixelSelection& selection, const Effect::ByteImage& image);

// The levels the Lighter lift stretches to: every channel bent by the gamma
// curve of exponent p (divisor 255^p in single precision), then the pair of
// the channel maximum over the rule pixels of the bent channels (of the bent
// plane by the rounded-mean rule for a one-channel image).
LevelPair MeasureLighterStats(float p, const Effect::ByteImage& image);

// The gamma curve of the Lighter lift on one plane: byte(255 x^p / powf(255,
// p) + 0.5), on the current host's threads (the same bytes for any count).
Effect::BytePlane LighterGamma(const Effect::BytePlane& plane, float p);
// The same curve on the calling thread alone, for work that is already
// spread over the threads.
Effect::BytePlane LighterGammaHere(const Effect::BytePlane& plane, float p);

// trunc(|a - k| + d), saturated to a byte, for every element.
Effect::BytePlane EvalAbsDifferenceOffset(const Effect::BytePlane& a, float k, float d);

// The mean of a plane's samples in single precision (0 for an empty plane).
float PlaneMean(const Effect::BytePlane& plane);

}  // namespace Plugin
