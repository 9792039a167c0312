// The main layout on a display: every page shown and saved as a screenshot,
// no page clipped by its book, the layout's own windows where they belong.
#include <gtest/gtest.h>
#include <wx/button.h>

#include <cstdlib>
#include <string>
#include <wx/choicebk.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "LayoutFixture.h"
#include "app/window/pages/MainWindowLayout.h"
#include "host/viewer/ViewerPanel.h"
#include "tests/support/SizerTree.h"

using namespace Zintra::Pages;

namespace {

std::string FileName(const wxString& title)
{
    std::string name = title.utf8_string();
    for (char& c : name) {
        if (c == '/' || c == ' ')
            c = '_';
    }
    return name;
}

}  // namespace

TEST_F(XvfbLayout, EveryPageIsShownWhole)
{
    const struct {
        int id;
        const char* prefix;
        std::vector<const char*> titles;
    } books[] = {
        {kEffectsBookId, "effects", {"Pre-Blur", "Halftone/Stipple", "Shadow/Color", "Outlines", "Marker/Woodcut",
                                     "Scratch/Conte"}},
        {kStyleBookId, "style", {"Flat Shaded", "Flat Detailed", "Airbrush", "Blacklight Edges", "Bristle", "Crackle",
                                 "Droplet", "Goth", "Gouache", "Heat Vision", "Poster Paint", "No Roto"}},
    };
    for (const auto& b : books) {
        wxBookCtrlBase* book = Book(b.id);
        ASSERT_NE(book, nullptr);
        ASSERT_EQ(book->GetPageCount(), b.titles.size());
        for (size_t i = 0; i < b.titles.size(); ++i) {
            SCOPED_TRACE(b.titles[i]);
            EXPECT_EQ(book->GetPageText(i), b.titles[i]);
            book->SetSelection(i);
            Settle();
            wxWindow* page = book->GetPage(i);
            EXPECT_EQ(page->GetName(), "panel");
            EXPECT_TRUE(page->IsShownOnScreen());
            // Whole: everything the page's grid asks for fits the room the book gives it.
            const wxSize best = page->GetBestSize(), given = page->GetSize();
            EXPECT_LE(best.x, given.x) << "page clipped horizontally";
            EXPECT_LE(best.y, given.y) << "page clipped vertically";
                    for (wxWindow* child : page->GetChildren()) {
                const wxRect r = child->GetRect();
                EXPECT_TRUE(wxRect(page->GetClientSize()).Contains(r))
                    << child->GetName() << " " << child->GetLabel() << " outside its page";
                // Every text is shown whole (a bold header made smaller than its text is cut off).
                if (dynamic_cast<wxStaticText*>(child)) {
                    EXPECT_GE(r.width, child->GetBestSize().x) << child->GetLabel();
                    EXPECT_GE(r.height, child->GetBestSize().y) << child->GetLabel();
                }
            }
        }
        book->SetSelection(0);
    }
}

// One screenshot per process: the toolkit reads the display back only once
// in a process under a server with no window manager, so the test command
// runs this once per page (ZINTRA_SHOT = "effects N", "style N" or "window").
TEST_F(XvfbLayout, ScreenshotOfOnePage)
{
    const char* shot = std::getenv("ZINTRA_SHOT");
    if (!shot)
        GTEST_SKIP() << "ZINTRA_SHOT names the page to save";
    const std::string what = shot;
    if (what == "window") {
        EXPECT_TRUE(SaveScreenshot(frame_, "main-window"));
        return;
    }
    const bool effects = what.rfind("effects ", 0) == 0;
    const size_t index = std::stoul(what.substr(what.find(' ') + 1));
    wxBookCtrlBase* book = Book(effects ? kEffectsBookId : kStyleBookId);
    ASSERT_NE(book, nullptr);
    ASSERT_LT(index, book->GetPageCount());
    book->SetSelection(index);
    Settle();
    EXPECT_TRUE(SaveScreenshot(book, (effects ? "effects" : "style") + std::to_string(index) + "-" +
                                         FileName(book->GetPageText(index))));
}

