// The application host: parameter sets, the picture rectangle, progress
// folding, cancellation, messages and the flag-to-style table.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestAppHost.h"
#include "host/system/AlignedBuffer.h"
#include "host/system/Exception.h"
#include "host/system/LargeBlockCache.h"
#include "host/system/MessageBox.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::App::HostAdapter;
using QV::Host::App::Rect;
using ZintraTest::AppTestHost;

namespace {

// Three files, the last with a non-ASCII name, so FilePath has to give back the same UTF-8 text;
// none of the files exists on disk.
void AddThreeFiles(AppTestHost& host)
{
    host.AddFile("a.png");
    host.AddFile("b.png");
    host.AddFile(wxString::FromUTF8("c ü.png"));
}

// Counts how often the host posts an update to its progress dialog; the counter is atomic so a
// count raised on another thread can be read without a data race.
class CountingDialog : public QV::Host::App::ProgressUpdates {
public:
    void PostUpdate() override { ++updates; }
    std::atomic<int> updates{0};
};

}  // namespace

TEST(AppHost, SharedSetIsTheSameForEveryFile)
{
    AppTestHost host;
    AddThreeFiles(host);
    host.InitParameterSets();
    // One slot per added file, though in shared mode only one set is made for all three.
    EXPECT_EQ(host.ParameterSlots(), 3u);
    auto* set = host.GetCurrentParameters();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Count(), 2u);
    // The value set here must still be in place after the move to file 2, because the same object
    // stays current.
    set->SetInt(42, 0);
    host.SelectFile(2);
    EXPECT_EQ(host.GetCurrentIndex(), 2u);
    EXPECT_EQ(host.GetCurrentParameters(), set);
    EXPECT_EQ(host.GetParameterSet(2), nullptr);  // no further set is made
    // Counts how often the host defined a parameter set: one, however many files are selected.
    EXPECT_EQ(host.definitions, 1);
    EXPECT_EQ(host.FilePath(2), "c ü.png");
    // An index past the last file gives an empty path instead of failing.
    EXPECT_EQ(host.FilePath(3), "");
    host.SelectFile(7);  // out of range: nothing changes
    EXPECT_EQ(host.GetCurrentIndex(), 2u);
}

TEST(AppHost, MovingToAnotherFileLetsGoOfThePlaneBlocksKeptForTheLastOne)
{
    namespace S = QV::Host::System;
    AppTestHost host;
    AddThreeFiles(host);
    host.InitParameterSets();
    // Just above kKeptBlockMinimum, so the freed buffer is large enough to be kept for reuse.
    const std::uint64_t size = S::kKeptBlockMinimum + 4096;
    { S::AlignedBuffer freed(size); }  // kept for reuse (outside sanitizer builds)
    host.SelectFile(0);                // the file in use: nothing changes
    host.SelectFile(1);
    // The move to file 1 emptied the kept blocks, so nothing of this size can be taken back; where
    // blocks are never kept the result is null as well.
    EXPECT_EQ(S::TakeKeptBlock(size), nullptr);
}

TEST(AppHost, PerFileSetsKeepTheirOwnValuesAndTheLiveObjectMoves)
{
    AppTestHost host;
    // Must be set before InitParameterSets, which decides between one shared set and one set per
    // file.
    host.perFile = true;
    AddThreeFiles(host);
    host.InitParameterSets();
    auto* live = host.GetCurrentParameters();
    live->SetInt(11, 0);

    host.SelectFile(1);  // the new file's set starts from the current values
    EXPECT_EQ(host.GetCurrentParameters(), live);
    EXPECT_EQ(live->GetInt(0), 11);
    live->SetInt(22, 0);
    ASSERT_NE(host.GetParameterSet(0), nullptr);
    // The set stored for file 0 is a separate object that kept 11, while the live object goes on
    // with file 1's values.
    EXPECT_NE(host.GetParameterSet(0), live);
    EXPECT_EQ(host.GetParameterSet(0)->GetInt(0), 11);

    // Moving back copies file 0's stored values into the live object and stores file 1's 22 in its
    // own slot.
    host.SelectFile(0);
    EXPECT_EQ(host.GetCurrentParameters(), live);
    EXPECT_EQ(live->GetInt(0), 11);
    EXPECT_EQ(host.GetParameterSet(1)->GetInt(0), 22);
    // Two definitions for the two files visited and two selections for the two moves; file 2 was
    // never visited.
    EXPECT_EQ(host.definitions, 2);
    EXPECT_EQ(host.selections, 2);
}

