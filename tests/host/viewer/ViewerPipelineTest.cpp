// The preview pipeline over a counting stand-in host: what is loaded, what
// is posted to the worker and what the result holds after each command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "ViewerStandIn.h"
#include "host/viewer/ViewerGeometry.h"
#include "tests/host/system/TempFolder.h"

namespace {

using QV::Host::App::Image;
using QV::Host::App::Rect;
using ZintraTest::CountingHost;
using ZintraTest::TestViewer;

constexpr int kWidth = 1200, kHeight = 900;

class ViewerPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.AddFile(wxString::FromUTF8(ZintraTest::WriteGradientPng(folder.Path(), kWidth, kHeight).string()));
        host.InitParameterSets();
        viewer = std::make_unique<TestViewer>(host, wxSize(404, 304));
    }
    void TearDown() override { viewer.reset(); }

    void UpdateAndWait()
    {
        viewer->UpdateAll();
        viewer->WaitIdle();
    }
    // Fits, then shows the picture at zoom 1 (the whole picture no longer fits).
    void StartAtZoomOne()
    {
        viewer->StartWorker();
        UpdateAndWait();
        viewer->SetZoom(1.0f);
        UpdateAndWait();
        ASSERT_EQ(viewer->GetZoom(), 1.0f);
    }
    double Strength() { return host.GetCurrentParameters()->GetFloat(1); }

    // Every pixel of the result is the stand-in's function of the source.
    void ExpectResultMatchesSource()
    {
        const Image& result = viewer->Result();
        const Image& source = viewer->CacheA().source;
        ASSERT_NE(result.Origin(), nullptr);
        ASSERT_TRUE(Rect::Contains(source.GetRect(), result.GetRect()));
        const double strength = Strength();
        const Rect& r = result.GetRect();
        for (std::int64_t y = r.y0; y < r.y1; ++y)
            for (std::int64_t x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(result.Pixel(x, y)[c], CountingHost::Expected(source.Pixel(x, y)[c], strength))
                        << x << "," << y << " channel " << c;
    }

    ZintraTest::TempFolder folder;
    CountingHost host;
    std::unique_ptr<TestViewer> viewer;
};

TEST_F(ViewerPipeline, FirstUpdateFitsLoadsOnceAndRendersThePicture)
{
    viewer->StartWorker();
    UpdateAndWait();
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.prepares, 1);
    EXPECT_EQ(host.setups, 1);
    EXPECT_LT(viewer->GetZoom(), 1.0f);
    EXPECT_FALSE(viewer->CurrentRecord().dirty);
    EXPECT_TRUE(viewer->CurrentRecord().ready);
    // Fitted, the whole picture (at render scale) is visible and rendered.
    EXPECT_EQ(viewer->Result().GetRect(), viewer->CacheA().source.GetRect());
    EXPECT_EQ(viewer->GetRenderLevel(), 1);
    ExpectResultMatchesSource();
    // The idle pass repaints and lowers the level.
    const int repaints = viewer->repaints;
    viewer->ContinueUpdate(wxRect(2, 2, 400, 300));
    EXPECT_EQ(viewer->GetRenderLevel(), 0);
    EXPECT_GT(viewer->repaints, repaints);
}

TEST_F(ViewerPipeline, ParameterChangeRendersAgainWithoutReading)
{
    viewer->StartWorker();
    UpdateAndWait();
    const auto tiles = host.Tiles().size();
    host.GetCurrentParameters()->SetFloat(0.9, 1);
    viewer->ParametersChanged();  // refresh: an update of the panel
    viewer->WaitIdle();
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.Tiles().size(), tiles + 1);
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, RequestsCarryTheValuesButNotTheHistory)
{
    auto* live = host.GetCurrentParameters();
    live->RecordChange(1);
    live->SetFloat(0.25, 1);
    ASSERT_FALSE(live->UndoList().empty());
    std::atomic<bool> sawHistory{false}, sawValue{false};
    host.onTile = [&](QV::Host::Param::Parameters& set) {
        sawHistory = sawHistory || !set.UndoList().empty();
        sawValue = set.GetFloat(1) == 0.25;
        EXPECT_NE(&set, live);
    };
    viewer->StartWorker();
    UpdateAndWait();
    EXPECT_FALSE(sawHistory);
    EXPECT_TRUE(sawValue);
}

