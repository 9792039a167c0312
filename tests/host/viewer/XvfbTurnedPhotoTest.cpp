// A photograph whose file says it was taken turned (EXIF orientation 6, a
// camera held upright): the preview draws it turned, as photo viewers show
// it, while the render works on the file's pixels and the write-back keeps
// them, and the tag, as they were stored. Drawn through the toolkit on a
// real display (the test command starts Xvfb; without one it is skipped).
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdlib>
#include <memory>

#include "ViewerStandIn.h"
#include "host/files/FileMetadata.h"
#include "host/files/FreeImageFiles.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Artefacts.h"

namespace {

using ZintraTest::CountingHost;
using ZintraTest::GradientSample;

constexpr int kWidth = 120, kHeight = 80;  // as stored: landscape

// Orientation 6 turns the stored picture a quarter clockwise: the shown
// pixel (a, b) is the file's (b, height - 1 - a).
void FileOfShown(int a, int b, int& x, int& y)
{
    x = b;
    y = kHeight - 1 - a;
}

}  // namespace

TEST(XvfbDraw, TurnedPhotoShowsUprightAndIsWrittenBackAsStored)
{
    if (!ZintraTest::ToolkitOnDisplay())
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    ZintraTest::TempFolder folder;
    const auto path = ZintraTest::WriteTurnedGradientTiff(folder.Path(), kWidth, kHeight, 6);
    CountingHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    host.InitParameterSets();
    auto viewer = std::make_unique<ZintraTest::TestViewer>(host, wxSize(404, 304));
    viewer->StartWorker();
    viewer->UpdateAll();
    viewer->WaitIdle();
    ASSERT_EQ(viewer->GetImageWidth(), kHeight) << "shown upright: as wide as the file is high";
    ASSERT_EQ(viewer->GetImageHeight(), kWidth);
    ASSERT_EQ(viewer->GetZoom(), 1.0f) << "the small picture fits at full size";
    const double strength = host.GetCurrentParameters()->GetFloat(1);

    // The panel as drawn; the picture's top-left corner lies at the view's
    // corner (2, 2) moved by the pan.
    auto draw = [&] {
        wxBitmap target(404, 304, 24);
        {
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRect rect(2, 2, 400, 300);
            int status = 0;
            viewer->Draw(rect, dc, status);
        }
        return target.ConvertToImage();
    };
    auto expectDrawn = [&](const wxImage& drawn, bool original, const char* what) {
        SCOPED_TRACE(what);
        const int left = 2 + viewer->PanX(), top = 2 + viewer->PanY();
        ASSERT_GE(left, 0);
        ASSERT_GE(top, 0);
        for (int b = 0; b < kWidth; ++b)
            for (int a = 0; a < kHeight; ++a) {
                int x, y;
                FileOfShown(a, b, x, y);
                const unsigned char* p = drawn.GetData() + ((top + b) * drawn.GetWidth() + left + a) * 3;
                for (int c = 0; c < 3; ++c) {
                    const unsigned char sample = GradientSample(x, y, c);
                    ASSERT_EQ(p[c], original ? sample : CountingHost::Expected(sample, strength))
                        << "shown " << a << "," << b << " channel " << c;
                }
            }
        // Nothing drawn beside the upright picture.
        const unsigned char* beside = drawn.GetData() + ((top + 2) * drawn.GetWidth() + left + kHeight + 2) * 3;
        EXPECT_EQ(beside[0], 255);
    };
    const wxImage rendered = draw();
    expectDrawn(rendered, false, "the render");
    rendered.SaveFile(ZintraTest::ArtefactPath("viewer-turned-photo.png").string(), wxBITMAP_TYPE_PNG);
    viewer->SetShowOriginal(true);
    expectDrawn(draw(), true, "the original");
    viewer->SetShowOriginal(false);

    // Enlarged, the shown pixel (a, b) covers the view's 2 x 2 square at
    // (2a, 2b) from the picture's corner. The enlargement blends neighbours,
    // so it is compared where the gradient is smooth around the pixel.
    viewer->SetZoom(2.0f);
    viewer->UpdateAll();
    viewer->WaitIdle();
    {
        const wxImage drawn = draw();
        drawn.SaveFile(ZintraTest::ArtefactPath("viewer-turned-photo-zoom-2.png").string(), wxBITMAP_TYPE_PNG);
        const int left = 2 + viewer->PanX(), top = 2 + viewer->PanY();
        auto expected = [&](int x, int y, int c) {
            return int(CountingHost::Expected(GradientSample(x, y, c), strength));
        };
        int compared = 0;
        for (int b = 1; b + 1 < kWidth; b += 3)
            for (int a = 1; a + 1 < kHeight; a += 3) {
                const int vx = left + 2 * a + 1, vy = top + 2 * b + 1;
                if (vx < 2 || vx >= 402 || vy < 2 || vy >= 302)
                    continue;  // outside the view
                int x, y;
                FileOfShown(a, b, x, y);
                bool smooth = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int c = 0; c < 2; ++c)
                            smooth = smooth && std::abs(expected(x + dx, y + dy, c) - expected(x, y, c)) < 16;
                if (!smooth)
                    continue;
                ++compared;
                const unsigned char* p = drawn.GetData() + (vy * drawn.GetWidth() + vx) * 3;
                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR(p[c], expected(x, y, c), 16)
                        << "shown " << a << "," << b << " channel " << c;
            }
        EXPECT_GT(compared, 100);
    }
    viewer->SetZoom(1.0f);
    viewer->UpdateAll();
    viewer->WaitIdle();

    // The pixel under the pointer is the file's pixel shown there.
    float under[4];
    ASSERT_TRUE(viewer->GetPixel(under, viewer->PanX() + 5, viewer->PanY() + 30));
    int x, y;
    FileOfShown(5, 30, x, y);
    EXPECT_EQ(under[0], GradientSample(x, y, 0) / 255.0f);
    EXPECT_EQ(under[1], GradientSample(x, y, 1) / 255.0f);

    // The render itself ran on the file's pixels, in file coordinates.
    for (const QV::Host::App::Rect& tile : host.Tiles()) {
        EXPECT_LE(tile.x1, kWidth);
        EXPECT_LE(tile.y1, kHeight);
    }

    // Written back: the stored layout and the tag are as they were, so other
    // viewers turn the result the same way.
    viewer->StopWorker(true);
    host.RenderImage(*host.GetCurrentParameters());
    const QV::Host::Files::Bitmap written(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), 0));
    ASSERT_TRUE(written);
    EXPECT_EQ(FreeImage_GetWidth(written.get()), unsigned(kWidth));
    EXPECT_EQ(FreeImage_GetHeight(written.get()), unsigned(kHeight));
    for (const auto& [px, py] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{7, kHeight - 3}}) {
        const BYTE* line = FreeImage_GetScanLine(written.get(), kHeight - 1 - py);
        EXPECT_EQ(line[px * 3 + FI_RGBA_RED], CountingHost::Expected(GradientSample(px, py, 0), strength))
            << px << "," << py;
    }
    EXPECT_EQ(QV::Host::Files::FileMetadata::Read(path.string()).Orientation(), 6);
}
