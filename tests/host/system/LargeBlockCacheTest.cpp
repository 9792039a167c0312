// Plane-sized blocks freed by an AlignedBuffer are handed out again for the
// same size, and only for it; small blocks and sanitizer builds keep nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/system/AlignedBuffer.h"
#include "host/system/LargeBlockCache.h"

namespace {

using QV::AlignedBuffer;
using namespace QV::Host::System;

TEST(LargeBlockCache, FreedPlaneBlocksAreReusedForTheSameSizeOnly)
{
    ReleaseKeptBlocks();
    const std::uint64_t big = kKeptBlockMinimum + 100;
    void* first = nullptr;
    {
        AlignedBuffer a(big);
        first = a.Data();
        static_cast<unsigned char*>(first)[big - 1] = 7;
    }
    {
        // Another size never gets the block.
        AlignedBuffer other(big + 4096);
        EXPECT_NE(other.Data(), first);
        AlignedBuffer same(big);
        EXPECT_EQ(same.Data() == first, kBlocksKept);
        EXPECT_EQ(same.Size(), big);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(same.Data()) % 16, 0u);
        // Two live buffers of one size never share a block.
        AlignedBuffer second(big);
        EXPECT_NE(second.Data(), same.Data());
    }
    ReleaseKeptBlocks();
    EXPECT_EQ(TakeKeptBlock((big + 15) & ~std::uint64_t(15)), nullptr);
}

TEST(LargeBlockCache, SmallBlocksAndReleasedBlocksAreNotKept)
{
    ReleaseKeptBlocks();
    const std::uint64_t small = kKeptBlockMinimum / 2;
    {
        AlignedBuffer a(small);
    }
    EXPECT_EQ(TakeKeptBlock(small), nullptr);
    {
        AlignedBuffer a(kKeptBlockMinimum);
    }
    ReleaseKeptBlocks();
    EXPECT_EQ(TakeKeptBlock(kKeptBlockMinimum), nullptr);
}

}  // namespace
