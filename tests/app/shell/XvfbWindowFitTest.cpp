// The main window on the common screen sizes, as the program opens it
// (maximized by a real window manager): it fits on the screen, every control
// can be reached, and the higher screens keep the whole layout. The test
// command runs this on 1280 x 720, 1366 x 768 and 1920 x 1080 displays.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/ZintHost.h"
#include "app/shell/ExitStatus.h"
#include "app/shell/ZintraApp.h"
#include "app/shell/ZintraUIApp.h"
#include "app/window/pages/MainWindowLayout.h"
#include "app/window/pages/ShownScrollBar.h"
#include "host/app/HostFolders.h"
#include "host/param/ParamControls.h"
#include "host/param/Parameters.h"
#include "host/viewer/ViewerPanel.h"
#include "plugin/ParameterIndex.h"
#include "tests/app/shell/ModalAnswer.h"
#include "tests/app/shell/SamplePicture.h"
#include "tests/app/shell/ShellWindowTest.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Artefacts.h"

using namespace ZintraTest;
namespace fs = std::filesystem;
namespace Pages = Zintra::Pages;

namespace {

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

class XvfbWindowFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartWindowTest(folder_.Path()))
            GTEST_SKIP() << "no display: run under Xvfb with a window manager (the test command does)";
        WritePresets();
    }
    void TearDown() override { Close(); }

    // Five presets, the first (selected at the start) with its thumbnail:
    // the preset column at its tallest.
    void WritePresets()
    {
        const fs::path presets = folder_.Path() / "data" / "Quorvel" / "Zintra" / "Presets";
        fs::create_directories(presets);
        for (const char* name : {"Alpha", "Beta", "Delta", "Epsilon", "Gamma"}) {
            std::FILE* f = std::fopen((presets / (std::string(name) + ".txt")).c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs("Plugin Name: Zintra\r\nVersion Number: 3.0\r\n", f);
            std::fclose(f);
        }
        SamplePicture(presets, "Alpha.png", 138, 89);
    }

    // Opens the window over a picture as the program does, and waits until
    // the window manager has maximized it and the preview is drawn.
    void Open()
    {
        host_ = std::make_unique<AnsweringHost>();
        host_->ResetState();
        wxArrayString names;
        names.Add(wxString::FromUTF8(SamplePicture(folder_.Path(), "fit.jpg", 300, 200).string()));
        QV::Host::App::AddFilesOnce(*host_, names);
        window_ = Zintra::OpenMainWindow(*host_);
        ASSERT_TRUE(window_);
        ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen() && window_->IsActive(); }))
            << "waited for the window manager to show the window and give it the focus";
        ASSERT_TRUE(PumpUntil([&] { return window_->IsMaximized(); }))
            << "waited for the window manager to maximize the window";
        ASSERT_TRUE(PumpUntil([&] { return !window_->GetViewer()->IsBusy(); })) << "waited for the preview";
        RunPendingEvents();
        EXPECT_TRUE(host_->boxes.empty()) << host_->boxes.front();
    }
    void Close()
    {
        if (host_ && host_->GetMainFrame())
            host_->CloseMainFrame();
        RunPendingEvents();
        window_ = nullptr;
        host_.reset();
    }

    // The frame's place and size as the X server has them (xwininfo), not
    // as the toolkit believes them.
    wxRect FrameOnServer()
    {
        const std::vector<std::string> ids = WindowsTitled("Zintra");
        return ids.empty() ? wxRect() : WindowOnServer(ids.front());
    }

    // The whole screen as a test artefact, named for the screen's size;
    // returns its path (empty without the screenshot tool).
    fs::path Screenshot(const std::string& name)
    {
        const char* tool = std::getenv("ZINTRA_SCREENSHOT_TOOL");
        if (!tool || !fs::exists(tool))
            return {};
        RunPendingEvents();
        const wxSize screen = wxGetDisplaySize();
        const fs::path path = ArtefactPath("window-fit-" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                           "-" + name + ".png");
        const std::string command = std::string("\"") + tool + "\" \"" + path.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    wxWindow* Find(int id) const { return window_->FindWindow(id); }
    wxBookCtrlBase* Book(int id) const { return dynamic_cast<wxBookCtrlBase*>(Find(id)); }
    static bool Low() { return wxGetDisplaySize().y < 899; }

    TempFolder folder_;
    std::unique_ptr<AnsweringHost> host_;
    Zintra::ZintraUIApp* window_ = nullptr;
};