TEST_F(ViewerPipeline, ZoomChangesReloadOnlyWhenTheRenderScaleChanges)
{
    StartAtZoomOne();
    EXPECT_EQ(host.loads, 2);
    EXPECT_FLOAT_EQ(viewer->CacheA().source.GetScale(), 1.0f);
    // 1 -> 2 -> 3: the render scale stays 1; no load, no render.
    const auto tiles = host.Tiles().size();
    for (float z : {2.0f, 3.0f}) {
        viewer->SetZoom(z);
        UpdateAndWait();
        EXPECT_EQ(host.loads, 2) << z;
    }
    EXPECT_EQ(host.Tiles().size(), tiles);
    // 3 -> 1 -> 0.5: the source is read again at half scale and rendered.
    viewer->SetZoom(1.0f);
    UpdateAndWait();
    viewer->SetZoom(0.5f);
    UpdateAndWait();
    EXPECT_EQ(host.loads, 3);
    EXPECT_FLOAT_EQ(viewer->CacheA().source.GetScale(), 0.5f);
    EXPECT_EQ(viewer->CacheA().source.GetBounds(), (Rect{0, 0, kWidth / 2, kHeight / 2}));
    EXPECT_GT(host.Tiles().size(), tiles);
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, PansRenderOnlyWhatTheyUncover)
{
    StartAtZoomOne();
    const Rect first = viewer->Result().GetRect();
    // The rendered region is the visible part plus the margin, within the picture.
    EXPECT_GT(first.Width(), 400);
    const auto tiles = host.Tiles().size();

    // Under the margin: nothing posted, nothing loaded.
    viewer->SetOrigin(viewer->PanX() - 200, viewer->PanY() + 100);
    UpdateAndWait();
    EXPECT_EQ(host.Tiles().size(), tiles);
    EXPECT_EQ(host.loads, 2);

    // Further: only strips outside the old result, which do not overlap.
    viewer->SetOrigin(viewer->PanX() - 500, viewer->PanY() - 300);
    UpdateAndWait();
    EXPECT_EQ(host.loads, 2);
    const auto all = host.Tiles();
    const std::vector<Rect> strips(all.begin() + tiles, all.end());
    ASSERT_FALSE(strips.empty());
    EXPECT_LE(strips.size(), 4u);
    std::int64_t area = 0;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        EXPECT_TRUE(Rect::Intersect(strips[i], first).Empty()) << i;
        area += strips[i].Width() * strips[i].Height();
        for (std::size_t j = i + 1; j < strips.size(); ++j)
            EXPECT_TRUE(Rect::Intersect(strips[i], strips[j]).Empty()) << i << " " << j;
    }
    const Rect now = viewer->Result().GetRect();
    const Rect kept = Rect::Intersect(now, first);
    const std::int64_t keptArea = kept.Empty() ? 0 : kept.Width() * kept.Height();
    EXPECT_EQ(area + keptArea, now.Width() * now.Height());
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, UpdateWhileTheWorkerHoldsTheRenderLockIsDeferred)
{
    viewer->StartWorker();
    std::promise<void> held, release;
    std::thread worker([&] {
        std::lock_guard<QV::Host::System::CriticalSection> hold(viewer->RenderLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    viewer->UpdateAll();  // returns at once
    EXPECT_EQ(viewer->GetRenderLevel(), 2);
    EXPECT_EQ(host.loads, 0);
    EXPECT_FALSE(viewer->NeedsUpdate());  // the worker is busy
    release.set_value();
    worker.join();

    ASSERT_TRUE(viewer->NeedsUpdate());
    viewer->ContinueUpdate(wxRect(2, 2, 400, 300));
    viewer->WaitIdle();
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.Tiles().size(), 1u);
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, BackgroundFailuresAreReportedAndCancellationsAreNot)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* text;  // null: nothing reported
    };
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("broken filter"); }, "Render Failed: broken filter"},
        {"string", [] { throw std::string("no input"); }, "Render Failed: no input"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Render Failed: Out of memory"},
        {"other", [] { throw 7; }, "Render Failed: Unknown error"},
        {"interrupted", [] { throw QV::Interrupted(); }, nullptr},
    };
    viewer->StartWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.onTile = [&](QV::Host::Param::Parameters&) { c.thrower(); };
        viewer->ParametersChanged();
        viewer->WaitIdle();
        EXPECT_TRUE(viewer->CurrentRecord().dirty);  // interrupted: render again later
        EXPECT_EQ(viewer->IsFailed(), c.text != nullptr);
        const std::string messages = host.TakeMessages();
        if (c.text)
            EXPECT_NE(messages.find(c.text), std::string::npos) << messages;
        else
            EXPECT_EQ(messages, "");
    }
    // The idle pass shows a pending failure titled "Error".
    host.onTile = [](QV::Host::Param::Parameters&) { throw std::runtime_error("late"); };
    viewer->ParametersChanged();
    viewer->WaitIdle();
    viewer->ReportErrors();
    const auto boxes = host.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "Error");
    EXPECT_NE(boxes.back().text.find("Render Failed: late"), std::string::npos);
}

