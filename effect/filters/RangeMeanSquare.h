#pragma once
// The square-window range-limited mean on the column scan, internal to the
// range-limited mean filters.
#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

// Mean of the working values within thresh of the guide's value over the
// (2r + 1) x (2r + 1) window clipped to the plane (r at most the plane's larger
// extent). wide: 32-bit counters, which the filters use for windows of 32768
// pixels or more; given here so tests can reach them on small planes.
BytePlane RangeMeanSquare(int r, const BytePlane& guide, const BytePlane& work, int thresh, bool wide);

}  // namespace Effect::FilterDetail
