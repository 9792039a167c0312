#pragma once
// Waiting for a state another thread brings about, instead of sleeping and
// hoping it came: the deadline is generous (a loaded machine, a sanitizer)
// and only a real fault reaches it, so a test fails on it, saying what it
// waited for, rather than hanging.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/Sanitized.h"

namespace ZintraTest {

// Twice as long under a sanitizer: a preview of a megapixel or two under
// ThreadSanitizer on a machine loaded several times over takes about a minute.
inline constexpr std::chrono::seconds kPatience{kSanitized ? 120 : 60};

// Polls done() until it holds or `limit` has passed; returns its last value.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A starting line for threads that must be under way at once: each calls
// ArriveAndWait(parties) and is held until `parties` calls have arrived.
// Returns false when the deadline passed first (fewer ran at once).
class StartLine {
public:
    bool ArriveAndWait(int parties, std::chrono::milliseconds limit = kPatience)
    {
        std::unique_lock<std::mutex> lock(m_);
        if (++arrived_ >= parties)
            cv_.notify_all();
        return cv_.wait_for(lock, limit, [&] { return arrived_ >= parties; });
    }

    int Arrived()
    {
        const std::lock_guard<std::mutex> lock(m_);
        return arrived_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int arrived_ = 0;
};

}  // namespace ZintraTest
