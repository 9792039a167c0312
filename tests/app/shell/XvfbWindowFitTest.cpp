// The main window on the common screen sizes, as the program opens it
// (maximized by a real window manager): it fits on the screen, every control
// can be reached, and the higher screens keep the whole layout. The test
// command runs this on 1280 x 720, 1366 x 768 and 1920 x 1080 displays.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ZintHost.h"
#include "app/shell/ExitStatus.h"
#include "app/shell/ZintraApp.h"
#include "app/shell/ZintraUIApp.h"
#include "app/window/pages/MainWindowLayout.h"
#include "host/app/HostFolders.h"
#include "tests/app/shell/SamplePicture.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Artefacts.h"

using namespace ZintraTest;
namespace fs = std::filesystem;
namespace Pages = Zintra::Pages;

namespace {

// Message boxes answered at once and kept: none is expected.
class FitHost : public Zintra::ZintraPluginApp {
public:
    int DisplayMessageBox(wxWindow*, const std::string& text, const std::string&, unsigned) override
    {
        boxes.push_back(text);
        return 1;
    }
    std::vector<std::string> boxes;
};

bool PumpUntil(const std::function<bool()>& done, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        RunPendingEvents();
        wxMilliSleep(10);
    }
    return true;
}

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

class XvfbWindowFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb with a window manager (the test command does)";
        wxInitAllImageHandlers();
        setenv("XDG_CONFIG_HOME", (folder_.Path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder_.Path() / "data").c_str(), 1);
        Zintra::SetExitReason(Zintra::ExitReason::None);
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
        host_ = std::make_unique<FitHost>();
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
        const std::string command =
            "xwininfo -id \"$(xdotool search --onlyvisible --name '^Zintra$' | head -n 1)\"";
        std::FILE* out = popen(command.c_str(), "r");
        if (!out)
            return {};
        std::map<std::string, int> values;
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            const std::string text(line);
            const size_t colon = text.find(':');
            if (colon != std::string::npos)
                values[text.substr(text.find_first_not_of(' '), colon - text.find_first_not_of(' '))] =
                    std::atoi(text.c_str() + colon + 1);
        }
        pclose(out);
        return wxRect(values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                      values["Height"]);
    }

    // The whole screen as a test artefact, named for the screen's size.
    void Screenshot(const std::string& name)
    {
        const char* tool = std::getenv("ZINTRA_SCREENSHOT_TOOL");
        if (!tool || !fs::exists(tool))
            return;
        RunPendingEvents();
        const wxSize screen = wxGetDisplaySize();
        const fs::path path = ArtefactPath("window-fit-" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                           "-" + name + ".png");
        const std::string command = std::string("\"") + tool + "\" \"" + path.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    wxWindow* Find(int id) const { return window_->FindWindow(id); }
    wxBookCtrlBase* Book(int id) const { return dynamic_cast<wxBookCtrlBase*>(Find(id)); }
    static bool Low() { return wxGetDisplaySize().y < 899; }

    TempFolder folder_;
    std::unique_ptr<FitHost> host_;
    Zintra::ZintraUIApp* window_ = nullptr;
};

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

    ExpectEveryPageReachable(Book(Pages::kEffectsBookId), "effects");
    ExpectEveryPageReachable(Book(Pages::kStyleBookId), "style");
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
