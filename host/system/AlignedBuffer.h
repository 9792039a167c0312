#pragma once
// A 16-byte aligned heap block whose reserved size is the requested size
// rounded up to a multiple of 16. Blocks of plane size are given back to and
// taken from the kept blocks of LargeBlockCache.h. Moved by swapping, never
// copied.
#include <cstdint>

namespace QV::Host::System {

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::uint64_t size) { Allocate(size); }
    ~AlignedBuffer() { Free(); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept { Swap(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        Swap(other);
        return *this;
    }

    // Replaces the block by one of `size` bytes (contents not kept, not
    // cleared). 0 leaves the buffer empty. Out of memory: calls the installed
    // new-handler and retries; with none, throws std::bad_alloc.
    void Allocate(std::uint64_t size);
    void Free() noexcept;
    void Swap(AlignedBuffer& other) noexcept;

    void* Data() const noexcept { return data_; }
    std::uint64_t Size() const noexcept { return size_; }

private:
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace QV::Host::System

namespace QV {
using Host::System::AlignedBuffer;
}