TEST_F(XvfbLayout, LayoutWindowsHaveTheirClassesNamesAndTexts)
{
    const struct {
        int id;
        const char* name;
        const char* label;  // null: not compared
    } windows[] = {
        {kViewerPanelId, "viewerPanel", nullptr}, {kPresetTitleId, "staticText", "Preset Manager"},
        {kPresetListId, "listBox", nullptr},      {kThumbnailId, "staticBitmap", nullptr},
        {kSavePresetId, "button", "Save Preset"}, {kApplyPresetId, "button", "Apply Preset"},
        {kZoomTitleId, "staticText", "Zoom Control"}, {wxID_ZOOM_OUT, "button", "-"},
        {kZoomFieldId, "text", nullptr},          {wxID_ZOOM_IN, "button", "+"},
        {kEffectsTitleId, "staticText", "Effects Palette"}, {kEffectsBookId, "notebook", nullptr},
        {kStylesTitleId, "staticText", "Style Selector"}, {kStyleBookId, "", nullptr},
        {kLogoId, "staticBitmap", nullptr},       {wxID_RESET, "button", "Reset"},
        {wxID_OK, "button", nullptr},             {wxID_CANCEL, "button", nullptr},
    };
    for (const auto& w : windows) {
        wxWindow* window = Find(w.id);
        ASSERT_NE(window, nullptr) << w.id;
        EXPECT_EQ(window->GetParent(), frame_) << w.id;
        EXPECT_EQ(window->GetName(), w.name) << w.id;
        if (w.label) {
            EXPECT_EQ(window->GetLabel(), w.label) << w.id;
        }
    }
    // The real preview window, waiting for the frame to link its viewer.
    const auto* viewerPanel = dynamic_cast<QV::Host::Param::ViewerPanel*>(Find(kViewerPanelId));
    ASSERT_NE(viewerPanel, nullptr);
    EXPECT_EQ(viewerPanel->GetViewer(), nullptr);
    EXPECT_NE(dynamic_cast<wxNotebook*>(Find(kEffectsBookId)), nullptr);
    EXPECT_NE(dynamic_cast<wxChoicebook*>(Find(kStyleBookId)), nullptr);
    EXPECT_NE(dynamic_cast<wxListBox*>(Find(kPresetListId)), nullptr);
    EXPECT_TRUE(Find(kPresetListId)->HasFlag(wxLB_SORT));
    EXPECT_EQ(Find(kPresetTitleId)->GetFont().GetPointSize(), 16);
    EXPECT_EQ(Find(kPresetTitleId)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Find(kZoomFieldId)->GetSize().x, 49);
    EXPECT_FALSE(dynamic_cast<wxButton*>(Find(wxID_OK))->GetLabel().empty());  // the stock label
    const wxBitmap logo = dynamic_cast<wxStaticBitmap*>(Find(kLogoId))->GetBitmap();
    EXPECT_EQ(logo.GetSize(), wxSize(139, 52));
    // A frame that got no smaller than the tree allows.
    EXPECT_GE(frame_->GetSize().x, frame_->GetMinSize().x);
    EXPECT_NE(StylesColumnSizer(), nullptr);
    EXPECT_NE(BottomRowSizer(), nullptr);
}

TEST_F(XvfbLayout, SharedHeaderIdFindsTheMainBlurHeaderOnly)
{
    wxWindow* header = Find(10044);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetLabel(), "MAIN BLUR");
    EXPECT_EQ(header->GetParent(), Book(kEffectsBookId)->GetPage(0));
    // The "SHADOW" header exists, bold like every header, but under no fixed id.
    wxWindow* shadowPage = Book(kEffectsBookId)->GetPage(2);
    int shadowHeaders = 0;
    for (wxWindow* child : shadowPage->GetChildren())
        if (child->GetLabel() == "SHADOW") {
            ++shadowHeaders;
            EXPECT_NE(child->GetId(), 10044);
            EXPECT_LT(child->GetId(), 10000);
            EXPECT_EQ(child->GetFont().GetPointSize(), 14);
            EXPECT_EQ(child->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        }
    EXPECT_EQ(shadowHeaders, 1);
}

