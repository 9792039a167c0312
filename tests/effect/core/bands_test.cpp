// The band rule: how many bands, which rows each reads and delivers, and that
// a banded run equals the whole-plane run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "effect/core/Bands.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

TEST(BandPlan, CountRule)
{
    struct Case {
        int rows, halo;
        std::uint64_t threads;
        int count, rowsPerBand;
    };
    const Case cases[] = {
        {10, 2, 4, 2, 5},     // 2 rows -> 3 rows -> 5 rows: the first height above 2h
        {100, 3, 8, 8, 12},   //
        {9, 2, 8, 1, 9},      // too short for two bands
        {5, 0, 8, 5, 1},      // per-pixel work: never more bands than rows
        {1, 0, 8, 1, 1},      //
        {100, 0, 1, 1, 100},  //
        {7, 1, 2, 2, 3},      // 3 > 2: two bands
        {6, 1, 2, 2, 3},      //
        {4, 1, 2, 1, 4},      // 2 is not above 2
        {0, 2, 8, 1, 0},      // no rows at all
        {1000, 10, 0, 1, 1000},  // a host reporting 0 threads counts as 1
    };
    for (const Case& c : cases) {
        const BandPlan p = PlanBands(c.rows, c.halo, c.threads);
        EXPECT_EQ(p.count, c.count) << c.rows << " rows, halo " << c.halo << ", " << c.threads << " threads";
        EXPECT_EQ(p.rowsPerBand, c.rowsPerBand) << c.rows << " rows, halo " << c.halo;
    }
}

TEST(BandPlan, RowTable)
{
    const BandPlan p = PlanBands(100, 3, 8);
    const BandRows first = BandRowsFor(p, 100, 3, 0);
    const BandRows middle = BandRowsFor(p, 100, 3, 3);
    const BandRows last = BandRowsFor(p, 100, 3, 7);
    EXPECT_EQ((std::vector<int>{first.inBegin, first.inEnd, first.outBegin, first.outEnd}),
              (std::vector<int>{0, 15, 0, 12}));
    EXPECT_EQ((std::vector<int>{middle.inBegin, middle.inEnd, middle.outBegin, middle.outEnd}),
              (std::vector<int>{33, 51, 36, 48}));
    EXPECT_EQ((std::vector<int>{last.inBegin, last.inEnd, last.outBegin, last.outEnd}),
              (std::vector<int>{81, 100, 84, 100}));

    const BandPlan q = PlanBands(10, 2, 4);
    const BandRows b1 = BandRowsFor(q, 10, 2, 1);
    EXPECT_EQ((std::vector<int>{b1.inBegin, b1.inEnd, b1.outBegin, b1.outEnd}), (std::vector<int>{3, 10, 5, 10}));

    // Every band is above twice its halo and the delivered rows tile the plane.
    for (int rows : {1, 2, 7, 31, 64, 257})
        for (int halo : {0, 1, 2, 5})
            for (std::uint64_t t : {1u, 2u, 3u, 8u, 300u}) {
                const BandPlan plan = PlanBands(rows, halo, t);
                int next = 0;
                for (int i = 0; i < plan.count; ++i) {
                    const BandRows b = BandRowsFor(plan, rows, halo, i);
                    EXPECT_EQ(b.outBegin, next);
                    EXPECT_GT(b.outEnd, b.outBegin);
                    if (plan.count > 1) {
                        EXPECT_GT(b.outEnd - b.outBegin, 2 * halo);
                    }
                    next = b.outEnd;
                }
                EXPECT_EQ(next, rows);
            }
}

namespace {

// A clipped 3 x 3 (radius r) maximum, written plainly: the banded run must
// give exactly these bytes.
BytePlane ClippedMax(const BytePlane& src, int r)
{
    BytePlane out(src.Rows(), src.Cols());
    for (int y = 0; y < src.Rows(); ++y)
        for (int x = 0; x < src.Cols(); ++x) {
            int m = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy >= 0 && yy < src.Rows() && xx >= 0 && xx < src.Cols())
                        m = std::max<int>(m, src(yy, xx));
                }
            out(y, x) = static_cast<unsigned char>(m);
        }
    return out;
}

}  // namespace

