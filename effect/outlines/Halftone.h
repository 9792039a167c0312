#pragma once
// The halftone screen: a plane re-drawn as printed dots. The plane is cut
// into n x n cells on a grid turned by the screen angle about the image's
// top-left corner; one threshold matrix grown from a circular spot lets the
// ink dot swell from each cell's centre as the tone darkens. The grid is
// indexed by image coordinates, so tiles and bands given their origin line up.
//
// Fast quality draws 0 (ink) or 255 (paper). High quality screens the plane
// doubled (nearest) with a cell of 2n and averages each 2 x 2 block back with
// the bilinear reduction, so dot edges take 63, 127 or 191.
#include <cstdint>
#include <vector>

#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"

namespace Effect {

// Cells below 2 have no spot (the spot divides by n - 1); cells above this
// would need a matrix of millions of entries and no render scale reaches them.
inline constexpr int kHalftoneMinCell = 2;
inline constexpr int kHalftoneMaxCell = 1024;

// The n x n threshold matrix, row-major: cells ranked by ascending spot value
// (ties by row, then column), rank r getting round((r + 1) / (n^2 + 1) x 255).
// Throws std::invalid_argument for a cell outside the bounds above (for the
// doubled High-quality cell, 2n may reach twice the maximum).
std::vector<unsigned char> HalftoneThresholds(int n);

// Screens `plane` whose first row and column lie at image row tileTop and
// column tileLeft. quality 0 is Fast, any other High. Throws
// std::invalid_argument for a cell outside [kHalftoneMinCell, kHalftoneMaxCell].
BytePlane HalftoneScreen(const BytePlane& plane, float angle, int cell, int quality, int tileTop, int tileLeft);

// The rows a High-quality output row reads above itself (its 2 x 2 reduction
// takes the doubled row of the source row above): the band halo, and the
// tile margin that makes a tile's first row and column equal the whole
// picture's. Fast quality reads nothing around a sample.
inline int HalftoneReach(int quality) { return quality != 0 ? 1 : 0; }

// The band record of one plane.
struct HalftoneBandJob {
    int rows;
    int cols;
    const unsigned char* src;
    float angle;
    int cell;
    int quality;
    int tileTop;
    int tileLeft;
    unsigned char* dst;
    int rowsPerBand;
};

// Band worker: screens the band's own rows of dst, reading the source rows
// it needs (the row above at High quality) in place from the whole plane.
int HalftoneChannelBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                              void* job);

// HalftoneScreen on the current host's threads (band rule with the halo of
// HalftoneReach); the same bytes for any thread count.
BytePlane HalftoneScreenBanded(const BytePlane& plane, float angle, int cell, int quality, int tileTop,
                               int tileLeft);

}  // namespace Effect
