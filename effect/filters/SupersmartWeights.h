#pragma once
// The per-pixel steps of the Supersmart blur: deviations become weights, and
// weights blend each pixel between its blur median and its own value.
#include <cstdint>

#include "effect/core/PluginHost.h"
#include "effect/core/Plane.h"

namespace Effect {

// The normalised deviation n = (d - offset) / divisor (one subtraction, then
// one division), clamped to 0 .. 1 with NaN to 0. The clamp matters when the
// pair was measured on another picture than the one being filtered (the whole
// frame, often at another scale, for a tile): a deviation outside the pair
// would otherwise give a NaN power, or a weight above 1 that pushes the pixel
// past its own value.
inline float SupersmartNormalize(float d, float offset, float divisor) noexcept
{
    const float n = (d - offset) / divisor;
    if (!(n > 0.0f))
        return 0.0f;
    return n < 1.0f ? n : 1.0f;
}

// In place: a = pow(a, p), element by element, in single precision.
void EvalPow(FloatPlane& a, float p);

// In place: a = (k - w) x a + b x w + c, truncated to a byte, evaluated as
// t1 = (k - w) x a, t2 = b x w, (t1 + t2) + c.
void EvalWeightBlend(BytePlane& a, const BytePlane& b, const FloatPlane& w, float k, float c);

// The weight pass over a shared plane, one band per thread, no halo.
struct SupersmartWeightJob {
    int rows;
    int cols;
    float offset;
    float divisor;
    float exponent;
    float* weights;  // rows x cols deviations, replaced by their weights
    int rowsPerBand;
};

// Band `band` of `bands`: rows [band * rowsPerBand, (band + 1) * rowsPerBand),
// the last band up to `rows`. `job` is a SupersmartWeightJob.
int SupersmartWeightBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                               void* job);

// Replaces every deviation of `deviations` by its weight, on the current
// host's threads.
void SupersmartWeights(FloatPlane& deviations, float offset, float divisor, float exponent);

}  // namespace Effect
