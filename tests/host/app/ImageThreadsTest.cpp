// Loads and saves run on whichever thread renders: several at once, each with
// its own host, share nothing that is not guarded (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/init.h>

#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::App::Image;
using namespace ZintraTest;

TEST(ImageThreads, WorkersLoadAndSaveAtOnce)
{
    TempFolder folder;
    constexpr int kWorkers = 4, kRounds = 6;
    std::atomic<int> failures{0};
    // The toolkit learns which thread is its main one, as in the application.
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    std::vector<std::thread> workers;
    const std::thread::id gui = std::this_thread::get_id();
    for (int w = 0; w < kWorkers; ++w) {
        const auto good = folder.Path() / ("picture " + std::to_string(w) + (w % 2 ? ".jpg" : ".tif"));
        SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), w % 2 ? FIF_JPEG : FIF_TIFF, good);
        const auto bad = folder.Path() / ("broken " + std::to_string(w) + ".jpg");
        WriteAll(bad, "not a picture");
        workers.emplace_back([&failures, good, bad, gui] {
            for (int round = 0; round < kRounds; ++round) {
                AppTestHost host;
                host.SetGuiThread(gui);  // as in the application: made on the GUI thread
                host.AddFile(good.string());
                host.AddFile(bad.string());
                Image image(&host);
                try {
                    image.LoadFile(1, round % 2 ? 0.5f : 1.0f, true);
                    image.LoadFile(1, 1.0f, true);
                    image.SaveFile();
                } catch (...) {
                    ++failures;
                }
                try {
                    image.LoadFile(3, 1.0f, true);  // the broken file: refused
                    ++failures;
                } catch (const QV::Exception&) {
                }
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures, 0);
}

// The preview's worker loads the current file (learning its rectangle) and
// asks the rectangle while the GUI thread asks it too, the first question
// reading the file's header.
TEST(ImageThreads, TheRectangleIsLearntAndAskedOnTwoThreadsAtOnce)
{
    TempFolder folder;
    const auto path = folder.Path() / "picture.png";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, path);
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    AppTestHost host;
    host.SetGuiThread(std::this_thread::get_id());
    host.AddFile(path.string());
    host.InitParameterSets();
    const QV::Host::App::Rect whole{0, 0, kFixtureWidth, kFixtureHeight};
    for (int round = 0; round < 8; ++round) {
        host.InvalidateImageRect();
        QV::Host::App::Rect seen;
        std::thread worker([&] {
            Image image(&host);
            if (round % 2)
                image.LoadFile(1, 1.0f, false);
            seen = host.GetImageRect();
        });
        const QV::Host::App::Rect asked = host.GetImageRect();
        worker.join();
        EXPECT_EQ(asked, whole);
        EXPECT_EQ(seen, whole);
    }
}
