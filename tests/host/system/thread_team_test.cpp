// Parallel runs inside a team's scope: slices on the team's idle threads,
// threads of the run's own for the rest, nested runs, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "host/system/Exception.h"
#include "host/system/Thread.h"
#include "host/system/ThreadTeam.h"
#include "tests/support/WaitFor.h"

using QV::Host::System::Thread;
using QV::Host::System::ThreadTeam;
using QV::Host::System::ThreadTeamScope;

namespace {

struct Seen {
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> slices{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> failAt{-1};
    ZintraTest::StartLine start;
    Thread* nested = nullptr;  // each slice runs a run of its own on it
};

int Slice(std::uint64_t index, std::uint64_t count, void* data)
{
    auto& seen = *static_cast<Seen*>(data);
    const int now = ++seen.running;
    for (int most = seen.mostAtOnce.load(); now > most && !seen.mostAtOnce.compare_exchange_weak(most, now);) {
    }
    {
        const std::lock_guard<std::mutex> lock(seen.m);
        seen.threads.insert(std::this_thread::get_id());
    }
    // Every slice of a run is under way at once (each on a thread of its
    // own): none goes on before all have started.
    EXPECT_TRUE(seen.start.ArriveAndWait(int(count)))
        << "waited for all " << count << " slices of the run to start; " << seen.start.Arrived() << " did";
    if (seen.nested) {
        Seen inner;
        seen.nested->thread(&Slice, &inner, 3);
        EXPECT_EQ(inner.slices.load(), 3);
    }
    ++seen.slices;
    --seen.running;
    if (int(index) == seen.failAt.load())
        throw std::bad_alloc();
    return 0;
}

}  // namespace

// Runs in a team's scope use its threads again and again, each slice still on
// a thread of its own, all of them at once; a run wider than the team starts
// threads of its own for the rest.
TEST(ThreadTeam, RunsReuseTheTeamsThreadsOneSliceAThread)
{
    Thread t;
    const ThreadTeamScope scope(4);  // three threads besides this one
    ASSERT_NE(ThreadTeam::Current(), nullptr);
    EXPECT_EQ(ThreadTeam::Current()->Size(), 3u);

    Seen first, second;
    t.thread(&Slice, &first, 4);
    t.thread(&Slice, &second, 4);
    EXPECT_EQ(first.slices.load(), 4);
    EXPECT_EQ(first.threads.size(), 4u);
    EXPECT_EQ(first.mostAtOnce.load(), 4);
    EXPECT_EQ(first.threads, second.threads);  // the same threads, not new ones
    EXPECT_EQ(first.threads.count(std::this_thread::get_id()), 1u);

    Seen wide;
    t.thread(&Slice, &wide, 7);
    EXPECT_EQ(wide.slices.load(), 7);
    EXPECT_EQ(wide.threads.size(), 7u);
    EXPECT_EQ(wide.mostAtOnce.load(), 7);
    for (const auto& id : first.threads)
        EXPECT_EQ(wide.threads.count(id), 1u);
}

// Slices are handed out in batches under the team's lock: a run wider than
// one batch still finds every idle member, each slice on a thread of its own.
TEST(ThreadTeam, WideTeamsHandEverySliceToAMember)
{
    Thread t;
    const ThreadTeamScope scope(100);
    Seen first, second;
    t.thread(&Slice, &first, 100);
    t.thread(&Slice, &second, 100);
    EXPECT_EQ(first.slices.load(), 100);
    EXPECT_EQ(first.threads.size(), 100u);
    EXPECT_EQ(first.threads, second.threads);  // all of them the team's
}

// A slice that makes a run of its own finds the team too (its thread is the
// team's); with the team busy, the nested runs start their own threads, and
// nothing waits forever.
TEST(ThreadTeam, NestedRunsInsideSlicesEnd)
{
    Thread t;
    const ThreadTeamScope scope(3);
    Seen outer;
    outer.nested = &t;
    t.thread(&Slice, &outer, 3);
    EXPECT_EQ(outer.slices.load(), 3);
    EXPECT_EQ(outer.threads.size(), 3u);
}

// A failing slice on a team thread decides what the run throws, after every
// slice has ended, and the team serves the next run as before.
TEST(ThreadTeam, FailureOnATeamThreadIsThrownAfterEverySliceEnded)
{
    Thread t;
    const ThreadTeamScope scope(4);
    Seen failing;
    failing.failAt = 2;
    EXPECT_THROW(t.thread(&Slice, &failing, 4), std::bad_alloc);
    EXPECT_EQ(failing.slices.load(), 4);
    EXPECT_EQ(failing.running.load(), 0);

    Seen after;
    t.thread(&Slice, &after, 4);
    EXPECT_EQ(after.slices.load(), 4);
}

// No team for one thread, none inside another team's scope (that one serves),
// and the thread has none again once the scope ends.
TEST(ThreadTeam, ScopesMakeATeamOnlyWhereOneServes)
{
    EXPECT_EQ(ThreadTeam::Current(), nullptr);
    {
        const ThreadTeamScope one(1);
        EXPECT_EQ(ThreadTeam::Current(), nullptr);
    }
    {
        const ThreadTeamScope outer(3);
        ThreadTeam* const team = ThreadTeam::Current();
        ASSERT_NE(team, nullptr);
        {
            const ThreadTeamScope inner(8);
            EXPECT_EQ(ThreadTeam::Current(), team);
        }
        EXPECT_EQ(ThreadTeam::Current(), team);
    }
    EXPECT_EQ(ThreadTeam::Current(), nullptr);
}
