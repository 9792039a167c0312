// The preset column: list, thumbnail, and the flows with their messages.
#include "app/window/PresetManager.h"

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <exception>

#include "app/window/pages/GrowToFit.h"
#include "app/window/pages/MainWindowLayout.h"
#include "host/system/MessageBox.h"

namespace Zintra {

// Each hook returns its neutral answer (empty path, false) for anything but the affirmative
// button, so closing a dialog counts as cancelling it.
PresetDialogs StandardPresetDialogs()
{
    PresetDialogs d;
    d.chooseSavePath = [](wxWindow* parent, const wxString& folder) {
        // The overwrite prompt covers only the exact path chosen; confirmReplace asks about the
        // file that gets ".txt" added.
        wxFileDialog dialog(parent, wxGetTranslation("Save File As "), folder, wxEmptyString,
                            wxGetTranslation("Text files (*.txt)|*.txt"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    d.confirmReplace = [](wxWindow* parent, const wxString& fileName) {
        // The save dialog's own question, for the name it did not see.
        wxMessageDialog dialog(parent,
                               QV::Host::System::BreakLongWords(wxString::Format(
                                   wxGetTranslation("A file named \"%s\" already exists. Do you want to replace it?"),
                                   fileName)),
                               kPresetCaption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        // wxNO_DEFAULT makes Cancel the default button, so pressing Enter does not replace the
        // file.
        dialog.SetYesNoLabels(wxGetTranslation("&Replace"), wxGetTranslation("&Cancel"));
        return dialog.ShowModal() == wxID_YES;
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

// Every use of a dialog hook checks that it is set, so replacing or clearing one through Dialogs()
// never calls an empty function.
PresetManager::PresetManager(wxWindow* frame, QV::Host::Param::Parameters* set)
    : frame_(frame),
      set_(set),
      dialogs_(StandardPresetDialogs())
{
}

wxListBox* PresetManager::List() const
{
    // Looked up on each call; null when the window is missing or of another type.
    return dynamic_cast<wxListBox*>(wxWindow::FindWindowById(Pages::kPresetListId, frame_));
}

wxStaticBitmap* PresetManager::Thumbnail() const
{
    return dynamic_cast<wxStaticBitmap*>(wxWindow::FindWindowById(Pages::kThumbnailId, frame_));
}

void PresetManager::Show(const std::string& text) const
{
    // Outcomes without a message, such as a plain success, stay silent.
    if (!text.empty() && dialogs_.showMessage)
        dialogs_.showMessage(frame_, text);
}

std::string PresetManager::SelectedName() const
{
    wxListBox* list = List();
    if (!list || list->GetSelection() == wxNOT_FOUND)
        return std::string();
    // Converted back to UTF-8 so the name matches the one the folder listed.
    return list->GetString(list->GetSelection()).utf8_string();
}

void PresetManager::SetFolders(const wxString& presetsFolder, const wxString& sampleFolder)
{
    presets_ = PresetFolder(PathFromWx(presetsFolder));
    sampleFolder_ = PathFromWx(sampleFolder);
    // The list must be filled before selecting row 0, and the selection must be set before the
    // thumbnail reads it.
    RefreshList();
    wxListBox* list = List();
    if (list && list->GetCount() > 0)
        list->SetSelection(0);
    UpdateThumbnail();
    frame_->Layout();
}

void PresetManager::RefreshList()
{
    // The folder is created first, so an absent folder is listed as empty rather than reported
    // missing; only an unreadable one leaves the list untouched with a message.
    presets_.Create();
    const auto names = presets_.List();
    if (!names) {
        Show(kPresetsFolderMissing);
        return;
    }
    wxListBox* list = List();
    if (!list)
        return;
    wxArrayString items;
    for (const std::string& name : *names) {
        // A name that is no UTF-8 cannot be shown, nor found again from
        // what the list would show.
        const wxString item = wxString::FromUTF8(name);
        if (!item.empty())
            items.Add(item);
    }
    // Only appends; Save clears the list before calling this again.
    if (!items.empty())
        list->Append(items);
}

void PresetManager::UpdateThumbnail()
{
    wxStaticBitmap* thumbnail = Thumbnail();
    if (!thumbnail)
        return;
    // Showing and hiding through the containing sizer keeps the column's layout in step; without a
    // sizer the window itself is shown or hidden.
    wxSizer* column = thumbnail->GetContainingSizer();
    const std::string name = SelectedName();
    if (!name.empty()) {
        if (const auto image = LoadImageFile(presets_.ThumbnailFile(name))) {
            // Scaled to a fixed size whatever the image's proportions.
            const wxImage shown = image->Scale(kThumbnailShownWidth, kThumbnailShownHeight, wxIMAGE_QUALITY_HIGH);
            thumbnail->SetBitmap(wxBitmap(shown, wxBITMAP_SCREEN_DEPTH));
            if (column)
                column->Show(thumbnail, true);
            else
                thumbnail->Show();
            // The shown thumbnail may need more room than the frame has.
            Pages::GrowToFit(frame_);
            return;
        }
    }
    // Reached with no selection, or when the thumbnail file is missing or unreadable.
    if (column) {
        column->Show(thumbnail, false);
        column->Layout();
    } else {
        thumbnail->Hide();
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
    // A cancelled question still returns true, so the list does not also handle the key; the
    // question comes before the selection is checked.
    if (!dialogs_.confirmDelete || !dialogs_.confirmDelete(frame_))
        return true;
    const std::string name = SelectedName();
    if (name.empty())
        return true;
    const PresetOutcome outcome = DeletePreset(presets_, name);
    Show(outcome.message);
    if (outcome.done) {
        wxListBox* list = List();
        // The row goes only after the text file was removed; a failed thumbnail removal still
        // counts as done.
        list->Delete(list->GetSelection());
        // Nothing is selected after a delete, whatever row the list's own
        // cursor moves on to.
        list->SetSelection(wxNOT_FOUND);
        UpdateThumbnail();
    }
    return true;
}

void PresetManager::Save(const ThumbnailRenderer& render)
{
    // Any exception from the save flow is shown as a message instead of leaving the handler.
    try {
        presets_.Create();
        const wxString chosen =
            dialogs_.chooseSavePath ? dialogs_.chooseSavePath(frame_, WxFromPath(presets_.Path())) : wxString();
        if (chosen.empty())
            return;
        // Passes only the file name, e.g. "AGoth.txt", whatever folder it is in.
        const ReplaceQuestion replace = [this](const std::filesystem::path& textFile) {
            return dialogs_.confirmReplace && dialogs_.confirmReplace(frame_, WxFromPath(textFile.filename()));
        };
        const SaveOutcome outcome = SavePreset(*set_, PathFromWx(chosen), presets_, SampleFile(), render, replace);
        Show(outcome.message);
        wxListBox* list = List();
        // A failed or declined save leaves the list and its selection as they were.
        if (!outcome.done || !list)
            return;
        list->Clear();
        RefreshList();
        // A preset saved outside the presets folder is not in the list, so nothing is reselected;
        // FindString matches case-sensitively.
        if (outcome.inPresetsFolder) {
            const int found = list->FindString(wxString::FromUTF8(outcome.name), true);
            if (found != wxNOT_FOUND)
                list->SetSelection(found);
        }
        UpdateThumbnail();
    } catch (const std::exception& e) {
        Show(e.what());
    } catch (...) {
        Show(kPresetSavingError);
    }
}

}  // namespace Zintra
