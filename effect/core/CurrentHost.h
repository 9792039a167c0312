#pragma once
// The host of the render running on this thread. Effect operations find it
// here instead of having it passed down through every call.
#include <cstddef>
#include <cstdint>

#include "effect/core/PluginHost.h"

namespace Effect {

// The calling thread's host, or null when none is installed.
Plugin::Host* CurrentHost() noexcept;

// The calling thread's host; throws std::logic_error when none is installed.
Plugin::Host& RequireHost();

// Host::Allocate of the current host.
void* HostAlloc(std::uint64_t bytes);
// Host::GetThreadCount of the current host, at least 1.
std::uint64_t HostThreadCount();
// Progress at the default level.
void HostSetProgress(std::uint64_t step, std::uint64_t total);
// Cancellation check at the default level: throws Plugin::Interrupted.
void HostCheckInterrupt();

// Installs a host on this thread for the guard's lifetime and puts back the
// previous one on every exit, exceptions included.
class HostScope {
public:
    explicit HostScope(Plugin::Host* host) noexcept;
    ~HostScope();
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

private:
    Plugin::Host* previous_;
};

}  // namespace Effect
