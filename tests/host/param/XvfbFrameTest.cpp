// The parameter frame: undo records, refreshes and the reset command, with
// a viewer model that has no panel (its dirty mark tells a refresh).
#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "ModelViewer.h"
#include "SampleEntries.h"
#include "ToolkitDisplay.h"
#include "host/param/ParamControls.h"
#include "host/param/ParamFrame.h"
#include "host/param/ViewerBase.h"

using namespace QV::Host::Param;
using namespace ZintraTest;

namespace {

class TestFrame : public ParamFrame {
public:
    explicit TestFrame(Parameters* set) : ParamFrame(set, nullptr, wxID_ANY, "frame"), viewer(set) {}
    ViewerBase* GetViewer() override { return &viewer; }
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
        set.Append(IntEntry("Radius", 20, 1, 50));
        set.Append(IntEntry("Quiet", 3, 0, 9, ParamFlag::NoRefresh));
        frame = new TestFrame(&set);
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text = new wxTextCtrl(panel, wxID_ANY);
        slider = new wxSlider(panel, wxID_ANY, 0, 0, 1);
        quiet = new wxTextCtrl(panel, wxID_ANY);
        zoom = new wxTextCtrl(panel, wxID_ANY);
        for (wxWindow* w : {static_cast<wxWindow*>(text), static_cast<wxWindow*>(slider),
                            static_cast<wxWindow*>(quiet), static_cast<wxWindow*>(zoom)})
            sizer->Add(w);
        panel->SetSizer(sizer);
        BindParameterControl(&set.Entry(0), 0, text, slider);
        BindParameterControl(&set.Entry(1), 1, quiet, nullptr);
        BindParameterControl(&frame->viewer.ZoomEntry(), ViewerBase::kZoomParameterIndex, zoom, nullptr);
        frame->Show();
        RunPendingEvents();
        frame->viewer.Clean();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        RunPendingEvents();
    }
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

    Parameters set;
    TestFrame* frame = nullptr;
    wxTextCtrl *text, *quiet, *zoom;
    wxSlider* slider;
};

TEST_F(XvfbFrame, ShowingTransfersTheParametersIntoTheControls)
{
    EXPECT_EQ(text->GetValue(), "20");
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(quiet->GetValue(), "3");
}

TEST_F(XvfbFrame, ADragIsOneUndoStepAndRendersAtRelease)
{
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
    frame->viewer.ZoomEntry().kind = ParamKind::Int;
    frame->viewer.ZoomEntry().hardMax = ValueRecord::Int(800);
    Enter(zoom, "200");
    EXPECT_EQ(set.UndoList().size(), 1u) << "the zoom field records no undo";
}

TEST_F(XvfbFrame, ResetIsOneStepAndUndoRestoresEverything)
{
    Enter(text, "40");
    Enter(quiet, "8");
    frame->viewer.Clean();
    const std::size_t steps = set.UndoList().size();
    const int updates = frame->updates;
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
