#pragma once
// The preset column of the main window: the list of stored presets, the
// selected one's thumbnail, and the save, apply and delete flows over the
// preset store. The main window's handlers call it; the dialogs it shows
// can be replaced, so that tests drive them without blocking.
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>

#include <functional>
#include <string>

#include "app/window/PresetStore.h"
#include "app/window/PresetThumbnail.h"

namespace Zintra {

struct PresetDialogs {
    // The save dialog (parent, initial folder): the chosen path, or empty
    // when it was not answered with OK.
    std::function<wxString(wxWindow* parent, const wxString& folder)> chooseSavePath;
    // Whether to replace the preset file of this name (its name as shown,
    // e.g. "AGoth.txt"), asked when the name was typed without ".txt": true
    // to replace it.
    std::function<bool(wxWindow* parent, const wxString& fileName)> confirmReplace;
    // The "Delete Preset ?" question: true for OK.
    std::function<bool(wxWindow* parent)> confirmDelete;
    // A message with the caption "Message" and an OK button.
    std::function<void(wxWindow* parent, const std::string& text)> showMessage;
};

// The toolkit's dialogs, each modal over the given parent.
PresetDialogs StandardPresetDialogs();

class PresetManager {
public:
    // Works on the frame's preset list and thumbnail (found by their ids
    // when used, so the manager may be made before the frame's windows) and
    // on its parameter set.
    PresetManager(wxWindow* frame, QV::Host::Param::Parameters* set);

    // Keeps both folders, lists the presets, selects the first and shows
    // its thumbnail.
    void SetFolders(const wxString& presetsFolder, const wxString& sampleFolder);
    // Creates the presets folder when it is missing and appends its presets'
    // names to the list; "Presets folder is missing" when it cannot be read.
    void RefreshList();
    // Shows the selected preset's thumbnail, or hides the thumbnail.
    void UpdateThumbnail();
    // Applies the selected preset as one undo step. True when the set
    // changed: the caller then refreshes the preview and the controls.
    bool ApplySelected();
    // The Delete key: asks, then deletes the selected preset's files and
    // entry. False for any other key, which the list handles as usual.
    bool HandleKey(int keyCode);
    // Asks for a file, saves the set there with a thumbnail rendered by
    // `render`, lists the presets again and selects the saved one by name.
    void Save(const ThumbnailRenderer& render);

    PresetDialogs& Dialogs() { return dialogs_; }
    const PresetFolder& Folder() const { return presets_; }
    std::filesystem::path SampleFile() const { return sampleFolder_ / kSampleFileName; }
    wxListBox* List() const;
    wxStaticBitmap* Thumbnail() const;

private:
    void Show(const std::string& text) const;
    // The selected entry's name (UTF-8), empty without a selection.
    std::string SelectedName() const;

    wxWindow* frame_;
    QV::Host::Param::Parameters* set_;
    PresetFolder presets_;
    std::filesystem::path sampleFolder_;
    PresetDialogs dialogs_;
};

}  // namespace Zintra
