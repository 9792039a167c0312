// The viewer panel over the real viewer and its background worker, driven
// as a user drives it: the mouse and keyboard through the display server's
// test extension, the gauge during a render, screenshots as artefacts.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ViewerStandIn.h"
#include "host/param/ParamFrame.h"
#include "host/viewer/AppViewer.h"
#include "host/viewer/ViewerPanel.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WaitFor.h"

namespace {

using QV::Host::Param::ParamFrame;
using QV::Host::Param::ViewerBase;
using QV::Host::Param::ViewerPanel;
using ZintraTest::CountingHost;

// A gate the worker's tiles wait at while it is closed.
class Gate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

// Holds each tile at the gate after rendering it, so the render has
// reported progress and has not finished.
class HeldHost : public CountingHost {
public:
    void RenderTile(QV::Host::Param::Parameters& set, QV::Host::App::Image& source, QV::Host::App::Image& target,
                    QV::Host::App::Image& scratch, QV::Host::App::Image** extras) override
    {
        CountingHost::RenderTile(set, source, target, scratch, extras);
        gate.Pass();
    }
    Gate gate;
};

class PreviewFrame : public ParamFrame {
public:
    PreviewFrame(CountingHost& host)
        : ParamFrame(host.GetCurrentParameters(), nullptr, wxID_ANY, "preview"),
          viewer(&host, host.GetCurrentParameters(), nullptr)
    {
    }
    ~PreviewFrame() override { viewer.StopWorker(false); }
    ViewerBase* GetViewer() override { return &viewer; }
    QV::Host::App::Viewer viewer;
};

class XvfbViewerPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ZintraTest::ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
        host.AddFile(wxString::FromUTF8(ZintraTest::WriteGradientPng(folder.Path(), 600, 450).string()));
        host.InitParameterSets();
        sim = std::make_unique<wxUIActionSimulator>();
        frame = new PreviewFrame(host);
        panel = new ViewerPanel(frame, 10000);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(panel, 1, wxALL | wxEXPAND, 5);
        button = new wxButton(frame, wxID_RESET, "Reset");
        row->Add(button, 0, wxALL, 5);
        frame->SetSizer(row);
        panel->SetViewer(&frame->viewer);
        wxAcceleratorEntry entries[64];
        const int count = panel->GetAccelerators(entries);
        frame->SetAcceleratorTable(wxAcceleratorTable(count, entries));
        frame->viewer.StartWorker();
        frame->SetSize(wxRect(0, 0, 520, 400));
        frame->Show();
        frame->Raise();
        Settle();
        WaitForIdleViewer();
    }
    void TearDown() override
    {
        gate.Open();
        if (!frame)
            return;  // skipped: no toolkit
        frame->Destroy();
        Settle();
    }

    // Runs the event loop (idle passes included) for a while, or until
    // `done` holds (a generous while: a busy machine, a sanitizer).
    bool Pump(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::milliseconds(ZintraTest::kPatience))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->ProcessPendingEvents();
            while (wxTheApp->Pending())
                wxTheApp->Dispatch();
            wxTheApp->Yield(true);
            if (done && done())
                return true;
            wxMilliSleep(5);
        }
        return false;
    }
    void Settle(int ms = 200) { Pump(nullptr, std::chrono::milliseconds(ms)); }
    // Until the worker is idle and nothing is owed to the view.
    void WaitForIdleViewer()
    {
        ASSERT_TRUE(Pump([this] {
            ViewerBase& v = frame->viewer;
            return !v.TryIsBusy() && v.GetRenderLevel() == 0 && !v.CurrentRecord().dirty.load();
        })) << "the preview never finished";
        Settle();
    }
    void Shot(const std::string& name)
    {
        frame->Refresh();
        frame->Update();
        Settle(300);
        EXPECT_TRUE(ZintraTest::CaptureWindow(frame, name)) << name;
    }
    wxPoint OnPanel(int x, int y) { return panel->ClientToScreen(wxPoint(x, y)); }
    // Types a key with the pointer over the panel, then runs the event loop
    // until `done` holds (the display server and the toolkit may take a
    // while under load).
    bool Key(int key, int modifiers, const std::function<bool()>& done)
    {
        sim->MouseMove(OnPanel(50, 50));
        Settle();
        sim->Char(key, modifiers);
        return Pump(done);
    }
    bool CtrlKey(int key, const std::function<bool()>& done) { return Key(key, wxMOD_CONTROL, done); }

    ZintraTest::TempFolder folder;
    HeldHost host;
    Gate& gate = host.gate;
    PreviewFrame* frame = nullptr;
    ViewerPanel* panel = nullptr;
    wxButton* button = nullptr;
    // Made once the display is known to be there.
    std::unique_ptr<wxUIActionSimulator> sim;
};