TEST(BandRun, BandedEqualsWholePlaneForEveryThreadCount)
{
    for (int rows : {1, 5, 13, 40})
        for (int radius : {0, 1, 3}) {
            ScopedTestHost h(1);
            const BytePlane src = ZintraTest::RandomBytePlane(rows, 17, 1234u + rows);
            const BytePlane expected = ClippedMax(src, radius);
            for (std::uint64_t t : {1u, 2u, 3u, 8u, 64u}) {
                h.host.App().SetThreadCount(t);
                const BytePlane got =
                    RunBands<unsigned char>(radius, [&](const BytePlane& band) { return ClippedMax(band, radius); }, src);
                EXPECT_TRUE(ZintraTest::PlanesEqual(got, expected)) << rows << " rows, radius " << radius << ", " << t;
            }
            EXPECT_EQ(h.host.Outstanding(), 2u);  // only src and expected are still alive
        }
}

TEST(BandRun, OneBandRunsOnTheCallingThreadWithoutParallelRun)
{
    ScopedTestHost h(8);
    const BytePlane src = ZintraTest::RandomBytePlane(9, 9, 7);  // 9 / 2 <= 2 x 2: one band
    (void)RunBands<unsigned char>(2, [](const BytePlane& b) { return b; }, src);
    EXPECT_EQ(h.host.ParallelRuns(), 0u);
    (void)RunBands<unsigned char>(1, [](const BytePlane& b) { return b; }, src);
    EXPECT_EQ(h.host.ParallelRuns(), 1u);
}

TEST(BandRun, TwoInputPlanesTravelTogether)
{
    ScopedTestHost h(4);
    const BytePlane a = ZintraTest::RandomBytePlane(23, 5, 1), b = ZintraTest::RandomBytePlane(23, 5, 2);
    const BytePlane sum = RunBands<unsigned char>(
        1,
        [](const BytePlane& x, const BytePlane& y) {
            BytePlane o(x.Rows(), x.Cols());
            for (std::size_t i = 0; i < o.Size(); ++i)
                o.Data()[i] = static_cast<unsigned char>(x.Data()[i] ^ y.Data()[i]);
            return o;
        },
        a, b);
    for (std::size_t i = 0; i < sum.Size(); ++i)
        ASSERT_EQ(sum.Data()[i], a.Data()[i] ^ b.Data()[i]);
    const BytePlane other(22, 5);
    EXPECT_THROW(RunBands<unsigned char>(1, [](const BytePlane& x, const BytePlane&) { return x; }, a, other),
                 std::invalid_argument);
}

TEST(BandRun, CancelledBandSurfacesAsInterruptedAfterEveryBandEnded)
{
    ScopedTestHost h(4);
    const BytePlane src = ZintraTest::RandomBytePlane(40, 8, 3);
    std::atomic<int> finished{0};
    std::mutex m;
    std::set<Plugin::Host*> hostsSeen;
    auto kernel = [&](const BytePlane& band) {
        {
            std::lock_guard<std::mutex> lock(m);
            hostsSeen.insert(CurrentHost());
        }
        BytePlane out = band;  // storage from the band's host
        if (band.Row(0) != src.Row(0) && band.Row(band.Rows() - 1) != src.Row(src.Rows() - 1))
            throw Plugin::Interrupted();  // a middle band is cancelled
        ++finished;
        return out;
    };
    EXPECT_THROW(RunBands<unsigned char>(1, kernel, src), Plugin::Interrupted);
    EXPECT_EQ(finished.load(), 2);  // the first and last bands ran to their end
    EXPECT_EQ(hostsSeen, (std::set<Plugin::Host*>{&h.host}));
    EXPECT_EQ(CurrentHost(), &h.host);
    EXPECT_EQ(h.host.Outstanding(), 1u);
}

TEST(BandRun, RowRangesCoverEveryRowOnce)
{
    for (int rows : {0, 1, 3, 50}) {
        ScopedTestHost h(8);
        std::vector<std::atomic<int>> hits(std::size_t(rows) + 1);
        RunRowRanges(rows, [&](int y0, int y1) {
            EXPECT_EQ(CurrentHost(), &h.host);
            for (int y = y0; y < y1; ++y)
                ++hits[std::size_t(y)];
        });
        for (int y = 0; y < rows; ++y)
            EXPECT_EQ(hits[std::size_t(y)].load(), 1) << y;
    }
}