// Every choice below `window` (the style book's own among them) is as wide
// as its widest entry's text needs beside the arrow.
void ExpectChoicesShowTheirEntries(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        ExpectChoicesShowTheirEntries(child);
        auto* choice = dynamic_cast<wxChoice*>(child);
        if (!choice || choice->GetCount() == 0)
            continue;
        int widest = 0;
        wxString widestItem;
        for (unsigned k = 0; k < choice->GetCount(); ++k) {
            const int width = choice->GetTextExtent(choice->GetString(k)).x;
            if (width > widest)
                widest = width, widestItem = choice->GetString(k);
        }
        const int width = choice->GetSize().x;
        EXPECT_GT(width, widest) << "\"" << widestItem << "\"";
        EXPECT_GE(width, choice->GetSizeFromTextSize(widest).x)
            << "\"" << widestItem << "\" (" << widest << " pixels of text) in a choice " << width << " wide";
    }
}

// The rectangle's pixels that stand out from `background`.
int Contrasting(const wxImage& screen, const wxRect& r, const wxColour& background)
{
    int contrasting = 0;
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x) {
            const int difference = std::abs(screen.GetRed(x, y) - background.Red()) +
                                   std::abs(screen.GetGreen(x, y) - background.Green()) +
                                   std::abs(screen.GetBlue(x, y) - background.Blue());
            contrasting += difference > 30;
        }
    return contrasting;
}

// Every page of both books: shown whole, or, on a low screen, scrolled far
// enough that its last control comes into view.
void ExpectEveryPageReachable(wxBookCtrlBase* book, const char* which)
{
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        SCOPED_TRACE(std::string(which) + " page " + book->GetPageText(i).utf8_string());
        book->SetSelection(i);
        RunPendingEvents();
        wxWindow* page = book->GetPage(i);
        ASSERT_TRUE(page->GetSizer());
        const wxSize needed = page->GetSizer()->GetMinSize();
        const wxSize shown = page->GetClientSize();
        EXPECT_LE(needed.x, shown.x) << "the page is cut on the right";
        auto* scrolled = dynamic_cast<wxScrolledWindow*>(page);
        if (needed.y > shown.y) {
            ASSERT_TRUE(scrolled) << "the page is cut at the bottom and does not scroll: needs " << needed.y
                                  << ", has " << shown.y;
            EXPECT_GE(scrolled->GetVirtualSize().y, needed.y) << "the page does not scroll far enough";
            scrolled->Scroll(0, scrolled->GetScrollRange(wxVERTICAL));
            RunPendingEvents();
        }
        const wxRect client(page->GetClientSize());
        for (wxWindow* child : page->GetChildren()) {
            if (!child->IsShown())
                continue;
            const wxRect r = child->GetRect();
            // Below the last row shown after scrolling down: out of reach.
            EXPECT_LE(r.GetBottom(), client.GetBottom())
                << child->GetName() << " \"" << child->GetLabel() << "\" at " << Describe(r) << " below "
                << Describe(client);
        }
        if (scrolled)
            scrolled->Scroll(0, 0);
    }
    book->SetSelection(0);
    RunPendingEvents();
}

}  // namespace

