#include "app/shell/ZintraUIApp.h"

#include <wx/button.h>
#include <wx/menu.h>

#include "app/shell/ExitStatus.h"
#include "app/window/pages/GrowToFit.h"
#include "app/window/pages/LayoutBitmaps.h"
#include "host/app/BatchCheck.h"
#include "host/app/HostFolders.h"

namespace Zintra {

namespace {

constexpr int kPreviousImageId = 6006;
constexpr int kNextImageId = 6007;

wxArrayString ChooseImages(wxWindow* parent)
{
    return QV::Host::App::ChooseImageFiles(parent, "Open images", wxEmptyString, wxEmptyString);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ZintraUIApp, ZintraUI)
    EVT_BUTTON(kPreviousImageId, ZintraUIApp::OnPreviousImage)
    EVT_BUTTON(kNextImageId, ZintraUIApp::OnNextImage)
    EVT_BUTTON(wxID_OK, ZintraUIApp::OnOK)
    EVT_BUTTON(wxID_CANCEL, ZintraUIApp::OnCancel)
    EVT_CLOSE(ZintraUIApp::OnClose)
    EVT_MENU(wxID_OPEN, ZintraUIApp::OnOpenImages)
    EVT_MENU(wxID_EXIT, ZintraUIApp::OnQuit)
    EVT_MENU(wxID_ABOUT, ZintraUIApp::OnAbout)
wxEND_EVENT_TABLE()
// clang-format on

ZintraUIApp::ZintraUIApp(Parameters* set, ZintraPluginApp* host, wxWindow* parent, wxWindowID id,
                         const wxString& title, const wxPoint& position, const wxSize& size, long style)
    : ZintraUI(set, host, parent, id, title, position, size, style), app_(host), chooseFiles_(ChooseImages)
{
    app_->AddImageNavigationButtons(this, nullptr);
    buttonsAdded_ = app_->FileCount() >= 2;
    SetIcon(Pages::GetWindowIcon());

    auto* file = new wxMenu;
    file->Append(wxID_OPEN, "&Open\tCtrl-O", "Open images");
    // Ctrl-Q, not Ctrl-X: an accelerator on Ctrl-X would take Cut away from
    // every text field of the window.
    file->Append(wxID_EXIT, "E&xit\tCtrl-Q", "Quit this program");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About", "Show about dialog");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(new wxMenu, "&Edit");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

void ZintraUIApp::GoToFile(std::uint64_t index)
{
    QV::Host::Param::ViewerBase* viewer = GetViewer();
    viewer->CancelRender();
    viewer->WaitIdle();
    app_->GoToFile([viewer] { viewer->ResetViewAndSource(); }, index, FindWindow(kPreviousImageId),
                   FindWindow(kNextImageId));
}

void ZintraUIApp::OnPreviousImage(wxCommandEvent&)
{
    const std::uint64_t current = app_->GetCurrentIndex();
    if (current > 0)
        GoToFile(current - 1);
}

void ZintraUIApp::OnNextImage(wxCommandEvent&)
{
    const std::uint64_t current = app_->GetCurrentIndex();
    if (current + 1 < app_->FileCount())
        GoToFile(current + 1);
}

void ZintraUIApp::StopPreview() { Viewer().StopWorker(false); }

void ZintraUIApp::OnOK(wxCommandEvent&)
{
    if (batchRunning_)
        return;
    // A field left without Return: a valid number is taken as typed; one
    // that had to be corrected is shown first, and the next OK renders it.
    if (!CommitTypedValues())
        return;
    // Every file is checked while nothing is written yet, behind the
    // progress dialog; the user may go back to the window from here. The
    // window stays closed to a close box meanwhile, as during the render.
    batchRunning_ = true;
    if (!QV::Host::App::ConfirmBatch(*app_)) {
        batchRunning_ = false;
        return;
    }
    StopPreview();
    const QV::Host::App::BatchResult result = app_->RenderAll();
    SetExitReason(result == QV::Host::App::BatchResult::Failed ? ExitReason::Failed : ExitReason::Done);
    batchRunning_ = false;
}

void ZintraUIApp::Leave()
{
    StopPreview();
    SetExitReason(ExitReason::Done);
    if (app_->GetMainFrame() == this)
        app_->CloseMainFrame();
    else
        Destroy();
}

void ZintraUIApp::OnCancel(wxCommandEvent&) { Leave(); }

void ZintraUIApp::OnClose(wxCloseEvent& event)
{
    // The batch closes the window itself when it has ended; a close asked for
    // while it runs would destroy the window under the progress dialog.
    if (batchRunning_) {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    Leave();
}

void ZintraUIApp::OnQuit(wxCommandEvent&) { Close(true); }

void ZintraUIApp::OnAbout(wxCommandEvent&) { app_->ShowAbout(); }

void ZintraUIApp::OnOpenImages(wxCommandEvent&)
{
    const wxArrayString chosen = chooseFiles_ ? chooseFiles_(this) : wxArrayString();
    if (chosen.empty())
        return;
    const std::uint64_t before = app_->FileCount();
    QV::Host::App::AddFilesOnce(*app_, chosen);
    UpdateImageButtons(before);
}

void ZintraUIApp::UpdateImageButtons(std::uint64_t previousCount)
{
    bool added = false;
    if (app_->FileCount() >= 2 && !buttonsAdded_) {
        app_->AddImageNavigationButtons(this, nullptr);
        buttonsAdded_ = added = FindWindow(kPreviousImageId) != nullptr;
    }
    if (previousCount == 0) {
        // The first file opened into an empty window is shown fitted.
        QV::Host::Param::ViewerBase* viewer = GetViewer();
        viewer->CancelRender();
        viewer->WaitIdle();
        app_->InvalidateImageRect();
        viewer->ResetViewAndSource();
    }
    const std::uint64_t current = app_->GetCurrentIndex();
    if (wxWindow* previous = FindWindow(kPreviousImageId))
        previous->Enable(current > 0);
    if (wxWindow* next = FindWindow(kNextImageId))
        next->Enable(current + 1 < app_->FileCount());
    if (added)
        Pages::GrowToFit(this);  // the row is wider by two buttons
}

}  // namespace Zintra