// A held render shows the gauge under the panel; when it ends the gauge
// goes and the finished preview is drawn, all through idle passes.
TEST_F(XvfbViewerPanel, GaugeShowsWhileABackgroundRenderRunsAndHidesAfter)
{
    const wxSize view = panel->DrawingSize();
    gate.Close();
    host.GetCurrentParameters()->SetFloat(0.5, 1);
    frame->viewer.ParametersChanged();
    ASSERT_TRUE(Pump([this] { return panel->GetGauge() && panel->GetGauge()->IsShown(); }))
        << "no gauge while the render ran";
    EXPECT_TRUE(frame->viewer.TryIsBusy());
    EXPECT_EQ(panel->DrawingSize(), view) << "the gauge does not move the view";
    Shot("viewer-panel-rendering");
    gate.Open();
    WaitForIdleViewer();
    ASSERT_TRUE(Pump([this] { return !panel->GetGauge()->IsShown(); })) << "the gauge stayed";
    EXPECT_FALSE(frame->viewer.IsFailed());
    EXPECT_EQ(panel->DrawingSize(), view);
}

// Full screen hides the gauge with everything else and leaving puts back what
// was shown: a render that ended meanwhile must not leave its gauge behind.
TEST_F(XvfbViewerPanel, AGaugeShownWhenFullScreenBeganIsGoneAfterItWhenTheRenderEnded)
{
    ViewerBase& v = frame->viewer;
    v.SetZoom(1.0f);  // the whole picture rendered: leaving renders nothing new
    WaitForIdleViewer();
    gate.Close();
    host.GetCurrentParameters()->SetFloat(0.5, 1);
    v.ParametersChanged();
    ASSERT_TRUE(Pump([this] { return panel->GetGauge() && panel->GetGauge()->IsShown(); }))
        << "no gauge while the render ran";
    ASSERT_TRUE(CtrlKey('f', [this] { return frame->IsFullScreen(); })) << "Ctrl+F";
    gate.Open();
    WaitForIdleViewer();
    ASSERT_TRUE(CtrlKey('f', [this] { return !frame->IsFullScreen(); })) << "Ctrl+F again";
    WaitForIdleViewer();
    EXPECT_TRUE(Pump([this] { return !panel->GetGauge()->IsShown(); })) << "the gauge stayed after full screen";
    EXPECT_TRUE(button->IsShown());
}

// Before a batch render or the close the viewer stops its worker and lets
// go of the panel, which then takes its events without drawing through it.
TEST_F(XvfbViewerPanel, StoppingTheWorkerUnlinksThePanel)
{
    frame->viewer.StopWorker(false);
    EXPECT_EQ(panel->GetViewer(), nullptr);
    const wxPoint middle = OnPanel(100, 100);
    sim->MouseMove(middle);
    sim->MouseDown();
    sim->MouseMove(middle + wxPoint(20, 20));
    sim->MouseUp();
    panel->Refresh();
    Settle();
    EXPECT_FALSE(panel->IsPanning());
}