// The whole window on the screen: its frame, OK, the preset column with at
// least three presets in view, the zoom row below it, and every control of
// every page within reach.
TEST_F(XvfbWindowFit, TheWholeWindowFitsTheScreen)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Screenshot("window");

    const wxRect screen(wxGetDisplaySize());
    const wxRect frame = FrameOnServer();
    EXPECT_TRUE(screen.Contains(frame)) << "the frame " << Describe(frame) << " leaves the screen " << Describe(screen);
    for (int id : {int(wxID_OK), int(wxID_CANCEL), int(wxID_RESET)}) {
        wxWindow* button = Find(id);
        ASSERT_TRUE(button);
        const wxRect r = button->GetScreenRect();
        EXPECT_TRUE(screen.Contains(r)) << button->GetLabel() << " at " << Describe(r);
        EXPECT_TRUE(frame.Contains(r)) << button->GetLabel() << " at " << Describe(r) << " outside the frame";
    }

    // The frame's own controls: inside the frame, none squeezed below its
    // minimum height (the zoom row squeezed onto the "Style Selector" line
    // was).
    const wxRect client(window_->GetClientSize());
    for (int id : {int(Pages::kPresetListId), int(Pages::kSavePresetId), int(Pages::kApplyPresetId),
                   int(Pages::kZoomTitleId), int(wxID_ZOOM_OUT), int(Pages::kZoomFieldId), int(wxID_ZOOM_IN),
                   int(Pages::kEffectsBookId), int(Pages::kStyleBookId), int(wxID_RESET), int(wxID_OK),
                   int(wxID_CANCEL)}) {
        wxWindow* w = Find(id);
        ASSERT_TRUE(w) << id;
        const wxRect r = w->GetRect();
        EXPECT_TRUE(client.Contains(r)) << w->GetName() << " " << id << " at " << Describe(r);
        EXPECT_GE(r.height, w->GetEffectiveMinSize().y) << w->GetName() << " " << id << " squeezed";
    }
    const int zoomBottom = Find(Pages::kZoomFieldId)->GetRect().GetBottom();
    EXPECT_LT(zoomBottom, Find(Pages::kStylesTitleId)->GetRect().GetTop()) << "the zoom row is beside the books";
    EXPECT_GT(Find(Pages::kZoomFieldId)->GetRect().GetTop(), Find(Pages::kSavePresetId)->GetRect().GetBottom());

    // Three presets whole: the fourth begins inside the list.
    auto* list = dynamic_cast<wxListBox*>(Find(Pages::kPresetListId));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 5u);
    int fourthAt = -1;
    for (int y = 0; y < list->GetClientSize().y && fourthAt < 0; ++y)
        if (list->HitTest(wxPoint(10, y)) == 3)
            fourthAt = y;
    EXPECT_GE(fourthAt, 0) << "fewer than three presets in view: the list is " << list->GetClientSize().y
                           << " pixels high";

    // What a person reviewing the screenshots may want to compare.
    std::cout << "measured on " << Describe(screen) << ": frame " << Describe(frame) << ", OK "
              << Describe(Find(wxID_OK)->GetScreenRect()) << ", preview "
              << Describe(Find(Pages::kViewerPanelId)->GetRect()) << ", preset list "
              << list->GetClientSize().y << " high (fourth preset from " << fourthAt << "), effect pages "
              << Book(Pages::kEffectsBookId)->GetPage(0)->GetSize().y << " high, style pages "
              << Book(Pages::kStyleBookId)->GetPage(0)->GetSize().y << " high" << std::endl;

    ExpectEveryPageReachable(Book(Pages::kEffectsBookId), "effects");
    ExpectEveryPageReachable(Book(Pages::kStyleBookId), "style");
}

// A page taller than its book shows its scroll bar, not only while the
// pointer is over it: the bar takes its room beside the rows, and the rows
// below the edge are announced. The screenshots show each such page.
TEST_F(XvfbWindowFit, APageThatScrollsShowsItsScrollBar)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    for (int id : {int(Pages::kEffectsBookId), int(Pages::kStyleBookId)}) {
        wxBookCtrlBase* book = Book(id);
        ASSERT_TRUE(book);
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            const std::string title = book->GetPageText(i).utf8_string();
            SCOPED_TRACE(title);
            book->SetSelection(i);
            RunPendingEvents();
            wxWindow* page = book->GetPage(i);
            ASSERT_TRUE(page->GetSizer());
            if (page->GetSizer()->GetMinSize().y <= page->GetSize().y)
                continue;  // shown whole: nothing to scroll
            EXPECT_FALSE(Pages::HasOverlayScrollBar(page)) << "the bar shows only under the pointer";
            EXPECT_LT(page->GetClientSize().x, page->GetSize().x) << "the bar takes no room: it is not shown";
            std::string name = title;
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '-';
            window_->Update();
            Screenshot("scrolling-page-" + name);
        }
        book->SetSelection(0);
        RunPendingEvents();
    }
}

// From 899 pixels up the layout is the full one: nothing hides, nothing
// scrolls, every page is shown whole; lower screens lose the "Preset
// Manager" title and the logo and let the pages scroll.
TEST_F(XvfbWindowFit, HighScreensKeepTheWholeLayout)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Find(Pages::kPresetTitleId)->IsShown(), !Low());
    EXPECT_EQ(Find(Pages::kLogoId)->IsShown(), !Low());
    for (int id : {int(Pages::kEffectsBookId), int(Pages::kStyleBookId)}) {
        wxBookCtrlBase* book = Book(id);
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            SCOPED_TRACE(book->GetPageText(i).utf8_string());
            wxWindow* page = book->GetPage(i);
            EXPECT_EQ(dynamic_cast<wxScrolledWindow*>(page) != nullptr, Low());
            if (!Low()) {
                book->SetSelection(i);
                RunPendingEvents();
                const wxSize best = page->GetBestSize(), given = page->GetSize();
                EXPECT_LE(best.x, given.x);
                EXPECT_LE(best.y, given.y);
            }
        }
        book->SetSelection(0);
    }
}

