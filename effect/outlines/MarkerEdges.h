#pragma once
// The marker overlay: lines along the boundaries between flat tonal patches.
// Pixels that differ from a neighbour by at least the minimum difference are
// marked, thinned to edge-connected lines one pixel wide, pruned of open
// ends, cleaned along the image border and widened to the thickness. The
// result is an overlay mask: 0 line, 255 no line.
#include <cstdint>

#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"

namespace Effect {

// thickness >= 1 (std::invalid_argument otherwise): a long straight line ends
// up 2 x thickness - 1 pixels wide. A plane of fewer than 2 rows or columns
// has no interior to thin or widen and no inner row for the border clean-up:
// it comes back with its marks as they are.
BytePlane MarkerEdges(int thickness, int minDifference, const BytePlane& plane);
// The same written over the plane it reads, for a caller with no further use
// for it: a whole picture's lines are found with one plane less.
void MarkerEdgesInPlace(int thickness, int minDifference, BytePlane& plane);

// Rows a widened pixel depends on above and below it: every sub-pass reads
// one row around a pixel, and an iteration takes eight reads in sequence
// (seven committed sub-passes, then the last direction and the pocket fill
// reading the same state).
inline int MarkerWidenReach(int thickness) { return thickness > 1 ? 8 * (thickness - 1) : 0; }

// The widening's band record. src is a copy of the state to widen (lines
// 255, background 0), which no band writes; dst receives each band's rows.
struct MarkerBandJob {
    int rows;
    int cols;
    int thickness;
    const unsigned char* src;
    unsigned char* dst;
    int rowsPerBand;
};

// Widens its band's rows plus MarkerWidenReach rows around them (clipped to
// the plane) as a plane of its own and writes its own rows: the rows the
// clipped edges disturb all lie in the halo, so the band equals the whole.
int MarkerBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);

}  // namespace Effect
