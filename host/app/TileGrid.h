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

}  // namespace QV::Host::App
