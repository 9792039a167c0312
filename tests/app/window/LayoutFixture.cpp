/*
 * Starts the wx toolkit once per process on the X display, builds one main-window layout in a
 * frame that every XvfbLayout test shares, and pumps the event loop so that layout and paints
 * finish before a test looks. SetUpTestSuite calls StartToolkit before any window is made. If that
 * fails, frame_ stays null and SetUp skips each test. Screenshots are refreshed and settled before
 * capture.
 */
#include "LayoutFixture.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <cstdlib>

#include "app/window/pages/MainWindowLayout.h"
#include "tests/support/Screenshot.h"

// Null when there is no display or the suite is not set up, and then Find returns null.
wxFrame* XvfbLayout::frame_ = nullptr;

namespace {

// A toolkit assertion (a sizer flag it rejects, a bad id) fails the test
// instead of opening a dialog nobody can close.
void FailOnAssert(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion " << cond << ": " << msg;
}

}  // namespace

bool StartToolkit()
{
    // Both fixtures call this, so the flag keeps wxEntryStart to one run; a failed start leaves it
    // false, so a later call tries again.
    static bool started = false;
    if (started)
        return true;
    if (!std::getenv("DISPLAY"))
        return false;
    int argc = 1;
    // Static so the pointer handed to wxEntryStart outlives this call.
    static char name[] = "test_app_window";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv))
        return false;
    wxSetAssertHandler(FailOnAssert);
    wxInitAllImageHandlers();
    started = true;
    return true;
}

void XvfbLayout::SetUpTestSuite()
{
    if (!StartToolkit())
        return;
    frame_ = new wxFrame(nullptr, wxID_ANY, "Zintra", wxPoint(0, 0), wxDefaultSize);
    Zintra::Pages::BuildMainWindowLayout(frame_, true, true);
    // Sizing to the minimum means the page tests check fit at the smallest frame the sizers allow.
    frame_->SetSize(frame_->GetMinSize());
    frame_->Show();
    Settle();
}

void XvfbLayout::TearDownTestSuite()
{
    if (frame_) {
        // Destroy is deferred, so Settle lets the pending deletion run before frame_ is cleared.
        frame_->Destroy();
        Settle();
        frame_ = nullptr;
    }
}

void XvfbLayout::SetUp()
{
    if (!frame_)
        GTEST_SKIP() << "no display: run under Xvfb (the AppWindow.XvfbLayout test does)";
}

void XvfbLayout::Settle() { SettleToolkit(); }

void SettleToolkit()
{
    // Thirty rounds, each running queued and native events and idle work, then sleeping 10 ms so
    // the X server can answer.
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

bool XvfbLayout::SaveScreenshot(wxWindow* window, const std::string& name)
{
    // Refresh plus Update force a paint of the current state before the capture reads the display.
    window->Refresh();
    window->Update();
    Settle();
    return ZintraTest::CaptureWindow(window, name);
}
