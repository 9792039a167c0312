// Chained row passes: the bytes of the passes run one after the other, every
// chunk started only once the rows it reads are finished, the pass hooks in
// order, and failures and cancels that end the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "effect/core/ChainedPasses.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

namespace {

// Pass k: the vertical mean of the pass before over rows y - r .. y + r
// (clipped), r = reach[k], plus k; one column of bytes per row is plenty.
std::vector<int> OneAfterAnother(const std::vector<int>& input, const std::vector<int>& reach)
{
    std::vector<int> in = input;
    const int rows = int(input.size());
    for (std::size_t k = 0; k < reach.size(); ++k) {
        std::vector<int> out(in.size());
        for (int y = 0; y < rows; ++y) {
            int sum = 0, n = 0;
            for (int q = std::max(0, y - reach[k]); q <= std::min(rows - 1, y + reach[k]); ++q, ++n)
                sum += in[std::size_t(q)];
            out[std::size_t(y)] = sum / n + int(k);
        }
        in = out;
    }
    return in;
}

struct Chain {
    std::vector<int> input;
    std::vector<int> reach;
    std::vector<std::unique_ptr<std::vector<int>>> results;
    std::vector<std::unique_ptr<std::atomic<bool>[]>> done;  // rows finished, per pass
    std::atomic<bool> outOfOrder{false};
    std::mutex m;
    std::vector<int> started, ended;

    Chain(int rows, std::vector<int> r) : reach(std::move(r))
    {
        input.resize(std::size_t(rows));
        for (int y = 0; y < rows; ++y)
            input[std::size_t(y)] = (y * 37 + 11) % 251;
        results.resize(reach.size());
        for (std::size_t k = 0; k < reach.size(); ++k) {
            done.emplace_back(new std::atomic<bool>[std::size_t(std::max(rows, 1))]);
            for (int y = 0; y < rows; ++y)
                done.back()[std::size_t(y)] = false;
        }
    }

    void Start(int k)
    {
        const std::lock_guard<std::mutex> lock(m);
        started.push_back(k);
        results[std::size_t(k)] = std::make_unique<std::vector<int>>(input.size());
    }

    void Fill(int k, int y0, int y1)
    {
        const int rows = int(input.size());
        const std::vector<int>& in = k == 0 ? input : *results[std::size_t(k) - 1];
        const int r = reach[std::size_t(k)];
        if (k > 0)
            for (int q = std::max(0, y0 - r); q < std::min(rows, y1 + r); ++q)
                if (!done[std::size_t(k) - 1][std::size_t(q)].load())
                    outOfOrder = true;
        for (int y = y0; y < y1; ++y) {
            int sum = 0, n = 0;
            for (int q = std::max(0, y - r); q <= std::min(rows - 1, y + r); ++q, ++n)
                sum += in[std::size_t(q)];
            (*results[std::size_t(k)])[std::size_t(y)] = sum / n + k;
            done[std::size_t(k)][std::size_t(y)] = true;
        }
    }

    void Ended(int k)
    {
        const std::lock_guard<std::mutex> lock(m);
        for (std::size_t y = 0; y < input.size(); ++y)
            EXPECT_TRUE(done[std::size_t(k)][y].load()) << "pass " << k << " ended before row " << y;
        ended.push_back(k);
    }

    void Run(const BandPlan& plan)
    {
        RunChainedRowPasses(
            plan, int(input.size()), reach, [&](int k) { Start(k); },
            [&](int k, int y0, int y1) { Fill(k, y0, y1); }, [&](int k) { Ended(k); });
    }
};

}  // namespace

TEST(ChainedPasses, SameResultAsOneAfterAnotherOnAnyThreads)
{
    struct Case {
        int rows;
        std::vector<int> reach;
    };
    const Case cases[] = {
        {300, {3, 4, 5, 6, 7, 8, 9, 10}},  // growing windows, as the flat shading's
        {300, {7, 0, 7, 0}},              // passes along the rows read their own row only
        {1000, {1, 1, 1}},
        {40, {30, 2}},                    // a window taller than the picture
        {5, {1, 2}},                      // fewer rows than threads
        {1, {4}},
        {0, {2, 2}},
    };
    for (const Case& c : cases)
        for (int threads : {1, 2, 3, 8, 64}) {
            SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(threads) + " threads");
            ScopedTestHost h{std::uint64_t(threads)};
            int widest = 0;
            for (int r : c.reach)
                widest = std::max(widest, r);
            const BandPlan plan = PlanBandsForCurrentHost(c.rows, std::min(widest, std::max(c.rows, 0)));
            Chain chain(c.rows, c.reach);
            chain.Run(plan);
            EXPECT_FALSE(chain.outOfOrder.load()) << "a chunk started before the rows it reads were finished";
            std::vector<int> all(c.reach.size());
            for (std::size_t k = 0; k < all.size(); ++k)
                all[k] = int(k);
            EXPECT_EQ(chain.ended, all);
            std::vector<int> started = chain.started;
            std::sort(started.begin(), started.end());
            EXPECT_EQ(started, all);
            if (c.rows > 0) {
                EXPECT_EQ(*chain.results.back(), OneAfterAnother(chain.input, c.reach));
            }
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
}

// A chunk that throws ends the chain: no pass from its own on is reported
// ended, the failure reaches the caller, and nothing is left running.
TEST(ChainedPasses, AFailingChunkEndsTheChain)
{
    ScopedTestHost h(4);
    const BandPlan plan = PlanBandsForCurrentHost(400, 2);
    std::vector<int> ended;
    const std::vector<int> reach{2, 2, 2};
    EXPECT_THROW(RunChainedRowPasses(
                     plan, 400, reach, [](int) {},
                     [&](int k, int y0, int) {
                         if (k == 1 && y0 > 0)
                             throw std::runtime_error("chunk failed");
                     },
                     [&](int k) { ended.push_back(k); }),
                 std::exception);
    for (int k : ended)
        EXPECT_EQ(k, 0);
    EXPECT_EQ(h.host.Outstanding(), 0u);
}

// A cancel found where a pass ends stops the chain the same way: the host's
// checks come once per pass, in order, whatever the threads.
TEST(ChainedPasses, ACancelAtAPassEndStopsTheChain)
{
    for (int cancelAt = 1; cancelAt <= 3; ++cancelAt) {
        ScopedTestHost h(3);
        h.host.App().CancelAtTick(std::uint64_t(cancelAt));
        const BandPlan plan = PlanBandsForCurrentHost(200, 3);
        std::atomic<int> checks{0};
        EXPECT_THROW(RunChainedRowPasses(
                         plan, 200, std::vector<int>{3, 3, 3}, [](int) {},
                         [](int, int, int) {},
                         [&](int) {
                             ++checks;
                             HostCheckInterrupt();
                         }),
                     Plugin::Interrupted)
            << "cancel at check " << cancelAt;
        EXPECT_EQ(checks.load(), cancelAt);
        EXPECT_EQ(h.host.Outstanding(), 0u);
    }
}
