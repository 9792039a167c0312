// The current host of a thread and its scope guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "effect/core/CurrentHost.h"
#include "effect/core/Plane.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::CountingHost;

// Each HostScope must put back the host it replaced, both when its block ends normally and when an
// exception leaves it, and the slot must be null again after the outermost scope.
TEST(HostSlot, ScopesNestAndRestoreOnEveryExit)
{
    CountingHost a, b;
    ASSERT_EQ(CurrentHost(), nullptr);
    {
        HostScope outer(&a);
        EXPECT_EQ(CurrentHost(), &a);
        {
            HostScope inner(&b);
            EXPECT_EQ(CurrentHost(), &b);
        }
        EXPECT_EQ(CurrentHost(), &a);
        // The throw unwinds through the inner scope's destructor, so the outer host must be
        // current again afterwards.
        EXPECT_THROW(
            {
                HostScope inner(&b);
                throw std::runtime_error("stage failed");
            },
            std::runtime_error);
        EXPECT_EQ(CurrentHost(), &a);
    }
    EXPECT_EQ(CurrentHost(), nullptr);
}

TEST(HostSlot, FreshThreadSeesNoHost)
{
    CountingHost a;
    HostScope scope(&a);
    Plugin::Host* seen = &a;
    // The slot is per thread, so the new thread sees null even though this thread has a host. seen
    // starts at &a, so a null proves the thread wrote it.
    std::thread([&] { seen = CurrentHost(); }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(CurrentHost(), &a);
}

TEST(HostSlot, MissingHostIsACheckedError)
{
    ASSERT_EQ(CurrentHost(), nullptr);
    EXPECT_THROW(RequireHost(), std::logic_error);
    EXPECT_THROW(HostAlloc(16), std::logic_error);
    EXPECT_THROW(HostCheckInterrupt(), std::logic_error);
    // A 4x4 plane needs storage, and with no host current the allocation fails with logic_error.
    EXPECT_THROW(BytePlane(4, 4), std::logic_error);
    // An empty plane needs no storage and so no host.
    EXPECT_NO_THROW(BytePlane(0, 4));
}

TEST(HostSlot, AccessorsReachTheCurrentHost)
{
    // The host reports three threads. The checks below count the progress calls, interrupt ticks
    // and allocations it records.
    ZintraTest::ScopedTestHost h(3);
    EXPECT_EQ(HostThreadCount(), 3u);
    HostSetProgress(2, 10);
    EXPECT_EQ(h.host.App().ProgressCalls(), 1u);
    HostCheckInterrupt();
    EXPECT_EQ(h.host.App().Ticks(), 1u);
    h.host.App().CancelAtTick(2);
    // The first check was tick 1, so this second check reaches the cancel tick and must throw
    // Interrupted.
    EXPECT_THROW(HostCheckInterrupt(), Plugin::Interrupted);
    void* p = HostAlloc(10);
    EXPECT_EQ(h.host.Allocations(), 1u);
    // The block is given back through the host directly, so the outstanding count returns to zero.
    h.host.Free(p);
    EXPECT_EQ(h.host.Outstanding(), 0u);
}
