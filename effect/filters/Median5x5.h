#pragma once
// The 5 x 5 median by a selection network over 64 pixels at
// a time, in AVX-512. Internal to the median filters.
#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

// Whether Median5x5Rows serves planes of `cols` columns on this machine
// (AVX-512 and at least one block of 64 pixels whose windows lie inside the
// plane's columns).
bool Median5x5Applies(int cols);

// Rows [y0, y1) of the radius-2 square median into dst (src's extent), the
// windows clipped to the whole of src, by the rank rule of
// SquareMedianConstantTime.
void Median5x5Rows(const BytePlane& src, BytePlane& dst, int y0, int y1);

}  // namespace Effect::FilterDetail
