#pragma once
// The deviation weighting kernels of the brush chain: the diamond-window
// mean-absolute-deviation map (the twin of MeanAbsDeviationMap's square
// window) and the two inverse-deviation blends, which average four median
// values one radius away, each weighted by its deviation to the power -p, so
// that the most uniform neighbourhood wins.
//
// Every kernel accepts any plane (an empty one gives an empty result) and any
// radius >= 0; a negative radius, or planes of different extents, throw
// std::invalid_argument. The map clips its diamond to the plane; the blends
// clamp their sample rows and columns into the plane.
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// Per pixel the mean of |v - centre(y, x)| over the values v of `value` in
// the diamond |dx| + |dy| <= r, clipped to the plane, as a float.
FloatPlane MeanAbsDeviationMap2(int radius, const BytePlane& value, const BytePlane& centre);

// Band worker of MeanAbsDeviationMap2: DeviationBandJob (a = value plane,
// b = centre plane), halo = radius.
int DeviationMapBandWorker2(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                            void* job);

// Band-parallel drivers: the bytes of the kernel, every band filling its own
// rows in place. The first plans its bands for the current host.
FloatPlane MeanAbsDeviationMap2Banded(int radius, const BytePlane& value, const BytePlane& centre);
FloatPlane MeanAbsDeviationMap2InBands(const BandPlan& plan, int radius, const BytePlane& value,
                                      const BytePlane& centre);

// (sum of V_k / D_k^p) / (sum of 1 / D_k^p) over four samples k, powers by
// powf, every operation in single precision and the sums in sample order.
// InverseDeviationBlend samples the square's corners (y - r, x - r),
// (y - r, x + r), (y + r, x - r), (y + r, x + r); InverseDeviationBlend2 the
// diamond's tips (y, x - r), (y, x + r), (y - r, x), (y + r, x). Every D must
// be above 0 (a 0 gives a result that is not a number).
FloatPlane InverseDeviationBlend(int radius, float power, const BytePlane& value, const FloatPlane& deviation);
FloatPlane InverseDeviationBlend2(int radius, float power, const BytePlane& value, const FloatPlane& deviation);

namespace PaintDetail {

// The pieces the blends are made of, for callers that fuse them with their
// own per-pixel work. Row ranges run over the bands of `plan`.

// d = powf(d, power) in place: the deviation weights' denominators, computed
// once per position rather than once per use (every position is a sample of
// up to four pixels); powf gives the same value every time.
void RaiseDeviations(const BandPlan& plan, FloatPlane& d, float power);
// The same after shifting the map so that its smallest value becomes 1:
// d = powf((d + 1) - minimum, power).
void ShiftAndRaiseDeviations(const BandPlan& plan, FloatPlane& d, float minimum, float power);

// The smallest value of d, starting from the largest finite float.
float PlaneMinimum(const BandPlan& plan, const FloatPlane& d);

// Which four samples a blend takes.
enum class BlendSamples { SquareCorners, DiamondTips };

// Row y of a blend into out[0 .. cols), from the values V and the powers P
// that RaiseDeviations made of the deviations.
void BlendRow(BlendSamples samples, int radius, const BytePlane& value, const FloatPlane& powers, int y,
              float* out);

}  // namespace PaintDetail

}  // namespace Effect
