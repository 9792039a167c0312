#pragma once
// The two kernels behind Poster Paint's detail mix: the iterated
// two-neighbour smoothing of the painted value plane, and the foreground
// weight that turns the radius-1 deviation map into a 0..255 float by a
// normalised power and a steep tanh step.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"

namespace Effect {

// destination = (first + second) / divisor, element by element, over `count`
// elements. The two-neighbour mean of PosterSmooth with divisor 2.
inline void EvalMean2(float* destination, const float* first, const float* second, float divisor,
                      std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = (first[i] + second[i]) / divisor;
}

// `iterations` rounds of: every inner row becomes the mean of the rows above
// and below it, then every inner column the mean of its left and right
// neighbours, then the border rows and columns copy their inner neighbours
// (a corner takes its horizontal neighbour). Single precision throughout;
// the result is rounded to bytes at the end. The pixel's own value takes no
// part. iterations <= 0 returns the plane unchanged.
//
// Any plane is accepted. On a plane of one row (or one column) the missing
// inner neighbour is clipped to the plane: the border step copies the line
// onto itself. A plane of two lines swaps them in the border step.
BytePlane PosterSmooth(int iterations, const BytePlane& plane);

// The same bytes on the current host's threads: bands carry a halo of
// `iterations` rows and their count drops while a band is not taller than
// twice that.
BytePlane PosterSmoothBanded(int iterations, const BytePlane& plane);

// The foreground weight of one deviation value d against the frame's
// deviation range [minimum, maximum] and the exponent 1 - foreground:
// d is clamped to the range, u = (d - minimum) / maximum (the divisor is the
// maximum, not the span; a maximum of 0 gives u = 0), and
// w = 255 * (tanhf(50 * powf(u, exponent) - 25) + 1) / 2.
inline float PosterWeight(float d, float minimum, float maximum, float exponent) noexcept
{
    d = std::max(d, minimum);
    d = std::min(d, maximum);
    // An all-flat frame has a deviation range of [0, 0]: it counts as flat
    // (u = 0) instead of 0 / 0.
    const float u = maximum == 0.0f ? 0.0f : (d - minimum) / maximum;
    return 255.0f * (std::tanh(50.0f * std::pow(u, exponent) - 25.0f) + 1.0f) / 2.0f;
}

// Job of PosterWeightBandWorker: the weight of every deviation sample is
// written to the same place of `destination` (which may be `deviation`
// itself). Band b of n owns rows [b * rowsPerBand, (b + 1) * rowsPerBand),
// the last band up to `rows`; no halo.
struct PosterWeightJob {
    int rows;
    int cols;
    const float* deviation;
    float deviationMinimum;
    float deviationMaximum;
    float exponent;
    float* destination;
    int rowsPerBand;
};

int PosterWeightBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                           void* job);

// The smoothing's band worker over a PlainBandJob (radius = iterations =
// halo): PosterSmooth on the band's rows plus halo, its own rows copied to
// the job's destination.
int PosterSmoothBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                           void* job);

// Replaces every sample of `deviation` by its weight, in place, on the
// current host's threads (per pixel: any band count gives the same floats).
void PosterWeightInPlace(FloatPlane& deviation, float deviationMinimum, float deviationMaximum, float exponent);

}  // namespace Effect
