// The preview of the sample through the real effect, drawn on a real display
// (the test command starts Xvfb for it; without a display it is skipped).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <cstdlib>
#include <filesystem>

#include "AppTestSupport.h"
#include "host/viewer/AppViewer.h"

namespace {

using namespace ZintraAppTest;

// Uses the ZINTRA_SOURCE directory if it is set, else the current directory.
std::filesystem::path Sample()
{
    const char* source = std::getenv("ZINTRA_SOURCE");
    return std::filesystem::path(source ? source : ".") / "data" / "sample.jpg";
}

TEST(XvfbViewer, TheSamplePreviewIsRenderedByTheEffectAndDrawn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    // wxEntryStart takes a modifiable argc and argv, and argv ends with a null pointer.
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    // The application object is installed before wxEntryStart so the toolkit starts with it.
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    {
        TestHost host;
        host.AddFile(wxString::FromUTF8(Sample().string()));
        host.OnFileSelected();
        // A frame that is shown gives the viewer a real panel on the display.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(360, 280));
        auto* panel = new wxPanel(frame);
        frame->Show();
        {
            QV::Host::App::Viewer viewer(&host, host.GetCurrentParameters(), panel);
            // The render is started here and may finish later; WaitIdle waits for it, so the
            // checks below read a finished result.
            viewer.StartWorker();
            wxRect update(2, 2, 300, 200);
            viewer.Update(update);
            viewer.WaitIdle();
            // On failure the host's collected messages explain why.
            ASSERT_FALSE(viewer.IsFailed()) << host.TakeMessages();
            // The 600 x 400 sample fitted to 300 x 200: half scale, whole.
            EXPECT_FLOAT_EQ(viewer.GetZoom(), 0.5f);
            const Image& result = viewer.Result();
            // The result covers exactly the updated 300 x 200 region, placed at the origin.
            ASSERT_EQ(result.GetRect(), (Rect{0, 0, 300, 200}));

            // The effect changed the picture.
            const Image& source = viewer.CacheA().source;
            // Sums the absolute RGB differences over all 300 * 200 * 3 = 180000 samples; with
            // integer division, the mean exceeds 4 only when the sum reaches 900000.
            long long difference = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    for (int c = 0; c < 3; ++c)
                        difference += std::abs(int(result.Pixel(x, y)[c]) - int(source.Pixel(x, y)[c]));
            EXPECT_GT(difference / (300 * 200 * 3), 4) << "the preview looks like the source";

            // Drawn: the result's pixels at the reported place (sRGB on both sides).
            wxBitmap target(320, 240, 24);
            wxRect drawn(2, 2, 300, 200);
            // Starts at -1, so a Draw that never sets the status fails the check below.
            int status = -1;
            {
                wxMemoryDC dc(target);
                // A black background sets the drawn pixels apart from the untouched ones.
                dc.SetBackground(*wxBLACK_BRUSH);
                dc.Clear();
                viewer.Draw(drawn, dc, status);
                // The bitmap is released from the memory DC before ConvertToImage reads it.
                dc.SelectObject(wxNullBitmap);
            }
            EXPECT_EQ(status, 0);
            // Draw may change the rectangle, and here it must report the same place it was given.
            EXPECT_EQ(drawn, wxRect(2, 2, 300, 200));
            const wxImage back = target.ConvertToImage();
            // Five points: both corners, the centre and two points between them.
            for (auto [x, y] : {std::pair{0, 0}, {150, 100}, {299, 199}, {37, 161}, {250, 20}}) {
                const unsigned char* p = result.Pixel(x, y);
                // A tolerance of 3 allows for colour conversion in drawing.
                EXPECT_NEAR(back.GetRed(drawn.x + x, drawn.y + y), p[0], 3) << x << "," << y;
                EXPECT_NEAR(back.GetGreen(drawn.x + x, drawn.y + y), p[1], 3) << x << "," << y;
                EXPECT_NEAR(back.GetBlue(drawn.x + x, drawn.y + y), p[2], 3) << x << "," << y;
            }

            // Show original: the source drawn in its place, status 1.
            viewer.SetShowOriginal(true);
            // Reset, because the previous Draw could have changed it.
            drawn = wxRect(2, 2, 300, 200);
            {
                wxMemoryDC dc(target);
                viewer.Draw(drawn, dc, status);
                dc.SelectObject(wxNullBitmap);
            }
            EXPECT_EQ(status, 1);
            const wxImage original = target.ConvertToImage();
            EXPECT_NEAR(original.GetRed(drawn.x + 150, drawn.y + 100), source.Pixel(150, 100)[0], 3);
            // The worker is stopped before the viewer goes out of scope.
            viewer.StopWorker(true);
        }
        // Top-level wx windows are destroyed with Destroy rather than delete.
        frame->Destroy();
    }
    // Pairs with wxEntryStart once the host and windows are gone.
    wxEntryCleanup();
}

// The Roto style renders nothing from a picture under 15 x 15 pixels; the
// preview at such a zoom shows the picture as it is, with no error (the final
// render keeps refusing a file that small).
TEST(XvfbViewer, APictureTooSmallForTheStyleAtTheZoomIsShownAsItIs)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv));
    struct Case {
        const char* what;
        void (*adjust)(TestHost&);
    };
    const Case cases[] = {
        {"default settings", [](TestHost&) {}},
        {"Marker drawn", [](TestHost& h) { h.Bool(P::Marker, true); }},
        {"half blended with the original", [](TestHost& h) { h.Double(Zintra::kBlendWithOriginal, 50.0); }},
    };
    // Each case gets a new host, frame and viewer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        // The case's setting is applied before the file is added.
        c.adjust(host);
        host.AddFile(wxString::FromUTF8(Sample().string()));
        host.OnFileSelected();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(360, 280));
        auto* panel = new wxPanel(frame);
        frame->Show();
        {
            QV::Host::App::Viewer viewer(&host, host.GetCurrentParameters(), panel);
            viewer.StartWorker();
            wxRect update(2, 2, 300, 200);
            viewer.Update(update);
            viewer.WaitIdle();
            // The first render at the fitted zoom must succeed before the zoom is changed.
            ASSERT_FALSE(viewer.IsFailed()) << host.TakeMessages();

            // Zoom 2%: the 600 x 400 sample is 12 x 8 pixels.
            viewer.SetZoom(0.02f);
            update = wxRect(2, 2, 300, 200);
            viewer.Update(update);
            viewer.WaitIdle();
            EXPECT_FALSE(viewer.IsFailed());
            EXPECT_EQ(host.TakeMessages(), "");
            const Image& source = viewer.CacheA().source;
            // 600 * 0.02 = 12 and 400 * 0.02 = 8.
            ASSERT_EQ(source.GetRect(), (Rect{0, 0, 12, 8}));
            const Image& result = viewer.Result();
            ASSERT_EQ(result.GetRect(), source.GetRect());
            // The result equals the scaled source: the picture is shown unchanged.
            EXPECT_EQ(Samples(result), Samples(source));

            // A change of settings renders it again, again without an error.
            host.Double(P::ComicSensitivity, 40.0);
            // The viewer is told the host's settings changed, so the next Update renders again.
            viewer.ParametersChanged();
            update = wxRect(2, 2, 300, 200);
            viewer.Update(update);
            viewer.WaitIdle();
            EXPECT_FALSE(viewer.IsFailed());
            EXPECT_EQ(host.TakeMessages(), "");
            // Compared with the 12 x 8 source from the earlier render.
            EXPECT_EQ(Samples(viewer.Result()), Samples(source));
            viewer.StopWorker(true);
        }
        frame->Destroy();
    }
    wxEntryCleanup();
}

}  // namespace
