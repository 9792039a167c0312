#include "host/system/AlignedBuffer.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace QV::Host::System {

void AlignedBuffer::Allocate(std::uint64_t size)
{
    Free();
    if (size == 0)
        return;
    if (size > std::numeric_limits<std::size_t>::max() - 15)
        throw std::bad_alloc();
    const std::size_t rounded = (std::size_t(size) + 15) & ~std::size_t(15);
    for (;;) {
        data_ = std::aligned_alloc(16, rounded);
        if (data_)
            break;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
    size_ = size;
}

void AlignedBuffer::Free() noexcept
{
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
