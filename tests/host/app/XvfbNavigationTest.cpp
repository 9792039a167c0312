// The previous and next image buttons, placed in a dialog's button row.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>

#include "TestAppHost.h"
#include "tests/host/param/ToolkitDisplay.h"

// One file adds no buttons. With two or more, "previous" is enabled except on the first file and
// "next" except on the last, as the four cases cover.
TEST(XvfbNavigation, ButtonsOnlyWithTwoFilesEnabledByPosition)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    ASSERT_TRUE(ZintraTest::ToolkitOnDisplay());
    {
        struct Case {
            int files;
            int current;
            bool added, previous, next;
        } cases[] = {{1, 0, false, false, false}, {2, 0, true, false, true}, {3, 1, true, true, true},
                     {3, 2, true, true, false}};
        for (const Case& c : cases) {
            ZintraTest::AppTestHost host;
            for (int i = 0; i < c.files; ++i)
                host.AddFile(wxString::Format("/p/%d.jpg", i));
            host.SelectFile(c.current);
            auto* frame = new wxFrame(nullptr, wxID_ANY, "navigation");
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxButton(frame, wxID_OK, "OK"));
            row->Add(new wxButton(frame, wxID_RESET, "Reset"));
            frame->SetSizer(row);
            // With a null parent the buttons are placed in the row holding Reset, and they come
            // first, ahead of OK and Reset.
            host.AddImageNavigationButtons(frame, nullptr);  // found through the Reset button
            // Looked up by fixed IDs. dynamic_cast yields nullptr when no window with the ID
            // exists, which is how the one-file case is detected.
            auto* previous = dynamic_cast<wxButton*>(frame->FindWindow(6006));
            auto* next = dynamic_cast<wxButton*>(frame->FindWindow(6007));
            ASSERT_EQ(previous != nullptr, c.added) << c.files;
            if (c.added) {
                ASSERT_NE(next, nullptr);
                EXPECT_EQ(row->GetItem(size_t(0))->GetWindow(), previous);
                EXPECT_EQ(row->GetItem(size_t(1))->GetWindow(), next);
                EXPECT_EQ(previous->GetLabel(), "<");
                EXPECT_EQ(previous->IsEnabled(), c.previous) << c.files << " " << c.current;
                EXPECT_EQ(next->IsEnabled(), c.next) << c.files << " " << c.current;
            }
            // Each case builds its own frame, and Destroy removes it together with its buttons.
            frame->Destroy();
        }
    }
}