// A change made once the worker is idle is posted, not deferred: the update
// finds the render lock free only if an idle worker never holds it. Each
// change posts a setup and a tile; a worker that woke once per post looked at
// its empty queue again after draining both, holding the render lock just
// when the next change came (WaitIdle then returned with nothing rendered).
TEST_F(ViewerPipeline, AnIdleWorkerHoldsNoRenderLockSoAChangeIsRenderedAtOnce)
{
    viewer->StartWorker();
    UpdateAndWait();
    for (int i = 0; i < 50; ++i) {
        const auto tiles = host.Tiles().size();
        viewer->ParametersChanged();
        viewer->WaitIdle();
        ASSERT_EQ(host.Tiles().size(), tiles + 1) << "change " << i << " was not rendered";
        ASSERT_FALSE(viewer->CurrentRecord().dirty) << "change " << i;
        // Watch the lock for a while after WaitIdle returned.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
            QV::Host::System::TryLockGuard free(viewer->RenderLock());
            ASSERT_TRUE(free.Locked()) << "the idle worker held the render lock after change " << i;
        }
    }
}

TEST_F(ViewerPipeline, AFailedRenderDefersItsMessageAndEmptiesTheView)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* box;  // null: nothing shown
    };
    const Case cases[] = {
        {"string", [] { throw std::string("bad region"); }, "bad region"},
        {"exception", [] { throw std::runtime_error("bad input"); }, "bad input"},
        {"other", [] { throw QV::Interrupted(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.onInputRect = c.thrower;
        const auto shown = host.Boxes().size();
        viewer->ResetView();
        const wxRect rect = viewer->UpdateAll();
        EXPECT_TRUE(viewer->IsFailed());
        EXPECT_TRUE(rect.IsEmpty());
        EXPECT_FALSE(viewer->IsRendering());
        // Not shown from inside the render: only once the deferred queue runs.
        EXPECT_EQ(host.Boxes().size(), shown);
        EXPECT_EQ(viewer->HasDeferredMessages(), c.box != nullptr);
        viewer->ShowDeferredMessages();
        if (c.box) {
            ASSERT_EQ(host.Boxes().size(), shown + 1);
            EXPECT_EQ(host.Boxes().back().title, "Viewer Error");
            EXPECT_EQ(host.Boxes().back().text, c.box);
        }
        // The render lock was released.
        QV::Host::System::TryLockGuard free(viewer->RenderLock());
        EXPECT_TRUE(free.Locked());
    }
    host.onInputRect = nullptr;
    viewer->ParametersChanged();  // clears failed
    EXPECT_FALSE(viewer->IsFailed());
}

TEST_F(ViewerPipeline, CapsLockCancelsAndPausesTheUpdates)
{
    viewer->StartWorker();
    UpdateAndWait();
    const auto tiles = host.Tiles().size();
    viewer->capsLock = true;
    const int repaints = viewer->repaints;
    host.GetCurrentParameters()->SetFloat(0.1, 1);
    viewer->ParametersChanged();
    viewer->WaitIdle();
    EXPECT_EQ(host.Tiles().size(), tiles);
    EXPECT_GT(viewer->repaints, repaints);  // the window paints its notice
    EXPECT_TRUE(viewer->CurrentRecord().dirty);

    viewer->capsLock = false;
    UpdateAndWait();
    EXPECT_EQ(host.Tiles().size(), tiles + 1);
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, AnOpenChangeGroupDefersTheUpdate)
{
    viewer->StartWorker();
    UpdateAndWait();
    viewer->ContinueUpdate(wxRect(2, 2, 400, 300));
    const auto tiles = host.Tiles().size();
    {
        QV::Host::Param::ChangeGroup group(*host.GetCurrentParameters());
        viewer->ParametersChanged();
        EXPECT_EQ(viewer->GetRenderLevel(), 2);
        EXPECT_EQ(host.Tiles().size(), tiles);
    }
    viewer->ContinueUpdate(wxRect(2, 2, 400, 300));
    viewer->WaitIdle();
    EXPECT_EQ(host.Tiles().size(), tiles + 1);
}

TEST_F(ViewerPipeline, UndoThatChangesNothingRendersNothing)
{
    viewer->StartWorker();
    UpdateAndWait();
    const auto tiles = host.Tiles().size();
    EXPECT_FALSE(viewer->CanUndo());
    EXPECT_FALSE(viewer->Undo());
    viewer->WaitIdle();
    EXPECT_EQ(host.Tiles().size(), tiles);

    auto* set = host.GetCurrentParameters();
    set->RecordChange(1);
    set->SetFloat(0.8, 1);
    viewer->ParametersChanged();
    viewer->WaitIdle();
    ASSERT_TRUE(viewer->CanUndo());
    EXPECT_TRUE(viewer->Undo());
    viewer->WaitIdle();
    EXPECT_DOUBLE_EQ(set->GetFloat(1), 0.5);
    EXPECT_TRUE(viewer->CanRedo());
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, WithoutAWorkerThreadTheRenderRunsAtOnce)
{
    // No thread: posts call the host on this thread and queue nothing.
    viewer->UpdateAll();
    EXPECT_EQ(host.setups, 1);
    EXPECT_EQ(host.Tiles().size(), 1u);
    EXPECT_TRUE(viewer->Worker().QueueEmpty());
    ExpectResultMatchesSource();
}

TEST_F(ViewerPipeline, ZoomStaysWithinItsRangeAndKeepsTheAnchor)
{
    viewer->StartWorker();
    UpdateAndWait();
    // The centre of the last view keeps its picture position.
    const float anchorX = (2 + 402) / 2, anchorY = (2 + 302) / 2;
    for (float z : {0.5f, 2.0f, 3.0f, 0.25f}) {
        const float z0 = viewer->GetZoom();
        const float beforeX = (anchorX - viewer->PanX()) / z0, beforeY = (anchorY - viewer->PanY()) / z0;
        viewer->SetZoom(z);
        EXPECT_NEAR((anchorX - viewer->PanX()) / z, beforeX, 1.0f / z) << z;
        EXPECT_NEAR((anchorY - viewer->PanY()) / z, beforeY, 1.0f / z) << z;
    }
    viewer->SetZoom(8.0f);
    viewer->ZoomIn();
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 8.0f);
    viewer->SetZoom(0.001f);
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 0.01f);
    viewer->ZoomOut();
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 0.01f);
    EXPECT_NEAR(viewer->ZoomEntry().value.x.AsDouble(), 1.0, 1e-6);
}

