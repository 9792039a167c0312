/*
 * Keeps freed large blocks in one process-wide cache, reached through three free functions that
 * all forward to a single Cache made on first use. Keep appends to a deque ordered oldest first
 * and evicts from its front until the total fits the limit. Take searches from the newest end for
 * an exact size. Evicted and released blocks are freed after the mutex is dropped.
 */
#include "host/system/LargeBlockCache.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace QV::Host::System {
namespace {

// A quarter of physical memory, at most 1 GiB: 2 GiB of RAM gives 512 MiB and 16 GiB gives 1 GiB.
// When sysconf reports nothing, the limit is 256 MiB.
std::size_t KeptLimit() noexcept
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t gib = std::size_t(1) << 30;
    if (pages <= 0 || pageSize <= 0)
        return gib / 4;
    return std::min(gib, std::size_t(pages) / 4 * std::size_t(pageSize));
}

struct Kept {
    void* data;
    std::size_t size;
};

class Cache {
public:
    void* Take(std::size_t size) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The newest first: its pages are the likeliest still in cache.
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            if (it->size == size) {
                void* data = it->data;
                total_ -= size;
                // std::next(it).base() is the forward iterator to the element the reverse iterator
                // points at.
                kept_.erase(std::next(it).base());
                return data;
            }
        return nullptr;
    }

    void Keep(void* data, std::size_t size) noexcept
    {
        // A block larger than the limit could never be kept.
        if (!kBlocksKept || size > limit_) {
            std::free(data);
            return;
        }
        std::deque<Kept> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (!kept_.empty() && total_ + size > limit_) {
                total_ -= kept_.front().size;
                gone.push_back(kept_.front());
                kept_.pop_front();
            }
            // If push_back throws, data keeps its pointer and the free after the lock releases it.
            // On success data becomes null and that free does nothing.
            try {
                kept_.push_back({data, size});
                total_ += size;
                data = nullptr;
            } catch (...) {
            }
        }
        // Freed outside the lock: unmapping a large block takes a while.
        for (const Kept& k : gone)
            std::free(k.data);
        std::free(data);
    }

    void Release() noexcept
    {
        std::deque<Kept> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gone.swap(kept_);
            total_ = 0;
        }
        for (const Kept& k : gone)
            std::free(k.data);
    }

private:
    std::mutex mutex_;
    std::deque<Kept> kept_;  // oldest first
    std::size_t total_ = 0;
    const std::size_t limit_ = KeptLimit();
};

// Never destroyed: blocks owned by static objects are freed after every
// destructor of the program might have run.
Cache& Blocks()
{
    static Cache* cache = new Cache;
    return *cache;
}

}  // namespace

void* TakeKeptBlock(std::size_t size) noexcept { return Blocks().Take(size); }
void KeepBlock(void* data, std::size_t size) noexcept { Blocks().Keep(data, size); }
void ReleaseKeptBlocks() noexcept { Blocks().Release(); }

}  // namespace QV::Host::System
