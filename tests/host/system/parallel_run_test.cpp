// The host's parallel run: slices, joins and which failure wins.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/system/Exception.h"
#include "host/system/Thread.h"
#include "host/system/WorkerThread.h"
#include "tests/support/WaitFor.h"

using QV::Host::System::GetProcessorCount;
using QV::Host::System::Thread;

namespace {

// What each slice does, by index: 0 ends normally, otherwise it throws.
enum Outcome { kOk, kOutOfMemory, kCancel, kOther };

struct Plan {
    explicit Plan(std::vector<Outcome> o) : outcomes(std::move(o)) {}
    std::vector<Outcome> outcomes;
    std::atomic<int> ended{0};
    std::atomic<bool> firstEnded{false};
    std::mutex m;
    std::set<std::thread::id> threads;
};

int Slice(std::uint64_t index, std::uint64_t count, void* data)
{
    auto& plan = *static_cast<Plan*>(data);
    EXPECT_EQ(count, plan.outcomes.size());
    {
        std::lock_guard<std::mutex> lock(plan.m);
        plan.threads.insert(std::this_thread::get_id());
    }
    // Slice 0 (on the calling thread) ends first, whatever the scheduler
    // does: a run that threw before joining the others would be seen.
    if (index != 0) {
        EXPECT_TRUE(ZintraTest::WaitUntil([&] { return plan.firstEnded.load(); })) << "waited for slice 0 to end";
    }
    ++plan.ended;
    if (index == 0)
        plan.firstEnded = true;
    switch (plan.outcomes[index]) {
    case kOutOfMemory: throw std::bad_alloc();
    case kCancel: throw QV::Interrupted();
    case kOther: throw std::runtime_error("band failed");
    default: return 7;
    }
}

// Runs the plan and names what came out of the run.
std::string RunPlan(Plan& plan)
{
    Thread t;
    try {
        t.thread(&Slice, &plan, plan.outcomes.size());
        return "ok";
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (const QV::Interrupted&) {
        return "interrupted";
    } catch (const QV::Exception& e) {
        EXPECT_STREQ(e.what(), "QV::Host::System::Thread::thread: An unknown error occurred in a thread.");
        return "exception";
    } catch (const std::runtime_error&) {
        return "runtime_error";
    }
}

}  // namespace

TEST(ParallelRun, HighestFailingSliceDecides)
{
    struct Case {
        std::vector<Outcome> outcomes;
        const char* thrown;
    };
    const Case cases[] = {
        {{kOk, kOk, kOk, kOk}, "ok"},
        {{kCancel, kOk, kOutOfMemory}, "bad_alloc"},                  // slice 2 outranks slice 0
        {{kOk, kOutOfMemory, kOk, kOther}, "exception"},              // slice 3's other failure wins
        {{kOther, kOk, kOk}, "exception"},                            // slice 0 alone keeps its code
        {{kOther, kCancel}, "interrupted"},                           //
        {{kOk, kOther, kCancel, kOk, kOk, kOk, kOk, kOk}, "interrupted"},  //
    };
    for (const Case& c : cases) {
        Plan plan(c.outcomes);
        EXPECT_EQ(RunPlan(plan), c.thrown);
        // Every slice ran to its end before anything was thrown.
        EXPECT_EQ(plan.ended.load(), int(c.outcomes.size()));
        EXPECT_EQ(plan.threads.size(), c.outcomes.size());
        EXPECT_EQ(plan.threads.count(std::this_thread::get_id()), 1u);  // slice 0 ran here
    }
}

TEST(ParallelRun, OneSliceRunsDirectlyAndPassesItsExceptionUnchanged)
{
    Plan plan({kOther});
    EXPECT_EQ(RunPlan(plan), "runtime_error");
    EXPECT_EQ(plan.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));

    Plan ok({kOk});
    Thread t;
    EXPECT_EQ(t.thread(&Slice, &ok, 1), 7);
}

TEST(ParallelRun, CountZeroMeansTheThreadCount)
{
    Thread t;
    t.SetThreadCount(3);
    Plan plan({kOk, kOk, kOk});
    t.thread(&Slice, &plan, 0);
    EXPECT_EQ(plan.ended.load(), 3);
}

TEST(ThreadCount, ProcessorCountAndReset)
{
    const std::uint64_t cpus = GetProcessorCount();
    EXPECT_GE(cpus, 1u);
    EXPECT_LE(cpus, std::uint64_t(std::max(1u, std::thread::hardware_concurrency())));
    Thread t;
    EXPECT_EQ(t.GetThreadCount(), cpus);
    t.SetThreadCount(5);
    EXPECT_EQ(t.GetThreadCount(), 5u);
    t.SetThreadCount(0);
    EXPECT_EQ(t.GetThreadCount(), cpus);
    // Eight threads stay possible on any machine (the thread-count checks
    // use them); a count far beyond the processors is cut down.
    t.SetThreadCount(8);
    EXPECT_EQ(t.GetThreadCount(), 8u);
    t.SetThreadCount(100000);
    EXPECT_EQ(t.GetThreadCount(), Thread::MaxThreadsPerProcessor * cpus);
}

TEST(WorkerThread, RunsJoinsAndSwallowsFailures)
{
    std::atomic<int> runs{0};
    {
        QV::Host::System::WorkerThread w(
            [](void* p) {
                ++*static_cast<std::atomic<int>*>(p);
                throw std::runtime_error("swallowed");
            },
            &runs);
        w.Join();
        EXPECT_FALSE(w.Running());
        w.Start([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &runs);
    }  // the destructor joins
    EXPECT_EQ(runs.load(), 2);
}
