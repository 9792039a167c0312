#pragma once
// The framework's recursive lock and its try-lock scope guard.
#include <mutex>

namespace QV::Host::System {

class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }
    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

// Holds the section only when TryEnter succeeded.
class TryLockGuard {
public:
    explicit TryLockGuard(CriticalSection& section) : section_(section), locked_(section.TryEnter()) {}
    ~TryLockGuard()
    {
        if (locked_)
            section_.Leave();
    }
    TryLockGuard(const TryLockGuard&) = delete;
    TryLockGuard& operator=(const TryLockGuard&) = delete;
    bool Locked() const noexcept { return locked_; }

private:
    CriticalSection& section_;
    bool locked_;
};

}  // namespace QV::Host::System
