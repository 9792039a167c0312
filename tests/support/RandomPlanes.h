/*
 * Fills byte and float planes from a std::mt19937 seeded on each call, so a test gets the same
 * samples on every run for the same seed, extent and range. PlanesEqual compares two planes by
 * their raw bytes, and ImagesEqual is a GoogleTest assertion that reports where two images part.
 */
#pragma once
// Deterministic random planes for kernel tests, and exact comparisons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "effect/core/EffectImage.h"
#include "effect/core/Plane.h"

namespace ZintraTest {

inline Effect::BytePlane RandomBytePlane(int rows, int cols, std::uint32_t seed, int lo = 0, int hi = 255)
{
    std::mt19937 rng(seed);
    // Both bounds are inclusive, so the defaults cover every byte value from 0 to 255.
    std::uniform_int_distribution<int> dist(lo, hi);
    Effect::BytePlane p(rows, cols);
    for (std::size_t i = 0; i < p.Size(); ++i)
        p.Data()[i] = static_cast<unsigned char>(dist(rng));
    return p;
}

inline Effect::FloatPlane RandomFloatPlane(int rows, int cols, std::uint32_t seed, float lo, float hi)
{
    std::mt19937 rng(seed);
    // The range is half-open: samples lie in [lo, hi) and never equal hi itself.
    std::uniform_real_distribution<float> dist(lo, hi);
    Effect::FloatPlane p(rows, cols);
    for (std::size_t i = 0; i < p.Size(); ++i)
        p.Data()[i] = dist(rng);
    return p;
}

template <class T>
bool PlanesEqual(const Effect::Plane<T>& a, const Effect::Plane<T>& b)
{
    if (!a.SameExtent(b))
        return false;
    // Compares bits, not values: for floats +0 and -0 differ and identical NaN patterns match. An
    // empty plane counts as equal without touching Data().
    return a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0;
}

// Equal mode, size and samples; a failure names the first sample that differs.
inline ::testing::AssertionResult ImagesEqual(const Effect::ByteImage& a, const Effect::ByteImage& b)
{
    if (a.mode != b.mode || a.width != b.width || a.height != b.height || a.channelCount != b.channelCount)
        return ::testing::AssertionFailure() << "mode or size differ: " << a.mode << " " << a.width << "x" << a.height
                                             << " vs " << b.mode << " " << b.width << "x" << b.height;
    // Scans channel by channel and each channel row by row, so the sample reported is the first
    // one in that order.
    for (int c = 0; c < a.channelCount; ++c)
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.channel[c](y, x) != b.channel[c](y, x))
                    return ::testing::AssertionFailure()
                           << "channel " << c << " differs first at (" << y << ", " << x
                           << "): " << int(a.channel[c](y, x)) << " vs " << int(b.channel[c](y, x));
    return ::testing::AssertionSuccess();
}

}  // namespace ZintraTest
