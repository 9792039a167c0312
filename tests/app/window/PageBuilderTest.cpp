// The page-builder contract and the layout bitmaps, on pages of their own.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "LayoutFixture.h"
#include "app/window/pages/LayoutBitmaps.h"
#include "app/window/pages/PageBuilders.h"

using namespace Zintra::Pages;

namespace {

// Each test gets a fresh top-level frame to parent its panels, and is skipped when StartToolkit
// fails for want of a display.
class XvfbBuilders : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartToolkit())
            GTEST_SKIP() << "no display";
        frame_ = new wxFrame(nullptr, wxID_ANY, "pages");
    }
    void TearDown() override
    {
        // frame_ stays null when SetUp skipped, so only a frame that was made is destroyed, taking
        // its child panels with it.
        if (frame_)
            frame_->Destroy();
    }
    wxFrame* frame_ = nullptr;
};

}  // namespace

TEST_F(XvfbBuilders, SetSizerAndFitFlagsDecideWhoOwnsTheGrid)
{
    // The first flag asks for a fit and the second for the panel to take the sizer; each page is
    // built under all three combinations that matter.
    for (const PageEntry& entry : kStylePages) {
        SCOPED_TRACE(entry.title);
        auto* kept = new wxPanel(frame_);
        wxSizer* sizer = entry.build(kept, true, true);
        EXPECT_EQ(kept->GetSizer(), sizer);
        EXPECT_EQ(kept->GetMinSize(), sizer->GetMinSize()) << "fit sets the size hints";

        auto* loose = new wxPanel(frame_);
        // The panel does not take this sizer, so the unique_ptr owns and frees it.
        std::unique_ptr<wxSizer> returned(entry.build(loose, true, false));
        EXPECT_EQ(loose->GetSizer(), nullptr);
        EXPECT_EQ(loose->GetMinSize(), wxDefaultSize) << "fit alone changes nothing";

        auto* unfitted = new wxPanel(frame_);
        // Set without fit: the panel holds the sizer but its minimum size is left at the default.
        entry.build(unfitted, false, true);
        EXPECT_NE(unfitted->GetSizer(), nullptr);
        EXPECT_EQ(unfitted->GetMinSize(), wxDefaultSize);
    }
}

TEST_F(XvfbBuilders, LayoutBitmaps)
{
    // Index 0 is a 16 x 15 placeholder whose every pixel has red, green and blue all zero.
    const wxImage placeholder = GetLayoutBitmap(0).ConvertToImage();
    ASSERT_EQ(placeholder.GetSize(), wxSize(16, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(placeholder.GetRed(x, y) + placeholder.GetGreen(x, y) + placeholder.GetBlue(x, y), 0);

    const wxBitmap logo = GetLayoutBitmap(1);
    ASSERT_TRUE(logo.IsOk());
    EXPECT_EQ(logo.GetSize(), wxSize(kLogoWidth, kLogoHeight));
    const wxImage image = logo.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << "the corners are transparent";
    EXPECT_EQ(image.GetAlpha(kLogoWidth / 2, kLogoHeight / 2), 255);
    // Asking twice gives the same pixels: the arrays are painted once and kept.
    const wxImage again = GetLayoutBitmap(1).ConvertToImage();
    // Compares only the RGB plane, width times height times three bytes; alpha is checked above.
    EXPECT_EQ(0, memcmp(image.GetData(), again.GetData(), kLogoWidth * kLogoHeight * 3));

    // Indices other than 0 and 1, negative ones included, give an invalid bitmap.
    for (int other : {-1, 2, 1000})
        EXPECT_FALSE(GetLayoutBitmap(other).IsOk()) << other;
    EXPECT_TRUE(GetWindowIcon().IsOk());
}

TEST_F(XvfbBuilders, DesktopIconIsTheWindowIcon)
{
    const char* source = std::getenv("ZINTRA_SOURCE");
    if (!source)
        GTEST_SKIP() << "ZINTRA_SOURCE names the source tree";
    wxImage desktop;
    ASSERT_TRUE(desktop.LoadFile(wxString::FromUTF8(source) + "/data/icons/hicolor/48x48/apps/zintra.png",
                                 wxBITMAP_TYPE_PNG));
    const wxImage window = WindowIconImage();
    ASSERT_EQ(desktop.GetSize(), window.GetSize());
    ASSERT_TRUE(desktop.HasAlpha());
    // The sizes are asserted equal first, so both comparisons stay within the 48 x 48 buffers:
    // three bytes a pixel for colour, one for alpha.
    EXPECT_EQ(0, memcmp(desktop.GetData(), window.GetData(), 48 * 48 * 3));
    EXPECT_EQ(0, memcmp(desktop.GetAlpha(), window.GetAlpha(), 48 * 48));
}
