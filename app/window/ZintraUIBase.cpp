#include "app/window/ZintraUIBase.h"

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <stdexcept>

#include "app/window/ControlTable.h"
#include "app/window/pages/MainWindowLayout.h"
#include "app/window/pages/SmallDisplay.h"
#include "host/param/Parameters.h"
#include "host/viewer/ViewerPanel.h"

namespace Zintra {

namespace {

// Every row of the control table reads and binds the entry of its index, so a
// set of another size is refused before the frame is made.
QV::Host::Param::Parameters* CheckedParameters(QV::Host::Param::Parameters* parameters)
{
    if (!parameters || !ControlTableFits(parameters->Count()))
        throw std::logic_error("the main window needs one parameter per row of its control table");
    return parameters;
}

}  // namespace

// The preset column's events; the handlers live with the preset code.
wxBEGIN_EVENT_TABLE(ZintraUIBase, QV::Host::Param::ParamFrame)
    EVT_BUTTON(Pages::kSavePresetId, ZintraUIBase::OnSavePreset)
    EVT_BUTTON(Pages::kApplyPresetId, ZintraUIBase::OnApplyPreset)
    EVT_LISTBOX(Pages::kPresetListId, ZintraUIBase::OnPresetSelected)
    EVT_LISTBOX_DCLICK(Pages::kPresetListId, ZintraUIBase::OnApplyPreset)
wxEND_EVENT_TABLE()

ZintraUIBase::ZintraUIBase(QV::Host::Param::Parameters* parameters, wxWindow* parent, wxWindowID id,
                           const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : ParamFrame(CheckedParameters(parameters), parent, id, title, pos, size, style), presets_(this, parameters)
{
    // Preset thumbnails and the sample picture are read and written as PNG and JPEG.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);

    Pages::BuildMainWindowLayout(this, false, true);
    SetDefaultItem(nullptr);  // no button answers Enter for the whole frame
    Bind(wxEVT_CHAR_HOOK, &ZintraUIBase::OnEnterKey, this);
    InstallAccelerators();
    BuildControlTable();

    presetThumbnail_ = dynamic_cast<wxStaticBitmap*>(FindWindowById(Pages::kThumbnailId, this));
    presetList_ = dynamic_cast<wxListBox*>(FindWindowById(Pages::kPresetListId, this));
    if (presetList_)
        presetList_->Bind(wxEVT_KEY_DOWN, &ZintraUIBase::OnPresetKeyDown, this);
    zoomField_ = dynamic_cast<wxTextCtrl*>(FindWindowById(Pages::kZoomFieldId, this));

    BindParameterControls();
    FitSmallDisplay();

    if (presetThumbnail_) {
        presetThumbnail_->SetSize(kThumbnailShownWidth, kThumbnailShownHeight);
        presetThumbnail_->SetBitmap(wxBitmap(wxImage(kThumbnailShownWidth, kThumbnailShownHeight), wxDisplayDepth()));
    }
    if (wxSizer* sizer = GetSizer()) {
        sizer->Layout();
        sizer->SetSizeHints(this);
    }
    // Binding wrote no values, but nothing from construction may be undone.
    GetParameters()->ClearHistory();
}

ZintraUIBase::~ZintraUIBase() = default;

bool ZintraUIBase::Layout()
{
    // On a small display the books take the height the frame has left.
    Pages::FitBooksToHeight(this, GetClientSize().y);
    return ParamFrame::Layout();
}

bool ZintraUIBase::Show(bool show)
{
    const bool first = show && !IsShown();
    const bool changed = ParamFrame::Show(show);
    // Left to the toolkit the keyboard goes to the first control that takes
    // it, a check box, which a stray Space would then change.
    if (first)
        if (QV::Host::Param::ViewerPanel* panel = GetViewerPanel())
            panel->SetFocus();
    return changed;
}

QV::Host::Param::ViewerPanel* ZintraUIBase::GetViewerPanel()
{
    return dynamic_cast<QV::Host::Param::ViewerPanel*>(FindWindowById(Pages::kViewerPanelId, this));
}

// The preview window's shortcuts work wherever the focus is in the frame.
void ZintraUIBase::InstallAccelerators()
{
    wxAcceleratorEntry entries[64];
    QV::Host::Param::ViewerPanel* panel = GetViewerPanel();
    const int n = panel ? panel->GetAccelerators(entries) : 0;
    if (n > 0)
        SetAcceleratorTable(wxAcceleratorTable(n, entries));
}

// Enter belongs to the control that has a use for it: a text field commits
// its value, the preset list applies its preset. Anywhere else it is dropped,
// so that no focused button or check box answers it: only a click on OK (or
// its mnemonic) renders the files over themselves.
void ZintraUIBase::OnEnterKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
        event.Skip();
        return;
    }
    wxWindow* focus = FindFocus();
    auto* field = dynamic_cast<wxTextCtrl*>(focus);
    if ((field && field->HasFlag(wxTE_PROCESS_ENTER)) || (focus && focus == presetList_))
        event.Skip();
}

// A low display loses the "Preset Manager" title and the logo, and the books
// start as low as they go: the frame's minimum must fit on the screen.
void ZintraUIBase::FitSmallDisplay()
{
    if (!Pages::IsSmallDisplay())
        return;
    for (int id : {Pages::kPresetTitleId, Pages::kLogoId}) {
        if (wxWindow* window = FindWindowById(id, this))
            window->Hide();
    }
    Pages::FitBooksToHeight(this, 0);
    for (wxSizer* sizer : {Pages::StylesColumnSizer(), Pages::BottomRowSizer(), GetSizer()}) {
        if (sizer)
            sizer->Layout();
    }
}

}  // namespace Zintra
