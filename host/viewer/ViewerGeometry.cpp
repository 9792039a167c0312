/*
 * Works out the preview's placement with integer geometry. PlaceInView finds the picture's
 * on-screen size, centres it when asked, and keeps the pan near the view. From that it derives
 * where the picture lies in the view (K), the visible part at zoom (L) and at render scale (O).
 * GrowWithin and UncoveredStrips support the render margin and pans, and sums are taken in 64 bits
 * and saturated to the int32 range by Clamp32.
 */
#include "host/viewer/ViewerGeometry.h"

#include <cstdint>

namespace QV::Host::App {

static std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Keeps the picture within a pixel of the view on one axis.
static std::int32_t KeepNear(std::int32_t pan, std::int64_t shown, std::int32_t v0, std::int32_t v1)
{
    // With shown 100, pan -150 and v0 0, the far edge would sit at -50, so pan becomes -101.
    if (shown + pan < v0)
        pan = Clamp32(v0 - shown - 1);
    if (pan > v1)
        pan = v1 - 1;
    return pan;
}

ViewPlacement PlaceInView(const Rect& view, const Rect& picture, float g, std::int32_t panX, std::int32_t panY,
                          bool recentre)
{
    ViewPlacement p;
    const std::int64_t t = picture.Width(), u = picture.Height();
    // At or below zoom 1 the picture is already at render scale; above it, t 300 at g 2.5 is shown
    // 750 wide.
    if (g <= 1.0f) {
        p.shownWidth = t;
        p.shownHeight = u;
    } else {
        p.shownWidth = static_cast<std::int64_t>(static_cast<float>(t) * g);
        p.shownHeight = static_cast<std::int64_t>(static_cast<float>(u) * g);
    }
    if (recentre) {
        // A view 800 wide with 500 shown gives pan 150; a picture larger than the view gives a
        // negative pan.
        panX = Clamp32((view.Width() - p.shownWidth) / 2);
        panY = Clamp32((view.Height() - p.shownHeight) / 2);
    }
    p.panX = KeepNear(panX, p.shownWidth, view.x0, view.x1);
    p.panY = KeepNear(panY, p.shownHeight, view.y0, view.y1);
    const std::int64_t left = std::int64_t(view.x0) + p.panX, top = std::int64_t(view.y0) + p.panY;
    p.inView = Rect::Intersect(
        Rect{Clamp32(left), Clamp32(top), Clamp32(left + p.shownWidth), Clamp32(top + p.shownHeight)}, view);
    const Rect& k = p.inView;
    // Moves K from screen coordinates into those of `origin` by the offset of origin's corner from
    // the picture's on-screen corner.
    auto shift = [&](const Rect& origin) {
        const std::int64_t dx = std::int64_t(origin.x0) - left, dy = std::int64_t(origin.y0) - top;
        return Rect{Clamp32(k.x0 + dx), Clamp32(k.y0 + dy), Clamp32(k.x1 + dx), Clamp32(k.y1 + dy)};
    };
    if (g <= 1.0f) {
        p.visible = shift(picture);
        p.enlarged = p.visible;
    } else {
        p.enlarged = shift(picture.Scale(g));
        const Rect& l = p.enlarged;
        // Brings L back to render scale: L.x0 100 at g 4 gives 25, minus the margin 20, then
        // clipped to the picture.
        p.visible = Rect::Intersect(Rect{Clamp32(std::int64_t(l.x0 / g) - kEnlargeMargin),
                                         Clamp32(std::int64_t(l.y0 / g) - kEnlargeMargin),
                                         Clamp32(std::int64_t(l.x1 / g) + kEnlargeMargin),
                                         Clamp32(std::int64_t(l.y1 / g) + kEnlargeMargin)},
                                    picture);
    }
    return p;
}

Rect GrowWithin(const Rect& region, std::int32_t margin, const Rect& picture)
{
    return Rect::Intersect(Rect{Clamp32(std::int64_t(region.x0) - margin), Clamp32(std::int64_t(region.y0) - margin),
                                Clamp32(std::int64_t(region.x1) + margin), Clamp32(std::int64_t(region.y1) + margin)},
                           picture);
}

std::vector<Rect> UncoveredStrips(const Rect& held, const Rect& wanted)
{
    const Rect& p = held;
    const Rect& w = wanted;
    std::vector<Rect> strips;
    auto add = [&](const Rect& r) {
        const Rect c = Rect::Intersect(r, w);
        if (!c.Empty())
            strips.push_back(c);
    };
    // The top and bottom strips span wanted's full width while the side strips take only held's
    // rows, so none overlap. For held 0,0,10,10 and wanted 5,5,15,15 this yields 10,5,15,10 and
    // 5,10,15,15.
    if (w.y0 < p.y0)
        add(Rect{w.x0, w.y0, w.x1, p.y0});
    if (w.x0 < p.x0)
        add(Rect{w.x0, p.y0, p.x0, p.y1});
    if (p.x1 < w.x1)
        add(Rect{p.x1, p.y0, w.x1, p.y1});
    if (p.y1 < w.y1)
        add(Rect{w.x0, p.y1, w.x1, w.y1});
    return strips;
}

}  // namespace QV::Host::App