// The bottom row stands at the same place at every start.
TEST_F(XvfbWindowFit, TheButtonRowStandsStillFromStartToStart)
{
    std::vector<wxRect> places;
    for (int start = 0; start < 3; ++start) {
        Open();
        ASSERT_FALSE(HasFatalFailure());
        places.push_back(Find(wxID_OK)->GetScreenRect());
        Close();
    }
    for (size_t k = 1; k < places.size(); ++k)
        EXPECT_EQ(places[k], places[0]) << "start " << k << ": " << Describe(places[k]) << ", first "
                                        << Describe(places[0]);
}

// The preview is as high whether the preset thumbnail shows or not: with
// the first preset's thumbnail; with it hidden as Delete hides it (nothing
// selected) and the window laid out again by Ctrl+F twice; and at a first
// start with no presets. On a low screen the pages took the room of a hidden
// thumbnail, left it blank below their rows, and the preview lost it.
TEST_F(XvfbWindowFit, ThePreviewKeepsItsHeightWithoutAThumbnail)
{
    struct Layout {
        std::string when;
        wxSize preview;  // with the progress gauge's room, which comes and goes
        wxRect effects, ok;
    };
    std::vector<Layout> layouts;
    const wxRect screen(wxGetDisplaySize());
    auto measure = [&](const std::string& when) {
        EXPECT_EQ(window_->PresetThumbnail()->IsShown(), when == "shown") << when;
        Screenshot("thumbnail-" + when);
        layouts.push_back({when, window_->GetViewerPanel()->DrawingSize(), Book(Pages::kEffectsBookId)->GetRect(),
                           Find(wxID_OK)->GetScreenRect()});
        const Layout& l = layouts.back();
        std::cout << "measured on " << Describe(screen) << ", thumbnail " << when << ": preview " << l.preview.x
                  << "x" << l.preview.y << ", effect pages " << Describe(l.effects) << ", OK " << Describe(l.ok)
                  << std::endl;
    };

    Open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(window_->PresetThumbnail()->IsShown());
    measure("shown");

    window_->PresetList()->SetSelection(wxNOT_FOUND);
    window_->UpdatePresetThumbnail();
    ASSERT_FALSE(window_->PresetThumbnail()->IsShown());
    const wxSize client = window_->GetClientSize();
    for (bool full : {true, false}) {
        std::string said;
        ASSERT_TRUE(RunXdotool("key --clearmodifiers ctrl+f", &said)) << said;
        ASSERT_TRUE(PumpUntil([&] {
            return window_->IsFullScreen() == full && (full || window_->GetClientSize() == client);
        })) << "waited for Ctrl+F to " << (full ? "show the preview full screen" : "bring the window back");
    }
    ASSERT_TRUE(PumpUntil([&] { return !window_->GetViewer()->IsBusy(); })) << "waited for the preview";
    measure("hidden");
    Close();

    fs::remove_all(folder_.Path() / "data" / "Quorvel" / "Zintra" / "Presets");
    Open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(window_->PresetList()->GetCount(), 0u);
    ASSERT_FALSE(window_->PresetThumbnail()->IsShown());
    measure("none");

    for (const Layout& layout : layouts) {
        SCOPED_TRACE("thumbnail " + layout.when);
        EXPECT_EQ(layout.preview.y, layouts[0].preview.y) << "the preview's height; with the thumbnail shown "
                                                          << layouts[0].preview.y;
        EXPECT_EQ(layout.effects, layouts[0].effects) << Describe(layout.effects) << ", with the thumbnail shown "
                                                      << Describe(layouts[0].effects);
        EXPECT_TRUE(screen.Contains(layout.ok)) << "OK at " << Describe(layout.ok);
    }
}

