// The batch without a window: every file rendered and written back, the
// progress a dialog would show, and what cancellation and failures leave.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "BatchTestHost.h"
#include "host/app/ProgressDialog.h"
#include "host/app/TileGrid.h"

using QV::Host::App::BatchResult;
using QV::Host::App::GaugeFor;
using QV::Host::App::GaugeStep;
using QV::Host::App::Rect;
using QV::Host::App::TileGrid;

namespace ZintraTest {

::testing::AssertionResult HoldsInvertedFixture(const std::filesystem::path& path)
{
    // The fixture holds 16-bit channels, while the saved file holds 8-bit ones, so each expected
    // value is the high byte inverted; a red of 0x8040 gives 0x80 = 128, so 127 is expected.
    const QV::Host::Files::Bitmap saved = LoadBitmap(path);
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 want = FixturePixel(x, y);
            const Rgb8 got = PixelOf(saved.get(), x, y);
            if (got.r != 255 - (want.r >> 8) || got.g != 255 - (want.g >> 8) || got.b != 255 - (want.b >> 8))
                return ::testing::AssertionFailure() << path << " at (" << x << ", " << y << "): " << got.r << " "
                                                     << got.g << " " << got.b;
        }
    // Success is reached only when all pixels of the fixture's size match; the first mismatch
    // returns with its position and colour.
    return ::testing::AssertionSuccess();
}

namespace {

// Stands in for the dialog: records the gauge a dialog would show at each
// update, and the result.
class RecordingDialog : public QV::Host::App::ProgressUpdates {
public:
    // The host is held by reference, so each test detaches the dialog with
    // SetProgressDialog(nullptr) once RunBatch returns.
    explicit RecordingDialog(QV::Host::App::Host& host) : host_(host) {}
    // Reads the host's counters at each update; only Set steps add to the gauge, while Keep and
    // Pulse steps are still counted in updates.
    void PostUpdate() override
    {
        std::uint64_t done = 0, total = 0;
        host_.GetProgress(done, total);
        const GaugeStep step = GaugeFor(done, total);
        if (step.kind == GaugeStep::Set)
            gauge.push_back(step.value);
        ++updates;
        // Copied after every update, so once the batch ends it holds the result as it stood at the
        // final update; a match with result shows SetResult came before that update.
        resultBeforeLastUpdate = result;
    }
    void SetResult(int value) override { result = value; }

