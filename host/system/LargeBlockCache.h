#pragma once
// Freed blocks of plane size, kept for the next request of the same size.
//
// A render allocates a fresh plane for every pass, and the next render asks
// for the same sizes again. A fresh block from the system costs a page fault
// for every 4 KiB on first touch and an unmapping when freed (on the freeing
// thread, while the band threads wait): for a large picture about as much as
// the pass that fills it. A kept block is handed out again with its pages in
// place. The contents of a block handed out are whatever its last owner left.
#include <cstddef>

namespace QV::Host::System {

// Blocks below this size go straight to and from the C heap.
inline constexpr std::size_t kKeptBlockMinimum = std::size_t(4) << 20;

// Sanitizer builds keep nothing, so that a use after free is still seen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kBlocksKept = false;
#else
inline constexpr bool kBlocksKept = true;
#endif

// A kept block of exactly `size` bytes (as given to KeepBlock), or null.
void* TakeKeptBlock(std::size_t size) noexcept;

// Keeps a block from std::aligned_alloc of `size` bytes for reuse, or frees
// it. The blocks kept hold at most a quarter of the physical memory, and no
// more than 1 GiB: the oldest are freed first to make room (nothing is kept
// where kBlocksKept is false).
void KeepBlock(void* data, std::size_t size) noexcept;

// Frees every kept block (for an idle program, or a test).
void ReleaseKeptBlocks() noexcept;

}  // namespace QV::Host::System
