// The main window as built: the control table found again in the layout, the
// bindings, the preview worker, and the refusal of a parameter set of
// another size.
#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>

#include "LayoutFixture.h"
#include "MainWindowFixture.h"
#include "app/window/ControlTable.h"
#include "host/param/ParamControls.h"
#include "host/viewer/ViewerPanel.h"
#include "plugin/ParameterIndex.h"
#include "plugin/ZintraPlugin.h"

namespace {

namespace P = Plugin::ParamIndex;
using QV::Host::Param::ParamValidator;

// The entry a window edits, found through its ParamValidator; null for a null window or one
// without such a validator.
const QV::Host::Param::ParameterEntry* BoundEntry(wxWindow* window)
{
    auto* validator = window ? dynamic_cast<ParamValidator*>(window->GetValidator()) : nullptr;
    return validator ? validator->Entry() : nullptr;
}

// A missing label shows as "(none)" in the failure message rather than being dereferenced.
wxString LabelText(wxWindow* window) { return window ? window->GetLabel() : wxString("(none)"); }

}  // namespace

TEST_F(XvfbMainWindow, FindsEveryParametersWindowsAndSharesTheBlurGroups)
{
    // One row per parameter of the set.
    ASSERT_EQ(window_->ControlTable().size(), Set().Count());
    for (std::uint64_t i = 0; i < Set().Count(); ++i)
        EXPECT_NE(Row(i).value, nullptr) << "row " << i << " has no value window";

    // The id borne by two headers finds the Pre-Blur page's.
    EXPECT_EQ(LabelText(Row(P::Blur).label), "MAIN BLUR");
    // The header and its field stand on the same page.
    EXPECT_EQ(Row(P::Blur).label->GetParent(), Row(P::Blur).value->GetParent());
    EXPECT_EQ(LabelText(Row(P::OutlineBlur).label), "OUTLINE BLUR");

    // The Edges, Goth and Heat Vision blur groups reuse the main blur group's windows, offset k to
    // offset k, for all GroupSize rows.
    for (std::uint64_t g : {P::EdgesBlur, P::GothBlur, P::HeatVisionBlur}) {
        for (std::uint64_t k = 0; k < P::GroupSize; ++k) {
            EXPECT_EQ(Row(g + k).label, Row(P::Blur + k).label) << g + k;
            EXPECT_EQ(Row(g + k).value, Row(P::Blur + k).value) << g + k;
            EXPECT_EQ(Row(g + k).slider, Row(P::Blur + k).slider) << g + k;
        }
    }
    for (std::uint64_t g : {P::Blur, P::OutlineBlur}) {
        SCOPED_TRACE(g);
        // Within a group, Blurring shares Radius's windows and Test Radius shares Thresh's
        // windows.
        EXPECT_EQ(Row(g + P::GroupBlurring).value, Row(g + P::GroupRadius).value);
        EXPECT_EQ(Row(g + P::GroupBlurring).slider, Row(g + P::GroupRadius).slider);
        EXPECT_EQ(Row(g + P::GroupTestRadius).value, Row(g + P::GroupThresh).value);
        EXPECT_EQ(Row(g + P::GroupTestRadius).slider, Row(g + P::GroupThresh).slider);
        EXPECT_EQ(LabelText(Row(g + P::GroupBlurring).label), "Blurring");
        EXPECT_EQ(LabelText(Row(g + P::GroupTestRadius).label), "Test Radius");
        EXPECT_EQ(LabelText(Row(g + P::GroupBlurRadius).label), "Blur Radius");
        // The Supersmart windows wait hidden, outside the grid, on the group's page.
        const Zintra::ControlTriple& own = Row(g + P::GroupBlurRadius);
        ASSERT_NE(own.slider, nullptr);
        EXPECT_NE(dynamic_cast<wxTextCtrl*>(own.value), nullptr);
        for (wxWindow* w : {Row(g + P::GroupBlurring).label, Row(g + P::GroupTestRadius).label, own.label,
                            own.value, static_cast<wxWindow*>(own.slider)}) {
            EXPECT_FALSE(w->IsShown()) << w->GetName();
            EXPECT_EQ(w->GetContainingSizer(), nullptr) << w->GetName();
            EXPECT_EQ(w->GetParent(), Row(g).value->GetParent()) << w->GetName();
        }
        // The hidden field is as wide as the radius field beside it.
        EXPECT_EQ(own.value->GetSize().x, Row(g + P::GroupRadius).value->GetSize().x);
    }

    // Before the first update pass each shared window carries the last row
    // that uses it: the Heat Vision group's (its Supersmart rows for the
    // borrowed fields), and the outline group's Supersmart rows.
    for (std::uint64_t k : {P::GroupType, P::GroupQuality, P::GroupBlurRadius})
        EXPECT_EQ(BoundEntry(Row(P::Blur + k).value), &Set().Entry(P::HeatVisionBlur + k)) << k;
    // The shared radius and threshold fields carry the Heat Vision group's borrowed rows, since
    // that group binds them last.
    EXPECT_EQ(BoundEntry(Row(P::Blur + P::GroupRadius).value), &Set().Entry(P::HeatVisionBlur + P::GroupBlurring));
    EXPECT_EQ(BoundEntry(Row(P::Blur + P::GroupThresh).value),
              &Set().Entry(P::HeatVisionBlur + P::GroupTestRadius));
    EXPECT_EQ(BoundEntry(Row(P::OutlineBlur + P::GroupRadius).value),
              &Set().Entry(P::OutlineBlur + P::GroupBlurring));
    EXPECT_EQ(BoundEntry(Row(P::OutlineBlur + P::GroupThresh).value),
              &Set().Entry(P::OutlineBlur + P::GroupTestRadius));
    // Rows with windows of their own are bound to their own entries.
    EXPECT_EQ(BoundEntry(Row(P::Roto).value), &Set().Entry(P::Roto));
    EXPECT_EQ(BoundEntry(Row(Zintra::kBlendWithOriginal).value), &Set().Entry(Zintra::kBlendWithOriginal));

    ASSERT_NE(window_->PresetThumbnail(), nullptr);
    EXPECT_EQ(window_->PresetThumbnail()->GetSize(), wxSize(130, 98));
    EXPECT_NE(window_->PresetList(), nullptr);
    ASSERT_NE(window_->ZoomField(), nullptr);
    // The zoom field is bound to the viewer's zoom entry, which is not a row of the set.
    EXPECT_EQ(BoundEntry(window_->ZoomField()), &window_->Viewer().ZoomEntry());
}

