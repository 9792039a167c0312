// Resize computes its warp separably and in row bands; the straightforward
// per-pixel warp (WarpAffine with Resize's map) is the oracle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effect/core/Geometry.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// Each channel gets its own seed, seed + c, so the channels hold different data. Planes are height
// rows by width columns.
ByteImage RandomImage(const std::string& mode, int width, int height, std::uint32_t seed)
{
    ByteImage img(mode, width, height);
    for (int c = 0; c < img.channelCount; ++c)
        img.channel[c] = RandomBytePlane(height, width, seed + std::uint32_t(c));
    return img;
}

ByteImage PerPixelWarp(const ByteImage& src, int width, int height, int sampler)
{
    ByteImage out(src.mode, width, height);
    AffineMatrix m;
    // The oracle's matrix takes the ratio of source to output width and of source to output
    // height, so 40 to 80 columns gives 0.5. The other entries keep their defaults.
    m.m1 = float(src.width) / float(width);
    m.m5 = float(src.height) / float(height);
    // WarpAffine must return 0. Its output fills out, which serves as the expected image.
    EXPECT_EQ(WarpAffine(src, out, width, height, sampler, m), 0);
    return out;
}

TEST(Resize, SeparableBandsGiveThePerPixelWarp)
{
    ScopedTestHost outer;
    struct Case {
        const char* mode;
        int w, h, w2, h2;
    };
    // Doubling and halving (exact ones have integer forms), odd ratios, the 1.414213 enlargement and back, one
    // pixel in either direction, large factors both ways, and ratios whose
    // last column or row lands on the source's edge.
    const Case cases[] = {{"L", 40, 30, 80, 60},    {"RGB", 40, 30, 20, 15},  {"RGB", 13, 9, 29, 17},
                          {"L", 31, 20, 11, 7},     {"L", 100, 71, 141, 100}, {"L", 141, 100, 100, 71},
                          {"RGBA", 7, 5, 7, 5},     {"L", 1, 1, 9, 4},        {"L", 9, 4, 1, 1},
                          {"L", 1, 17, 5, 40},      {"RGB", 23, 1, 60, 3},    {"L", 3, 2, 250, 97},
                          {"L", 250, 97, 3, 2},     {"L", 49, 51, 50, 49},    {"L", 3, 7, 2049, 3},
                          {"L", 2, 2, 1, 1},        {"RGB", 14, 6, 7, 3},     {"L", 41, 30, 20, 15},
                          {"L", 1, 1, 2, 2},        {"RGB", 7, 3, 14, 6},     {"L", 20, 15, 41, 30},
                          {"L", 1, 5, 2, 10}};
    // Every size case runs with the bilinear and bicubic samplers and with the sampler value 7.
    for (const Case& c : cases)
        for (const int sampler : {kSampleBilinear, kSampleBicubic, 7}) {
            const ByteImage src = RandomImage(c.mode, c.w, c.h, 11);
            // The oracle is computed once per case and sampler under the outer host, then compared
            // against every thread count below.
            const ByteImage expected = PerPixelWarp(src, c.w2, c.h2, sampler);
            // With 1000 threads there are more workers than rows in every case, so the band split
            // must not change a single byte.
            for (const std::uint64_t threads : {1u, 2u, 3u, 8u, 1000u}) {
                // Each thread count gets its own host nested inside the outer one and released at
                // the end of the iteration.
                ScopedTestHost h(threads);
                SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                             std::to_string(c.w2) + "x" + std::to_string(c.h2) + " sampler " +
                             std::to_string(sampler) + ", " + std::to_string(threads) + " threads");
                // Resize returns something testable as a bool, and it must be set. The output must
                // keep the source's mode and match the oracle channel by channel.
                const auto out = Resize(src, c.w2, c.h2, sampler);
                ASSERT_TRUE(out);
                ASSERT_EQ(out->mode, src.mode);
                for (int ch = 0; ch < src.channelCount; ++ch)
                    ASSERT_TRUE(PlanesEqual(out->channel[ch], expected.channel[ch])) << "channel " << ch;
            }
        }
}

TEST(Resize, SeparableFormOfAnEmptySourceIsBlack)
{
    ScopedTestHost h(3);
    for (const int sampler : {kSampleBilinear, kSampleBicubic}) {
        // The source is 0 wide and 4 tall. The output must still be 6 rows by 5 columns of zeros
        // in each of the three channels.
        const auto out = Resize(ByteImage("RGB", 0, 4), 5, 6, sampler);
        ASSERT_TRUE(out);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_TRUE(PlanesEqual(out->channel[ch], BytePlane(6, 5, 0)));
    }
}

}  // namespace
