#pragma once
// The preview worker's progress sink: throws QV::Interrupted once the render
// was cancelled and wakes the GUI's idle processing at most once per poll.
// Its fields are written by the worker, the render's band threads and the
// GUI thread, so every one is atomic.
#include <atomic>
#include <cstdint>
#include <functional>

#include "host/app/ProxyProgress.h"
#include "host/system/Exception.h"

namespace QV::Host::Param {

class BackgroundProgress : public ProxyProgress {
public:
    void Tick(int level, std::uint64_t, std::uint64_t) override
    {
        if (aborted.load())
            throw Interrupted();
        if (level == 0 && total.load() == 0) {
            done.fetch_add(1);
            WakeOnce();
        }
    }
    void Progress(int level, std::uint64_t d, std::uint64_t t) override
    {
        if (aborted.load())
            throw Interrupted();
        if (level == 0) {
            done.store(d);
            total.store(t);
            WakeOnce();
        }
    }
    void Reset()
    {
        aborted = false;
        done = 0;
        total = 0;
    }
    // Sends one wake-up until the GUI has polled (cleared wakePending).
    void WakeOnce()
    {
        if (!wakePending.exchange(true) && wake)
            wake();
    }

    std::atomic<bool> aborted{false};
    std::atomic<bool> wakePending{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::function<void()> wake;
};

}  // namespace QV::Host::Param