TEST_F(XvfbMainWindow, ThePreviewWorkerRunsAndCarriesThePreviewProgress)
{
    EXPECT_EQ(window_->GetViewer(), &window_->Viewer());
    EXPECT_EQ(window_->Viewer().GetPanel(), window_->GetViewerPanel());
    ASSERT_NE(window_->GetViewerPanel(), nullptr);
    EXPECT_EQ(window_->GetViewerPanel()->GetId(), 10000);
    EXPECT_EQ(window_->GetViewerPanel()->GetViewer(), &window_->Viewer());
    EXPECT_TRUE(window_->GetAcceleratorTable()->IsOk()) << "the preview's shortcuts are the frame's";
    EXPECT_TRUE(window_->Viewer().IsWorkerRunning());
    EXPECT_TRUE(host_->IsPreviewMode());
    EXPECT_EQ(host_->GetProgressSink(), &window_->Viewer().Worker().Progress());
    // Asked again: the one running worker stays (starting it anew would wait for its end).
    EXPECT_TRUE(Zintra::StartPreviewWorker(window_->Viewer()));
    EXPECT_EQ(host_->GetProgressSink(), &window_->Viewer().Worker().Progress());
}

TEST_F(XvfbMainWindow, StartsWithNothingToUndoOrRedo)
{
    // A set that arrives with history of its own.
    Zintra::ZintHost host;
    host.EnsureParameters(0);
    QV::Host::Param::Parameters& set = *host.GetCurrentParameters();
    // Two recorded changes and one Undo leave one entry in the undo list and one in the redo list.
    set.RecordChange(P::Lighter);
    set.SetIntRaw(3, P::Lighter);
    set.RecordChange(P::Roto);
    set.SetIntRaw(P::RotoGoth, P::Roto);
    ASSERT_TRUE(set.Undo());
    ASSERT_FALSE(set.UndoList().empty());
    ASSERT_FALSE(set.RedoList().empty());
    // Building the window clears both lists.
    auto* window = new Zintra::ZintraUI(&set, &host, nullptr, wxID_ANY, "Zintra");
    EXPECT_TRUE(set.UndoList().empty());
    EXPECT_TRUE(set.RedoList().empty());
    window->Destroy();
    SettleToolkit();
    // The fixture's window left its own set without history too.
    EXPECT_TRUE(Set().UndoList().empty());
    EXPECT_TRUE(Set().RedoList().empty());
}

TEST_F(XvfbMainWindow, ASetOfAnotherSizeIsRefusedBeforeAnyWindowIsMade)
{
    // Holds only the plugin's parameters, so it is one row short of the control table.
    QV::Host::Param::Parameters effectOnly;  // without the host's "Blend With Original"
    Plugin::ZintraPlugin definer(&effectOnly, nullptr, &effectOnly);
    definer.DefineParameters();
    // A copy of the full set with one extra entry, so it is one row over.
    QV::Host::Param::Parameters oneMore = Set();
    oneMore.Append(Set().Entry(Zintra::kBlendWithOriginal));
    // The count of top-level windows shows that a throwing constructor leaves no frame behind.
    const size_t windows = wxTopLevelWindows.GetCount();
    // A null set must throw logic_error as well.
    for (QV::Host::Param::Parameters* set : {&effectOnly, &oneMore, static_cast<QV::Host::Param::Parameters*>(nullptr)}) {
        EXPECT_THROW(new Zintra::ZintraUI(set, host_.get(), nullptr, wxID_ANY, "Zintra"), std::logic_error)
            << (set ? set->Count() : 0);
        EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    }
    // Confirms that effectOnly is exactly one row short.
    EXPECT_EQ(effectOnly.Count(), Zintra::kControlRowCount - 1);
}

// Closing with the focus in a field: the field's last events find a whole
// frame (a half-destroyed one has no viewer to tell).
TEST_F(XvfbMainWindow, ClosesWithTheFocusInAField)
{
    window_->Show();
    SettleToolkit();
    // Lighter's value window must be a text field for this test.
    auto* field = dynamic_cast<wxTextCtrl*>(Row(P::Lighter).value);
    ASSERT_NE(field, nullptr);
    field->SetFocus();
    // Leaves an edit that no event has reported yet, still held by the focused field as the frame
    // closes.
    field->ChangeValue("7");
    SettleToolkit();
    // A forced close. window_ is cleared afterwards so that TearDown does not destroy the frame
    // again.
    window_->Close(true);
    SettleToolkit();
    window_ = nullptr;
    // Closing has detached the preview's progress sink from the host.
    EXPECT_EQ(host_->GetProgressSink(), nullptr);
}
