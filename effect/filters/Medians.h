#pragma once
// Square and diamond median filters and MedianSelect.
//
// Every kernel accepts any plane (at least 1 x 1 gives pixels; an empty plane
// gives an empty plane) and any radius >= 0 (a negative radius throws
// std::invalid_argument). Each output pixel is the median of its window
// clipped to the plane, never padded or mirrored, with this rank rule:
// a pixel of the four r x r corner blocks (y < r or y >= rows - r, and x < r
// or x >= cols - r) takes the value of sorted rank floor((n - 1) / 2) of its
// n window values, every other pixel the value of rank floor(n / 2).
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// The byte of sorted rank floor((n - 1) / 2) of buf[0 .. n) (for even n the
// lower middle). The buffer is left partly reordered. n < 1 throws
// std::invalid_argument.
unsigned char MedianSelect(unsigned char* buf, int n);

// Square window (2r + 1) x (2r + 1).
BytePlane MedianFilter(int radius, const BytePlane& src);
// Diamond window |dx| + |dy| <= r.
BytePlane DiamondMedianFilter(int radius, const BytePlane& src);

// Band workers (PlainBandJob, halo = radius).
int MedianBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);
int DiamondMedianBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                            void* job);

// Band-parallel drivers: the same bytes as the kernels, on the current host's
// threads (band rule of Bands.h, halo = radius).
BytePlane MedianFilterBanded(int radius, const BytePlane& src);
BytePlane DiamondMedianFilterBanded(int radius, const BytePlane& src);

// The square and diamond medians with a band plan the caller keeps over several passes;
// each band fills its own rows in place, so any plan gives the same bytes.
BytePlane MedianFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);
BytePlane DiamondMedianFilterInBands(const BandPlan& plan, int radius, const BytePlane& src);

}  // namespace Effect
