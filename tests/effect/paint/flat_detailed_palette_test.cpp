// The Flat Detailed palette against a sort-per-octant reference, at every
// thread count, and the small list and image helpers around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "effect/paint/FlatDetailedPalette.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::RandomImage;
using ZintraTest::ScopedTestHost;

// The octant table row by row: 0 below, 1 above.
int ReferenceOctant(int r, int g, int b, float t)
{
    // Row k is octant k: a 1 needs that channel strictly above t and a 0 strictly below. All three
    // channels above matches no row and falls through to 7. For example, (101, 101, 101) at 100.5
    // is octant 7.
    static const int rowsOfTable[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    const int s[3] = {r, g, b};
    for (int k = 0; k < 7; ++k) {
        bool match = true;
        for (int c = 0; c < 3; ++c)
            match = match && (rowsOfTable[k][c] ? float(s[c]) > t : float(s[c]) < t);
        if (match)
            return k;
    }
    // Octant 7 also takes any pixel with a channel equal to t. The half-integer levels from
    // ReferenceTemporal keep integer channels off t.
    return 7;
}

// Eight entries at comparison level t: the lower median of each octant's
// sorted channel maxima, 0 for an empty octant.
std::array<std::uint8_t, 8> ReferencePalette(const ByteImage& img, float t)
{
    std::array<std::vector<unsigned char>, 8> lists;
    // An "L" image reads its one plane as r, g and b, so every pixel is all below or all above.
    // Only octants 0 and 7 can fill.
    const bool rgb = img.mode == "RGB";
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const int r = img.channel[0](y, x), g = img.channel[rgb ? 1 : 0](y, x), b = img.channel[rgb ? 2 : 0](y, x);
            // Each pixel adds the largest of its three channels to the list of its octant.
            lists[std::size_t(ReferenceOctant(r, g, b, t))].push_back((unsigned char)std::max({r, g, b}));
        }
    std::array<std::uint8_t, 8> out{};
    for (std::size_t k = 0; k < 8; ++k)
        if (!lists[k].empty()) {
            std::sort(lists[k].begin(), lists[k].end());
            // Index (size - 1) / 2 is the lower median. Sorted {10, 20} gives index 0, which is
            // 10. Sorted {10, 20, 30} gives index 1, which is 20.
            out[k] = lists[k][(lists[k].size() - 1) / 2];
        }
    return out;
}

std::array<std::uint8_t, 24> ReferenceTemporal(const ByteImage& img, float level)
{
    // The level is rounded down to a half-integer: 120.3 gives 120.5, -0.5 stays -0.5, and 255.0
    // gives 255.5.
    const float t = std::floor(level) + 0.5f;
    std::array<std::uint8_t, 24> out{};
    // The three palettes fill bytes 0 to 7, 8 to 15 and 16 to 23 in this order: main, two levels
    // up, two levels down.
    const float levels[3] = {t, t + 2.0f, t - 2.0f};
    for (int i = 0; i < 3; ++i) {
        const auto p = ReferencePalette(img, levels[i]);
        std::copy(p.begin(), p.end(), out.begin() + 8 * i);
    }
    return out;
}

// Every byte starts as 0xA5, so a builder that leaves any byte unwritten fails the comparison.
FlatDetailedPalette Garbage()
{
    FlatDetailedPalette p;
    p.bytes.fill(0xA5);
    return p;
}

