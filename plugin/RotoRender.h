#pragma once
// The Roto style: the photograph blurred, lifted in tone, painted by the
// chosen painting kind, optionally tinted, mapped to two colours and
// screened, then outlines and overlays drawn over it. Its prepare pass
// measures the whole picture once so that every tile agrees.
#include <array>

#include "effect/core/EffectImage.h"
#include "effect/core/PluginHost.h"
#include "effect/paint/PaintTables.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// Renders one tile (at least 15 x 15) with the style-0 head of the prepare
// pass (and its kept main blur, when given and made of this very input). The
// result's planes are allocated through the host ("RGB": red,
// green and blue; "L": grey). A cancelled render returns the empty record.
// Other failures propagate. The thread's current host is restored on every
// way out.
PlanarImage RenderRotoStyle(const float* prepassHead, const Effect::FlatDetailedPalette* palette,
                            const Effect::PosterPaintLevelTables* tables, const RotoStyleSettings* settings,
                            Plugin::Host* host, const MainBlurMemo* memo);

// The plane the tile's Marker finds its edges in (the crack lines of the
// outline source, or the painted Crackle's luma when Marker reuses it), made
// by the render's own steps; empty when Marker does not draw. Throws
// Plugin::Interrupted when cancelled.
Effect::BytePlane RotoMarkerPlane(const float* prepassHead, const RotoStyleSettings* settings, Plugin::Host* host,
                                  const MainBlurMemo* memo);

// The whole-picture prepare pass: the 24 head floats, the Flat Detailed
// palette (given exactly for that kind) and the Poster Paint tables (given
// exactly for that kind); the main blur is kept in `memo` when one is given
// (cleared when there is none). A cancelled pass returns zeros.
std::array<float, RotoHeadCount> PrepareRotoStyle(Effect::FlatDetailedPalette* palette,
                                                  Effect::PosterPaintLevelTables* tables,
                                                  const RotoStyleSettings* settings, Plugin::Host* host,
                                                  MainBlurMemo* memo);

// A blank working image: "L" for a grey input whose overlays can all be drawn
// in grey, "RGB" otherwise.
Effect::ByteImage ChooseOutputMode(int outlineColorClass, int rows, int cols, const RotoStyleSettings& settings);

// The Lighter 1 lift: gamma p, stretch so that the white point
// floor(m0 - m1) + 0.5 maps to 255, inverse gamma. An "RGB" image is lifted
// through its HSV value; any other mode through its first plane, as "L".
Effect::ByteImage ApplyLighter(float m0, float m1, float p, const Effect::ByteImage& image);

// The Lighter 2 lift: each value v (the HSV value of "RGB", the grey of "L")
// becomes (1 - L) v + L (2v - v^2 / 255).
Effect::ByteImage ApplyLighter2(float lighter, const Effect::ByteImage& image);

}  // namespace Plugin
