/*
 * Builds, for each test, a recording host with the sample picture loaded and a main window over
 * that host's current parameter set, and destroys both afterwards. TearDown destroys the window
 * and settles the toolkit before it releases the host, because the window was given the host's
 * pointer.
 */
#include "MainWindowFixture.h"

#include <filesystem>

#include "LayoutFixture.h"
#include "host/param/ParamControls.h"

void XvfbMainWindow::SetUp()
{
    if (!StartToolkit())
        GTEST_SKIP() << "no display: run under Xvfb (the AppWindow.XvfbMainWindow test does)";
    // A value the window refuses is a fault here, never a box to wait on.
    QV::Host::Param::SetInputErrorPresenter(
        [](wxWindow*, const wxString& message) { ADD_FAILURE() << "input error box: " << message; });
    const std::filesystem::path sample = std::filesystem::path(ZINTRA_SAMPLE_FOLDER) / "sample.jpg";
    host_ = std::make_unique<RecordingHost>();
    host_->AddFile(wxString::FromUTF8(sample.string()));
    // The set must exist before the window is built, which takes the host's current set.
    host_->EnsureParameters(0);
    window_ = new Zintra::ZintraUI(host_->GetCurrentParameters(), host_.get(), nullptr, wxID_ANY, "Zintra",
                                   wxPoint(0, 0));
}

void XvfbMainWindow::TearDown()
{
    if (window_) {
        window_->Destroy();
        SettleToolkit();
        window_ = nullptr;
    }
    host_.reset();
}
