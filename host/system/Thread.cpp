#include "host/system/Thread.h"

#include <malloc.h>
#include <sched.h>

#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/system/Exception.h"
#include "host/system/ThreadTeam.h"

namespace QV::Host::System {
namespace {

enum SliceCode : int { kDone = 0, kOutOfMemory = 1, kCancelled = 2, kFailed = 3 };

struct ParallelTaskSlot {
    std::thread thread;
    Thread::Callback callback = nullptr;
    void* data = nullptr;
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    int code = kDone;
};

void RunSlice(ParallelTaskSlot& slot) noexcept
{
    try {
        slot.callback(slot.index, slot.count, slot.data);
        slot.code = kDone;
    } catch (const std::bad_alloc&) {
        slot.code = kOutOfMemory;
    } catch (const QV::Interrupted&) {
        slot.code = kCancelled;
    } catch (...) {
        slot.code = kFailed;
    }
}

void RunHandedSlice(void* slot) noexcept
{
    RunSlice(*static_cast<ParallelTaskSlot*>(slot));
}

// The slices of a parallel run allocate and free large band buffers on
// whichever threads serve the run. With an allocation arena per thread, what
// one run freed sits idle in arenas the next run's threads may not use, and
// a full render holds a good part of a tile's working set more than it
// needs. One arena shared by all threads keeps the freed memory reusable.
void ShareOneAllocationArena()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
}

}  // namespace

std::uint64_t GetProcessorCount() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return std::uint64_t(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void Thread::SetThreadCount(std::uint64_t count) noexcept
{
    // A run starts one thread per band; a count far beyond the processors
    // (say 100000 on a picture that tall) would spend seconds starting
    // threads that only queue for the same cores.
    const std::uint64_t most = MaxThreadsPerProcessor * GetProcessorCount();
    threadCount_.store(count < most ? count : most, std::memory_order_relaxed);
}

std::uint64_t Thread::GetThreadCount() noexcept
{
    std::uint64_t n = threadCount_.load(std::memory_order_relaxed);
    if (n == 0) {
        n = GetProcessorCount();
        threadCount_.store(n, std::memory_order_relaxed);
    }
    return n;
}

int Thread::thread(Callback callback, void* data, std::uint64_t count)
{
    const std::uint64_t n = count == 0 ? GetThreadCount() : count;
    if (n <= 1)
        return callback(0, 1, data);

    ShareOneAllocationArena();
    std::vector<ParallelTaskSlot> slots(n);
    std::vector<std::uint64_t> inline_slices;
    inline_slices.reserve(n);  // nothing may throw once threads are running
    std::vector<void*> others;
    others.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        ParallelTaskSlot& slot = slots[i];
        slot.callback = callback;
        slot.data = data;
        slot.index = i;
        slot.count = n;
        if (i > 0)
            others.push_back(&slot);
    }
    // Idle threads of the scope's team first; a thread of this run's own for
    // each slice left.
    ThreadTeam* const team = ThreadTeam::Current();
    ThreadTeam::Handed handed;
    const std::uint64_t teamed = team ? team->Hand(&RunHandedSlice, others.data(), others.size(), handed) : 0;
    for (std::uint64_t i = 1 + teamed; i < n; ++i) {
        ParallelTaskSlot& slot = slots[i];
        try {
            slot.thread = std::thread(RunSlice, std::ref(slot));
        } catch (...) {
            inline_slices.push_back(i);  // no thread to be had: run it here
        }
    }
    RunSlice(slots[0]);
    for (std::uint64_t i : inline_slices)
        RunSlice(slots[i]);

    if (team)
        team->Wait(handed);
    int code = kDone;
    for (ParallelTaskSlot& slot : slots) {
        if (slot.thread.joinable())
            slot.thread.join();
        if (slot.code != kDone)
            code = slot.code;
    }
    switch (code) {
    case kOutOfMemory:
        throw std::bad_alloc();
    case kCancelled:
        throw QV::Interrupted();
    case kFailed:
        throw QV::Exception("QV::Host::System::Thread::thread: An unknown error occurred in a thread.");
    default:
        return 1;
    }
}

}  // namespace QV::Host::System