TEST(FlatDetailedPalette, EqualsSortPerOctantForAnyThreadCount)
{
    ScopedTestHost keep;
    struct Case {
        const char* mode;
        int width, height, lo, hi;
        float level;
    };
    const Case cases[] = {
        {"RGB", 41, 29, 0, 255, 120.3f}, {"RGB", 17, 3, 90, 140, 110.0f},  // threads above rows
        {"RGB", 9, 1, 0, 255, 64.9f},    {"L", 33, 20, 0, 255, 99.5f},
        {"RGB", 25, 14, 0, 255, -0.5f},  {"RGB", 25, 14, 0, 255, 255.0f},
        {"RGB", 30, 30, 95, 105, 100.2f},  // every pixel near the levels
    };
    std::uint32_t seed = 11;
    for (const auto& c : cases) {
        const ByteImage img = RandomImage(c.mode, c.width, c.height, seed++, c.lo, c.hi);
        // FlatDetailedPaletteBuild is checked against this main palette alone.
        const auto main = ReferencePalette(img, std::floor(c.level) + 0.5f);
        const auto all = ReferenceTemporal(img, c.level);
        // The thread counts include 50, which is more than the rows of any case here. The largest
        // case has 29 rows.
        for (std::uint64_t threads : {1u, 2u, 3u, 8u, 50u}) {
            ScopedTestHost h(threads);
            FlatDetailedPalette p = Garbage();
            FlatDetailedPaletteBuild(c.level, p, img);
            // Build fills only the first eight bytes and must clear the other sixteen from their
            // 0xA5.
            for (std::size_t k = 0; k < 24; ++k)
                EXPECT_EQ(int(p.bytes[k]), k < 8 ? int(main[k]) : 0)
                    << c.mode << " " << c.width << "x" << c.height << " level " << c.level << " threads " << threads
                    << " byte " << k;
            FlatDetailedPalette q = Garbage();
            FlatDetailedPaletteTemporal(c.level, q, img);
            for (std::size_t k = 0; k < 24; ++k)
                EXPECT_EQ(int(q.bytes[k]), int(all[k]))
                    << "temporal " << c.mode << " level " << c.level << " threads " << threads << " byte " << k;
        }
    }
}

TEST(FlatDetailedPalette, OneColourFillsOneOctant)
{
    ScopedTestHost h(3);
    // At level 100 the split is 100.5. Red 40 is below it and green and blue are above, which is
    // row {0, 1, 1}, octant 6. Its entry is the largest channel, 200.
    const ByteImage img = ByteImage::Filled("RGB", 12, 7, {40, 180, 200});  // G and B above 100.5: octant 6
    FlatDetailedPalette p = Garbage();
    FlatDetailedPaletteBuild(100.0f, p, img);
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_EQ(int(p.bytes[k]), k == 6 ? 200 : 0) << k;
}

TEST(FlatDetailedPalette, GreyPicturesFillOnlyTheOuterOctants)
{
    ScopedTestHost h(2);
    const ByteImage img = RandomImage("L", 20, 20, 4);
    FlatDetailedPalette p;
    // The split is 128.5, so octant 0 holds grey values up to 128 and octant 7 holds values from
    // 129. The bounds below follow from that.
    FlatDetailedPaletteBuild(128.0f, p, img);
    for (std::size_t k = 1; k < 7; ++k)
        EXPECT_EQ(p.bytes[k], 0) << k;
    EXPECT_LE(p.bytes[0], 128);
    EXPECT_GE(p.bytes[7], 129);
}

TEST(FlatDetailedPalette, LowerMedianOfEachOctant)
{
    ScopedTestHost h;
    // One row of octant-0 pixels with channel maxima 10 and 20, then 10, 20, 30.
    ByteImage two = ByteImage::Filled("L", 2, 1, {0});
    // Both pictures are below 100.5 and fall in octant 0. The second build reuses p, so it must
    // overwrite byte 0.
    two.channel[0](0, 0) = 20, two.channel[0](0, 1) = 10;
    ByteImage three = ByteImage::Filled("L", 3, 1, {0});
    three.channel[0](0, 0) = 30, three.channel[0](0, 1) = 10, three.channel[0](0, 2) = 20;
    FlatDetailedPalette p;
    FlatDetailedPaletteBuild(100.0f, p, two);
    EXPECT_EQ(p.bytes[0], 10);
    FlatDetailedPaletteBuild(100.0f, p, three);
    EXPECT_EQ(p.bytes[0], 20);
}

