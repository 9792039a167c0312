#pragma once
// The progress sink to which the application host forwards the ticks and the
// folded progress of preview renders.
#include <cstdint>

namespace QV::Host {

class ProxyProgress {
public:
    virtual ~ProxyProgress() = default;
    virtual void Tick(int level, std::uint64_t a, std::uint64_t b) = 0;
    virtual void Progress(int level, std::uint64_t done, std::uint64_t total) = 0;
};

}  // namespace QV::Host
