#pragma once
// The tiles of a full render: the picture cut into rows from top to bottom,
// each row into tiles from left to right, every tile tileWidth x tileHeight
// except the last of a row or column, which ends at the picture's edge.
#include <cstdint>
#include <vector>

#include "host/app/Rect.h"

namespace QV::Host::App {

// Empty for an empty picture. Tile sizes below 1 count as 1.
std::vector<Rect> TileGrid(const Rect& picture, std::int64_t tileWidth, std::int64_t tileHeight);

// The blocks kept for reuse (LargeBlockCache.h) fit the sizes of the last
// tile's input. Told each tile's input rectangle before the tile is
// rendered, this lets them go, with the C heap's free pages, when the input
// has another size: the tiles along the picture's edges would otherwise
// render beside the blocks of every size before them, piling up tile by tile.
class KeptBlocksPerTile {
public:
    void Before(const Rect& input);

private:
    std::int64_t width_ = -1;
    std::int64_t height_ = -1;
};

}  // namespace QV::Host::App