TEST(FlatDetailedPalette, ComparisonLevels)
{
    // OctantLevel is expected to follow the same floor-plus-a-half rule as ReferenceTemporal.
    EXPECT_EQ(OctantLevel(100.0f), 100.5f);
    EXPECT_EQ(OctantLevel(100.9f), 100.5f);
    EXPECT_EQ(OctantLevel(-0.5f), -0.5f);
    EXPECT_EQ(OctantLevel(255.0f), 255.5f);
    struct Case {
        int r, g, b;
        float t;
        int octant;
    };
    const Case cases[] = {
        {100, 101, 100, 100.5f, 2}, {0, 0, 0, -0.5f, 7},    {255, 255, 255, 255.5f, 0},
        {101, 101, 101, 100.5f, 7}, {101, 101, 101, 102.5f, 0}, {101, 101, 101, 98.5f, 7},
        {200, 0, 0, 100.5f, 1},     {0, 0, 200, 100.5f, 3},     {200, 200, 0, 100.5f, 4},
        {200, 0, 200, 100.5f, 5},   {0, 200, 200, 100.5f, 6},
        {5, 5, 5, std::numeric_limits<float>::quiet_NaN(), 7},  // neither above nor below anything
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OctantOf(c.r, c.g, c.b, c.t), c.octant) << c.r << "," << c.g << "," << c.b << " at " << c.t;
        // The lookup built for level t must give the same octant as OctantOf for each case.
        EXPECT_EQ(OctantLookup(c.t).Octant(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)), c.octant);
    }
}

TEST(FlatDetailedPalette, TemporalLevelsAroundTheSplit)
{
    ScopedTestHost h;
    // With M = 100.2 the levels are 100.5, 102.5 and 98.5: (101, 101, 101) is
    // octant 7 of the main palette, 0 of the upper and 7 of the lower.
    const ByteImage img = ByteImage::Filled("RGB", 4, 4, {101, 101, 101});
    FlatDetailedPalette p = Garbage();
    FlatDetailedPaletteTemporal(100.2f, p, img);
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_EQ(int(p.bytes[k]), (k == 7 || k == 8 || k == 23) ? 101 : 0) << k;
}

TEST(FlatDetailedPalette, EmptyPictureGivesZeros)
{
    ScopedTestHost h(4);
    FlatDetailedPalette p = Garbage();
    // A 0 x 0 picture leaves every octant of all three palettes empty, so all 24 bytes are 0.
    FlatDetailedPaletteTemporal(50.0f, p, ByteImage("RGB", 0, 0));
    for (auto b : p.bytes)
        EXPECT_EQ(b, 0);
}

TEST(ByteLists, LowerMiddle)
{
    // Sorted, {5, 5, 1, 9} is {1, 5, 5, 9} and index 1 gives 5. {3, 200, 3, 1, 0} is {0, 1, 3, 3,
    // 200} and index 2 gives 3.
    const std::vector<std::vector<unsigned char>> lists = {{7}, {20, 10}, {30, 10, 20}, {5, 5, 1, 9}, {3, 200, 3, 1, 0}};
    const unsigned char medians[] = {7, 10, 20, 5, 3};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        std::vector<unsigned char> l = lists[i];
        EXPECT_EQ(MedianOfBytes(l), medians[i]) << i;
        // MedianOfBytes leaves its list sorted, so the same list can go to MiddleOfSortedBytes.
        EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
        EXPECT_EQ(MiddleOfSortedBytes(l), medians[i]) << i;
    }
    std::vector<unsigned char> empty;
    // An empty list has no middle, and both helpers throw std::invalid_argument.
    EXPECT_THROW(MedianOfBytes(empty), std::invalid_argument);
    EXPECT_THROW(MiddleOfSortedBytes(empty), std::invalid_argument);
}

TEST(EnsureRGBImage, CopiesOrSpreadsTheFirstChannel)
{
    ScopedTestHost h;
    const ByteImage grey = RandomImage("L", 5, 4, 9);
    // An "L" picture becomes "RGB" with its one plane in each of the three channels.
    const ByteImage spread = EnsureRGBImage(grey);
    ASSERT_EQ(spread.mode, "RGB");
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(ZintraTest::PlanesEqual(spread.channel[std::size_t(c)], grey.channel[0]));
    const ByteImage rgb = RandomImage("RGB", 5, 4, 10);
    ByteImage copy = EnsureRGBImage(rgb);
    copy.channel[1](0, 0) ^= 0xFF;  // a deep copy: the source stays as it was
    EXPECT_NE(copy.channel[1](0, 0), rgb.channel[1](0, 0));
    // Channel 2 still matches after channel 1 was changed, so only the changed byte differs.
    EXPECT_TRUE(ZintraTest::PlanesEqual(copy.channel[2], rgb.channel[2]));
}

}  // namespace
