/*
 * Routes edits made in the frame's parameter controls into the shared Parameters set and into the
 * viewer. A control event reaches OnControlChanged, and the control's validator stores the new
 * value. A ParamValidator then raises changing and changed events. OnParamChanging records the
 * change for undo, and OnParamChanged runs the hook, refreshes the controls and refreshes the
 * preview. Every change sets the UI-update request bit; the next update pass runs UpdateControls
 * once and clears it. Reset, zoom, undo, redo, revert, original and fullscreen commands are passed
 * to the viewer when there is one.
 */
#include "host/param/ParamFrame.h"

#include <wx/bookctrl.h>
#include <wx/choicebk.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>

#include "host/param/ParamControls.h"
#include "host/param/Parameters.h"
#include "host/viewer/ViewerBase.h"
#include "host/viewer/ViewerPanel.h"

namespace QV::Host::Param {

// Text fields and sliders are missing here on purpose: their validators
// report through the parameter events.
wxBEGIN_EVENT_TABLE(ParamFrame, wxFrame)
    EVT_UPDATE_UI(wxID_ANY, ParamFrame::OnUpdateUI)
    EVT_COMMAND(wxID_ANY, EVT_PARAM_CHANGING, ParamFrame::OnParamChanging)
    EVT_COMMAND(wxID_ANY, EVT_PARAM_CHANGED, ParamFrame::OnParamChanged)
    EVT_COMMAND(wxID_ANY, EVT_PARAM_COLOR_CHOSEN, ParamFrame::OnCommandChanged)
    EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, ParamFrame::OnBookChanged)
    EVT_CHOICEBOOK_PAGE_CHANGED(wxID_ANY, ParamFrame::OnBookChanged)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, ParamFrame::OnListSelected)
    EVT_CHECKBOX(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_CHOICE(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_COMBOBOX(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_LISTBOX(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_RADIOBOX(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_RADIOBUTTON(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_TOGGLEBUTTON(wxID_ANY, ParamFrame::OnCommandChanged)
    EVT_BUTTON(wxID_RESET, ParamFrame::OnReset)
    EVT_MENU(wxID_RESET, ParamFrame::OnReset)
    EVT_BUTTON(wxID_ZOOM_FIT, ParamFrame::OnZoomFit)
    EVT_MENU(wxID_ZOOM_FIT, ParamFrame::OnZoomFit)
    EVT_BUTTON(wxID_ZOOM_IN, ParamFrame::OnZoomIn)
    EVT_MENU(wxID_ZOOM_IN, ParamFrame::OnZoomIn)
    EVT_BUTTON(wxID_ZOOM_OUT, ParamFrame::OnZoomOut)
    EVT_MENU(wxID_ZOOM_OUT, ParamFrame::OnZoomOut)
    EVT_BUTTON(wxID_UNDO, ParamFrame::OnUndo)
    EVT_MENU(wxID_UNDO, ParamFrame::OnUndo)
    EVT_BUTTON(wxID_REDO, ParamFrame::OnRedo)
    EVT_MENU(wxID_REDO, ParamFrame::OnRedo)
    EVT_BUTTON(ParamFrame::kSetRevertMarkId, ParamFrame::OnSetRevertMark)
    EVT_MENU(ParamFrame::kSetRevertMarkId, ParamFrame::OnSetRevertMark)
    EVT_BUTTON(ParamFrame::kRevertId, ParamFrame::OnRevert)
    EVT_MENU(ParamFrame::kRevertId, ParamFrame::OnRevert)
    EVT_MENU(ParamFrame::kShowOriginalId, ParamFrame::OnShowOriginal)
    EVT_MENU(ParamFrame::kFullscreenId, ParamFrame::OnFullscreenCommand)
wxEND_EVENT_TABLE()

ParamFrame::ParamFrame(Parameters* parameters, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame"), parameters_(parameters)
{
    // Recursive validation lets TransferDataToWindow and TransferDataFromWindow reach controls
    // inside nested panels and books. The UI-update bit starts set, so the first update pass
    // brings the controls in line.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY | wxWS_EX_PROCESS_UI_UPDATES);
}

bool ParamFrame::Show(bool show)
{
    // InitDialog transfers the parameter values into the controls, so the frame never appears
    // showing stale values.
    if (show)
        InitDialog();
    return wxFrame::Show(show);
}

namespace {
bool CommitTypedBelow(wxWindow* parent)
{
    bool valid = true;
    // Walks the whole window tree depth-first, so fields inside panels and book pages are reached
    // too.
    for (wxWindow* child : parent->GetChildren()) {
        // The call comes before the && so that a field failing earlier does not stop later fields
        // from being committed.
        if (auto* validator = dynamic_cast<ParamValidator*>(child->GetValidator()))
            valid = validator->CommitTyped() && valid;
        valid = CommitTypedBelow(child) && valid;
    }
    return valid;
}
}  // namespace

bool ParamFrame::CommitTypedValues()
{
    const bool valid = CommitTypedBelow(this);
    // Also false while an input error box is queued or open, even if every field parsed.
    return valid && !InputErrorPending();
}

void ParamFrame::OnControlChanged(wxEvent& event)
{
    // Skipped so the control's own handlers and the parents' handlers still see the event.
    event.Skip();
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) {
        wxValidator* validator = window->GetValidator();
        // A ParamValidator's Validate returns true on every path after possibly showing a
        // correction box, so its value is always transferred.
        if (validator && validator->Validate(window->GetParent()))
            validator->TransferFromWindow();
    }
    RequestUpdateUI();
}

void ParamFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    event.Skip();
    UpdateControls();
    // One pass per burst: clearing the bit here means later idle passes do nothing until
    // RequestUpdateUI sets it again.
    SetExtraStyle(GetExtraStyle() & ~wxWS_EX_PROCESS_UI_UPDATES);
}

void ParamFrame::OnParamChanging(wxCommandEvent& event)
{
    const std::uint64_t index = static_cast<std::uint64_t>(event.GetId());
    // The id is checked before the unsigned index is used, since a negative id cast to unsigned
    // would pass as a huge index.
    if (event.GetId() < 0 || index >= parameters_->Count())
        return;  // the viewer's zoom field: no undo
    if (parameters_->HasChangeHook() && parameters_->Entry(index).HasFlag(ParamFlag::Hooked)) {
        // The hook may change other entries: one step holding them all.
        ChangeGroup group(*parameters_);
        // The group lives until the end of this block, so everything RecordAll stores becomes a
        // single undo step.
        parameters_->RecordAll();
    } else {
        parameters_->RecordChange(index);
    }
}

void ParamFrame::OnParamChanged(wxCommandEvent& event)
{
    const std::uint64_t index = static_cast<std::uint64_t>(event.GetId());
    const bool inSet = event.GetId() >= 0 && index < parameters_->Count();
    // Controls outside the set carry their entry in the client data; that pointer may be null.
    const ParameterEntry* entry =
        inSet ? &parameters_->Entry(index) : static_cast<const ParameterEntry*>(event.GetClientData());
    if (inSet && parameters_->HasChangeHook() && entry->HasFlag(ParamFlag::Hooked)) {
        // The hook may rewrite other entries, so every control is reloaded and their update events
        // are sent at once.
        parameters_->OnHookedChange(index);
        TransferDataToWindow();
        UpdateWindowUI(wxUPDATE_UI_NONE);
    }
    // A null entry counts as needing a refresh.
    if (!entry || !entry->HasFlag(ParamFlag::NoRefresh)) {
        if (ViewerBase* viewer = GetViewer())
            viewer->ParametersChanged();
    }
    RequestUpdateUI();
}

void ParamFrame::OnReset(wxCommandEvent&)
{
    // Everything is recorded first, so one undo brings back all the values as they were before the
    // reset.
    parameters_->RecordAll();
    parameters_->ResetToDefaults();
    if (ViewerBase* viewer = GetViewer()) {
        viewer->ResetView();
        viewer->ParametersChanged();
    }
    // Pushes the defaults into the controls; UpdateControls then adjusts them directly instead of
    // waiting for an update pass.
    TransferDataToWindow();
    UpdateControls();
}

namespace {
template <class Operation>
void WithViewer(ViewerBase* viewer, Operation operation)
{
    // Without a viewer every one of these commands is ignored.
    if (viewer)
        operation(*viewer);
}
}  // namespace

void ParamFrame::OnZoomFit(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.ResetView(); }); }
void ParamFrame::OnZoomIn(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.ZoomIn(); }); }
void ParamFrame::OnZoomOut(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.ZoomOut(); }); }
void ParamFrame::OnUndo(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.Undo(); }); }
void ParamFrame::OnRedo(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.Redo(); }); }
void ParamFrame::OnSetRevertMark(wxCommandEvent&)
{
    WithViewer(GetViewer(), [](ViewerBase& v) { v.SetRevertMark(); });
}
void ParamFrame::OnRevert(wxCommandEvent&) { WithViewer(GetViewer(), [](ViewerBase& v) { v.RevertToMark(); }); }
void ParamFrame::OnShowOriginal(wxCommandEvent&)
{
    // Toggles between the original and the processed view.
    WithViewer(GetViewer(), [](ViewerBase& v) { v.SetShowOriginal(!v.IsShowingOriginal()); });
}

void ParamFrame::OnFullscreen(wxCommandEvent&)
{
    ViewerBase* viewer = GetViewer();
    // Does nothing when there is no viewer or its panel is not a ViewerPanel.
    auto* panel = viewer ? dynamic_cast<ViewerPanel*>(viewer->GetPanel()) : nullptr;
    if (!panel)
        return;
    // The frame's own full-screen state decides the direction, so the same command both enters and
    // leaves.
    if (IsFullScreen())
        panel->LeaveFullscreen();
    else
        panel->EnterFullscreen();
}

}  // namespace QV::Host::Param
