// Gouache and Bristle: their presharpening, the images they keep, their
// result modes, and bands against one thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/filters/RankFilters.h"
#include "effect/paint/Bristle.h"
#include "effect/paint/Gouache.h"
#include "tests/effect/paint/ComposedKinds.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using PaintDetail::BristlePresharpened;
using PaintDetail::GouachePresharpened;
using ZintraTest::ComposedBristle;
using ZintraTest::ComposedGouache;
using ZintraTest::ImagesEqual;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

using GouacheFn = ByteImage (*)(int, float, int, float, const ByteImage&);
using BristleFn = ByteImage (*)(float, int, float, const ByteImage&);
const std::pair<const char*, GouacheFn> kGouache[] = {{"High", PaintGouacheHigh}, {"Fast", PaintGouacheFast}};
const std::pair<const char*, BristleFn> kBristle[] = {{"High", PaintBristleHigh}, {"Fast", PaintBristleFast}};

// A 3 x 3 plane: the centre and its eight neighbours.
BytePlane Ring(int centre, int around)
{
    BytePlane p(3, 3, static_cast<unsigned char>(around));
    p(1, 1) = static_cast<unsigned char>(centre);
    return p;
}

ByteImage RandomColour(int width, int height, std::uint32_t seed)
{
    return ByteImage("RGB", width, height, RandomBytePlane(height, width, seed, 30, 220),
                     RandomBytePlane(height, width, seed + 1, 0, 255), RandomBytePlane(height, width, seed + 2, 60, 90));
}

TEST(GouachePresharpen, UnsharpMaskWithinNinetySixLevels)
{
    ScopedTestHost h;
    // Centre L against a median M0 of its eight equal neighbours (radius 1).
    struct Case {
        int l, m;
        float x;
        int expected;
    };
    for (const Case& c : {Case{100, 90, 11.0f, 90},     // 200 leaves L by more than 96: the median
                          Case{100, 95, 11.0f, 150},    // 150 stays within 96
                          Case{250, 200, 2.0f, 255},    // 300 clamped to 255, within 96 of 250
                          Case{20, 120, 3.0f, 0},       // -180 clamped to 0, which is within 96 of 20
                          Case{150, 140, 1.0f, 150}}) { // x = 1 keeps L
        SCOPED_TRACE("L " + std::to_string(c.l) + " M0 " + std::to_string(c.m) + " x " + std::to_string(c.x));
        EXPECT_EQ(GouachePresharpened(1, c.x, Ring(c.l, c.m), BandPlan{1, 3})(1, 1), c.expected);
    }
    // x = 1: S is L whatever the pre-blur.
    const BytePlane l = RandomBytePlane(30, 41, 5);
    EXPECT_TRUE(PlanesEqual(GouachePresharpened(7, 1.0f, l, BandPlan{1, 30}), l));
}

TEST(BristlePresharpen, SharpenWithinNinetySixLevels)
{
    ScopedTestHost h;
    struct Case {
        int centre, around;
        float s;
        int expected;
    };
    for (const Case& c : {Case{100, 90, 51.0f, 100},   // 600, clamped to 255, more than 96 above
                          Case{100, 99, 51.0f, 150},   // 150, within 96
                          Case{100, 98, 51.0f, 100},   // 200, more than 96 above
                          Case{30, 40, 51.0f, 0},      // -470 clamped to 0, not more than 96 below 30
                          Case{77, 3, 1.0f, 77}}) {    // s = 1 keeps Y
        SCOPED_TRACE(std::to_string(c.centre) + " among " + std::to_string(c.around) + ", s " + std::to_string(c.s));
        EXPECT_EQ(BristlePresharpened(c.s, ToFloatPlane(Ring(c.centre, c.around)), BandPlan{1, 3})(1, 1), c.expected);
    }
    // Bands (each with a halo row for the neighbours) give the whole plane.
    const FloatPlane y = ToFloatPlane(RandomBytePlane(37, 23, 6));
    const BytePlane whole = BristlePresharpened(21.0f, y, BandPlan{1, 37});
    for (const std::uint64_t t : {2u, 3u, 8u})
        EXPECT_TRUE(PlanesEqual(BristlePresharpened(21.0f, y, PlanBands(37, 1, t)), whole)) << t;
}

