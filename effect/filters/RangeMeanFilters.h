#pragma once
// Range-limited mean filters.
//
// Output (y, x): the mean of the working values v of the window (clipped to
// the plane) with |v - g| <= t, g the centre value (guide(y, x) for the joint
// kernels, the plane's own value for the self-guided ones); sum and count are
// exact integers converted to float, the quotient plus 0.5 truncated to a
// byte (RoundToByte). No value in range gives 0.
//
// Any plane (an empty one gives an empty result) and any radius >= 0 are
// accepted; a negative radius, or a working plane whose extent differs from
// the guide's, throws std::invalid_argument. Any threshold is accepted (a
// negative one empties every range).
//
// horizontal: 0 filters along columns (taps above and below), any other value
// along rows (taps left and right).
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// Square window (2r + 1) x (2r + 1).
BytePlane JointRangeMeanFilter2D(int radius, const BytePlane& guide, const BytePlane& work, int thresh);
BytePlane RangeMeanFilter2D(int radius, const BytePlane& src, int thresh);
// Line window of 2r + 1 taps along one axis.
BytePlane JointRangeMeanFilter1D(int radius, const BytePlane& guide, const BytePlane& work, int thresh,
                                 int horizontal);
BytePlane RangeMeanFilter1D(int radius, const BytePlane& src, int thresh, int horizontal);

// Band workers: GuidedBandJob, GuidedAxisBandJob, SelfGuidedBandJob,
// SelfGuidedAxisBandJob. Halo = radius, except the horizontal one-axis
// workers, which have none.
int JointRangeMeanFilter2DBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band,
                                     std::uint64_t bands, void* job);
int JointRangeMeanFilter1DBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band,
                                     std::uint64_t bands, void* job);
int RangeMeanFilter2DBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                                void* job);
int RangeMeanFilter1DBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                                void* job);

// Band-parallel drivers with the band count chosen for the current host.
BytePlane JointRangeMeanFilter2DBanded(int radius, const BytePlane& guide, const BytePlane& work, int thresh);
BytePlane RangeMeanFilter2DBanded(int radius, const BytePlane& src, int thresh);
BytePlane JointRangeMeanFilter1DBanded(int radius, const BytePlane& guide, const BytePlane& work, int thresh,
                                       int horizontal);
BytePlane RangeMeanFilter1DBanded(int radius, const BytePlane& src, int thresh, int horizontal);

// The same with a band plan the caller keeps over several passes (a
// multi-pass driver asks for the thread count once). The plan must
// come from PlanBands for the plane's rows and this kernel's halo
// (RangeMeanHalo).
int RangeMeanHalo(int radius, int rows, bool horizontalLine = false);
BytePlane JointRangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                       const BytePlane& work, int thresh);
BytePlane RangeMeanFilter2DBanded(const BandPlan& plan, int radius, const BytePlane& src, int thresh);
BytePlane JointRangeMeanFilter1DBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                       const BytePlane& work, int thresh, int horizontal);
BytePlane RangeMeanFilter1DBanded(const BandPlan& plan, int radius, const BytePlane& src, int thresh,
                                  int horizontal);

}  // namespace Effect
