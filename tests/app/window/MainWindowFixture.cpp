#include "MainWindowFixture.h"

#include <cstdlib>
#include <filesystem>

#include "LayoutFixture.h"

void XvfbMainWindow::SetUp()
{
    if (!StartToolkit())
        GTEST_SKIP() << "no display: run under Xvfb (the AppWindow.XvfbMainWindow test does)";
    const char* source = std::getenv("ZINTRA_SOURCE");
    const std::filesystem::path sample = std::filesystem::path(source ? source : ".") / "data" / "sample.jpg";
    host_ = std::make_unique<Zintra::ZintHost>();
    host_->AddFile(wxString::FromUTF8(sample.string()));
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
