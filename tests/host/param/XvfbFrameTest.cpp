// The parameter frame: undo records, refreshes and the reset command, with
// a viewer model that has no panel (its dirty mark tells a refresh).
#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "SampleEntries.h"
#include "ToolkitDisplay.h"
#include "host/param/ParamControls.h"
#include "host/param/ParamFrame.h"
#include "host/viewer/ViewerBase.h"
#include "tests/host/viewer/ModelViewer.h"

using namespace QV::Host::Param;
using namespace ZintraTest;

namespace {

// A set whose hook makes "Radius" follow "Master" (twice its value) while
// the hook is on.
class HookedSet : public Parameters {
public:
    // The hook is reported only while hookOn is set. With it off, Master's Hooked flag has no
    // effect (see the end of AHookedEditIsOneStepOverEveryEntry).
    bool HasChangeHook() override { return hookOn; }
    // Counts every call. Only an edit of Master (index 2) sets Radius (index 0) to twice Master's
    // value: Master 5 gives Radius 10.
    void OnHookedChange(std::uint64_t index) override
    {
        ++hookCalls;
        if (index == 2)
            SetInt(GetIntRaw(2) * 2, 0);
    }
    bool hookOn = false;
    int hookCalls = 0;
};

class TestFrame : public ParamFrame {
public:
    // The viewer is built on the same set. Returning it from GetViewer lets each test read the
    // frame's refreshes from its dirty mark.
    explicit TestFrame(Parameters* set) : ParamFrame(set, nullptr, wxID_ANY, "frame"), viewer(set) {}
    ViewerBase* GetViewer() override { return &viewer; }
    // UpdateControls only counts interface passes, so the idle-time test can see how many ran.
    void UpdateControls() override { ++updates; }
    ModelViewer viewer;
    int updates = 0;
};

class XvfbFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolkitOnDisplay())
            GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
        // Index 0 is Radius (text and slider), 1 is Quiet (NoRefresh, so editing it must not
        // render), and 2 is Master (Hooked).
        set.Append(IntEntry("Radius", 20, 1, 50));
        set.Append(IntEntry("Quiet", 3, 0, 9, ParamFlag::NoRefresh));
        set.Append(IntEntry("Master", 1, 0, 25, ParamFlag::Hooked));
        // As the application runs: update-interface events only for windows
        // that ask for them.
        wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
        frame = new TestFrame(&set);
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text = new wxTextCtrl(panel, wxID_ANY);
        slider = new wxSlider(panel, wxID_ANY, 0, 0, 1);
        quiet = new wxTextCtrl(panel, wxID_ANY);
        zoom = new wxTextCtrl(panel, wxID_ANY);
        master = new wxTextCtrl(panel, wxID_ANY);
        for (wxWindow* w : {static_cast<wxWindow*>(text), static_cast<wxWindow*>(slider),
                            static_cast<wxWindow*>(quiet), static_cast<wxWindow*>(zoom),
                            static_cast<wxWindow*>(master)})
            sizer->Add(w);
        panel->SetSizer(sizer);
        BindParameterControl(&set.Entry(0), 0, text, slider);
        BindParameterControl(&set.Entry(1), 1, quiet, nullptr);
        BindParameterControl(&set.Entry(2), 2, master, nullptr);
        // The zoom field is bound to the viewer's own entry under the viewer's zoom index, not to
        // an entry of the set.
        BindParameterControl(&frame->viewer.ZoomEntry(), ViewerBase::kZoomParameterIndex, zoom, nullptr);
        // Showing renders once. Clean clears that mark so every test starts with a viewer that is
        // not dirty.
        frame->Show();
        RunPendingEvents();
        frame->viewer.Clean();
    }
    void TearDown() override
    {
        // frame stays null when SetUp skipped. The update mode goes back to processing all windows
        // so that later tests see the toolkit's default.
        if (frame)
            frame->Destroy();
        RunPendingEvents();
        wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_ALL);
    }
    // SetValue sends a text event before the synchronous Enter commit.
    void Enter(wxTextCtrl* field, const wxString& value)
    {
        field->SetValue(value);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(enter);
    }
    void Scroll(wxEventType type, int position)
    {
        slider->SetValue(position);
        wxScrollEvent event(type, slider->GetId(), position);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }

    HookedSet set;
    TestFrame* frame = nullptr;
    wxTextCtrl *text, *quiet, *zoom, *master;
    wxSlider* slider;
};

TEST_F(XvfbFrame, ShowingTransfersTheParametersIntoTheControls)
{
    // No explicit transfer was made: showing the frame alone filled the controls.
    EXPECT_EQ(text->GetValue(), "20");
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(quiet->GetValue(), "3");
}

TEST_F(XvfbFrame, ADragIsOneUndoStepAndRendersAtRelease)
{
    // Tracking steps 25 through 28 store values but render nothing. Only the release renders, and
    // the whole drag is one undo step back to 20.
    for (int p = 25; p <= 28; ++p)
        Scroll(wxEVT_SCROLL_THUMBTRACK, p);
    EXPECT_FALSE(frame->viewer.Dirty()) << "dragging renders nothing";
    Scroll(wxEVT_SCROLL_THUMBRELEASE, 28);
    EXPECT_TRUE(frame->viewer.Dirty());
    ASSERT_EQ(set.UndoList().size(), 1u);
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetIntRaw(0), 20);
}

