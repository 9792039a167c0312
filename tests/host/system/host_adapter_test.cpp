// The effect's host interface over an application host: memory, parallel
// runs and the crossing of cancellation and failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "effect/core/CurrentHost.h"
#include "host/system/AlignedBuffer.h"
#include "host/system/Exception.h"
#include "host/system/HostQV.h"
#include "tests/support/TestHost.h"

using QV::AlignedBuffer;
using ZintraTest::TestAppHost;

TEST(AlignedBuffer, SizesAndAlignment)
{
    AlignedBuffer empty;
    empty.Allocate(0);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Size(), 0u);
    AlignedBuffer one(1);
    EXPECT_NE(one.Data(), nullptr);
    EXPECT_EQ(one.Size(), 1u);
    // The address modulo 16 must be 0: an address ending in hex 10 passes, while one ending in hex
    // 18 would leave 8.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one.Data()) % 16, 0u);
    AlignedBuffer other(33);
    one.Swap(other);
    EXPECT_EQ(one.Size(), 33u);
    one.Free();
    EXPECT_EQ(one.Data(), nullptr);
    // A request four bytes short of the largest 64-bit value must fail with std::bad_alloc instead
    // of returning a buffer.
    EXPECT_THROW(AlignedBuffer(~std::uint64_t(0) - 4), std::bad_alloc);
}

TEST(HostAdapter, AllocateFreeAndBuffers)
{
    TestAppHost app;
    Plugin::HostQV<TestAppHost> host(&app);
    EXPECT_FALSE(host.Query());
    // The sizes cover zero and values below, at and above 16. Each block is filled to its full
    // size, and zero still yields a non-null, aligned pointer.
    for (std::uint64_t size : {0u, 1u, 15u, 16u, 1000u}) {
        void* p = host.Allocate(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xab, size);
        host.Free(p);
    }
    // Both Free and DeleteBuffer accept null.
    host.Free(nullptr);
    EXPECT_THROW(host.Allocate(~std::uint64_t(0) - 8), std::bad_alloc);
    void* handle = host.NewBuffer(64);
    EXPECT_NE(host.BufferData(handle), nullptr);
    host.DeleteBuffer(handle);
    host.DeleteBuffer(nullptr);
}

TEST(HostAdapter, ThreadCountGoesToTheHost)
{
    TestAppHost app;
    Plugin::HostQV<TestAppHost> host(&app);
    // A count set through the adapter must reach the application host, and the adapter must read
    // the same value back.
    host.SetThreadCount(6);
    EXPECT_EQ(app.GetThreadCount(), 6u);
    EXPECT_EQ(host.GetThreadCount(), 6u);
}

namespace {
// Tick and Progress on this host always throw errors that are not cancellations, so the adapter
// can be checked to leave them as they are.
struct FailingAppHost : QV::Host::System::Host {
    void Tick(int, std::uint64_t, std::uint64_t) { throw QV::Exception("disk full"); }
    void Progress(int, std::uint64_t, std::uint64_t) { throw std::runtime_error("progress broke"); }
};
}  // namespace

TEST(HostAdapter, OnlyCancellationBecomesInterrupted)
{
    TestAppHost app;
    Plugin::HostQV<TestAppHost> host(&app);
    // The first tick passes. Once the app is set to cancel at tick 1, the next Tick and a Progress
    // call both come out as Plugin::Interrupted.
    host.Tick(nullptr, 0, 0);
    app.CancelAtTick(1);
    EXPECT_THROW(host.Tick(nullptr, 0, 0), Plugin::Interrupted);
    EXPECT_THROW(host.Progress(nullptr, 1, 2), Plugin::Interrupted);

    // A real failure keeps its type and message: it is not a cancel.
    FailingAppHost failing;
    Plugin::HostQV<FailingAppHost> adapter(&failing);
    // A try block is used instead of EXPECT_THROW so the message text can be compared as well as
    // the type.
    try {
        adapter.Tick(nullptr, 0, 0);
        FAIL() << "no exception";
    } catch (const QV::Exception& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_THROW(adapter.Progress(nullptr, 0, 1), std::runtime_error);
}

namespace {
// Each slice stores its count at its own index. Slice 2 throws Plugin::Interrupted, so a cancel
// raised inside a slice must cross back out of the run.
int Worker(Plugin::Host* host, const void* indexCopy, std::uint64_t index, std::uint64_t count, void* data)
{
    auto* seen = static_cast<std::vector<int>*>(data);
    EXPECT_EQ(*static_cast<const std::uint64_t*>(indexCopy), index);
    EXPECT_NE(host, nullptr);
    (*seen)[index] = int(count);
    if (index == 2)
        throw Plugin::Interrupted();
    return 0;
}
}  // namespace

TEST(HostAdapter, RunParallelCarriesCancellationBothWays)
{
    TestAppHost app;
    Plugin::HostQV<TestAppHost> host(&app);
    std::vector<int> seen(4, 0);
    // Slice 2 cancels, yet all four slots hold 4: every slice ran before the cancel was rethrown,
    // and InParallel is cleared afterwards.
    EXPECT_THROW(host.RunParallel(&Worker, &seen, 4), Plugin::Interrupted);
    EXPECT_EQ(seen, (std::vector<int>{4, 4, 4, 4}));
    EXPECT_FALSE(host.InParallel());

    std::vector<int> one(1, 0);
    // With a single slice, index 2 never occurs, so the run ends normally and slot 0 receives
    // count 1.
    EXPECT_NO_THROW(host.RunParallel(&Worker, &one, 1));
    EXPECT_EQ(one[0], 1);

    // A failure of another kind arrives as the fixed host exception.
    auto failing = [](Plugin::Host*, const void*, std::uint64_t i, std::uint64_t, void*) -> int {
        if (i == 1)
            throw std::logic_error("broken band");
        return 0;
    };
    // The std::logic_error from slice 1 does not arrive as itself but as QV::Exception.
    EXPECT_THROW(host.RunParallel(failing, nullptr, 3), QV::Exception);
    EXPECT_FALSE(host.InParallel());
}
