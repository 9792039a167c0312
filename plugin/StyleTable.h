#pragma once
// The one place where each style's prepare pass and tile render are plugged
// into the dispatchers of ZintraPlugin. A style that is not built has null
// entries; dispatching to it throws StyleNotAvailable.
//
// Contract of every function here:
// - A render receives its style's block of the ZintraSettings (planes set,
//   tile origin set), the head floats of the PrepassData and the call's host
//   (and the Roto render the pass's kept main blur, which it may take only
//   for an input equal to the one the blur was made of).
//   It returns a PlanarImage whose planes are allocated through the host, or
//   the empty record (no planes, 0 x 0) when it was cancelled: it catches
//   Plugin::Interrupted itself.
// - A prepare pass receives its block with the whole image's planes at the
//   prepare-pass scale and returns its head floats (the Roto pass also
//   keeps its main blur in the given memo, or clears it), all zero when it was
//   cancelled (it catches Plugin::Interrupted itself; the dispatcher's tick
//   afterwards finds the cancellation and keeps the previous result). It may
//   throw std::bad_alloc or QV::Exception; the PrepassData is then unchanged.
// - A Marker plane function receives what the render receives and returns
//   the plane the render's Marker would find its edges in (empty when
//   Marker does not draw); it throws Plugin::Interrupted when cancelled.
//   A render whose block lends the picture's Marker lines reads its lines
//   from them instead.
#include <array>

#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"
#include "effect/paint/PaintTables.h"
#include "plugin/MainBlurMemo.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// How many head floats each style's prepare pass returns.
inline constexpr int RotoHeadCount = 24;
inline constexpr int OutlinesOnlyHeadCount = 15;
inline constexpr int BlacklightEdgesHeadCount = 7;
inline constexpr int GothHeadCount = 12;
inline constexpr int HeatVisionHeadCount = 8;

// Style 0. The palette is given exactly when the roto kind is Flat Detailed,
// the tables exactly when it is Poster Paint (null otherwise). For a render
// the tables' pointers address the prepared vectors, already checked to hold
// paint1 - 1, paint1, paint2 - 1 and paint2 entries for these settings.
using RotoPrepareFunction = std::array<float, RotoHeadCount> (*)(Effect::FlatDetailedPalette* palette,
                                                                 Effect::PosterPaintLevelTables* tables,
                                                                 const RotoStyleSettings* settings,
                                                                 Plugin::Host* host, MainBlurMemo* memo);
using RotoRenderFunction = PlanarImage (*)(const float* prepassHead, const Effect::FlatDetailedPalette* palette,
                                           const Effect::PosterPaintLevelTables* tables,
                                           const RotoStyleSettings* settings, Plugin::Host* host,
                                           const MainBlurMemo* memo);

// The plane a Roto tile's Marker finds its edges in (RotoMarkerPlane).
using RotoMarkerPlaneFunction = Effect::BytePlane (*)(const float* prepassHead, const RotoStyleSettings* settings,
                                                      Plugin::Host* host, const MainBlurMemo* memo);

// Styles 1 to 4.
template <class Settings, int HeadCount>
struct StyleFunctions {
    std::array<float, HeadCount> (*prepare)(const Settings* settings, Plugin::Host* host) = nullptr;
    PlanarImage (*render)(const float* prepassHead, const Settings* settings, Plugin::Host* host) = nullptr;
};

struct StyleTable {
    RotoPrepareFunction prepareRoto = nullptr;
    RotoRenderFunction renderRoto = nullptr;
    RotoMarkerPlaneFunction markerPlaneRoto = nullptr;
    StyleFunctions<OutlinesOnlySettings, OutlinesOnlyHeadCount> outlinesOnly;
    Effect::BytePlane (*markerPlaneOutlinesOnly)(const float* prepassHead, const OutlinesOnlySettings* settings,
                                                 Plugin::Host* host) = nullptr;
    StyleFunctions<BlacklightEdgesSettings, BlacklightEdgesHeadCount> blacklightEdges;
    StyleFunctions<GothSettings, GothHeadCount> goth;
    StyleFunctions<HeatVisionSettings, HeatVisionHeadCount> heatVision;
};

// The styles of this build (StyleTable.cpp).
const StyleTable& BuiltStyles();

}  // namespace Plugin
