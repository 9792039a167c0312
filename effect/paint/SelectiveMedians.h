#pragma once
// Selective medians: each output pixel is the lower median of those values of
// its window, in a working plane, that lie within a threshold of the pixel's
// own value in a guide plane.
//
// For pixel p with c = guide(p), lo = max(c - t, 0) and hi = min(c + t, 255),
// the candidates are the working plane's values v in lo..hi inside p's window
// clipped to the plane; with n candidates in ascending order the result is
// the one at position (n - 1) / 2. A pixel with no candidate takes lo,
// wherever it lies (the multi-pass styles never leave one without: a pixel's
// own working value stays within the growing threshold).
//
// Any plane is accepted (an empty one gives an empty result) and any radius;
// windows larger than the plane are simply clipped. A negative radius or
// threshold, or planes of different extents, throw std::invalid_argument.
#include <cstdint>

#include "effect/core/Bands.h"
#include "effect/core/Plane.h"
#include "effect/filters/BandJobs.h"

namespace Effect {

// Square window of (2r + 1) x (2r + 1).
BytePlane SelectiveMedianHistogram(int radius, const BytePlane& guide, const BytePlane& work, int threshold);

// Line window of 2r + 1 samples centred on the pixel: along its column when
// horizontal is 0, along its row otherwise.
BytePlane SelectiveMedianQuickselect(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                     int horizontal);

// Band workers in the host's worker form: FlatShadedHighBandWorker takes a
// GuidedBandJob (halo = radius), FlatShadedFastBandWorker a GuidedAxisBandJob
// (halo = radius for a vertical pass, none for a horizontal one). Each band
// filters its rows plus halo as a plane of its own and keeps its own rows.
int FlatShadedHighBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                             void* job);
int FlatShadedFastBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                             void* job);

// The same bytes on the current host's threads, the bands laid out by `plan`
// (a multi-pass style keeps one plan for all its passes). Each band fills its
// own rows in place, reading its windows from the whole planes.
BytePlane SelectiveMedianHistogramBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                         const BytePlane& work, int threshold);
BytePlane SelectiveMedianQuickselectBanded(const BandPlan& plan, int radius, const BytePlane& guide,
                                           const BytePlane& work, int threshold, int horizontal);

// Rows [y0, y1) of the result into dst (of the planes' extent), windows
// clipped to the whole planes: what the banded forms fill per chunk, for
// drivers of their own. The arguments are those the whole-plane forms take;
// RequireSelectiveMedianArguments checks them once before.
void SelectiveMedianHistogramRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                  BytePlane& dst, int y0, int y1);
void SelectiveMedianQuickselectRows(int radius, const BytePlane& guide, const BytePlane& work, int threshold,
                                    int horizontal, BytePlane& dst, int y0, int y1);
void RequireSelectiveMedianArguments(int radius, const BytePlane& guide, const BytePlane& work, int threshold);

}  // namespace Effect
