#include "app/shell/ZintraApp.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/strconv.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/ZintHost.h"
#include "app/shell/CommandLine.h"
#include "app/shell/ExitStatus.h"
#include "app/shell/ZintraUIApp.h"
#include "host/app/HostFolders.h"
#include "host/system/Folders.h"
#include "host/system/MessageBox.h"

namespace Zintra {

namespace {

constexpr const char* kRegistryPrefix = "Software\\Quorvel\\Zintra\\";

// The folder that holds the sample image, as the data files are found.
wxString SampleFolder()
{
    return wxFileName(QV::Host::System::FindDataFile("sample.jpg")).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

}  // namespace

ZintraUIApp* OpenMainWindow(ZintraPluginApp& host)
{
    // Only windows that ask for update-interface events get them: the main
    // window asks once after each change of a control.
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    // Set before the parameter set is made: the set is loaded when made.
    host.SetRegistryPrefix(kRegistryPrefix);
    host.SetPreviewMode(true);
    host.InitParameterSets();
    auto* window = new ZintraUIApp(host.GetCurrentParameters(), &host, nullptr, wxID_ANY, "Zintra",
                                   wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    try {
        window->SetPresetFolders(QV::Host::System::GetSharedDataFolder("Zintra", "Presets"), SampleFolder());
    } catch (...) {
        window->Destroy();  // a window half made must not keep the event loop alive
        throw;
    }
    host.SetMainFrame(window);
    host.OfferLightroomPreset(window, "Zintra.lrtemplate");
    return window;
}

ZintraApp::ZintraApp() : host_(std::make_unique<ZintraPluginApp>())
{
    // Constructed on the thread that runs the event loop: the host's GUI
    // thread.
    host_->ResetState();
}

ZintraApp::~ZintraApp()
{
    // The toolkit has destroyed the main window (and joined its viewer's
    // worker) before the application object goes.
    host_.reset();
}

void ZintraApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    parser.AddParam("image files", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

bool ZintraApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
    SetExitReason(ExitReason::Usage);
    return wxApp::OnCmdLineHelp(parser);
}

bool ZintraApp::OnCmdLineError(wxCmdLineParser& parser)
{
    SetExitReason(ExitReason::BadCommandLine);
    return wxApp::OnCmdLineError(parser);
}

bool ZintraApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    SetAppName("Zintra");
    try {
        if (!QV::Host::App::AddCommandLineFiles(*this, *host_)) {
            SetExitReason(ExitReason::BadCommandLine);
            return false;
        }
        window_ = OpenMainWindow(*host_);
        return true;
    } catch (const std::bad_alloc&) {
        QV::Host::System::ShowMessageBox(nullptr, "Zintra could not start: out of memory.", "Error",
                                         QV::Host::System::MessageOk | QV::Host::System::MessageError);
    } catch (const std::exception& error) {
        QV::Host::System::ShowMessageBox(nullptr, std::string("Zintra could not start: ") + error.what(), "Error",
                                         QV::Host::System::MessageOk | QV::Host::System::MessageError);
    }
    if (wxTopLevelWindow* frame = host_->GetMainFrame())
        frame->Destroy();
    SetExitReason(ExitReason::Failed);
    return false;
}

bool ZintraApp::OnExceptionInMainLoop()
{
    std::string text = "Zintra stopped: ";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        text += "out of memory.";
    } catch (const std::exception& error) {
        text += error.what();
    } catch (...) {
        text += "unknown error.";
    }
    QV::Host::System::ShowMessageBox(nullptr, text, "Error",
                                     QV::Host::System::MessageOk | QV::Host::System::MessageError);
    SetExitReason(ExitReason::Failed);
    return false;
}

// The arguments whose bytes are not UTF-8 text: the toolkit drops them with
// a warning, and the files they name would silently be left out.
static std::string UnreadableArguments(int argc, char** argv)
{
    std::string said;
    for (int i = 1; i < argc; ++i) {
        if (wxConvUTF8.ToWChar(nullptr, 0, argv[i]) != wxCONV_FAILED)
            continue;
        std::string shown;
        for (const char* p = argv[i]; *p; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += byte < 0x20 || byte >= 0x7F ? std::string(escaped) : std::string(1, *p);
        }
        said += "zintra: argument " + std::to_string(i) + " (\"" + shown +
                "\") cannot be opened: its name is not valid UTF-8 text.\n";
    }
    return said;
}

// Says a refusal in a box as well when a display can be opened: a photo
// manager that starts the program shows no terminal. Only the program's name
// goes to the toolkit, whose start drops arguments it cannot read.
static void ShowRefusalBox(const std::string& text, char* program)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return;
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char* argv[] = {program, nullptr};
    bool started = false;
    {
        const wxLogNull quiet;  // no display: the terminal has the text already
        started = wxEntryStart(argc, argv);
    }
    if (!started)
        return;
    wxMessageDialog(nullptr, wxString::FromUTF8(text), "Error", wxOK | wxICON_ERROR).ShowModal();
    wxEntryCleanup();
}

int RunZintraApp(int argc, char** argv)
{
    if (const std::string refused = UnreadableArguments(argc, argv); !refused.empty()) {
        std::fputs(refused.c_str(), stderr);
        ShowRefusalBox(refused, argv[0]);
        return 2;
    }
    // The toolkit's own messages go to the standard error stream: its
    // default would put them in message boxes, and without a display that
    // aborts the program instead of saying that no display could be opened.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    auto app = std::make_unique<ZintraApp>();
    // The usage and a refused command line are answered before the toolkit
    // needs a display.
    const EarlyCommandLine early =
        ReadCommandLineEarly(argc, argv, [&app](wxCmdLineParser& parser) { app->OnInitCmdLine(parser); });
    switch (early.verdict) {
    case CommandLineVerdict::Usage:
        std::fputs(early.usage.c_str(), stdout);
        return 0;
    case CommandLineVerdict::Refused:
        std::fputs((early.error + early.usage).c_str(), stderr);
        return 2;
    case CommandLineVerdict::Run:
        break;
    }
    wxApp::SetInstance(app.release());
    return ExitStatus(wxEntry(argc, argv));
}

}  // namespace Zintra