// The kinds against their steps composed one by one (ComposedKinds.h).
TEST(PaintingKinds, GouacheAndBristleAreTheirStepsComposed)
{
    ScopedTestHost h;
    // Noise whose green runs to both ends, so that the recombination clips,
    // in colour and as its grey.
    const ByteImage colour = RandomColour(48, 40, 70);
    const ByteImage grey("L", 48, 40, Luma601Plane(colour));
    struct Case {
        const char* name;
        int pre;      // Gouache Preblur + 2
        float x;      // Gouache Presharpen + 1
        float s;      // Bristle Presharpen x 10 + 1
        int n;
        float post;
    };
    const Case cases[] = {
        {"Gouache's defaults", 10, 1.75f, 51.0f, 3, 1.25f},
        {"strong presharpen, no postsharpen", 3, 8.0f, 81.0f, 2, 1.0f},
        {"wide brush, strong postsharpen", 5, 3.0f, 21.0f, 6, 4.0f},
        {"brush of one", 4, 2.0f, 1.0f, 1, 2.5f},
    };
    for (const Case& c : cases)
        for (const ByteImage* image : {&colour, &grey}) {
            SCOPED_TRACE(std::string(c.name) + ", " + image->mode);
            EXPECT_TRUE(ImagesEqual(PaintGouacheHigh(c.pre, c.x, c.n, c.post, *image),
                                    ComposedGouache(c.pre, c.x, c.n, c.post, BrushQuality::High, *image)));
            EXPECT_TRUE(ImagesEqual(PaintGouacheFast(c.pre, c.x, c.n, c.post, *image),
                                    ComposedGouache(c.pre, c.x, c.n, c.post, BrushQuality::Fast, *image)));
            EXPECT_TRUE(ImagesEqual(PaintBristleHigh(c.s, c.n, c.post, *image),
                                    ComposedBristle(c.s, c.n, c.post, BrushQuality::High, *image)));
            EXPECT_TRUE(ImagesEqual(PaintBristleFast(c.s, c.n, c.post, *image),
                                    ComposedBristle(c.s, c.n, c.post, BrushQuality::Fast, *image)));
        }
}

TEST(Sharpen3x3, SinglePixelKeepsItsValue)
{
    ScopedTestHost h;
    // No neighbours: the pixel is kept rather than divided by a count of 0.
    for (const float s : {1.0f, 51.0f, 0.0f})
        EXPECT_EQ(Sharpen3x3(s, FloatPlane(1, 1, 42.0f))(0, 0), 42.0f) << s;
}

TEST(PaintingKinds, ConstantImagesComeBackUnchanged)
{
    ScopedTestHost h(3);
    const ByteImage grey = ByteImage::Filled("L", 23, 17, {143});
    const ByteImage colour = ByteImage::Filled("RGB", 23, 17, {30, 140, 220});
    for (const int n : {1, 2, 4, 9}) {
        for (const auto& [name, fn] : kGouache) {
            SCOPED_TRACE(std::string("Gouache ") + name + " n " + std::to_string(n));
            EXPECT_TRUE(ImagesEqual(fn(4, 6.0f, n, 1.0f, grey), grey));
            EXPECT_TRUE(ImagesEqual(fn(4, 6.0f, n, 1.0f, colour), colour));
        }
        for (const auto& [name, fn] : kBristle) {
            SCOPED_TRACE(std::string("Bristle ") + name + " n " + std::to_string(n));
            EXPECT_TRUE(ImagesEqual(fn(31.0f, n, 1.0f, grey), grey));
        }
    }
}

TEST(PaintingKinds, GreyInputsGiveGreyOutputs)
{
    ScopedTestHost h;
    const BytePlane noise = RandomBytePlane(29, 34, 10);
    const ByteImage grey("L", 34, 29, noise);
    const ByteImage greyColour("RGB", 34, 29, noise, noise, noise);
    for (const auto& [name, fn] : kGouache) {
        SCOPED_TRACE(std::string("Gouache ") + name);
        const ByteImage l = fn(3, 3.0f, 3, 2.0f, grey);
        EXPECT_EQ(l.mode, "L");
        EXPECT_TRUE(PlanesEqual(grey.channel[0], noise));
        // Recombination moves R, G and B alike: grey pixels stay grey, and
        // they are the "L" result.
        const ByteImage rgb = fn(3, 3.0f, 3, 2.0f, greyColour);
        ASSERT_EQ(rgb.mode, "RGB");
        EXPECT_TRUE(PlanesEqual(rgb.channel[0], rgb.channel[1]));
        EXPECT_TRUE(PlanesEqual(rgb.channel[0], rgb.channel[2]));
        EXPECT_TRUE(PlanesEqual(rgb.channel[0], l.channel[0]));
    }
    for (const auto& [name, fn] : kBristle) {
        SCOPED_TRACE(std::string("Bristle ") + name);
        const ByteImage l = fn(11.0f, 3, 2.0f, grey);
        EXPECT_EQ(l.mode, "L");
        EXPECT_EQ(l.width, 34);
        EXPECT_EQ(l.height, 29);
        EXPECT_EQ(fn(11.0f, 3, 2.0f, greyColour).mode, "RGB");
    }
}