// Balanced chunks: handed out guided, each a share of the rows left and never
// shorter than one window of the halo (the last may take a short remainder
// with it), none at all where fewer than two windows a thread fit; the run
// covers every row once on the host's threads, any plan and halo.
TEST(BandRun, BalancedChunksCoverEveryRowOnce)
{
    struct Case {
        int rows, halo, threads;
        bool chunked;
        int shortest;
    };
    const Case cases[] = {
        {4000, 3, 8, true, 7},
        {4000, 40, 8, true, 81},
        {1240, 17, 8, true, 35},    // a 1024-pixel tile with its margin, the widest flat-shading pass
        {4000, 100, 8, true, 201},  // 19 windows: more than two a thread
        {3000, 200, 8, false, 0},   // 7 windows: fewer than two a thread
        {50, 0, 8, false, 0},       // chunks of 4 rows would be fewer than two a thread
        {64, 0, 8, true, 4},
        {7, 0, 8, false, 0},
        {1000, 5, 1, false, 0},     // one band: nothing to balance
    };
    for (const Case& c : cases) {
        const BandPlan plan = PlanBands(c.rows, c.halo, std::uint64_t(c.threads));
        const ChunkPlan chunks = PlanRowChunks(plan, c.rows, c.halo);
        ASSERT_EQ(chunks.chunked, c.chunked) << c.rows << " rows, halo " << c.halo;
        std::vector<std::pair<int, int>> expected;
        if (chunks.chunked) {
            EXPECT_EQ(chunks.shortest, c.shortest);
            for (int y = 0; y < c.rows;) {
                const int end = ChunkEnd(chunks, y, c.rows);
                ASSERT_GT(end, y);
                ASSERT_LE(end, c.rows);
                EXPECT_GE(end - y, chunks.shortest);
                if (!expected.empty()) {
                    // Never larger than the one before, but for the remainder taken along.
                    const int before = expected.back().second - expected.back().first;
                    if (end != c.rows) {
                        EXPECT_LE(end - y, before) << "chunk at row " << y;
                    }
                }
                expected.emplace_back(y, end);
                y = end;
            }
            // The first chunk is large: a whole share of the picture.
            EXPECT_GE(expected.front().second, std::min(c.rows, std::max(chunks.shortest, c.rows / (2 * plan.count))));
        }

        ScopedTestHost h(std::uint64_t(c.threads));
        std::vector<std::atomic<int>> hits(std::size_t(c.rows));
        std::mutex m;
        std::vector<std::pair<int, int>> ran;
        RunBalancedRowChunks(plan, c.rows, c.halo, [&](int y0, int y1) {
            EXPECT_EQ(CurrentHost(), &h.host);
            EXPECT_LT(y0, y1);
            {
                const std::lock_guard<std::mutex> lock(m);
                ran.emplace_back(y0, y1);
            }
            for (int y = y0; y < y1; ++y)
                ++hits[std::size_t(y)];
        });
        std::sort(ran.begin(), ran.end());
        if (chunks.chunked) {
            EXPECT_EQ(ran, expected);
        } else {
            EXPECT_EQ(ran.size(), std::size_t(plan.count));
        }
        for (int y = 0; y < c.rows; ++y)
            ASSERT_EQ(hits[std::size_t(y)].load(), 1) << "row " << y;
    }
}

// A thread whose chunk throws takes no other: with every chunk cancelled, no
// more chunks run than there are threads.
TEST(BandRun, BalancedChunksStopAfterAChunkThrows)
{
    ScopedTestHost h(4);
    const BandPlan plan = PlanBands(400, 0, 4);
    ASSERT_TRUE(PlanRowChunks(plan, 400, 0).chunked);
    std::atomic<int> calls{0};
    EXPECT_THROW(RunBalancedRowChunks(plan, 400, 0,
                                      [&](int, int) {
                                          ++calls;
                                          throw Plugin::Interrupted();
                                      }),
                 Plugin::Interrupted);
    EXPECT_LE(calls.load(), 4);
    EXPECT_EQ(h.host.Outstanding(), 0u);
}