TEST_F(XvfbFrame, NoRefreshAndZoomEdits)
{
    Enter(quiet, "7");
    EXPECT_EQ(set.GetIntRaw(1), 7);
    EXPECT_EQ(set.UndoList().size(), 1u);
    EXPECT_FALSE(frame->viewer.Dirty()) << "NoRefresh entry re-rendered";
    // The zoom entry is made an Int with maximum 800 so that "200" commits without a clamp. The
    // viewer is cleaned again so the zoom edit's own render shows.
    frame->viewer.ZoomEntry().kind = ParamKind::Int;
    frame->viewer.ZoomEntry().hardMax = ValueRecord::Int(800);
    frame->viewer.Clean();
    Enter(zoom, "200");
    EXPECT_EQ(set.UndoList().size(), 1u) << "the zoom field records no undo";
    EXPECT_TRUE(frame->viewer.Dirty()) << "but the view is rendered again";
}

TEST_F(XvfbFrame, ChangesBeforeTheNextIdleTimeMakeOneInterfacePass)
{
    // Runs the pass left over from showing first, so the count and the style flag start from rest.
    RunPendingEvents();
    const int updates = frame->updates;
    EXPECT_FALSE(frame->GetExtraStyle() & wxWS_EX_PROCESS_UI_UPDATES) << "served by the pass at showing";
    Enter(text, "30");
    Enter(quiet, "4");
    Scroll(wxEVT_SCROLL_THUMBTRACK, 31);
    Scroll(wxEVT_SCROLL_THUMBRELEASE, 31);
    EXPECT_EQ(frame->updates, updates) << "no pass inside the handlers";
    // In wxUPDATE_UI_PROCESS_SPECIFIED mode this extra style is what asks for update events. The
    // edits set it instead of updating inside their handlers, and the next idle run makes exactly
    // one pass.
    EXPECT_TRUE(frame->GetExtraStyle() & wxWS_EX_PROCESS_UI_UPDATES);
    RunPendingEvents();
    EXPECT_EQ(frame->updates, updates + 1);
    RunPendingEvents();
    EXPECT_EQ(frame->updates, updates + 1) << "nothing changed since";
}

// With the hook, one edit of a hooked entry is one step holding every entry,
// and the controls show what the hook changed; without it the flag does
// nothing.
TEST_F(XvfbFrame, AHookedEditIsOneStepOverEveryEntry)
{
    set.hookOn = true;
    // Master 5 makes the hook set Radius to 10. The single undo step holds every entry, so undoing
    // it restores Radius 20 and Master 1 together.
    Enter(master, "5");
    EXPECT_EQ(set.hookCalls, 1);
    EXPECT_EQ(set.GetIntRaw(0), 10);
    EXPECT_EQ(text->GetValue(), "10") << "the controls show the hook's change";
    EXPECT_EQ(slider->GetValue(), 10);
    ASSERT_EQ(set.UndoList().size(), 1u);
    EXPECT_EQ(set.UndoList().back().size(), set.Count());
    EXPECT_TRUE(frame->viewer.Dirty());
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetIntRaw(0), 20);
    EXPECT_EQ(set.GetIntRaw(2), 1);

    set.hookOn = false;
    // With the hook off, hookCalls stays 1 and Radius stays 20. The last step holds only entry 2.
    Enter(master, "6");
    EXPECT_EQ(set.hookCalls, 1);
    EXPECT_EQ(set.GetIntRaw(0), 20);
    ASSERT_FALSE(set.UndoList().empty());
    EXPECT_EQ(set.UndoList().back().size(), 1u);
    EXPECT_EQ(set.UndoList().back().count(2), 1u);
}

TEST_F(XvfbFrame, ResetIsOneStepAndUndoRestoresEverything)
{
    // Two edits and a Clean come before the reset, so the reset's own render, fit request and undo
    // step can be told apart.
    Enter(text, "40");
    Enter(quiet, "8");
    frame->viewer.Clean();
    const std::size_t steps = set.UndoList().size();
    const int updates = frame->updates;
    // The reset command is sent straight to the frame's handler. It returns Radius to 20,
    // refreshes the controls with one UpdateControls call without waiting for idle, and adds one
    // undo step. Undoing that step brings back 40 and 8.
    wxCommandEvent reset(wxEVT_BUTTON, wxID_RESET);
    frame->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(set.GetIntRaw(0), 20);
    EXPECT_EQ(text->GetValue(), "20");
    EXPECT_TRUE(frame->viewer.Dirty());
    EXPECT_TRUE(frame->viewer.IsFitRequested());
    EXPECT_EQ(frame->updates, updates + 1);
    ASSERT_EQ(set.UndoList().size(), steps + 1);
    ASSERT_TRUE(set.Undo());
    EXPECT_EQ(set.GetIntRaw(0), 40);
    EXPECT_EQ(set.GetIntRaw(1), 8);
}

}  // namespace
