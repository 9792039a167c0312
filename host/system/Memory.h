#pragma once
// How much memory the machine can still give the program.
#include <cstdint>

namespace QV::Host::System {

// Bytes that can be allocated without pushing other programs out: the
// kernel's estimate of available memory plus free swap, or the free pages
// when there is no estimate.
std::uint64_t AvailableMemoryBytes();

}  // namespace QV::Host::System