TEST(AppHost, NewSetsReadTheStoredValues)
{
    ZintraTest::TempFolder folder;
    const auto file = folder.Path() / "settings.conf";
    {
        AppTestHost writer;
        writer.InitParameterSets();
        writer.GetCurrentParameters()->SetInt(77, 0);
        // The writer saves under the same prefix and file that the second host is given below.
        ASSERT_TRUE(writer.GetCurrentParameters()->SaveToRegistry("Software\\Quorvel\\Zintra\\", file));
    }
    AppTestHost host;
    // Prefix and settings file are set before InitParameterSets, so the new set is filled from the
    // stored values when it is made.
    host.SetRegistryPrefix("Software\\Quorvel\\Zintra\\");
    host.SetSettingsFile(file);
    host.InitParameterSets();
    EXPECT_EQ(host.GetCurrentParameters()->GetInt(0), 77);
}

// The expected scale is the smaller of the window-to-picture ratios in width and height: 1000 x
// 500 in 500 x 500 gives min(0.5, 1) = 0.5, 100 x 100 in 300 x 200 gives min(3, 2) = 2, and a side
// of zero counts as a ratio of 1, so 0 x 0 gives 1.
TEST(AppHost, FitScaleTable)
{
    struct Case {
        Rect picture, window;
        float scale;
    } cases[] = {
        {{0, 0, 1000, 500}, {0, 0, 500, 500}, 0.5f},
        {{0, 0, 500, 1000}, {0, 0, 500, 500}, 0.5f},
        {{0, 0, 100, 100}, {0, 0, 300, 200}, 2.0f},
        {{0, 0, 0, 100}, {0, 0, 300, 50}, 0.5f},   // no width: 1 in that direction
        {{0, 0, 0, 0}, {0, 0, 300, 50}, 1.0f},
    };
    for (const Case& c : cases) {
        AppTestHost host;
        // Index 0 is the current file of a new host, so the rectangle is taken.
        host.SetImageRect(c.picture, 0);
        EXPECT_FLOAT_EQ(host.GetFitScale(c.window), c.scale);
    }
}

TEST(AppHost, PictureRectangleBelongsToTheCurrentFile)
{
    AppTestHost host;
    AddThreeFiles(host);
    host.InitParameterSets();
    host.SetImageRect(Rect{0, 0, 30, 20}, 1);  // not the current file
    host.SetImageRect(Rect{0, 0, 10, 5}, 0);
    // The rectangle given for file 1 was ignored, since file 1 was not current.
    EXPECT_EQ(host.GetImageRect(), (Rect{0, 0, 10, 5}));
    host.SelectFile(1);  // forgets it; the file cannot be read, so it is empty
    EXPECT_EQ(host.GetImageRect(), Rect{});
}

TEST(AppHost, ProgressFoldsThroughTheLevels)
{
    AppTestHost host;
    CountingDialog dialog;
    host.SetProgressDialog(&dialog);
    std::uint64_t done = 0, total = 0;

    host.Progress(0, 7, 0);  // no total: 0 of 1
    host.GetProgress(done, total);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(total, 1u);

    // Three files, the second cut into four tiles, tile 2 half done.
    host.Level(3) = {1, 3, 1, false};
    host.Level(2) = {2, 4, 1, false};
    host.Progress(0, 5, 10);
    host.GetProgress(done, total);
    // Each level counts its index in thousands and adds the level below scaled to 1000: level 0 at
    // 5 of 10 is 500, level 2 gives 2 x 1000 + 500 = 2500 of 4000, and level 3 gives 1 x 1000 +
    // 2500 x 1000 / 4000 = 1625 of 3000.
    EXPECT_EQ(done, 1625u);
    EXPECT_EQ(total, 3000u);
    const int updates = dialog.updates;
    host.Progress(0, 5, 10);  // unchanged: no update
    EXPECT_EQ(dialog.updates, updates);

    host.Level(2).index = 4;  // index at its count: done = total
    done = 5, total = 10;
    host.FoldProgress(done, total);
    // With the index at its count, level 2's done is its whole 4000 and level 0's 5 of 10 is
    // dropped, so level 3 gets 4000 x 1000 / 4000 + 1000 = 2000.
    EXPECT_EQ(done, (4000u * 1000 / 4000) + 1000);
    EXPECT_EQ(total, 3000u);

    host.Progress(2, 1, 2);  // only level 0 is stored
    host.GetProgress(done, total);
    // Progress at level 2 leaves the stored value alone, so the earlier 1625 is read back.
    EXPECT_EQ(done, 1625u);
}

