#pragma once
// The deviation-weighted brush chain that Gouache and Bristle share: a
// sharpened grey plane painted into soft brush patches.
//
// High quality enlarges the plane by 1.414213 (bilinear) and shrinks the
// result back; Fast works at the plane's size. On the working plane a square
// and a diamond median of radius n are taken, each with the map of the mean
// absolute deviation of its window around it; every pixel becomes the
// deviation-weighted blend (power 7.5) of four median values one radius away
// (the square's corners, the diamond's tips), the two blends mixed 1/n and
// (n - 1)/n, optionally sharpened again by the factor b (each pixel held
// within 96 levels of the unsharpened byte mix). Brushes of 3 pixels or more
// are finally softened by one more median.
#include "effect/core/Bands.h"
#include "effect/core/Plane.h"

namespace Effect {

enum class BrushQuality { Fast, High };

// The enlargement factor of High quality (single precision).
inline constexpr float kBrushEnlargement = 1.414213f;

// The working extent of a side of `size` pixels: trunc(size x 1.414213) at
// High, size at Fast.
int BrushWorkingSize(int size, BrushQuality quality);

// The weights of the square (first) and diamond (second) halves of the mix:
// 1 / n and (n - 1) / n.
struct BrushWeights {
    float first, second;
};
BrushWeights BrushMixWeights(int n);

// The radius of the closing median: 0 (none) below n = 3; n - 2 at Fast and
// trunc((n - 2) / 1.414213 + 0.5) at High.
int BrushSmoothingRadius(int n, BrushQuality quality);

// The weights of the plane (first) and its closing median (second): one half
// each up to n = 7, then 1 / (n - 5) and (n - 6) / (n - 5).
BrushWeights BrushSmoothingWeights(int n);

// The chain on S (left unchanged) with brush radius n >= 1 and postsharpen
// factor b (1 skips the postsharpen). `plan` is the band plan the calling
// style chose for S's rows with halo n; its band count is the thread count of
// every window pass (one band: all on the calling thread). Checks for
// cancellation twice. A negative radius throws std::invalid_argument.
BytePlane DeviationBrushChain(const BytePlane& s, int n, float b, BrushQuality quality, const BandPlan& plan);

// The band plan a style chooses for an image of `rows` rows and brush radius
// n: the current host's threads, fewer while a band is not taller than 2n.
BandPlan BrushBandPlan(int rows, int n);

}  // namespace Effect