TEST_F(XvfbLayout, ButtonsFollowThePlatformOrder)
{
    const int reset = Find(wxID_RESET)->GetScreenPosition().x;
    const int ok = Find(wxID_OK)->GetScreenPosition().x;
    const int cancel = Find(wxID_CANCEL)->GetScreenPosition().x;
    EXPECT_LT(reset, ok);
    EXPECT_LT(reset, cancel);
#ifdef __WXGTK__
    EXPECT_LT(cancel, ok) << "GTK puts the affirmative button last";
#endif
    EXPECT_EQ(Find(wxID_OK)->GetScreenPosition().y, Find(wxID_CANCEL)->GetScreenPosition().y);
}

TEST_F(XvfbLayout, PageWindowsCarryTheRowKindsDefaults)
{
    wxWindow* heatVision = Book(kStyleBookId)->GetPage(9);
    EXPECT_EQ(heatVision->GetChildren().size(), 3u);
    for (wxWindow* child : heatVision->GetChildren()) {
        wxSizerItem* item = heatVision->GetSizer()->GetItem(child);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetFlag() & wxALIGN_CENTER, wxALIGN_CENTER) << child->GetName();
    }
    EXPECT_TRUE(Book(kStyleBookId)->GetPage(11)->GetChildren().empty());
    // Text fields start empty and 80 wide, sliders at 0 of 0 to 100.
    auto* text = dynamic_cast<wxTextCtrl*>(Find(10163));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->GetValue().empty());
    EXPECT_EQ(text->GetSize().x, 80);
    auto* slider = dynamic_cast<wxSlider*>(Find(10164));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 100);
    // A colour button is at least 15 x 15, and as large as the toolkit's
    // frame around its swatch needs (GTK's is larger).
    const wxSize colour = Find(10180)->GetSize();
    EXPECT_GE(colour.x, 15);
    EXPECT_GE(colour.y, 15);
    EXPECT_GE(colour.x, Find(10180)->GetBestSize().x);
    EXPECT_GE(colour.y, Find(10180)->GetBestSize().y);
    // The page's children stand in creation order, which interleaves blocks.
    const wxWindowList& halftone = Book(kEffectsBookId)->GetPage(1)->GetChildren();
    ASSERT_GE(halftone.size(), 3u);
    EXPECT_EQ(halftone[0]->GetId(), 10013);
    EXPECT_EQ(halftone[1]->GetId(), 10014);
    EXPECT_EQ(halftone[2]->GetId(), 10015);
}

// Full screen on the real layout: the preview alone, edge to edge, and the
// whole tree exactly as before afterwards, twice.
TEST_F(XvfbLayout, FullScreenLeavesOnlyThePreviewAndRestoresTheLayout)
{
    auto* panel = dynamic_cast<QV::Host::Param::ViewerPanel*>(Find(kViewerPanelId));
    ASSERT_NE(panel, nullptr);
    const std::string before = ZintraTest::DescribeSizerTree(frame_->GetSizer());
    for (int round = 0; round < 2; ++round) {
        panel->EnterFullscreen();
        ASSERT_TRUE(frame_->IsFullScreen()) << round;
        for (wxWindow* child : frame_->GetChildren()) {
            if (child != panel) {
                EXPECT_FALSE(child->IsShown()) << round << " " << child->GetName() << " " << child->GetId();
            }
        }
        EXPECT_TRUE(panel->IsShown());
        EXPECT_EQ(panel->GetContainingSizer()->GetItem(panel)->GetBorder(), 0);
        panel->LeaveFullscreen();
        EXPECT_FALSE(frame_->IsFullScreen()) << round;
        EXPECT_EQ(ZintraTest::DescribeSizerTree(frame_->GetSizer()), before) << round;
    }
    Settle();
}
