#pragma once
// Small pictures for the blur stage tests: flat patches at different levels
// with a little noise, so range limits both keep and cut neighbours.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effect/core/EffectImage.h"
#include "tests/support/RandomPlanes.h"

namespace ZintraTest {

inline Effect::BytePlane PatchyPlane(int rows, int cols, std::uint32_t seed)
{
    Effect::BytePlane noise = RandomBytePlane(rows, cols, seed, 0, 24);
    Effect::BytePlane p(rows, cols);
    const int levels[4] = {30, 90, 150, 220};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Diagonal and vertical edges, so both axes meet steps.
            const int patch = ((x + y / 2) / 7 + (y / 9)) % 4;
            p(y, x) = static_cast<unsigned char>(levels[patch] + noise(y, x) - 12);
        }
    return p;
}

inline Effect::ByteImage PatchyImage(const std::string& mode, int rows, int cols, std::uint32_t seed)
{
    Effect::ByteImage img(mode, cols, rows);
    for (int c = 0; c < img.channelCount; ++c)
        img.channel[c] = PatchyPlane(rows, cols, seed + 101 * std::uint32_t(c));
    return img;
}

}  // namespace ZintraTest
