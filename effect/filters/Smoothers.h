#pragma once
// Small smoothing kernels and the mean-absolute-deviation map.
//
// Every kernel accepts any plane (an empty one gives an empty result). The
// three-step smoothers keep a plane's value across an axis of one pixel (no
// neighbour to mix with); Gaussian5x5 leaves out taps outside the plane;
// MeanAbsDeviationMap clips its window. A negative radius, or planes of
// different extents, throw std::invalid_argument.
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// The per-element formulas of the three-step smoothers, in single precision
// and in exactly this order (b = centre or edge sample, a = previous or inner
// neighbour, c = next).
inline float EvalBinomial3(float b, float a, float c) noexcept { return ((b * 2.0f + a) + c) / 4.0f; }
inline float EvalBinomialEdge(float b, float a) noexcept { return (b * 2.0f + a) / 3.0f; }
inline float EvalMean3(float b, float a, float c) noexcept { return ((b + a) + c) / 3.0f; }
inline float EvalMean2Edge(float b, float a) noexcept { return (b + a) / 2.0f; }

// N iterations of separable [1 2 1] smoothing (none when N <= 0).
BytePlane SmoothBinomial(int iterations, const BytePlane& src);
// One pass of separable 3-tap mean smoothing.
BytePlane BoxMean3(const BytePlane& src);
FloatPlane BoxMean3Float(const FloatPlane& src);
// Fixed 5 x 5 Gaussian leaving out taps more than 128 levels from the centre.
BytePlane Gaussian5x5(const BytePlane& src);
// Mean over the clipped (2r + 1)^2 window of |A - B(y, x)|, as a float.
FloatPlane MeanAbsDeviationMap(int radius, const BytePlane& a, const BytePlane& b);

// Band workers: PlainBandJob (radius = iteration count = halo) and
// DeviationBandJob (halo = radius).
int SmoothBinomialBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                             void* job);
int DeviationMapBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                           void* job);

// Band-parallel drivers (current host's threads).
BytePlane SmoothBinomialBanded(int iterations, const BytePlane& src);
// BoxMean3 in bands with a halo of one row: the whole plane's bytes, with
// band-sized working planes instead of two of the whole plane's size.
BytePlane BoxMean3Banded(const BytePlane& src);
FloatPlane MeanAbsDeviationMapBanded(int radius, const BytePlane& a, const BytePlane& b);
// The same with a band plan the caller keeps over several passes.
FloatPlane MeanAbsDeviationMapInBands(const BandPlan& plan, int radius, const BytePlane& a, const BytePlane& b);

}  // namespace Effect
