// The preset column: list, thumbnail, and the flows with their messages.
#include "app/window/PresetManager.h"

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <exception>

#include "app/window/pages/MainWindowLayout.h"
#include "host/system/MessageBox.h"

namespace Zintra {

PresetDialogs StandardPresetDialogs()
{
    PresetDialogs d;
    d.chooseSavePath = [](wxWindow* parent, const wxString& folder) {
        wxFileDialog dialog(parent, wxGetTranslation("Save File As "), folder, wxEmptyString,
                            wxGetTranslation("Text files (*.txt)|*.txt"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    d.confirmDelete = [](wxWindow* parent) {
        wxMessageDialog dialog(parent, kDeletePresetQuestion, wxEmptyString, wxOK | wxCANCEL | wxICON_QUESTION);
        return dialog.ShowModal() == wxID_OK;
    };
    d.showMessage = [](wxWindow* parent, const std::string& text) {
        QV::Host::System::ShowMessageBox(parent, text, kPresetCaption, QV::Host::System::MessageOk);
    };
    return d;
}

PresetManager::PresetManager(wxWindow* frame, QV::Host::Param::Parameters* set)
    : frame_(frame),
      set_(set),
      list_(dynamic_cast<wxListBox*>(wxWindow::FindWindowById(Pages::kPresetListId, frame))),
      thumbnail_(dynamic_cast<wxStaticBitmap*>(wxWindow::FindWindowById(Pages::kThumbnailId, frame))),
      dialogs_(StandardPresetDialogs())
{
}

void PresetManager::Show(const std::string& text) const
{
    if (!text.empty() && dialogs_.showMessage)
        dialogs_.showMessage(frame_, text);
}

std::string PresetManager::SelectedName() const
{
    if (!list_ || list_->GetSelection() == wxNOT_FOUND)
        return std::string();
    return list_->GetString(list_->GetSelection()).utf8_string();
}

void PresetManager::SetFolders(const wxString& presetsFolder, const wxString& sampleFolder)
{
    presets_ = PresetFolder(PathFromWx(presetsFolder));
    sampleFolder_ = PathFromWx(sampleFolder);
    RefreshList();
    if (list_ && list_->GetCount() > 0)
        list_->SetSelection(0);
    UpdateThumbnail();
    frame_->Layout();
}

void PresetManager::RefreshList()
{
    presets_.Create();
    const auto names = presets_.List();
    if (!names) {
        Show(kPresetsFolderMissing);
        return;
    }
    if (!list_)
        return;
    wxArrayString items;
    for (const std::string& name : *names) {
        // A name that is no UTF-8 cannot be shown, nor found again from
        // what the list would show.
        const wxString item = wxString::FromUTF8(name);
        if (!item.empty())
            items.Add(item);
    }
    if (!items.empty())
        list_->Append(items);
}

void PresetManager::UpdateThumbnail()
{
    if (!thumbnail_)
        return;
    wxSizer* column = thumbnail_->GetContainingSizer();
    const std::string name = SelectedName();
    if (!name.empty()) {
        if (const auto image = LoadImageFile(presets_.ThumbnailFile(name))) {
            const wxImage shown = image->Scale(kThumbnailShownWidth, kThumbnailShownHeight, wxIMAGE_QUALITY_HIGH);
            thumbnail_->SetBitmap(wxBitmap(shown, wxBITMAP_SCREEN_DEPTH));
            if (column)
                column->Show(thumbnail_, true);
            else
                thumbnail_->Show();
            frame_->Layout();
            return;
        }
    }
    if (column) {
        column->Show(thumbnail_, false);
        column->Layout();
    } else {
        thumbnail_->Hide();
    }
}

bool PresetManager::ApplySelected()
{
    const std::string name = SelectedName();
    if (name.empty())
        return false;
    const PresetOutcome outcome = ApplyPreset(*set_, presets_.TextFile(name));
    Show(outcome.message);
    return outcome.done;
}

bool PresetManager::HandleKey(int keyCode)
{
    if (keyCode != WXK_DELETE)
        return false;
    if (!dialogs_.confirmDelete || !dialogs_.confirmDelete(frame_))
        return true;
    const std::string name = SelectedName();
    if (name.empty())
        return true;
    const PresetOutcome outcome = DeletePreset(presets_, name);
    Show(outcome.message);
    if (outcome.done) {
        list_->Delete(list_->GetSelection());
        UpdateThumbnail();
    }
    return true;
}

void PresetManager::Save(const ThumbnailRenderer& render)
{
    try {
        presets_.Create();
        const wxString chosen =
            dialogs_.chooseSavePath ? dialogs_.chooseSavePath(frame_, WxFromPath(presets_.Path())) : wxString();
        if (chosen.empty())
            return;
        const SaveOutcome outcome = SavePreset(*set_, PathFromWx(chosen), presets_, SampleFile(), render);
        Show(outcome.message);
        if (!outcome.done || !list_)
            return;
        list_->Clear();
        RefreshList();
        if (outcome.inPresetsFolder) {
            const int found = list_->FindString(wxString::FromUTF8(outcome.name), true);
            if (found != wxNOT_FOUND)
                list_->SetSelection(found);
        }
        UpdateThumbnail();
    } catch (const std::exception& e) {
        Show(e.what());
    } catch (...) {
        Show(kPresetSavingError);
    }
}

}  // namespace Zintra
