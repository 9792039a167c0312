#pragma once
// The application's main window: the product's window with the icon, the
// menu bar (Open, Exit, About), the buttons that step through the opened
// images, and the commands OK (render every image over its file, then quit)
// and Cancel (quit without writing anything).
#include <wx/arrstr.h>

#include <cstdint>
#include <functional>

#include "app/ZintHost.h"
#include "app/window/ZintraUI.h"

namespace Zintra {

class ZintraUIApp : public ZintraUI {
public:
    ZintraUIApp(Parameters* set, ZintraPluginApp* host, wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& position, const wxSize& size, long style);

    void OnPreviousImage(wxCommandEvent& event);
    void OnNextImage(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnOpenImages(wxCommandEvent& event);

    // After files were added to a list that held `previousCount`: the
    // navigation buttons appear with the second file, the first file opened
    // into an empty window is shown fitted, the buttons' states follow.
    void UpdateImageButtons(std::uint64_t previousCount);

    // The open dialog; tests give their own.
    void SetFileChooser(std::function<wxArrayString(wxWindow*)> chooser) { chooseFiles_ = std::move(chooser); }
    // True from OK until the batch has ended.
    bool BatchRunning() const { return batchRunning_; }

private:
    // Makes file `index` current. The preview render is cancelled and its
    // worker idle first: a file change releases the pixels it reads.
    void GoToFile(std::uint64_t index);
    // Ends the preview worker before the host renders or the window goes.
    void StopPreview();
    void Leave();

    ZintraPluginApp* app_;
    std::function<wxArrayString(wxWindow*)> chooseFiles_;
    bool buttonsAdded_ = false;
    bool batchRunning_ = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace Zintra
