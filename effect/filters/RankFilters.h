#pragma once
// Sliding-histogram rank filters and the 3 x 3 sharpening.
//
// The window kernels accept any plane (an empty one gives an empty result)
// and any radius >= 0; each output pixel follows the kernel's rule on its
// (2r + 1) x (2r + 1) window clipped to the plane. A negative radius, or
// planes of different extents, throw std::invalid_argument.
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// The most frequent value of B in the window among the values within t of
// A(y, x) (ties: the lowest). When no value of B in the window lies in that
// range (a negative t, or a B far from A), the pixel takes B(y, x).
BytePlane SelectiveModeFilter(int radius, const BytePlane& a, const BytePlane& b, int thresh);
// The most frequent value of the window (ties: the lowest).
BytePlane ModeFilter(int radius, const BytePlane& src);
// The window's largest / smallest value (grey dilation / erosion).
BytePlane MaxFilter(int radius, const BytePlane& src);
BytePlane MinFilter(int radius, const BytePlane& src);
// The window's mean: exact sum over the number of in-plane pixels, in float,
// plus 0.5, truncated.
BytePlane BoxMeanFilter(int radius, const BytePlane& src);

// (n * s * c - (s - 1) * sum of the n in-plane neighbours) / n, in the stated
// single-precision order; any plane, a pixel with no neighbour (1 x 1) keeps
// its value. Not clamped.
FloatPlane Sharpen3x3(float strength, const FloatPlane& src);

// Band workers: GuidedBandJob (SelectiveMode: guide = A, work = B) and
// PlainBandJob; halo = radius.
int SelectiveModeBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                            void* job);
int ModeFilterBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                         void* job);
int MaxFilterBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);
int MinFilterBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);
int BoxMeanBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);

// Band-parallel drivers (current host's threads).
BytePlane SelectiveModeFilterBanded(int radius, const BytePlane& a, const BytePlane& b, int thresh);
BytePlane ModeFilterBanded(int radius, const BytePlane& src);
BytePlane MaxFilterBanded(int radius, const BytePlane& src);
BytePlane MinFilterBanded(int radius, const BytePlane& src);
BytePlane BoxMeanFilterBanded(int radius, const BytePlane& src);

// The same with a band plan the caller keeps over several passes (a
// multi-pass style asks for the thread count once and lays out its bands for
// its widest window). Each band fills its own rows in place, reading its
// windows from the whole plane, so any plan for the plane's rows gives the
// same bytes.
BytePlane SelectiveModeFilterInBands(const BandPlan& plan, int radius, const BytePlane& a, const BytePlane& b,
                                     int thresh);
BytePlane ModeFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);
BytePlane MaxFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);
BytePlane MinFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);
BytePlane BoxMeanFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);

}  // namespace Effect
