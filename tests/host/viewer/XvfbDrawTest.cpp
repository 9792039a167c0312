// Drawing through the toolkit on a real display (the test command starts
// Xvfb for it; without a display the test is skipped).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cstdlib>

#include "host/viewer/ViewerDrawing.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/param/ToolkitDisplay.h"

using QV::Host::App::Image;
using QV::Host::App::Rect;

// The image is filled with opaque red and drawn at scale 1 into a white 40x30 bitmap, once with
// the alpha flag off and once with it on. Both passes must read back red inside the destination
// and white outside it.
TEST(XvfbDraw, ARedImageIsReadBackRed)
{
    // Without an X display the toolkit cannot draw, so the test skips. Once DISPLAY is set, a
    // toolkit that still fails to come up makes the test fail instead of skip.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    ASSERT_TRUE(ZintraTest::ToolkitOnDisplay());
    {
        ZintraTest::AppTestHost host;
        host.SetColorProfile(cmsCreate_sRGBProfile());
        for (bool alpha : {false, true}) {
            Image image(&host);
            // The image is 16x8 pixels at 8 bits. The fill loop writes four bytes per pixel from
            // Origin() for all 128 pixels, so it treats the buffer as packed four-channel rows.
            image.Allocate(Rect{0, 0, 16, 8}, 8);
            for (int i = 0; i < 16 * 8; ++i) {
                unsigned char* p = image.Origin() + i * 4;
                // Alpha is 255, so the pixel is opaque and the result must be the same red
                // whichever way the alpha flag is set.
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            }
            image.SetAlpha(alpha);

            wxBitmap target(40, 30, 24);
            {
                wxMemoryDC dc(target);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                // The context is deleted before the bitmap is unselected. This flushes its drawing
                // into the bitmap before ConvertToImage reads it.
                wxGraphicsContext* context = wxGraphicsContext::Create(dc);
                ASSERT_NE(context, nullptr);
                Rect drawn;
                // The source is the whole 16x8 image and the destination is also 16x8, so no
                // resampling is expected.
                QV::Host::App::DrawViewerImage(1.0, &host, Rect{0, 0, 16, 8}, Rect{10, 5, 26, 13}, image, context,
                                               drawn);
                EXPECT_EQ(drawn, (Rect{10, 5, 26, 13}));
                delete context;
                dc.SelectObject(wxNullBitmap);
            }
            const wxImage back = target.ConvertToImage();
            // The point (15,8) lies inside the destination rectangle. The limits of 250 and 5
            // leave room for colour conversion rounding.
            EXPECT_GE(back.GetRed(15, 8), 250) << "alpha " << alpha;
            EXPECT_LE(back.GetGreen(15, 8), 5);
            EXPECT_LE(back.GetBlue(15, 8), 5);
            EXPECT_EQ(back.GetRed(2, 2), 255);  // outside the drawn rectangle: still white
            EXPECT_EQ(back.GetGreen(2, 2), 255);
        }
    }
}
