#pragma once
// The host's services around files: the command line, the open dialog and
// the one-time offer of the external-editor preset.
#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxApp;
class wxWindow;

namespace QV::Host::App {

class Host;

// The file names of a command line (argument 0 is the program), read by the
// toolkit's parser so that "--" ends the options and options are not taken
// for files; each made absolute. False when the parser refused the line.
bool CommandLineFiles(const std::vector<wxString>& arguments, wxArrayString& files);
// Adds the application's command-line files to the host's list, each once
// (a file named twice, or already listed, is not added again).
bool AddCommandLineFiles(wxApp& app, Host& host);
bool AddFilesOnce(Host& host, const wxArrayString& files);

// The open dialog for images; empty when cancelled.
wxArrayString ChooseImageFiles(wxWindow* parent, const wxString& message, const wxString& defaultFolder,
                               const wxString& defaultFile);
// The dialog's filter: all image files, then one entry per format.
wxString ImageFileFilter();

// The dialogs of the preset offer; tests give their own answers.
struct PresetOfferDialogs {
    // wxID_YES, wxID_NO or wxID_CANCEL ("Never", also the close box).
    std::function<int(wxWindow* parent)> ask;
    std::function<void(wxWindow* parent)> copyFailed;
};
// The Lightroom presets folder under the user's configuration folder.
wxString LightroomPresetFolder();

}  // namespace QV::Host::App
