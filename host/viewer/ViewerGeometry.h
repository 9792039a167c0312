#pragma once
// The preview's geometry as pure functions: where the picture lies in the
// view, what part of it is visible, and what a pan leaves to render.
#include <vector>

#include "host/app/Rect.h"

namespace QV::Host::App {

// The render region is the visible part plus this many pixels on each side,
// so that small pans need no render.
constexpr std::int32_t kPreviewMargin = 256;
// Above zoom 1 the enlarged part reaches this far beyond the visible one.
constexpr std::int32_t kEnlargeMargin = 5;

struct ViewPlacement {
    std::int32_t panX = 0, panY = 0;
    std::int64_t shownWidth = 0, shownHeight = 0;  // the picture's size on screen
    Rect inView;      // K: where the visible part of the picture lies in the view
    Rect visible;     // O: the visible part at render scale (with margin above zoom 1)
    Rect enlarged;    // L: the visible part at zoom g (equals O up to zoom 1)
};

// The picture I (at render scale) shown at zoom g in the view V with the
// given pan; recentre first when asked, then kept within a pixel of the view.
ViewPlacement PlaceInView(const Rect& view, const Rect& picture, float g, std::int32_t panX, std::int32_t panY,
                          bool recentre);
// O grown by the margin on every side and clipped to the picture.
Rect GrowWithin(const Rect& region, std::int32_t margin, const Rect& picture);
// The strips of `wanted` outside `held` (top, left, right, bottom), each
// clipped to `wanted`; empty ones left out. Together they cover exactly
// wanted minus held and do not overlap.
std::vector<Rect> UncoveredStrips(const Rect& held, const Rect& wanted);

}  // namespace QV::Host::App
