/*
 * Allocate rounds the size up to a multiple of 16. A block at or above kKeptBlockMinimum is taken
 * from the kept blocks when one fits, and Free hands such blocks back there instead of freeing
 * them. When aligned_alloc fails, the kept blocks are released once before the new-handler loop.
 */
#include "host/system/AlignedBuffer.h"

#include "host/system/LargeBlockCache.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace QV::Host::System {
namespace {

// For example, 17 becomes 32 and 16 stays 16.
std::size_t Rounded(std::uint64_t size) noexcept { return (std::size_t(size) + 15) & ~std::size_t(15); }

}  // namespace

void AlignedBuffer::Allocate(std::uint64_t size)
{
    Free();
    if (size == 0)
        return;
    // Keeps the +15 in Rounded from wrapping past the size_t range.
    if (size > std::numeric_limits<std::size_t>::max() - 15)
        throw std::bad_alloc();
    const std::size_t rounded = Rounded(size);
    if (rounded >= kKeptBlockMinimum && (data_ = TakeKeptBlock(rounded)) != nullptr) {
        size_ = size;
        return;
    }
    for (bool released = false;;) {
        data_ = std::aligned_alloc(16, rounded);
        if (data_)
            break;
        if (!released) {  // the kept blocks first
            ReleaseKeptBlocks();
            released = true;
            continue;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
    size_ = size;
}

void AlignedBuffer::Free() noexcept
{
    // Rounded(size_) recomputes the reserved size, so a block goes back under the same size it was
    // taken with.
    if (data_ && Rounded(size_) >= kKeptBlockMinimum)
        KeepBlock(data_, Rounded(size_));
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

void AlignedBuffer::Swap(AlignedBuffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

}  // namespace QV::Host::System