    std::vector<int> gauge;
    int updates = 0;
    int result = 0;
    int resultBeforeLastUpdate = 0;

private:
    QV::Host::App::Host& host_;
};

// Each case gives a picture rectangle as {x0, y0, x1, y1}, a requested tile size and the tile
// count expected; for example {-7, 3, 20, 40} with 8 by 5 tiles is 27 by 37 pixels, so 4 columns
// and 8 rows make 32 tiles.
TEST(TileGrid, CoversEveryPixelOnceInRowOrder)
{
    struct Case {
        Rect picture;
        std::int64_t tileWidth, tileHeight;
        std::size_t tiles;
    };
    const Case cases[] = {
        {{0, 0, 1025, 1024}, 1024, 1024, 2},  // the second tile one pixel wide
        {{0, 0, 1024, 1024}, 1024, 1024, 1},
        {{0, 0, 1024, 1025}, 1024, 1024, 2},
        {{0, 0, 24, 16}, 10, 10, 6},
        {{-7, 3, 20, 40}, 8, 5, 32},          // an origin away from zero
        {{0, 0, 5, 3}, 100, 100, 1},          // one tile larger than the picture
        {{0, 0, 3, 2}, 1, 1, 6},
        {{0, 0, 3, 2}, 0, -4, 6},             // sizes below 1 count as 1
        {{0, 0, 0, 10}, 4, 4, 0},
        {{5, 5, 5, 9}, 4, 4, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> tiles = TileGrid(c.picture, c.tileWidth, c.tileHeight);
        ASSERT_EQ(tiles.size(), c.tiles) << c.picture.x1 << " x " << c.picture.y1;
        // One counter per picture pixel, with width and height clamped at zero so the empty
        // pictures give an empty vector rather than a negative size.
        std::vector<int> cover(static_cast<std::size_t>(std::max<std::int64_t>(0, c.picture.Width()) *
                                                        std::max<std::int64_t>(0, c.picture.Height())));
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const Rect& t = tiles[k];
            EXPECT_FALSE(t.Empty());
            EXPECT_TRUE(Rect::Contains(c.picture, t));
            if (k > 0) {  // rows top to bottom, left to right inside a row
                const Rect& p = tiles[k - 1];
                // A tile either follows its neighbour in the same row, starting at that tile's
                // right edge, or opens the next row at the picture's left edge and at the previous
                // row's bottom.
                EXPECT_TRUE((t.y0 == p.y0 && t.x0 == p.x1) || (t.y0 == p.y1 && t.x0 == c.picture.x0));
            }
            for (std::int64_t y = t.y0; y < t.y1; ++y)
                for (std::int64_t x = t.x0; x < t.x1; ++x)
                    ++cover[(y - c.picture.y0) * c.picture.Width() + (x - c.picture.x0)];
        }
        // Every count must be exactly one: a gap would leave a zero and an overlap a two.
        for (int n : cover)
            ASSERT_EQ(n, 1);
    }
    // The 1025-pixel-wide picture must end in a tile one column wide, from x = 1024 to 1025.
    const std::vector<Rect> wide = TileGrid({0, 0, 1025, 1024}, 1024, 1024);
    EXPECT_EQ(wide[1], (Rect{1024, 0, 1025, 1024}));
}

TEST(TileGrid, FarTilesDoNotWrapAtTheEndOfTheCoordinateRange)
{
    // The picture is 255 pixels wide and ends at 0x7fffffff; the second tile starts at 0x7fffffc8,
    // and adding 200 to that would pass the end of the 32-bit range, so the tile must be clipped
    // to the picture's edge, 55 pixels wide.
    const Rect picture{0x7fffff00, 0, 0x7fffffff, 1};
    const std::vector<Rect> tiles = TileGrid(picture, 200, 200);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[1], (Rect{0x7fffffc8, 0, 0x7fffffff, 1}));
}

// The cases show how a counter pair maps to a gauge step: 0 of 0 keeps the gauge, a count with no
// total pulses, done below total sets done * 1000 / total truncated (2000 of 3000 gives 666), and
// done at or past total keeps the gauge.
TEST(ProgressGauge, StepsForCounterPairs)
{
    struct Case {
        std::uint64_t done, total;
        GaugeStep::Kind kind;
        int value;
    };
    const Case cases[] = {
        {0, 0, GaugeStep::Keep, 0},    {3, 0, GaugeStep::Pulse, 0},  {0, 3000, GaugeStep::Set, 0},
        {1000, 3000, GaugeStep::Set, 333}, {2000, 3000, GaugeStep::Set, 666}, {2999, 3000, GaugeStep::Set, 999},
        {3000, 3000, GaugeStep::Keep, 0}, {4000, 3000, GaugeStep::Keep, 0},
    };
    for (const Case& c : cases) {
        const GaugeStep step = GaugeFor(c.done, c.total);
        EXPECT_EQ(step.kind, c.kind) << c.done << " of " << c.total;
        if (c.kind == GaugeStep::Set) {
            EXPECT_EQ(step.value, c.value) << c.done << " of " << c.total;
        }
    }
}

