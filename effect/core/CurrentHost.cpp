/*
 * Keeps one host pointer per thread, installed and restored by HostScope, and routes allocation,
 * thread count, progress and cancellation checks to it; every helper except CurrentHost throws
 * when no host is installed.
 */
#include "effect/core/CurrentHost.h"

#include <stdexcept>

namespace Effect {
namespace {
thread_local Plugin::Host* t_currentHost = nullptr;
}

Plugin::Host* CurrentHost() noexcept { return t_currentHost; }

Plugin::Host& RequireHost()
{
    if (!t_currentHost)
        throw std::logic_error("effect operation called on a thread without a current host");
    return *t_currentHost;
}

void* HostAlloc(std::uint64_t bytes) { return RequireHost().Allocate(bytes); }

std::uint64_t HostThreadCount()
{
    const std::uint64_t n = RequireHost().GetThreadCount();
    // A host that reports 0 threads counts as 1, so callers can divide work by the result.
    return n < 1 ? 1 : n;
}

void HostSetProgress(std::uint64_t step, std::uint64_t total) { RequireHost().Progress(nullptr, step, total); }

void HostCheckInterrupt() { RequireHost().Tick(nullptr, 0, 0); }

// Saving the previous host lets scopes nest; each destructor puts back the host its scope
// replaced.
HostScope::HostScope(Plugin::Host* host) noexcept : previous_(t_currentHost) { t_currentHost = host; }

HostScope::~HostScope() { t_currentHost = previous_; }

}  // namespace Effect
