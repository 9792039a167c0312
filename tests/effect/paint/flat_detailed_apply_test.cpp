// Flat Detailed painting of a tile through a given palette.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect/core/Colour.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ScopedTestHost;

// Entries not listed keep whatever a default-constructed FlatDetailedPalette holds.
FlatDetailedPalette PaletteOf(std::initializer_list<std::pair<int, int>> entries)
{
    FlatDetailedPalette p;
    for (auto [index, value] : entries)
        p.bytes[std::size_t(index)] = std::uint8_t(value);
    return p;
}

TEST(FlatDetailedApply, GreyInputGivesGreyResultAtTheEntries)
{
    ScopedTestHost h;
    ByteImage img = ByteImage::Filled("L", 9, 8, {50});
    for (int y = 0; y < 8; ++y)
        img.channel[0](y, 8) = 180;  // the last column above the level
    // At level 100, 50 falls to entry 0 (60) and 180 to entry 7 (210).
    const FlatDetailedPalette p = PaletteOf({{0, 60}, {7, 210}});
    const ByteImage out = FlatDetailedApply(100.0f, p, img);
    ASSERT_EQ(out.mode, "L");
    ASSERT_EQ(out.width, 9);
    ASSERT_EQ(out.height, 8);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(out.channel[0](y, 3), 60);
        EXPECT_EQ(out.channel[0](y, 7), 110);  // (60 + 60 + 210) / 3
        EXPECT_EQ(out.channel[0](y, 8), 160);  // edge: (210 + 110) / 2, after the inner mean
    }
}

TEST(FlatDetailedApply, OnePixelAmidOthersSpreadsOverItsNeighbours)
{
    ScopedTestHost h;
    ByteImage img = ByteImage::Filled("RGB", 7, 7, {50, 50, 50});
    for (int c = 0; c < 3; ++c)
        img.channel[std::size_t(c)](3, 3) = 150;
    const FlatDetailedPalette p = PaletteOf({{0, 100}, {7, 200}});
    const ByteImage out = FlatDetailedApply(100.0f, p, img);
    ASSERT_EQ(out.mode, "RGB");
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // 50 maps to 100 and 150 to 200. Every pixel whose 3 × 3 window holds the centre sees
            // one 200 among nine: (8 × 100 + 200) / 9 = 111.1 → 111.
            const int expected = (std::abs(y - 3) <= 1 && std::abs(x - 3) <= 1) ? 111 : 100;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.channel[std::size_t(c)](y, x), expected) << y << "," << x;
        }
}

TEST(FlatDetailedApply, ColourKeepsHueAndSaturation)
{
    ScopedTestHost h;
    // (200, 100, 50): hue 20 degrees, saturation 0.75, octant 1 at 120.5.
    // At brightness 150 it becomes (150, 75, 37.5 -> 38).
    const ByteImage img = ByteImage::Filled("RGB", 6, 5, {200, 100, 50});
    const FlatDetailedPalette p = PaletteOf({{1, 150}});
    // A one-element list, used only to bind the result by reference.
    for (const ByteImage& out : {FlatDetailedApply(120.0f, p, img)}) {
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(out.channel[0](y, x), 150);
                EXPECT_EQ(out.channel[1](y, x), 75);
                EXPECT_EQ(out.channel[2](y, x), 38);
            }
    }
}

TEST(FlatDetailedApply, TemporalMixesTheThreePalettesWithoutSmoothing)
{
    ScopedTestHost h;
    // Grey 101 at M = 100.2: octant 7 of the main palette (byte 7), 0 of the
    // upper (byte 8), 7 of the lower (byte 23). The value is
    // 0.5 main + 0.25 upper + 0.25 lower, rounded once.
    struct Case {
        int main, upper, lower, value;
    };
    // The first case gives 0.5 × 100 + 0.25 × 120 + 0.25 × 80 = 100. The fourth gives 5 + 2.75 +
    // 2.75 = 10.5, which rounds to 11.
    const Case cases[] = {{100, 120, 80, 100}, {100, 101, 100, 100}, {0, 0, 200, 50}, {10, 11, 11, 11}};
    for (const auto& c : cases) {
        ByteImage img = ByteImage::Filled("RGB", 5, 5, {101, 101, 101});
        img.channel[0](2, 2) = 0;  // a neighbour mapped elsewhere must not leak in: no smoothing
        img.channel[1](2, 2) = 0;
        img.channel[2](2, 2) = 0;
        const FlatDetailedPalette p = PaletteOf({{7, c.main}, {8, c.upper}, {23, c.lower}});
        const ByteImage out = FlatDetailedApplyTemporal(100.2f, p, img);
        // The pixels checked lie next to or near the black centre in different channels; any
        // smoothing would pull them below the value.
        EXPECT_EQ(out.channel[0](2, 1), c.value) << c.main << " " << c.upper << " " << c.lower;
        EXPECT_EQ(out.channel[1](1, 2), c.value);
        EXPECT_EQ(out.channel[2](0, 0), c.value);
        // Black is octant 0 at every level, and so is 101 at the upper level.
        EXPECT_EQ(out.channel[0](2, 2), int(0.25f * float(c.upper) + 0.5f));
    }
}

TEST(FlatDetailedApply, EmptyOctantPaintsBlack)
{
    ScopedTestHost h;
    const ByteImage img = ByteImage::Filled("RGB", 4, 4, {200, 30, 30});
    // The maximum over all 16 bytes of each channel must be 0, so no pixel of any channel is
    // painted.
    const ByteImage out = FlatDetailedApply(100.0f, FlatDetailedPalette{}, img);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(*std::max_element(out.channel[std::size_t(c)].Data(), out.channel[std::size_t(c)].Data() + 16), 0);
}

}  // namespace

namespace {

TEST(FlatDetailedApply, EmptyTilesGiveEmptyResults)
{
    ZintraTest::ScopedTestHost h(3);
    Effect::FlatDetailedPalette p;
    p.bytes.fill(90);
    // Tiles with zero width, zero height or both must keep their mode and dimensions through both
    // apply functions.
    for (const char* mode : {"RGB", "L"})
        for (auto [w, hgt] : {std::pair{0, 0}, {4, 0}, {0, 6}}) {
            const Effect::ByteImage in(mode, w, hgt);
            for (const Effect::ByteImage& out :
                 {Effect::FlatDetailedApply(80.0f, p, in), Effect::FlatDetailedApplyTemporal(80.0f, p, in)}) {
                EXPECT_EQ(out.mode, mode);
                EXPECT_EQ(out.width, w);
                EXPECT_EQ(out.height, hgt);
            }
        }
}

}  // namespace