TEST(AppHost, TicksWithoutTotalCountAndCancelThrows)
{
    AppTestHost host;
    CountingDialog dialog;
    host.SetProgressDialog(&dialog);
    host.Tick(0, 0, 0);
    host.Tick(0, 0, 0);
    host.Tick(1, 0, 0);
    std::uint64_t done = 0, total = 0;
    host.GetProgress(done, total);
    // Three ticks, but only the two at level 0 are counted, each posting one update.
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(dialog.updates, 2);

    host.SetCancel(true);
    // Once cancel is set, both Tick and Progress throw instead of returning.
    EXPECT_THROW(host.Tick(0, 0, 0), QV::Interrupted);
    EXPECT_THROW(host.Progress(1, 0, 0), QV::Interrupted);

    // Through the effect's adapter the cancellation arrives as its own type.
    HostAdapter adapter(&host);
    // Through the adapter the same cancellation is thrown as Plugin::Interrupted, not
    // QV::Interrupted.
    EXPECT_THROW(adapter.Tick(nullptr, 0, 0), Plugin::Interrupted);
    EXPECT_THROW(adapter.Progress(nullptr, 1, 2), Plugin::Interrupted);
}

TEST(AppHost, PreviewModeForwardsToTheSinkAndNeverThrows)
{
    struct Sink : QV::Host::ProxyProgress {
        void Tick(int, std::uint64_t, std::uint64_t) override { ++ticks; }
        void Progress(int level, std::uint64_t d, std::uint64_t t) override
        {
            lastLevel = level, done = d, total = t;
        }
        int ticks = 0, lastLevel = -1;
        std::uint64_t done = 0, total = 0;
    } sink;
    AppTestHost host;
    host.SetPreviewMode(true);
    // Cancel is set, yet in preview mode none of the calls below throws.
    host.SetCancel(true);
    host.Tick(0, 0, 0);  // no sink: nothing
    host.SetProgressSink(&sink);
    host.Level(2) = {1, 2, 1, false};
    host.Tick(0, 1, 2);
    host.Progress(0, 1, 4);
    // The tick made before the sink was set went nowhere, so only one reached it.
    EXPECT_EQ(sink.ticks, 1);
    // Level 2 at 1 of 2 with level 0 at 1 of 4: 1 x 1000 + 250 = 1250 of 2 x 1000 = 2000, passed
    // on to the sink.
    EXPECT_EQ(sink.done, 1250u);
    EXPECT_EQ(sink.total, 2000u);
    std::uint64_t done = 9, total = 9;
    host.GetProgress(done, total);
    // In preview mode progress goes only to the sink, so the host's own total stays 0.
    EXPECT_EQ(total, 0u);
}

TEST(AppHost, MessagesQueueWhileADialogIsUpAndShowAsOneText)
{
    AppTestHost host;
    CountingDialog dialog;
    host.SetProgressDialog(&dialog);
    // While a dialog is set, messages are queued and answered with 0 without opening a box.
    EXPECT_EQ(host.ShowMessage("first", "Error", 1), 0);
    EXPECT_EQ(host.ShowMessage("second", "Error", 1), 0);
    EXPECT_TRUE(host.Boxes().empty());

    host.SetProgressDialog(nullptr);
    // Clearing the dialog first lets the queue be shown, with the texts joined by line breaks in
    // one box.
    host.ReportPendingError();
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "first\nsecond");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].flags, 1u);
    host.ReportPendingError();  // nothing left
    EXPECT_EQ(host.Boxes().size(), 1u);

    // The answer the test host's box gives; with no dialog set, ShowMessage returns it.
    host.boxAnswer = 3;
    EXPECT_EQ(host.ShowMessage("Sure?", "Question", 0x2 | 0x4000), 3);
}

