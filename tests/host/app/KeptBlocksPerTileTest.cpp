// Between the tiles of a render the kept blocks stay for a tile whose input
// has the last one's size, and go for a tile of another size.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/app/TileGrid.h"
#include "host/system/AlignedBuffer.h"
#include "host/system/LargeBlockCache.h"

namespace {

using QV::AlignedBuffer;
using QV::Host::App::KeptBlocksPerTile;
using QV::Host::App::Rect;
using namespace QV::Host::System;

// A block kept as a tile's plane of `size` bytes would be.
void KeepOne(std::uint64_t size)
{
    AlignedBuffer plane(size);
}

bool HeldFor(std::uint64_t size)
{
    void* block = TakeKeptBlock((size + 15) & ~std::uint64_t(15));
    if (!block)
        return false;
    KeepBlock(block, (size + 15) & ~std::uint64_t(15));
    return true;
}

TEST(KeptBlocksPerTile, BlocksStayForAnInputOfTheSameSizeAndGoForAnother)
{
    ReleaseKeptBlocks();
    const std::uint64_t size = kKeptBlockMinimum + 4096;
    KeptBlocksPerTile tiles;
    tiles.Before(Rect{0, 0, 1144, 1144});
    KeepOne(size);
    EXPECT_EQ(HeldFor(size), kBlocksKept);
    // The next tile along, moved but of the same size: it reuses them.
    tiles.Before(Rect{904, 0, 2048, 1144});
    EXPECT_EQ(HeldFor(size), kBlocksKept);
    // Wider, then as wide but taller: nothing kept is left beside it.
    tiles.Before(Rect{1928, 0, 3192, 1144});
    EXPECT_FALSE(HeldFor(size));
    KeepOne(size);
    tiles.Before(Rect{1928, 904, 3192, 2168});
    EXPECT_FALSE(HeldFor(size));
    ReleaseKeptBlocks();
}

}  // namespace