TEST(Batch, RendersEveryFileAndReportsProgressAfterEach)
{
    BatchFiles files;
    InvertHost host;
    files.AddTo(host);
    RecordingDialog dialog(host);
    host.SetProgressDialog(&dialog);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> atFileStart;
    // The hook runs before each tile, so tile 0 marks the start of a file; the counters are
    // recorded there.
    host.beforeTile = [&](std::uint64_t, int tile) {
        if (tile == 0) {
            std::uint64_t done = 0, total = 0;
            host.GetProgress(done, total);
            atFileStart.emplace_back(done, total);
        }
    };
    EXPECT_EQ(host.RunBatch(), BatchResult::Done);
    host.SetProgressDialog(nullptr);

    for (const auto& path : files.paths)
        EXPECT_TRUE(HoldsInvertedFixture(path));
    ASSERT_EQ(atFileStart.size(), 3u);
    // Before the first file finishes, the host reports 0 of 0, which GaugeFor treats as Keep; the
    // later starts read one and two thirds of 1000.
    EXPECT_EQ(atFileStart[0], (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_EQ(GaugeFor(atFileStart[1].first, atFileStart[1].second).value, 333);
    EXPECT_EQ(GaugeFor(atFileStart[2].first, atFileStart[2].second).value, 666);
    // Six tiles a file: the gauge moves within each file and never back.
    EXPECT_GT(dialog.gauge.size(), 6u);
    for (std::size_t k = 1; k < dialog.gauge.size(); ++k)
        EXPECT_LE(dialog.gauge[k - 1], dialog.gauge[k]);
    // The dialog receives 1 for a batch that is done and -1 for one that is cancelled or failed.
    EXPECT_EQ(dialog.result, 1);
    EXPECT_EQ(dialog.resultBeforeLastUpdate, 1);  // the last update carries the result
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(host.GetBatchResult(), BatchResult::Done);
    EXPECT_EQ(host.CancelledBatchText(), "");
}

TEST(Batch, CancelLeavesTheFilesNotFinishedUntouched)
{
    struct Case {
        const char* name;
        bool beforeStart;
        bool firstWritten;
    };
    // In the first case, cancel is raised while the second file is being rendered, so only the
    // first file is written; in the second, cancel is set before RunBatch, so the hook never fires
    // and nothing is written.
    for (const Case c : {Case{"during the second file", false, true}, Case{"before the start", true, false}}) {
        SCOPED_TRACE(c.name);
        BatchFiles files;
        InvertHost host;
        files.AddTo(host);
        RecordingDialog dialog(host);
        host.SetProgressDialog(&dialog);
        host.beforeTile = [&](std::uint64_t file, int tile) {
            if (file == 1 && tile == 2)
                host.SetCancel(true);
        };
        if (c.beforeStart)
            host.SetCancel(true);
        EXPECT_EQ(host.RunBatch(), BatchResult::Cancelled);
        host.SetProgressDialog(nullptr);
        if (c.firstWritten) {
            EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
        } else {
            EXPECT_TRUE(files.Unchanged(0));
        }
        EXPECT_TRUE(files.Unchanged(1));
        EXPECT_TRUE(files.Unchanged(2));
        EXPECT_EQ(host.TakeMessages(), "");  // a cancellation is no error
        // The user is told which files were written and which were not.
        const std::string told = host.CancelledBatchText();
        // The message lists the written files before "left unchanged" and the others after it, so
        // each path's position tells which group it is in.
        const std::size_t writtenAt = told.find("written back"), unchangedAt = told.find("left unchanged");
        ASSERT_NE(unchangedAt, std::string::npos) << told;
        EXPECT_EQ(writtenAt != std::string::npos, c.firstWritten) << told;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t at = told.find(files.paths[k].string());
            ASSERT_NE(at, std::string::npos) << told;
            EXPECT_EQ(at < unchangedAt, k == 0 && c.firstWritten) << told;
        }
        EXPECT_EQ(dialog.result, -1);
        EXPECT_EQ(dialog.resultBeforeLastUpdate, -1);
        // No file beyond the three originals may remain in the folder after a cancelled batch.
        EXPECT_EQ(FolderContents(files.folder.Path()), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    }
}

TEST(Batch, AFailureEndsTheBatchAndIsQueuedWithTheFilesName)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string text;
    };
    // Each kind of throw must map to its text: a bad_alloc to "Out of memory", an int to "Unknown
    // error", and texts and exceptions carrying messages to those messages.
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"a thrown text", [] { throw std::string("The filter broke"); }, "The filter broke"},
        {"a standard exception", [] { throw std::runtime_error("Bad radius"); }, "Bad radius"},
        {"the host's exception", [] { throw QV::Exception("Plane too small"); }, "Plane too small"},
        {"a sentence of its own",
         [] { throw QV::Exception("The picture is too small for this style."); },
         "too small for this style. The file is unchanged."},
        {"anything else", [] { throw 7; }, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFiles files;
        InvertHost host;
        files.AddTo(host);
        RecordingDialog dialog(host);
        host.SetProgressDialog(&dialog);
        // Throwing from the hook makes the exception leave RenderTile in the middle of the second
        // file, after the first file has been written.
        host.beforeTile = [&](std::uint64_t file, int tile) {
            if (file == 1 && tile == 3)
                c.raise();
        };
        EXPECT_EQ(host.RunBatch(), BatchResult::Failed);
        host.SetProgressDialog(nullptr);
        EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
        EXPECT_TRUE(files.Unchanged(1));
        EXPECT_TRUE(files.Unchanged(2));
        const std::string text = host.TakeMessages();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(text.find(files.paths[1].string()), std::string::npos) << text;
        // A message that already ends in a full stop must not get a second one when "The file is
        // unchanged." is appended.
        EXPECT_EQ(text.find(".."), std::string::npos) << text;
        // The file the batch never reached is named as left unchanged; the
        // one written before the failure is not.
        EXPECT_NE(text.find("not rendered and are unchanged:\n" + files.paths[2].string()), std::string::npos)
            << text;
        EXPECT_EQ(text.find(files.paths[0].string()), std::string::npos) << text;
        // The failure is queued for TakeMessages rather than shown as a box.
        EXPECT_TRUE(host.Boxes().empty());  // queued, not shown
        EXPECT_EQ(dialog.result, -1);
    }
}

