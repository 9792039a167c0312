#pragma once
// The square-window median in constant time per pixel (column histograms with
// a coarse and a fine level), giving the bytes of the clipped-window rank
// rule. Internal to the median filters.
#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

// Square (2r + 1) x (2r + 1) median of every pixel, window clipped to the
// plane; corner-block pixels take rank floor((n - 1) / 2), the others
// floor(n / 2). radius >= 0.
BytePlane SquareMedianConstantTime(int radius, const BytePlane& src);

// Rows [y0, y1) of that result into dst (src's extent), the windows clipped
// to the whole of src: for band-parallel drivers.
void SquareMedianRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1);

// The same with 32-bit counters throughout, which the function above uses
// only for windows of more than 65535 pixels; given here so tests can reach it
// on small planes.
BytePlane SquareMedianConstantTimeWide(int radius, const BytePlane& src);

// The clipped window's value of the rank rule at (y, x) (corner pixels the
// lower middle, the others the upper), gathered and selected: for the pixels
// near the edges that the fast forms leave out.
// r <= kClippedMedianMaxRadius.
constexpr int kClippedMedianMaxRadius = 2;
constexpr int kClippedMedianMaxWindow = (2 * kClippedMedianMaxRadius + 1) * (2 * kClippedMedianMaxRadius + 1);
unsigned char ClippedMedianAt(const BytePlane& src, int r, int y, int x);

}  // namespace Effect::FilterDetail