// A size change of the view (full screen, maximising, a resize) keeps the
// picture in view: a fitted one is fitted and centred again at every size, a
// zoomed or panned one keeps the picture point at the view's centre.
TEST_F(ViewerPipeline, ASizeChangeRefitsAFittedViewAndKeepsTheCentreOfAZoomedOne)
{
    viewer->StartWorker();
    // The full-size picture point at the centre of a view of `size`.
    auto centrePoint = [&](wxSize size) {
        const float g = viewer->GetZoom();
        const int cx = (2 + size.x - 2) / 2, cy = (2 + size.y - 2) / 2;
        return std::pair<float, float>((cx - 2 - viewer->PanX()) / g, (cy - 2 - viewer->PanY()) / g);
    };
    auto expectFitted = [&](wxSize size) {
        const int w = size.x - 4, h = size.y - 4;
        const float fit = std::min({float(w) / kWidth, float(h) / kHeight, 1.0f});
        EXPECT_NEAR(viewer->GetZoom(), fit, 1e-5f);
        EXPECT_TRUE(viewer->IsFitted());
        // Centred: equal bands on either side, to a pixel of rounding.
        EXPECT_NEAR(viewer->PanX(), (w - kWidth * fit) / 2, 1.0f);
        EXPECT_NEAR(viewer->PanY(), (h - kHeight * fit) / 2, 1.0f);
    };
    const wxSize sizes[] = {{404, 304}, {1284, 704}, {404, 304}, {904, 204}, {2004, 1504}, {404, 304}};
    for (const wxSize size : sizes) {
        SCOPED_TRACE(::testing::Message() << "fitted in " << size.x << " x " << size.y);
        viewer->Resize(size);
        UpdateAndWait();
        expectFitted(size);
        ExpectResultMatchesSource();
    }

    // Zoomed in, and zoomed and then panned: the centre point stays through
    // every change of size, and nothing fits itself again.
    for (const bool pan : {false, true}) {
        viewer->Resize(sizes[0]);
        viewer->ResetView();
        UpdateAndWait();
        viewer->SetZoom(pan ? 0.5f : 2.0f);
        UpdateAndWait();
        if (pan) {
            viewer->SetOrigin(viewer->PanX() - 37, viewer->PanY() + 21);
            UpdateAndWait();
        }
        const float zoom = viewer->GetZoom();
        EXPECT_FALSE(viewer->IsFitted());
        const auto point = centrePoint(sizes[0]);
        for (const wxSize size : {wxSize(604, 404), wxSize(1284, 704), wxSize(404, 304)}) {
            SCOPED_TRACE(::testing::Message() << (pan ? "panned" : "zoomed") << " in " << size.x << " x " << size.y);
            viewer->Resize(size);
            UpdateAndWait();
            EXPECT_EQ(viewer->GetZoom(), zoom);
            const auto now = centrePoint(size);
            EXPECT_NEAR(now.first, point.first, 1.0f / zoom);
            EXPECT_NEAR(now.second, point.second, 1.0f / zoom);
            ExpectResultMatchesSource();
        }
    }
}

