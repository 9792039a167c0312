// A main window with its live preview over a product host that has the
// sample picture open, made afresh for each test; without a display the
// tests are skipped.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ZintHost.h"
#include "app/window/ZintraUI.h"
#include "host/param/Parameters.h"

// The product host whose message boxes are recorded: a box here is a test's
// failure, never a dialog to wait on.
class RecordingHost : public Zintra::ZintHost {
public:
    std::vector<std::string> messages;

protected:
    int DisplayMessageBox(wxWindow*, const std::string& text, const std::string& title, unsigned) override
    {
        messages.push_back(title + ": " + text);
        ADD_FAILURE() << "message box " << title << ": " << text;
        return 1;
    }
};

class XvfbMainWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QV::Host::Param::Parameters& Set() { return *host_->GetCurrentParameters(); }
    const Zintra::ControlTriple& Row(std::uint64_t i) const { return window_->ControlTable().at(i); }
    // One update pass, as the frame runs it after a change.
    void Update() { window_->UpdateControls(); }

    std::unique_ptr<RecordingHost> host_;
    Zintra::ZintraUI* window_ = nullptr;
};
