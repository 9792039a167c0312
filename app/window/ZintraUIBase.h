#pragma once
// The main window's lower class: builds the layout into the frame, finds every
// parameter's windows again by id into the control table (one row per
// parameter, in parameter order), binds them to the parameter entries, adapts
// the window to small displays, and applies the enable rules to the controls.
//
// The three style blur groups (Blacklight Edges, Goth, Heat Vision) have no
// windows of their own: their rows hold the main blur group's windows, and
// the update pass points those windows at whichever group is in use.
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "app/window/PresetManager.h"
#include "host/param/ParamFrame.h"

class wxListBox;
class wxSizer;
class wxSlider;
class wxStaticBitmap;
class wxTextCtrl;

namespace QV::Host::Param {
class Parameters;
class ViewerPanel;
}

namespace Zintra {

class ParameterValueReader;

// The windows of one parameter; none owned (the toolkit's window tree owns
// them), several rows may hold the same windows.
struct ControlTriple {
    wxWindow* label = nullptr;  // the row's label (a section header for a blur type)
    wxWindow* value = nullptr;  // text field, choice, check box, colour button or the style book
    wxSlider* slider = nullptr;
};

class ZintraUIBase : public QV::Host::Param::ParamFrame {
public:
    // Throws std::logic_error, before any window exists, when the set does
    // not have exactly one entry per row of the control table.
    ZintraUIBase(QV::Host::Param::Parameters* parameters, wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_FRAME_STYLE);
    ~ZintraUIBase() override;

    // Fits the books to the frame's height first on a small display.
    bool Layout() override;
    // Shown for the first time, the keyboard starts on the preview.
    bool Show(bool show = true) override;

    // The enable rules applied to the window; the concrete window reads the
    // values through the plug-in.
    void UpdateControls() override = 0;

    // The preview window (id 10000) below the frame.
    QV::Host::Param::ViewerPanel* GetViewerPanel();
    // Enables or disables a row's value window, slider and label (those present).
    void EnableParameterControls(std::uint64_t row, bool enable);
    // The window's place among the sizer's items (windows, spacers and nested
    // sizers all count, nested sizers are not searched); -1 when absent.
    static int GetSizerItemIndex(wxSizer* sizer, wxWindow* window);

    const std::vector<ControlTriple>& ControlTable() const { return controls_; }
    wxTextCtrl* ZoomField() const { return zoomField_; }
    wxStaticBitmap* PresetThumbnail() const { return presetThumbnail_; }
    wxListBox* PresetList() const { return presetList_; }

    // ---- Preset manager (its handlers live with the preset code) ----
    // Keeps both folders (each ending with a separator), lists the presets,
    // selects the first and shows its thumbnail.
    void SetPresetFolders(const wxString& presetsFolder, const wxString& sampleFolder);
    // Appends the presets folder's presets to the list.
    void RefreshPresetList();
    // Shows the selected preset's thumbnail, or hides the thumbnail.
    void UpdatePresetThumbnail();
    void OnPresetSelected(wxCommandEvent& event);
    void OnApplyPreset(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnPresetKeyDown(wxKeyEvent& event);
    // The thumbnail of the present settings rendered from the sample
    // picture; throws what the render throws.
    virtual wxImage RenderThumbnail(const wxImage& sample) = 0;
    // The preset column's flows, with dialogs tests may replace.
    PresetManager& Presets() { return presets_; }

protected:
    // The update pass over the values: enables and disables every row, marks
    // every entry, points the shared blur windows at the rows in use and
    // swaps the Supersmart rows in or out of the Pre-Blur grid.
    void ApplyEnableRules(const ParameterValueReader& values);

    std::vector<ControlTriple> controls_;
    wxTextCtrl* zoomField_ = nullptr;
    wxWindow* zoomSlider_ = nullptr;  // the window has none
    wxStaticBitmap* presetThumbnail_ = nullptr;
    wxListBox* presetList_ = nullptr;
    wxString presetsFolder_;
    wxString sampleFolder_;
    PresetManager presets_;

private:
    void BuildControlTable();
    // Creates a window-owning blur group's hidden Supersmart windows and
    // appends its three Supersmart rows; g is the group's first row.
    void AddSupersmartControls(std::uint64_t g);
    void BindParameterControls();
    void FitSmallDisplay();
    void InstallAccelerators();
    // Lets Enter through only to a text field or the preset list.
    void OnEnterKey(wxKeyEvent& event);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace Zintra
