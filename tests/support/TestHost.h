#pragma once
// Test hosts for the effect code: an application-host stand-in with a thread
// count, a cancel-at-the-k-th-tick switch, and an adapter that counts every
// allocation and free.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "effect/core/CurrentHost.h"
#include "host/system/HostQV.h"
#include "host/system/Thread.h"

namespace ZintraTest {

// Stands in for the application host: Tick and Progress count calls and
// throw QV::Interrupted from the k-th tick on (k = 0: never).
class TestAppHost : public QV::Host::System::Host {
public:
    void Tick(int level, std::uint64_t, std::uint64_t);
    void Progress(int level, std::uint64_t done, std::uint64_t total);

    void CancelAtTick(std::uint64_t k) { cancelAt_ = k; }
    std::uint64_t Ticks() const { return ticks_.load(); }
    std::uint64_t ProgressCalls() const { return progress_.load(); }

private:
    std::atomic<std::uint64_t> ticks_{0};
    std::atomic<std::uint64_t> progress_{0};
    std::atomic<std::uint64_t> cancelAt_{0};
};

// HostQV over TestAppHost that counts Allocate/Free and the bytes still out,
// and tells whether every freed pointer was one it handed out.
class CountingHost : public Plugin::HostQV<TestAppHost> {
public:
    explicit CountingHost(std::uint64_t threads = 1);

    void* Allocate(std::uint64_t size) override;
    void Free(void* pointer) override;
    int RunParallel(Plugin::WorkerFunction worker, void* data, std::uint64_t count) override;

    TestAppHost& App() { return app_; }
    std::uint64_t Allocations() const { return allocations_.load(); }
    std::uint64_t Frees() const { return frees_.load(); }
    std::uint64_t Outstanding() const;
    std::uint64_t ParallelRuns() const { return parallelRuns_.load(); }
    bool ForeignFree() const { return foreignFree_.load(); }

private:
    TestAppHost app_;
    std::atomic<std::uint64_t> allocations_{0}, frees_{0}, parallelRuns_{0};
    std::atomic<bool> foreignFree_{false};
    mutable std::mutex mutex_;
    std::set<void*> live_;
};

// Installs a fresh CountingHost with `threads` threads on this thread.
struct ScopedTestHost {
    explicit ScopedTestHost(std::uint64_t threads = 1) : host(threads), scope(&host) {}
    CountingHost host;
    Effect::HostScope scope;
};

}  // namespace ZintraTest