TEST_F(XvfbViewerPanel, DraggingWithTheMouseMovesTheImage)
{
    ViewerBase& v = frame->viewer;
    v.SetZoom(1.0f);  // larger than the panel: there is room to pan
    WaitForIdleViewer();
    const int panX = v.PanX(), panY = v.PanY();
    const wxPoint start = OnPanel(200, 150);
    sim->MouseMove(start);
    Settle();
    sim->MouseDown();
    ASSERT_TRUE(Pump([this] { return panel->IsPanning(); }));
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->ClosedHandCursor()));
    for (int step = 1; step <= 4; ++step) {
        sim->MouseMove(start + wxPoint(step * 10, step * 5));
        Settle();
    }
    EXPECT_TRUE(Pump([&] { return v.PanX() - panX == 40 && v.PanY() - panY == 20; }))
        << "pixel for pixel: moved by " << v.PanX() - panX << ", " << v.PanY() - panY;
    sim->MouseUp();
    ASSERT_TRUE(Pump([this] { return !panel->IsPanning(); }));
    EXPECT_TRUE(panel->GetCursor().IsSameAs(panel->OpenHandCursor()));
    WaitForIdleViewer();
    Shot("viewer-panel-panned");
}

TEST_F(XvfbViewerPanel, ShortcutsZoomFitAndShowTheOriginal)
{
    ViewerBase& v = frame->viewer;
    const float fit = v.GetZoom();
    EXPECT_TRUE(CtrlKey('i', [&] { return v.GetZoom() > fit; })) << "Ctrl+I zooms in";
    const float in = v.GetZoom();
    EXPECT_TRUE(CtrlKey('-', [&] { return v.GetZoom() < in; })) << "Ctrl+- zooms out";
    ASSERT_TRUE(CtrlKey('i', [&] { return v.GetZoom() > fit; }));
    EXPECT_TRUE(CtrlKey('r', [&] { return v.GetZoom() == fit; })) << "Ctrl+R fits again";
    EXPECT_TRUE(CtrlKey('g', [&] { return v.IsShowingOriginal(); })) << "Ctrl+G shows the original";
    WaitForIdleViewer();
    Shot("viewer-panel-original");
    EXPECT_TRUE(CtrlKey('g', [&] { return !v.IsShowingOriginal(); }));
}

TEST_F(XvfbViewerPanel, FullScreenByShortcutHidesTheOtherWindowsAndEscapeReturns)
{
    ASSERT_TRUE(CtrlKey('f', [this] { return frame->IsFullScreen(); })) << "Ctrl+F";
    EXPECT_FALSE(button->IsShown());
    EXPECT_TRUE(panel->IsShown());
    WaitForIdleViewer();
    Shot("viewer-panel-fullscreen");
    EXPECT_TRUE(Key(WXK_ESCAPE, wxMOD_NONE, [this] { return !frame->IsFullScreen(); })) << "Escape";
    EXPECT_TRUE(button->IsShown());
    ASSERT_TRUE(CtrlKey('f', [this] { return frame->IsFullScreen(); }));
    EXPECT_TRUE(CtrlKey('f', [this] { return !frame->IsFullScreen(); })) << "Ctrl+F again";
    EXPECT_TRUE(button->IsShown());
}

// A right click opens the real context menu; keys choose an entry and the
// command reaches the frame.
TEST_F(XvfbViewerPanel, ContextMenuCommandsReachTheViewer)
{
    ViewerBase& v = frame->viewer;
    int downs = 0;
    // The keys go once the menu is open, however long that takes.
    wxTimer keys;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (int i = 0; i < downs; ++i)
            sim->Char(WXK_DOWN);
        sim->Char(WXK_RETURN);
    });
    panel->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        keys.StartOnce(150);
    });
    auto choose = [&](int entry, const std::function<bool()>& done) {
        downs = entry;
        sim->MouseMove(OnPanel(60, 60));
        Settle();
        sim->MouseClick(wxMOUSE_BTN_RIGHT);
        return Pump(done);
    };
    EXPECT_TRUE(choose(4, [&] { return v.IsShowingOriginal(); })) << "the fourth entry: Show Original";
    const float zoom = v.GetZoom();
    EXPECT_TRUE(choose(1, [&] { return v.GetZoom() > zoom; })) << "the first entry: Zoom In";
}

}  // namespace
