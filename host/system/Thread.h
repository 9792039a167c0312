#pragma once
// The host's thread count and its parallel run: one callback on several
// threads at once, every thread joined before the run returns or throws.
#include <atomic>
#include <cstdint>

namespace QV::Host::System {

// Processors this process may run on (its CPU affinity), at least 1.
std::uint64_t GetProcessorCount() noexcept;

class Thread {
public:
    // (slice index, slice count, data).
    using Callback = int (*)(std::uint64_t index, std::uint64_t count, void* data);

    // A configured count above this many threads per processor is cut down
    // to it: more threads than that only add start-up cost.
    static constexpr std::uint64_t MaxThreadsPerProcessor = 8;

    // The configured count; when none is set, the processor count, stored.
    std::uint64_t GetThreadCount() noexcept;
    // At most MaxThreadsPerProcessor x GetProcessorCount(). 0 means: ask the
    // system again at the next query.
    void SetThreadCount(std::uint64_t count) noexcept;

    // Calls callback(i, n, data) for every i in [0, n), n = count or, when
    // count is 0, the thread count. n <= 1: one direct call, its result
    // returned and its exceptions passed unchanged. Otherwise slice 0 runs on
    // the calling thread and the others each on a thread of their own: an
    // idle one of the calling thread's team (see ThreadTeam) where there is
    // one, else a new one, joined before the run returns (or the calling
    // thread, when a thread cannot be started); once all have ended, the highest
    // slice that failed decides what is thrown: std::bad_alloc, QV::Interrupted
    // or QV::Exception("QV::Host::System::Thread::thread: An unknown error
    // occurred in a thread.").
    int thread(Callback callback, void* data, std::uint64_t count);

private:
    std::atomic<std::uint64_t> threadCount_{0};
};

class Host : public Thread {};

}  // namespace QV::Host::System