TEST(PaintingKinds, BristleKeepsChromaOfAConstantColourImage)
{
    ScopedTestHost h;
    // Y is painted as a constant, so the colour comes back from the same Cb
    // and Cr: within the rounding of the luma's half-level offset.
    const ByteImage colour = ByteImage::Filled("RGB", 12, 10, {200, 90, 40});
    for (const auto& [name, fn] : kBristle) {
        const ByteImage out = fn(11.0f, 3, 1.0f, colour);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x)
                    EXPECT_NEAR(out.channel[c](y, x), colour.channel[c](y, x), 1) << name;
    }
}

TEST(PaintingKinds, BandsGiveTheOneThreadResult)
{
    ScopedTestHost outer;
    // 40 rows with brush 2 and pre-blur 9: the pre-blur takes fewer bands than
    // the chain.
    const ByteImage image = RandomColour(53, 40, 20);
    for (const int n : {2, 5}) {
        std::vector<ByteImage> one;
        for (const auto& [name, fn] : kGouache)
            one.push_back(fn(9, 4.0f, n, 3.0f, image));
        for (const auto& [name, fn] : kBristle)
            one.push_back(fn(21.0f, n, 3.0f, image));
        for (const std::uint64_t threads : {2u, 3u, 8u}) {
            ScopedTestHost h(threads);
            SCOPED_TRACE("n " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
            std::size_t k = 0;
            for (const auto& [name, fn] : kGouache)
                EXPECT_TRUE(ImagesEqual(fn(9, 4.0f, n, 3.0f, image), one[k++])) << "Gouache " << name;
            for (const auto& [name, fn] : kBristle)
                EXPECT_TRUE(ImagesEqual(fn(21.0f, n, 3.0f, image), one[k++])) << "Bristle " << name;
        }
    }
}

TEST(PaintingKinds, TinyImages)
{
    ScopedTestHost h(4);
    for (const auto& [w, hgt] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        const ByteImage grey = ByteImage::Filled("L", w, hgt, {61});
        for (const auto& [name, fn] : kGouache)
            EXPECT_TRUE(ImagesEqual(fn(3, 11.0f, 5, 1.0f, grey), grey)) << name;
        for (const auto& [name, fn] : kBristle)
            EXPECT_TRUE(ImagesEqual(fn(101.0f, 5, 1.0f, grey), grey)) << name;
        const ByteImage colour = RandomColour(w, hgt, 30);
        for (const auto& [name, fn] : kGouache)
            EXPECT_EQ(fn(3, 11.0f, 5, 5.0f, colour).width, w) << name;
        for (const auto& [name, fn] : kBristle)
            EXPECT_EQ(fn(101.0f, 5, 5.0f, colour).height, hgt) << name;
    }
}

TEST(PaintingKinds, CancelledAtTheStartGiveBackTheirStorage)
{
    ScopedTestHost h(2);
    {
        const ByteImage image = RandomColour(20, 20, 40);
        for (const std::uint64_t tick : {1u, 2u, 3u, 4u}) {
            h.host.App().CancelAtTick(h.host.App().Ticks() + tick);
            for (const auto& [name, fn] : kGouache)
                EXPECT_THROW(fn(3, 2.0f, 3, 1.0f, image), Plugin::Interrupted) << name << " tick " << tick;
            h.host.App().CancelAtTick(h.host.App().Ticks() + std::min<std::uint64_t>(tick, 3));
            for (const auto& [name, fn] : kBristle)
                EXPECT_THROW(fn(2.0f, 3, 1.0f, image), Plugin::Interrupted) << name << " tick " << tick;
        }
        h.host.App().CancelAtTick(0);
    }
    EXPECT_EQ(h.host.Outstanding(), 0u);
}

}  // namespace