// GTK's fonts and padding need more room than the fixed widths: every
// choice shows its widest entry, every field its widest value, the zoom
// field a zoom such as 96.49 or 200.00, and the Supersmart "Blur Radius"
// field is as large as its neighbours.
TEST_F(XvfbWindowFit, ChoicesAndFieldsShowTheirTextsWhole)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    ExpectChoicesShowTheirEntries(window_);

    QV::Host::Param::Parameters& set = *host_->GetCurrentParameters();
    const auto& table = window_->ControlTable();
    for (std::uint64_t i = 0; i < table.size(); ++i) {
        auto* field = dynamic_cast<wxTextCtrl*>(table[i].value);
        if (!field)
            continue;
        const wxString widest = QV::Host::Param::WidestValueText(set.Entry(i));
        EXPECT_GE(field->GetSize().x, field->GetSizeFromTextSize(field->GetTextExtent(widest).x).x)
            << set.Entry(i).name << ": \"" << widest << "\" in a field " << field->GetSize().x << " wide";
    }
    wxTextCtrl* zoom = window_->ZoomField();
    ASSERT_TRUE(zoom);
    for (const char* shown : {"96.49", "200.00", "800.00"})
        EXPECT_GE(zoom->GetSize().x, zoom->GetSizeFromTextSize(zoom->GetTextExtent(shown).x).x) << shown;

    // Supersmart chosen in the shown window: its own "Blur Radius" row comes in.
    namespace P = Plugin::ParamIndex;
    set.SetIntRaw(2, P::Blur + P::GroupType);  // "Supersmart"
    window_->TransferDataToWindow();
    window_->UpdateControls();
    RunPendingEvents();
    wxWindow* own = table[P::Blur + P::GroupBlurRadius].value;
    wxWindow* neighbour = table[P::Blur + P::GroupTestRadius].value;
    ASSERT_TRUE(own && neighbour);
    ASSERT_TRUE(own->IsShown());
    EXPECT_EQ(own->GetSize().y, neighbour->GetSize().y) << "the \"Blur Radius\" field is lower than its neighbour";
    EXPECT_GE(own->GetSize().x, neighbour->GetSize().x) << "the \"Blur Radius\" field is narrower than its neighbour";
    Screenshot("supersmart");
}

// A white colour button on the white page shows its edge, and its swatch
// inside the toolkit's frame (a button smaller than the frame needs showed
// neither, and GTK complained about every allocation).
TEST_F(XvfbWindowFit, AWhiteColourButtonShowsItsSwatch)
{
    if (!std::getenv("ZINTRA_SCREENSHOT_TOOL"))
        GTEST_SKIP() << "the screenshot tool is named by ZINTRA_SCREENSHOT_TOOL";
    Open();
    ASSERT_FALSE(HasFatalFailure());
    auto* button = dynamic_cast<QV::Host::Param::ColorButton*>(Find(10067));  // Duotone "Light Color"
    ASSERT_TRUE(button);
    button->red = button->green = button->blue = 1.0;
    button->Update();
    Book(Pages::kEffectsBookId)->SetSelection(2);  // "Shadow/Color"
    wxWindow* page = button->GetParent();
    // On a low screen the button sits at the bottom of a scrolled page.
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(page))
        scrolled->Scroll(0, scrolled->GetScrollRange(wxVERTICAL));
    ASSERT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); })) << "waited for the page to show";
    // Drawn once the toolkit paints: screenshots until the edge shows.
    const wxRect screenRect(wxGetDisplaySize());
    wxRect r;
    int edge = 0, inside = 0;
    fs::path shot;
    const bool shown = PumpUntil(
        [&] {
            r = button->GetScreenRect();
            const wxPoint outside(r.x - 3, r.y + r.height / 2);
            if (!screenRect.Contains(r) || !page->GetScreenRect().Contains(r) || !screenRect.Contains(outside))
                return false;
            shot = Screenshot("white-colour-button");
            const wxImage screen(wxString::FromUTF8(shot.string()), wxBITMAP_TYPE_PNG);
            if (!screen.IsOk() || !wxRect(screen.GetSize()).Contains(r) || !wxRect(screen.GetSize()).Contains(outside))
                return false;
            const wxColour background(screen.GetRed(outside.x, outside.y), screen.GetGreen(outside.x, outside.y),
                                      screen.GetBlue(outside.x, outside.y));
            edge = Contrasting(screen, r, background);
            inside = Contrasting(screen, wxRect(r).Deflate(5), background);
            return edge > r.width + r.height && inside > 20;
        });
    EXPECT_TRUE(shown) << "a white colour button " << Describe(r) << " hardly shows on its page: " << edge
                       << " pixels stand out, " << inside << " of them inside its frame (screenshot "
                       << shot.string() << ")";
}