TEST(Batch, AFileThatCannotBeLoadedIsAFailureNamingIt)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
        {"emptied", [](const std::filesystem::path& p) { WriteBytes(p, ""); }},
        {"not a picture", [](const std::filesystem::path& p) { WriteBytes(p, std::string(300, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFiles files;
        InvertHost host;
        files.AddTo(host);
        c.spoil(files.paths[1]);
        // Holds the bytes as spoilt, or empty when the file was removed; the check at 286 is then
        // skipped because the file no longer exists.
        const std::string spoilt = std::filesystem::exists(files.paths[1]) ? ReadBytes(files.paths[1]) : "";
        EXPECT_EQ(host.RunBatch(), BatchResult::Failed);
        EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
        if (std::filesystem::exists(files.paths[1])) {
            // A file that failed to load must not be written over.
            EXPECT_EQ(ReadBytes(files.paths[1]), spoilt);
        }
        EXPECT_TRUE(files.Unchanged(2));
        const std::string text = host.TakeMessages();
        EXPECT_NE(text.find(files.paths[1].string()), std::string::npos) << text;
    }
}

TEST(Batch, AFileGivenTwiceIsRenderedOnce)
{
    BatchFiles files;
    InvertHost host;
    // The same file is given as a repeat path, through a "." component and through a symlink;
    // because inverting twice restores the fixture, any file rendered more than once would fail
    // the check below.
    host.AddFile(files.paths[0].string());
    host.AddFile(files.paths[1].string());
    host.AddFile(files.paths[0].string());
    host.AddFile((files.folder.Path() / "." / "b.png").string());
    std::filesystem::create_symlink(files.paths[2], files.folder / "link.png");
    host.AddFile(files.paths[2].string());
    host.AddFile((files.folder / "link.png").string());
    EXPECT_EQ(host.RunBatch(), BatchResult::Done);
    // Inverting twice would give the fixture back.
    for (const auto& path : files.paths)
        EXPECT_TRUE(HoldsInvertedFixture(path));
}

TEST(Batch, OnlyTheCurrentFileWhenTheHostRendersOne)
{
    struct OneFileHost : InvertHost {
        // With ProcessAllFiles false, the batch renders only the first added file and still
        // reports Done.
        bool ProcessAllFiles() override { return false; }
    };
    BatchFiles files;
    OneFileHost host;
    files.AddTo(host);
    EXPECT_EQ(host.RunBatch(), BatchResult::Done);
    EXPECT_TRUE(HoldsInvertedFixture(files.paths[0]));
    EXPECT_TRUE(files.Unchanged(1));
    EXPECT_TRUE(files.Unchanged(2));
}

}  // namespace
}  // namespace ZintraTest
