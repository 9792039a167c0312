// The batch behind the real progress dialog on a display (the test command
// starts Xvfb for it; without a display the test is skipped).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "BatchTestHost.h"
#include "host/app/ProgressDialog.h"
#include "tests/host/param/ToolkitDisplay.h"
#include "tests/support/WaitFor.h"

using QV::Host::App::BatchResult;
using QV::Host::App::ProgressDialog;

namespace ZintraTest {
namespace {

// Records, for every box, whether the progress dialog was still up.
class DialogBatchHost : public InvertHost {
public:
    // Holds one entry per message box, in the order the boxes were shown; each is true when the
    // progress dialog still existed at that moment.
    std::vector<bool> dialogUpAtBox;

protected:
    int DisplayMessageBox(wxWindow* parent, const std::string& text, const std::string& title,
                          unsigned flags) override
    {
        // Recorded before forwarding, so the entry reflects the state at the moment the box was
        // requested.
        dialogUpAtBox.push_back(GetProgressDialog() != nullptr);
        return InvertHost::DisplayMessageBox(parent, text, title, flags);
    }
};

// Returns nullptr when there is no dialog or when it is not a ProgressDialog.
ProgressDialog* DialogOf(QV::Host::App::Host& host)
{
    return dynamic_cast<ProgressDialog*>(host.GetProgressDialog());
}

// Waits (on the batch's thread) until the GUI thread has set the flag.
bool AwaitCancel(const QV::Host::App::Host& host)
{
    // Returns WaitUntil's result, so false means the flag did not appear within its wait.
    return WaitUntil([&] { return host.IsCancelled(); });
}

void RunsToTheEnd()
{
    BatchFiles files;
    DialogBatchHost host;
    files.AddTo(host);
    host.SetMainFrame(new wxFrame(nullptr, wxID_ANY, "main"));
    // If the batch did not clear this flag first, it would end as Cancelled instead of Done.
    host.SetCancel(true);  // left from before: the batch clears it first
    std::vector<int> gaugeAtFile;
    // Runs on the batch's thread before each tile. Only the first tile of the second and third
    // files reads the gauge, which gives two readings.
    host.beforeTile = [&](std::uint64_t file, int tile) {
        if (tile != 0 || file == 0)
            return;
        // Queued behind the updates posted so far, so it runs after them;
        // the batch waits for it, so the counters they read are still those
        // of this moment.
        ProgressDialog* dialog = DialogOf(host);
        std::atomic<bool> read{false};
        dialog->CallAfter([&gaugeAtFile, &read, dialog] {
            gaugeAtFile.push_back(dialog->GetGauge()->GetValue());
            read.store(true);
        });
        EXPECT_TRUE(WaitUntil([&] { return read.load(); })) << "waited for the dialog to read its gauge";
    };
    EXPECT_EQ(host.RunWithProgress(), BatchResult::Done);
    for (const auto& path : files.paths)
        EXPECT_TRUE(HoldsInvertedFixture(path));
    // With three files, the readings are one third and two thirds of 1000, truncated.
    EXPECT_EQ(gaugeAtFile, (std::vector<int>{333, 666}));
    // After a run that finishes, the main frame and the dialog are both gone and no message box
    // was shown.
    EXPECT_EQ(host.GetMainFrame(), nullptr);
    EXPECT_EQ(host.GetProgressDialog(), nullptr);
    EXPECT_TRUE(host.Boxes().empty());
}

void CancelsDuringTheSecondFile(bool byCloseBox)
{
    SCOPED_TRACE(byCloseBox ? "close box" : "Cancel button");
    BatchFiles files;
    DialogBatchHost host;
    files.AddTo(host);
    bool modalWhileCancelling = false;
    wxString textWhileCancelling;
    bool cancelSeen = false;
    host.beforeTile = [&](std::uint64_t file, int tile) {
        // Acts in the second file's second tile, when the first file is already written and the
        // second is only partly rendered.
        if (file != 1 || tile != 1)
            return;
        ProgressDialog* dialog = DialogOf(host);
        // Runs on the GUI thread. Meanwhile the batch thread waits in AwaitCancel for the flag, so
        // the worker stays inside this tile while the dialog reacts.
        dialog->CallAfter([&, dialog] {
            if (byCloseBox) {
                dialog->Close();
            } else {
                wxWindow* button = dialog->FindWindow(wxID_CANCEL);
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(button);
                // A click is simulated by processing a wxEVT_BUTTON event whose source is the
                // dialog's own Cancel button.
                button->ProcessWindowEvent(click);
            }
            // The worker is still in this tile: the dialog must stay up.
            modalWhileCancelling = dialog->IsModal();
            textWhileCancelling = dialog->GetText()->GetLabel();
        });
        cancelSeen = AwaitCancel(host);
    };
    EXPECT_EQ(host.RunWithProgress(), BatchResult::Cancelled);
    EXPECT_TRUE(cancelSeen);
    EXPECT_TRUE(modalWhileCancelling);
    EXPECT_EQ(textWhileCancelling, "Cancelling...");
    EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
    EXPECT_TRUE(files.Unchanged(1));
    EXPECT_TRUE(files.Unchanged(2));
    // Once the dialog has closed the user is told which files were written.
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Zintra");
    const std::string& told = boxes[0].text;
    // The message lists the written file before "left unchanged" and the untouched files after it.
    // The find comparisons check that order.
    const std::size_t unchangedAt = told.find("left unchanged");
    ASSERT_NE(unchangedAt, std::string::npos) << told;
    EXPECT_LT(told.find(files.paths[0].string()), unchangedAt) << told;
    EXPECT_GT(told.find(files.paths[1].string()), unchangedAt) << told;
    EXPECT_GT(told.find(files.paths[2].string()), unchangedAt) << told;
}

void ShowsAFailureOnceTheDialogHasClosed()
{
    BatchFiles files;
    DialogBatchHost host;
    files.AddTo(host);
    // Throws before every tile of the second file. The batch must report Failed and name that
    // file, leave the third untouched, and show the box only once the dialog is gone.
    host.beforeTile = [](std::uint64_t file, int) {
        if (file == 1)
            throw std::bad_alloc();
    };
    EXPECT_EQ(host.RunWithProgress(), BatchResult::Failed);
    EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
    EXPECT_TRUE(files.Unchanged(1));
    EXPECT_TRUE(files.Unchanged(2));
    const std::vector<ShownBox> boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_NE(boxes[0].text.find("Out of memory"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(files.paths[1].string()), std::string::npos) << boxes[0].text;
    EXPECT_EQ(host.dialogUpAtBox, std::vector<bool>{false});
}

// The inner scope destroys the first host before a new one reads the same settings file. The 42 in
// slot 0 must therefore have been stored by RenderAll.
void RenderAllStoresTheSetBeforeTheBatch()
{
    BatchFiles files;
    const std::filesystem::path settings = files.folder / "settings.txt";
    {
        DialogBatchHost host;
        files.AddTo(host);
        host.SetRegistryPrefix("Software\\BatchTest\\");
        host.SetSettingsFile(settings);
        host.EnsureParameters(0);
        host.GetCurrentParameters()->SetIntRaw(42, 0);
        EXPECT_EQ(host.RenderAll(), BatchResult::Done);
        for (const auto& path : files.paths)
            EXPECT_TRUE(HoldsInvertedFixture(path));
        EXPECT_TRUE(host.Boxes().empty());
    }
    DialogBatchHost next;
    next.SetRegistryPrefix("Software\\BatchTest\\");
    next.SetSettingsFile(settings);
    next.EnsureParameters(0);
    EXPECT_EQ(next.GetCurrentParameters()->GetIntRaw(0), 42);
}

TEST(XvfbBatch, TheProgressDialogRunsCancelsAndReports)
{
    // Without a display the test is skipped. With one, the toolkit must start on it.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under Xvfb (tools/test.sh does)";
    ASSERT_TRUE(ZintraTest::ToolkitOnDisplay());
    RunsToTheEnd();
    CancelsDuringTheSecondFile(false);
    CancelsDuringTheSecondFile(true);
    ShowsAFailureOnceTheDialogHasClosed();
    RenderAllStoresTheSetBeforeTheBatch();
}

}  // namespace
}  // namespace ZintraTest
