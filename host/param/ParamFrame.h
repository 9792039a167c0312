#pragma once
// The top-level window of a parameter interface: turns the controls' edits
// into undo steps, preview refreshes and one interface-update pass per burst
// of changes, and answers the reset, zoom, undo and redo commands.
#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

namespace QV::Host::Param {

class Parameters;
class ViewerBase;

class ParamFrame : public wxFrame {
public:
    static constexpr int kShowOriginalId = 6001;
    static constexpr int kSetRevertMarkId = 6002;
    static constexpr int kRevertId = 6003;
    static constexpr int kFullscreenId = 6005;

    ParamFrame(Parameters* parameters, wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_FRAME_STYLE);

    bool Show(bool show = true) override;
    // Brings the controls in line with the parameters; here nothing.
    virtual void UpdateControls() {}
    // The frame's viewer, the same for the frame's whole life.
    virtual ViewerBase* GetViewer() = 0;
    // Enters full screen (only the viewer's panel stays visible) or leaves
    // it, bringing the layout back.
    virtual void OnFullscreen(wxCommandEvent& event);

    Parameters* GetParameters() const { return parameters_; }

    // Commits every shown number field as leaving it does, before the values
    // are used for good. False when a field held no valid value (it is
    // corrected, the box saying so) or a box about a correction is still to
    // be seen: the user has not yet seen the values that would be used.
    bool CommitTypedValues();

protected:
    void OnControlChanged(wxEvent& event);
    void OnCommandChanged(wxCommandEvent& event) { OnControlChanged(event); }
    void OnBookChanged(wxBookCtrlEvent& event) { OnControlChanged(event); }
    void OnListSelected(wxListEvent& event) { OnControlChanged(event); }
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnParamChanging(wxCommandEvent& event);
    void OnParamChanged(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnZoomFit(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnSetRevertMark(wxCommandEvent& event);
    void OnRevert(wxCommandEvent& event);
    void OnShowOriginal(wxCommandEvent& event);
    void OnFullscreenCommand(wxCommandEvent& event) { OnFullscreen(event); }
    void RequestUpdateUI() { SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES); }

private:
    Parameters* parameters_;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace QV::Host::Param