TEST(ViewerSamples, SixteenBitSamplesReadBackOverTheFullRange)
{
    Image image;
    image.Allocate(Rect{0, 0, 1, 1}, 16);
    auto* p = reinterpret_cast<std::uint16_t*>(image.Origin());
    p[0] = 65535, p[1] = 0, p[2] = 32768, p[3] = 65535;
    float out[4];
    QV::Host::App::Viewer::ReadSamples(image, 0, 0, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 32768.0f / 65535.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

}  // namespace

// A file stored landscape with orientation 6 is laid out upright: the render
// is asked for, and holds, the file pixels of whatever the view shows, as
// the view is panned over the turned picture.
TEST(ViewerPipelineTurned, RendersTheFilePixelsOfTheShownRegion)
{
    ZintraTest::TempFolder folder;
    CountingHost host;
    host.AddFile(wxString::FromUTF8(ZintraTest::WriteTurnedGradientTiff(folder.Path(), kWidth, kHeight, 6).string()));
    host.InitParameterSets();
    TestViewer viewer(host, wxSize(404, 304));
    viewer.StartWorker();
    viewer.UpdateAll();
    viewer.WaitIdle();
    EXPECT_FLOAT_EQ(viewer.GetZoom(), 300.0f / kWidth) << "fitted by the shown height, the file's width";
    viewer.SetZoom(1.0f);
    const double strength = host.GetCurrentParameters()->GetFloat(1);
    // The view (2, 2) - (402, 302); shown pixel (a, b) is file pixel
    // (b, kHeight - 1 - a).
    for (const auto& [panX, panY] : {std::pair{-100, -200}, std::pair{-500, -40}, std::pair{-880, -890}}) {
        SCOPED_TRACE(std::to_string(panX) + "," + std::to_string(panY));
        viewer.SetOrigin(panX, panY);
        viewer.UpdateAll();
        viewer.WaitIdle();
        const Image& result = viewer.Result();
        ASSERT_NE(result.Origin(), nullptr);
        ASSERT_TRUE(Rect::Contains(Rect{0, 0, kWidth, kHeight}, result.GetRect()));
        for (int vy : {0, 150, 299})
            for (int vx : {0, 200, 399}) {
                const int a = vx - viewer.PanX(), b = vy - viewer.PanY();
                if (a < 0 || a >= kHeight || b < 0 || b >= kWidth)
                    continue;  // beside the picture
                const int x = b, y = kHeight - 1 - a;
                ASSERT_TRUE(result.GetRect().x0 <= x && x < result.GetRect().x1 && result.GetRect().y0 <= y &&
                            y < result.GetRect().y1)
                    << "view " << vx << "," << vy << ": file pixel " << x << "," << y << " not rendered";
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(result.Pixel(x, y)[c],
                              CountingHost::Expected(ZintraTest::GradientSample(x, y, c), strength));
            }
    }
}
