// The preview's placement of the picture in the view and the strips a pan
// leaves to render.
#include <gtest/gtest.h>

#include "host/viewer/ViewerGeometry.h"

namespace {

using QV::Host::App::PlaceInView;
using QV::Host::App::Rect;
using QV::Host::App::UncoveredStrips;

TEST(ViewerGeometry, PlacementTable)
{
    struct Case {
        const char* name;
        Rect view, picture;
        float g;
        int panX, panY;
        bool recentre;
        int wantPanX, wantPanY;
        Rect inView, visible, enlarged;
    };
    const Rect V{0, 0, 400, 300};
    const Case cases[] = {
        // A small picture fitted at zoom 1 is centred and shown whole.
        {"small centred", V, {0, 0, 100, 50}, 1.0f, 0, 0, true, 150, 125,
         {150, 125, 250, 175}, {0, 0, 100, 50}, {0, 0, 100, 50}},
        // A wide picture centred: the pan is negative and only the middle shows.
        {"wide centred", V, {0, 0, 2000, 200}, 1.0f, 0, 0, true, -800, 50,
         {0, 50, 400, 250}, {800, 0, 1200, 200}, {800, 0, 1200, 200}},
        // The view's origin is not (0, 0).
        {"offset view", {10, 20, 410, 320}, {0, 0, 100, 50}, 1.0f, 0, 0, true, 150, 125,
         {160, 145, 260, 195}, {0, 0, 100, 50}, {0, 0, 100, 50}},
        // Dragged out to the left and above: kept one pixel beyond the edge.
        {"out left", V, {0, 0, 100, 50}, 1.0f, -5000, -5000, false, -101, -51,
         {0, 0, 0, 0}, {101, 51, 100, 50}, {101, 51, 100, 50}},
        // Dragged out to the right and below: kept one pixel inside.
        {"out right", V, {0, 0, 100, 50}, 1.0f, 5000, 5000, false, 399, 299,
         {399, 299, 400, 300}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        // Zoom 2: the enlarged visible part, and five pixels more at render scale.
        {"zoom 2", V, {0, 0, 400, 300}, 2.0f, -100, -60, false, -100, -60,
         {0, 0, 400, 300}, {45, 25, 255, 185}, {100, 60, 500, 360}},
        // A picture at a render scale whose rectangle does not start at 0.
        {"picture offset", V, {30, 40, 130, 90}, 1.0f, 10, 20, false, 10, 20,
         {10, 20, 110, 70}, {30, 40, 130, 90}, {30, 40, 130, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = PlaceInView(c.view, c.picture, c.g, c.panX, c.panY, c.recentre);
        EXPECT_EQ(p.panX, c.wantPanX);
        EXPECT_EQ(p.panY, c.wantPanY);
        if (!c.inView.Empty()) {
            EXPECT_EQ(p.inView, c.inView);
        } else {
            EXPECT_TRUE(p.inView.Empty());
        }
        EXPECT_EQ(p.visible, c.visible);
        EXPECT_EQ(p.enlarged, c.enlarged);
    }
}

TEST(ViewerGeometry, GrowingStaysWithinThePicture)
{
    const Rect picture{0, 0, 1000, 800};
    EXPECT_EQ(QV::Host::App::GrowWithin({300, 300, 500, 400}, 256, picture), (Rect{44, 44, 756, 656}));
    EXPECT_EQ(QV::Host::App::GrowWithin({10, 700, 990, 800}, 256, picture), (Rect{0, 444, 1000, 800}));
}

// Every pixel of `wanted` outside `held` lies in exactly one strip, and no
// strip reaches outside `wanted` or into `held`.
TEST(ViewerGeometry, StripsCoverExactlyWhatIsNew)
{
    const Rect wanted{100, 100, 400, 300};
    const int offsets[] = {-400, -301, -300, -120, -1, 0, 1, 50, 299, 300, 301, 400};
    for (int dx : offsets)
        for (int dy : offsets) {
            const Rect held{wanted.x0 + dx, wanted.y0 + dy, wanted.x1 + dx, wanted.y1 + dy};
            const auto strips = UncoveredStrips(held, wanted);
            ASSERT_LE(strips.size(), 4u);
            if (dx == 0 && dy == 0) {
                EXPECT_TRUE(strips.empty());
            }
            for (int y = wanted.y0 - 1; y <= wanted.y1; ++y)
                for (int x = wanted.x0 - 1; x <= wanted.x1; ++x) {
                    int hits = 0;
                    for (const Rect& s : strips)
                        hits += x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
                    const bool inWanted = x >= wanted.x0 && x < wanted.x1 && y >= wanted.y0 && y < wanted.y1;
                    const bool inHeld = x >= held.x0 && x < held.x1 && y >= held.y0 && y < held.y1;
                    ASSERT_EQ(hits, inWanted && !inHeld ? 1 : 0) << dx << "," << dy << " at " << x << "," << y;
                }
        }
}

}  // namespace
