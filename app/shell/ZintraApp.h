#pragma once
// The application object: it owns the product host, reads the command line
// into the host's file list and opens the main window; after that the
// toolkit's event loop runs the program.
#include <wx/app.h>
#include <wx/arrstr.h>

#include <memory>

namespace Zintra {

class ZintraPluginApp;
class ZintraUIApp;

// Start-up from the file list on: the registry prefix, preview mode, the one
// parameter set loaded from the last used values, the main window with its
// preset folders, shown maximized, then the editor preset offer. Shared by
// the application object and the window tests.
ZintraUIApp* OpenMainWindow(ZintraPluginApp& host);

class ZintraApp : public wxApp {
public:
    ZintraApp();
    ~ZintraApp() override;

    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;
    bool OnCmdLineError(wxCmdLineParser& parser) override;
    // A failure that escaped an event handler: shown, then the program ends
    // with a non-zero status.
    bool OnExceptionInMainLoop() override;

    ZintraPluginApp* GetHost() const { return host_.get(); }

private:
    std::unique_ptr<ZintraPluginApp> host_;
    ZintraUIApp* window_ = nullptr;
};

// The program's entry after the toolkit's assertion and log settings: runs
// the toolkit with a new ZintraApp and returns the exit status.
int RunZintraApp(int argc, char** argv);

}  // namespace Zintra