TEST(AppHost, MessagesFromOtherThreadsAreQueuedNeverShown)
{
    // Workers report while the GUI thread takes and shows the texts; every
    // text arrives exactly once and no box is opened off the GUI thread.
    AppTestHost host;
    constexpr int kThreads = 4, kMessages = 50;
    std::atomic<int> zeroAnswers{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kMessages; ++i) {
                // Off the GUI thread a message is queued and answered with 0.
                if (host.ShowMessage("w" + std::to_string(t) + "-" + std::to_string(i), "Error", 1) == 0)
                    ++zeroAnswers;
                // Progress calls between the messages take the host lock too, so queueing and
                // progress contend.
                host.Progress(0, std::uint64_t(i), kMessages);
            }
        });
    std::string seen;
    for (int round = 0; round < 20; ++round)
        seen += host.TakeMessages() + "\n";
    for (auto& w : workers)
        w.join();
    // A last drain after the joins picks up whatever the workers queued after the rounds.
    seen += host.TakeMessages() + "\n";
    EXPECT_EQ(zeroAnswers, kThreads * kMessages);
    EXPECT_TRUE(host.Boxes().empty());
    // Each text is looked for with a following line break, so w0-1 is not matched inside w0-10;
    // each drained batch was ended with a break for this.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kMessages; ++i)
            EXPECT_NE(seen.find("w" + std::to_string(t) + "-" + std::to_string(i) + "\n"), std::string::npos)
                << t << " " << i;
}

TEST(AppHost, ReportPendingErrorDoesNotHoldTheLockWhileTheBoxIsUp)
{
    // The box (stood in for here) waits until a worker has reported progress,
    // which takes the host lock: with the lock held this would never end.
    struct WaitingHost : AppTestHost {
        int DisplayMessageBox(wxWindow*, const std::string&, const std::string&, unsigned) override
        {
            // Progress on another thread takes the host lock and join waits for it, so if
            // ReportPendingError held the lock here the test would hang.
            std::thread worker([this] { Progress(0, 1, 2); });
            worker.join();
            return 1;
        }
    } host;
    host.AppendMessage("failed");
    host.ReportPendingError();
    std::uint64_t done = 0, total = 0;
    host.GetProgress(done, total);
    // A total of 2 shows that the worker's progress got through while the box was up.
    EXPECT_EQ(total, 2u);
}

// OK outranks Yes/No when both flags are given, and answers map OK and Yes to 1, Cancel to 2 and
// No to 3, the numbers the batch tests use as boxAnswer.
TEST(MessageBoxStyle, FlagsMapToButtonsDefaultsAndIcons)
{
    using QV::Host::System::MessageBoxStyle;
    struct Case {
        unsigned flags;
        long style;
    } cases[] = {
        {0x1, wxOK | wxICON_NONE},
        {0x1 | 0x4, wxOK | wxCANCEL | wxICON_NONE},
        {0x1 | 0x2 | 0x4, wxOK | wxCANCEL | wxICON_NONE},
        {0x2, wxYES_NO | wxYES_DEFAULT | wxICON_NONE},
        {0x2 | 0x20, wxYES_NO | wxNO_DEFAULT | wxICON_NONE},
        {0x2 | 0x4, wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_NONE},
        {0x1 | 0x1000 | 0x2000, wxOK | wxICON_WARNING},
        {0x1 | 0x2000 | 0x8000, wxOK | wxICON_ERROR},
        {0x1 | 0x8000 | 0x4000, wxOK | wxICON_INFORMATION},
        {0x2 | 0x4000, wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION},
    };
    // The flags are printed in hex on a failure.
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxStyle(c.flags), c.style) << std::hex << c.flags;

    using QV::Host::System::MessageBoxAnswer;
    EXPECT_EQ(MessageBoxAnswer(wxID_OK), 1);
    EXPECT_EQ(MessageBoxAnswer(wxID_YES), 1);
    EXPECT_EQ(MessageBoxAnswer(wxID_CANCEL), 2);
    EXPECT_EQ(MessageBoxAnswer(wxID_NO), 3);
}
