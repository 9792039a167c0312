/*
 * Counts host callbacks, allocations and frees for tests. CountingHost forwards each call to
 * HostQV and tracks the live pointers in a set guarded by its mutex.
 */
#include "tests/support/TestHost.h"

#include "host/system/Exception.h"

namespace ZintraTest {

void TestAppHost::Tick(int, std::uint64_t, std::uint64_t)
{
    const std::uint64_t n = ++ticks_;
    const std::uint64_t k = cancelAt_.load();
    // With CancelAtTick(3), ticks 1 and 2 return normally, and tick 3 and every later one throw.
    if (k != 0 && n >= k)
        throw QV::Interrupted();
}

void TestAppHost::Progress(int, std::uint64_t, std::uint64_t)
{
    ++progress_;
    const std::uint64_t k = cancelAt_.load();
    // Progress does not advance the tick count; it throws only once the ticks have reached k.
    if (k != 0 && ticks_.load() >= k)
        throw QV::Interrupted();
}

CountingHost::CountingHost(std::uint64_t threads) : Plugin::HostQV<TestAppHost>(&app_)
{
    app_.SetThreadCount(threads);
}

void* CountingHost::Allocate(std::uint64_t size)
{
    void* p = Plugin::HostQV<TestAppHost>::Allocate(size);
    ++allocations_;
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(p);
    return p;
}

void CountingHost::Free(void* pointer)
{
    if (!pointer)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A pointer that is not in the set, including one freed a second time, only raises the
        // flag and never reaches the base Free.
        if (live_.erase(pointer) == 0) {
            foreignFree_ = true;
            return;
        }
    }
    ++frees_;
    Plugin::HostQV<TestAppHost>::Free(pointer);
}

int CountingHost::RunParallel(Plugin::WorkerFunction worker, void* data, std::uint64_t count)
{
    ++parallelRuns_;
    return Plugin::HostQV<TestAppHost>::RunParallel(worker, data, count);
}

std::uint64_t CountingHost::Outstanding() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
}

}  // namespace ZintraTest
