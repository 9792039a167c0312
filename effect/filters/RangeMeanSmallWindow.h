#pragma once
// The square range-limited mean of small windows taken straight from the
// pixels, 64 at a time, in AVX-512: at these sizes a window holds fewer
// pixels than a histogram has levels. Internal to the range-mean filters.
#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

// The largest radius it takes: 81 pixels, whose count fits a byte and whose
// level sum 16 bits.
constexpr int kSmallRangeMeanRadius = 4;

// Whether RangeMeanSmallRows serves radius r (an effective one), threshold
// thresh and planes of `cols` columns on this machine: AVX-512, r up to
// kSmallRangeMeanRadius, a non-negative threshold, and at least one block of
// 64 pixels whose windows lie inside the plane's columns.
bool RangeMeanSmallApplies(int r, int thresh, int cols);

// Rows [y0, y1) of the square range-limited mean into dst (work's extent):
// per pixel, the mean of work's values within thresh of guide's, over the
// window clipped to the whole plane (0 when there is none), as the histogram
// forms compute it.
void RangeMeanSmallRows(int r, const BytePlane& guide, const BytePlane& work, int thresh, BytePlane& dst, int y0,
                        int y1);

}  // namespace Effect::FilterDetail
