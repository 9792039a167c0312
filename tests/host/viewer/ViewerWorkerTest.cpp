// The preview worker on its own: order of a drain, the host's preview
// counters, cancellation at every moment, and failures inside a drain.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <new>

#include "ViewerStandIn.h"

namespace {

using QV::Host::App::Image;
using QV::Host::App::Rect;
using QV::Host::Param::ViewerImageCache;
using ZintraTest::CountingHost;
using ZintraTest::TestViewer;

class ViewerWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.InitParameterSets();
        viewer = std::make_unique<TestViewer>(host, wxSize(100, 100));
        cache.source.Allocate(Rect{0, 0, 64, 16}, 8);
        std::fill(cache.source.Origin(), cache.source.Origin() + 64 * 16 * 4, 0);
        target.Allocate(Rect{0, 0, 64, 16}, 8);
        viewer->StartWorker();
    }
    void TearDown() override { viewer.reset(); }

    QV::Host::Param::Parameters& Set() { return *host.GetCurrentParameters(); }
    auto& Worker() { return viewer->Worker(); }
    // Posts as the render pipeline does: under the render lock.
    void PostStrips(const std::vector<Rect>& strips, bool withSetup = true)
    {
        std::lock_guard<QV::Host::System::CriticalSection> hold(viewer->RenderLock());
        if (withSetup)
            Worker().PostSetup(Set(), cache.source.GetBounds());
        for (const Rect& r : strips)
            Worker().PostRenderRegion(Set(), &cache, &target, &cache.scratch, nullptr, r);
    }
    void Level2(std::uint64_t& index, std::uint64_t& count)
    {
        std::lock_guard<QV::Host::System::CriticalSection> hold(host.Lock());
        index = host.Level(2).index;
        count = host.Level(2).count;
    }

    CountingHost host;
    std::unique_ptr<TestViewer> viewer;
    ViewerImageCache cache{&host};
    Image target{&host};
};

const std::vector<Rect> kFourStrips = {{0, 0, 64, 4}, {0, 4, 8, 12}, {56, 4, 64, 12}, {0, 12, 64, 16}};

TEST_F(ViewerWorkerTest, ADrainRendersInPostingOrderAndReportsOnce)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> levels;
    std::mutex levelsMutex;
    host.onTile = [&](QV::Host::Param::Parameters&) {
        std::uint64_t index, count;
        Level2(index, count);
        std::lock_guard<std::mutex> hold(levelsMutex);
        levels.emplace_back(index, count);
    };
    const int wakes = viewer->wakes;
    PostStrips(kFourStrips);
    viewer->WaitIdle();
    EXPECT_EQ(host.Tiles(), kFourStrips);
    EXPECT_EQ(host.setups, 1);
    // One prepare request: count 1, the index advancing with each region.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    EXPECT_EQ(levels, want);
    std::uint64_t index, count;
    Level2(index, count);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(viewer->GetRenderLevel(), 1);
    EXPECT_GT(viewer->wakes, wakes);
    EXPECT_FALSE(viewer->IsFailed());
    EXPECT_TRUE(viewer->CurrentRecord().ready);
}

TEST_F(ViewerWorkerTest, ACancelDuringTheSecondRequestStopsItAndDropsTheThird)
{
    std::promise<void> entered, release;
    std::atomic<int> calls{0};
    host.onTile = [&](QV::Host::Param::Parameters&) {
        if (++calls == 2) {
            entered.set_value();
            release.get_future().wait();
        }
    };
    viewer->CurrentRecord().dirty = false;
    PostStrips({kFourStrips[0], kFourStrips[1], kFourStrips[2]}, false);
    entered.get_future().wait();
    viewer->CancelRender();
    release.set_value();
    viewer->WaitIdle();
    const auto tiles = host.Tiles();
    ASSERT_EQ(tiles.size(), 2u);  // the second started, the third never did
    EXPECT_EQ(tiles[1], kFourStrips[1]);
    EXPECT_TRUE(viewer->CurrentRecord().dirty);  // interrupted
    EXPECT_FALSE(viewer->CurrentRecord().ready);  // the cancelled region never finished
    EXPECT_FALSE(viewer->IsFailed());
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST_F(ViewerWorkerTest, AFailedRequestDoesNotEndTheDrain)
{
    std::atomic<int> calls{0};
    host.onTile = [&](QV::Host::Param::Parameters&) {
        if (++calls == 1)
            throw std::bad_alloc();
    };
    PostStrips({kFourStrips[0], kFourStrips[3]});
    viewer->WaitIdle();
    EXPECT_EQ(host.Tiles(), std::vector<Rect>{kFourStrips[3]});  // the first threw before rendering
    EXPECT_TRUE(viewer->IsFailed());
    EXPECT_NE(host.TakeMessages().find("Render Failed: Out of memory"), std::string::npos);
    EXPECT_TRUE(viewer->CurrentRecord().ready);  // the second region finished
}

TEST_F(ViewerWorkerTest, EmptyTargetsPostNothingAndTheSinkWakesOncePerPoll)
{
    Image empty(&host);
    {
        std::lock_guard<QV::Host::System::CriticalSection> hold(viewer->RenderLock());
        Worker().PostRender(Set(), &cache, &empty, &cache.scratch, nullptr);
        EXPECT_TRUE(Worker().QueueEmpty());
    }
    auto& sink = Worker().Progress();
    const int wakes = viewer->wakes;
    sink.Progress(0, 1, 10);
    sink.Progress(0, 2, 10);
    sink.Tick(0, 0, 0);
    EXPECT_EQ(viewer->wakes, wakes + 1);
    // Nested levels and ticks with a known total are ignored.
    sink.Progress(1, 9, 10);
    sink.Tick(0, 0, 0);
    EXPECT_EQ(sink.done.load(), 2u);
    EXPECT_EQ(sink.total.load(), 10u);
    viewer->PollProgress();
    sink.Progress(0, 3, 10);
    EXPECT_EQ(viewer->wakes, wakes + 2);
}

// A render here runs until it is cancelled. Were a cancel ever lost (the
// worker clearing the abort flag after the cancel set it), the render would
// spin to its cap and WaitIdle would wait for it.
TEST_F(ViewerWorkerTest, ManyPostAndCancelCyclesLoseNoCancel)
{
    constexpr std::uint64_t kCap = 200'000'000;
    // ThreadSanitizer makes each hand-over between the threads dear (10,000
    // cycles took nearly a quarter of an hour on a busy machine); it watches
    // every access for races itself, so fewer cycles serve there.
#if defined(__SANITIZE_THREAD__)
    constexpr int kCycles = 1'000;
#else
    constexpr int kCycles = 10'000;
#endif
    std::atomic<int> completed{0};
    std::atomic<std::uint64_t> started{0};
    host.onTile = [&](QV::Host::Param::Parameters&) {
        ++started;
        started.notify_all();
        for (std::uint64_t i = 0; i < kCap; ++i)
            host.Tick(0, 0, 0);
        ++completed;
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const std::uint64_t before = started.load();
        PostStrips({kFourStrips[cycle % 4]}, cycle % 3 == 0);
        if (cycle % 2)  // every other cycle cancels a render that runs
            started.wait(before);
        viewer->CancelRender();
        viewer->WaitIdle();
        ASSERT_EQ(completed, 0) << "cycle " << cycle;
    }
    EXPECT_GE(started.load(), std::uint64_t(kCycles / 2));
    EXPECT_TRUE(Worker().QueueEmpty());
    std::uint64_t index, count;
    Level2(index, count);
    EXPECT_EQ(count, 0u);
}

}  // namespace
