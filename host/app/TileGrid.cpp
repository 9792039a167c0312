/*
 * Cuts a picture into row-major tiles and tracks each tile's input size so that cached large
 * blocks are dropped when that size changes. TileGrid works in 64-bit arithmetic, so edges
 * computed past the 32-bit range are clipped back to the picture before they are narrowed.
 */
#include "host/app/TileGrid.h"

#include <malloc.h>

#include <algorithm>

#include "host/system/LargeBlockCache.h"

namespace QV::Host::App {

std::vector<Rect> TileGrid(const Rect& picture, std::int64_t tileWidth, std::int64_t tileHeight)
{
    std::vector<Rect> tiles;
    if (picture.Empty())
        return tiles;
    tileWidth = std::max<std::int64_t>(tileWidth, 1);
    tileHeight = std::max<std::int64_t>(tileHeight, 1);
    // Ceiling division: a height of 600 with tiles of 256 gives (600+255)/256 = 3 rows, the last
    // one 88 high.
    const std::int64_t rows = (picture.Height() + tileHeight - 1) / tileHeight;
    const std::int64_t columns = (picture.Width() + tileWidth - 1) / tileWidth;
    tiles.reserve(static_cast<std::size_t>(rows * columns));
    // In 64 bits: a tile's far end may pass the 32-bit range before it is
    // clipped to the picture.
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t y0 = picture.y0 + row * tileHeight;
        const std::int64_t y1 = std::min<std::int64_t>(y0 + tileHeight, picture.y1);
        for (std::int64_t column = 0; column < columns; ++column) {
            const std::int64_t x0 = picture.x0 + column * tileWidth;
            const std::int64_t x1 = std::min<std::int64_t>(x0 + tileWidth, picture.x1);
            tiles.push_back(Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                 static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)});
        }
    }
    return tiles;
}

void KeptBlocksPerTile::Before(const Rect& input)
{
    // On the first call width_ is still -1, so this only records the size and releases nothing
    // before the first tile.
    if (width_ >= 0 && (input.Width() != width_ || input.Height() != height_)) {
        System::ReleaseKeptBlocks();
        malloc_trim(0);
    }
    width_ = input.Width();
    height_ = input.Height();
}

}  // namespace QV::Host::App
