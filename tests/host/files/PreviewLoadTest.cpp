// Loads for a preview (below scale 1) may decode a JPEG smaller: the picture
// keeps its own rectangle and the samples stay close to a full decode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/host/app/TestAppHost.h"
#include "host/files/FreeImageFiles.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::App::Image;
using QV::Host::App::Rect;

TEST(PreviewLoad, AReducedJpegDecodeKeepsThePictureAndItsLook)
{
    ZintraTest::TempFolder folder;
    constexpr int w = 800, h = 600;
    QV::Host::Files::Bitmap bitmap(FreeImage_Allocate(w, h, 24));
    // Red rises with x and green with y over the full range (x 400 gives red 400*255/800 = 127),
    // while blue switches between 40 and 200 in 40-pixel squares, so the picture has both smooth
    // ramps and sharp edges.
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + FI_RGBA_RED] = BYTE(x * 255 / w);
            row[x * 3 + FI_RGBA_GREEN] = BYTE(y * 255 / h);
            row[x * 3 + FI_RGBA_BLUE] = BYTE(((x / 40 + y / 40) % 2) ? 200 : 40);
        }
    }
    const auto path = folder.Path() / "smooth.jpg";
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap.get(), path.string().c_str(), JPEG_QUALITYSUPERB));

    struct Case {
        float scale;
        Rect bounds;
    };
    // Each expected rectangle is 800 x 600 times the scale, e.g. 0.3 gives 240 x 180.
    for (const Case c : {Case{0.25f, {0, 0, 200, 150}}, Case{0.3f, {0, 0, 240, 180}}, Case{0.5f, {0, 0, 400, 300}}}) {
        SCOPED_TRACE(c.scale);
        Image full, preview;
        {
            // The full decode uses its own host, scoped to this block, so it is gone before the
            // preview host is made.
            ZintraTest::AppTestHost host;
            host.AddFile(wxString::FromUTF8(path.string()));
            Image loaded(&host);
            loaded.LoadFile(0, c.scale, true);  // not a preview: full decode
            full.CopyFormat(loaded);
            full.CopyPixels(loaded);
        }
        ZintraTest::AppTestHost host;
        host.AddFile(wxString::FromUTF8(path.string()));
        host.SetPreviewMode(true);
        Image loaded(&host);
        loaded.LoadFile(0, c.scale, true);
        EXPECT_EQ(loaded.GetBounds(), c.bounds);
        EXPECT_EQ(loaded.GetRect(), c.bounds);
        // The host keeps the file's full 800 x 600 rectangle even though the loaded picture is
        // smaller.
        EXPECT_EQ(host.GetImageRect(), (Rect{0, 0, w, h}));
        ASSERT_EQ(full.GetRect(), loaded.GetRect());
        long long total = 0;
        int worst = 0;
        // A 2-pixel border on each side is left out of the comparison; the mean below divides by
        // that inner area, e.g. 396 x 296 x 3 samples at scale 0.5.
        for (int y = 2; y < c.bounds.y1 - 2; ++y)
            for (int x = 2; x < c.bounds.x1 - 2; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int d = std::abs(int(full.Pixel(x, y)[ch]) - int(loaded.Pixel(x, y)[ch]));
                    total += d;
                    worst = std::max(worst, d);
                }
        EXPECT_LT(double(total) / ((c.bounds.x1 - 4) * (c.bounds.y1 - 4) * 3), 2.0);
        EXPECT_LT(worst, 100);  // only along the squares' edges
    }
}

}  // namespace
