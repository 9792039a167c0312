// One main-window layout in a frame on the (virtual) display, shared by the
// window tests; without a display they are skipped.
#pragma once

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/frame.h>

#include <string>

class XvfbLayout : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static wxWindow* Find(int id) { return frame_ ? wxWindow::FindWindowById(id, frame_) : nullptr; }
    static wxBookCtrlBase* Book(int id) { return dynamic_cast<wxBookCtrlBase*>(Find(id)); }
    // Lets the toolkit lay out and paint what is pending.
    static void Settle();
    // Saves what the display shows of the window as a PNG among the test's
    // artefacts; returns false if nothing could be saved.
    static bool SaveScreenshot(wxWindow* window, const std::string& name);

    static wxFrame* frame_;
};

// Toolkit windows made for a single test, without the main layout.
bool StartToolkit();
// Runs what the toolkit has pending (events, idle, deferred calls, paints).
void SettleToolkit();
