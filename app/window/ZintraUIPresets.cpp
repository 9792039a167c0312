// The main window's preset column: its handlers over the preset manager, and
// the thumbnail render through the product host.
#include <wx/utils.h>

#include "app/ZintHost.h"
#include "app/window/PresetThumbnail.h"
#include "app/window/ZintraUI.h"
#include "host/viewer/ViewerBase.h"

namespace Zintra {

void ZintraUIBase::SetPresetFolders(const wxString& presetsFolder, const wxString& sampleFolder)
{
    presetsFolder_ = presetsFolder;
    sampleFolder_ = sampleFolder;
    presets_.SetFolders(presetsFolder, sampleFolder);
}

void ZintraUIBase::RefreshPresetList() { presets_.RefreshList(); }

void ZintraUIBase::UpdatePresetThumbnail() { presets_.UpdateThumbnail(); }

void ZintraUIBase::OnPresetSelected(wxCommandEvent&) { UpdatePresetThumbnail(); }

void ZintraUIBase::OnApplyPreset(wxCommandEvent&)
{
    if (!presets_.ApplySelected())
        return;
    GetViewer()->ParametersChanged();
    TransferDataToWindow();
    UpdateControls();
}

void ZintraUIBase::OnSavePreset(wxCommandEvent&)
{
    presets_.Save([this](const wxImage& sample) { return RenderThumbnail(sample); });
}

void ZintraUIBase::OnPresetKeyDown(wxKeyEvent& event)
{
    if (!presets_.HandleKey(event.GetKeyCode()))
        event.Skip();
}

wxImage ZintraUI::RenderThumbnail(const wxImage& sample)
{
    // The worker renders through the same host: the thumbnail waits until
    // it has nothing queued, and it gets nothing new until this returns.
    viewer_.WaitIdle();
    // A cancelled preview leaves the shared progress sink aborting.
    viewer_.Worker().Progress().Reset();
    wxBusyCursor busy;
    return RenderThumbnailImage(*host_, *GetParameters(), sample);
}

}  // namespace Zintra
