#pragma once
// Helpers of the overlay tests: picture-like planes, crops, renders in tiles
// and the heavy-case switch of the sanitizer builds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "effect/core/Plane.h"
#include "tests/support/Sanitized.h"

namespace OverlayTest {

// Sanitizer builds run the heavy cases on smaller pictures.
using ZintraTest::kSanitized;

// Smooth shapes with edges and grain: something like a photograph's grey.
inline Effect::BytePlane PictureLike(int rows, int cols, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    Effect::BytePlane p(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const float wave = 90.0f * std::sin(float(x) * 0.011f + float(seed % 7)) * std::cos(float(y) * 0.017f);
            const bool disc = (x - cols / 3) * (x - cols / 3) + (y - rows / 2) * (y - rows / 2) < rows * rows / 9;
            const int v = 128 + int(wave) + (disc ? -60 : 0) + ((x / 37 + y / 29) % 5 == 0 ? 40 : 0) + grain(rng);
            p(y, x) = static_cast<unsigned char>(std::clamp(v, 0, 255));
        }
    return p;
}

// Rows [y, y + h) and columns [x, x + w) as a plane of their own.
inline Effect::BytePlane Crop(const Effect::BytePlane& p, int y, int x, int h, int w)
{
    Effect::BytePlane out(h, w);
    for (int r = 0; r < h; ++r)
        std::copy_n(p.Row(y + r) + x, w, out.Row(r));
    return out;
}

// Renders a rows x cols picture in tiles of `tile` pixels the way the host
// does: each tile's input is the tile grown by `margin` on every side and
// clipped to the picture; render(input, top, left) gets it with the image
// position of its first sample and returns a plane of its extent, of which
// the tile's own pixels are kept.
inline Effect::BytePlane RenderInTiles(
    int rows, int cols, int tile, int margin,
    const std::function<Effect::BytePlane(int top, int left, int height, int width)>& render)
{
    Effect::BytePlane out(rows, cols);
    for (int ty = 0; ty < rows; ty += tile)
        for (int tx = 0; tx < cols; tx += tile) {
            const int th = std::min(tile, rows - ty), tw = std::min(tile, cols - tx);
            const int y0 = std::max(0, ty - margin), x0 = std::max(0, tx - margin);
            const int y1 = std::min(rows, ty + th + margin), x1 = std::min(cols, tx + tw + margin);
            const Effect::BytePlane part = render(y0, x0, y1 - y0, x1 - x0);
            for (int r = 0; r < th; ++r)
                std::copy_n(part.Row(ty - y0 + r) + (tx - x0), tw, out.Row(ty + r) + tx);
        }
    return out;
}

}  // namespace OverlayTest
