// Outline strength and darkening: the documented levels, the darkening of
// grey and colour images, and the band drivers against the whole-image
// kernels for many thread counts.
#include <gtest/gtest.h>

#include <string>

#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/OutlineStrength.h"
#include "tests/effect/outlines/OutlineTestImages.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ImagesEqual;
using OutlineTest::RandomImage;
using ZintraTest::ScopedTestHost;

// The exponents the overlays derive from a strength s (0..1).
float P1(float s) { return 12.0f - ((1.0f - s) * 20.0f) / 3.0f; }
// P1 and P2 both rise linearly with the strength: at s = 0 they are about 5.333 and 1, at s = 1
// they are 12 and 11, and at s = 0.5 they are 12 - 10/3 ≈ 8.667 and 6.
float P2(float s) { return 11.0f - (1.0f - s) * 10.0f; }

// Any mode other than "L" gives an RGB image with the same value in all three channels.
ByteImage Uniform(const std::string& mode, int w, int h, unsigned char v)
{
    return mode == "L" ? ByteImage::Filled("L", w, h, {v}) : ByteImage::Filled("RGB", w, h, {v, v, v});
}

// ASSERT_EQ returns only from this helper at the first wrong sample, so the calling test goes on
// with its next case, and the message names the case, channel and sample.
void ExpectUniform(const ByteImage& image, int expected, const std::string& what)
{
    for (int c = 0; c < image.channelCount; ++c)
        for (std::size_t i = 0; i < image.channel[c].Size(); ++i)
            ASSERT_EQ(int(image.channel[c].Data()[i]), expected) << what << " channel " << c << " sample " << i;
}

TEST(OutlineStrength, UniformOutlinesGiveTheDocumentedMask)
{
    ScopedTestHost env(3);
    struct Case {
        float strength;
        int level, expected;
    };
    // Each case gives a strength, the one level both outline images hold, and the byte the mask
    // must have everywhere; at strength 1, level 255 stays 255 and level 0 stays 0.
    const Case cases[] = {
        {1, 255, 255}, {1, 0, 0},   {1, 200, 10},  {1, 230, 67}, {1, 250, 215},
        {1, 254, 249}, {0, 100, 50}, {0, 200, 123}, {0, 250, 249}, {0, 255, 255},
    };
    // This pins the float arithmetic: 20 / 3 rounds to 6.6666665f, and 12 minus that is
    // 5.3333335f.
    EXPECT_FLOAT_EQ(P1(0), 5.3333335f);
    for (const Case& c : cases) {
        // The same image is passed as both outlines, so both inputs carry the level.
        const ByteImage a = Uniform("L", 7, 6, (unsigned char)c.level);
        const std::string what = "strength " + std::to_string(c.strength) + " level " + std::to_string(c.level);
        ExpectUniform(OutlineStrength(P1(c.strength), P2(c.strength), a, a), c.expected, what);
        // The banded driver must give the same byte as the whole-image call.
        ExpectUniform(OutlineStrengthParallel(P1(c.strength), P2(c.strength), a, a), c.expected, what);
    }
}

TEST(OutlineStrength, AtStrengthZeroTheWiderOutlineEntersUnchanged)
{
    ScopedTestHost env;
    // A white: a2 = 255, so c = (255 + b) / 2 and no power curve touches b.
    const ByteImage a = Uniform("L", 5, 5, 255);
    for (int b : {0, 64, 128, 201}) {
        // For example, b = 64 gives c = 127.5 + 32 = 159.5, and adding 0.5 before truncating gives
        // 160; b = 201 gives 228.
        const ByteImage out = OutlineStrength(P1(0), P2(0), a, Uniform("L", 5, 5, (unsigned char)b));
        const float c = 0.5f * 255.0f + 0.5f * float(b);
        ExpectUniform(out, int(c + 0.5f), "b " + std::to_string(b));
    }
}

TEST(OutlineDarken, BlackStaysBlackAndUniformImagesComeBackUnchanged)
{
    ScopedTestHost env(2);
    const ByteImage white = Uniform("L", 9, 8, 255);
    for (const char* mode : {"L", "RGB"}) {
        // A black picture must stay black whatever the random outlines hold, and this is checked
        // through the banded driver.
        ExpectUniform(OutlineDarkenParallel(P1(0.6f), P2(0.6f), Uniform(mode, 9, 8, 0), RandomImage("L", 9, 8, 1),
                                            RandomImage("L", 9, 8, 2)),
                      0, std::string(mode) + " black");
        // White outlines draw nothing, and a uniform plane's three-tap mean is its own value, so
        // the light-area smoothing of the next test cannot move it.
        for (int v : {1, 77, 200, 255})
            ExpectUniform(OutlineDarken(P1(1), P2(1), Uniform(mode, 9, 8, (unsigned char)v), white, white), v,
                          std::string(mode) + " level " + std::to_string(v));
    }
}

// With no outline the light areas are still smoothed: each brightness g
// becomes (1 - g / 255) g + (g / 255) m, m the three-tap mean of g.
TEST(OutlineDarken, WithoutOutlinesLightAreasAreSmoothed)
{
    ScopedTestHost env;
    const ByteImage image = RandomImage("L", 8, 5, 20);
    const ByteImage white = Uniform("L", 8, 5, 255);
    // White outlines for both inputs isolate the smoothing from any darkening.
    const ByteImage out = OutlineDarken(P1(0.5f), P2(0.5f), image, white, white);
    const FloatPlane g = ToFloatPlane(image.channel[0]);
    const FloatPlane m = BoxMean3Float(g);
    int changed = 0;
    // RandomImage takes width then height, so the plane has 5 rows and 8 columns.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            // Here w is the weight on the pixel itself, so dark pixels keep their own value and
            // bright ones take the mean: g = 51 and m = 100 give 0.8 x 51 + 0.2 x 100 = 60.8,
            // which rounds to 61.
            const float w = 1.0f - g(y, x) / 255.0f;
            const int expected = int(w * g(y, x) + (1.0f - w) * m(y, x) + 0.5f);
            EXPECT_EQ(int(out.channel[0](y, x)), expected) << y << ", " << x;
            // Counting the changed pixels keeps the test from passing on an output that only
            // copies its input.
            changed += expected != int(image.channel[0](y, x));
        }
    EXPECT_GT(changed, 0);
}

TEST(OutlineDarken, GreyColourPixelsStayGreyAndMatchTheGreyImage)
{
    ScopedTestHost env(3);
    const ByteImage grey = RandomImage("L", 23, 14, 30);
    const BytePlane& p = grey.channel[0];
    // The grey plane is copied into all three channels, so every colour pixel has equal R, G and
    // B.
    const ByteImage rgb = AdoptPlanes(23, 14, BytePlane(p), BytePlane(p), BytePlane(p));
    const ByteImage a = RandomImage("L", 23, 14, 31), b = RandomImage("L", 23, 14, 32);
    // The reference is the grey image darkened by the banded driver; both the serial and the
    // banded colour results must give it in each channel.
    const ByteImage fromGrey = OutlineDarkenParallel(P1(0.7f), P2(0.7f), grey, a, b);
    for (const ByteImage& out : {OutlineDarken(P1(0.7f), P2(0.7f), rgb, a, b),
                                 OutlineDarkenParallel(P1(0.7f), P2(0.7f), rgb, a, b)}) {
        ASSERT_EQ(out.mode, "RGB");
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(ZintraTest::PlanesEqual(out.channel[c], fromGrey.channel[0])) << "channel " << c;
    }
}

// The colour darkening keeps each pixel's hue and saturation and puts the
// new value back as a byte, however many bands ran.
TEST(OutlineDarken, ColourKeepsHueAndSaturationWithTheValueRounded)
{
    ScopedTestHost env;
    const ByteImage rgb = RandomImage("RGB", 31, 12, 40);
    const ByteImage a = RandomImage("L", 31, 12, 43), b = RandomImage("L", 31, 12, 44);
    // The brightest channel is the HSV value, so darkening it as a grey image gives the expected
    // new value.
    const ByteImage value = OutlineDarken(P1(0.3f), P2(0.3f), ChannelMaxImage(rgb), a, b);
    FloatImage hsv = RGBToHSV(rgb);
    std::vector<FloatImage> parts = hsv.SplitChannels();
    for (std::size_t i = 0; i < value.channel[0].Size(); ++i)
        parts[2].channel[0].Data()[i] = float(value.channel[0].Data()[i]);
    const ByteImage expected = HSVToRGB(parts[0], parts[1], parts[2]);
    EXPECT_TRUE(ImagesEqual(OutlineDarken(P1(0.3f), P2(0.3f), rgb, a, b), expected));
}

// Every driver gives the whole-image kernel's bytes for every thread count,
// on planes of 1 to 100 rows (fewer rows than threads included).
TEST(OutlineStrength, EveryDriverMatchesTheKernelForEveryThreadCount)
{
    ScopedTestHost outer;
    // Each pair is rows then columns; several heights are below the larger thread counts, so some
    // threads get no rows.
    const int sizes[][2] = {{1, 1}, {2, 5}, {3, 1}, {4, 9}, {7, 7}, {16, 3}, {33, 20}, {64, 11}, {100, 17}};
    unsigned seed = 50;
    for (const auto& size : sizes) {
        const int h = size[0], w = size[1];
        const ByteImage a = RandomImage("L", w, h, seed++), b = RandomImage("L", w, h, seed++);
        const ByteImage grey = RandomImage("L", w, h, seed++), rgb = RandomImage("RGB", w, h, seed += 3);
        for (float s : {0.0f, 0.6f, 1.0f}) {
            const float p1 = P1(s), p2 = P2(s);
            // The whole-image results are computed once per strength, before the thread loop, and
            // serve as the reference for every thread count.
            const ByteImage strength = OutlineStrength(p1, p2, a, b);
            const ByteImage darkGrey = OutlineDarken(p1, p2, grey, a, b);
            const ByteImage darkRGB = OutlineDarken(p1, p2, rgb, a, b);
            for (int threads : {1, 2, 3, 7, 32}) {
                SCOPED_TRACE(std::to_string(h) + " x " + std::to_string(w) + ", strength " + std::to_string(s) + ", " +
                             std::to_string(threads) + " threads");
                // This host replaces the outer one for the scope of one iteration only, so each
                // thread count is set fresh.
                ScopedTestHost env(threads);
                EXPECT_TRUE(ImagesEqual(OutlineStrengthParallel(p1, p2, a, b), strength));
                EXPECT_TRUE(ImagesEqual(OutlineDarkenParallel(p1, p2, grey, a, b), darkGrey));
                EXPECT_TRUE(ImagesEqual(OutlineDarkenParallel(p1, p2, rgb, a, b), darkRGB));
                // No work may be left outstanding on the host once the drivers have returned.
                EXPECT_EQ(env.host.Outstanding(), 0u);
            }
        }
    }
}

// The workers called the way a host calls them, for a layout the drivers
// would choose: each band writes exactly its own rows.
TEST(OutlineStrength, BandWorkersWriteOnlyTheirOwnRows)
{
    ScopedTestHost env;
    const int h = 12, w = 6;
    const ByteImage a = RandomImage("L", w, h, 60), b = RandomImage("L", w, h, 61), g = RandomImage("L", w, h, 62);
    const ByteImage strength = OutlineStrength(1.5f, 2.5f, a, b);
    const ByteImage dark = OutlineDarken(1.5f, 2.5f, g, a, b);
    // With 12 rows and 3 bands each band owns 4 rows, so band 1 owns rows 4 to 7.
    const int bands = 3, rowsPerBand = h / bands;
    for (int band = 0; band < bands; ++band) {
        // Both outputs start filled with 7, so any row a worker should not write still reads 7
        // afterwards.
        BytePlane s(h, w, 7), d(h, w, 7);
        OutlineStrengthBandJob sj{h, w, 1.5f, 2.5f, a.channel[0].Data(), b.channel[0].Data(), s.Data(), rowsPerBand};
        OutlineDarkenBandJob dj{h,   w, 1.5f, 2.5f, g.channel[0].Data(), a.channel[0].Data(), b.channel[0].Data(),
                                d.Data(), rowsPerBand};
        // The band index and the band count are passed the way a host passes them, with the job as
        // the last argument.
        OutlineStrengthBandWorker(&env.host, nullptr, std::uint64_t(band), std::uint64_t(bands), &sj);
        OutlineDarkenBandWorker(&env.host, nullptr, std::uint64_t(band), std::uint64_t(bands), &dj);
        for (int y = 0; y < h; ++y) {
            const bool own = y >= band * rowsPerBand && y < (band + 1) * rowsPerBand;
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(s(y, x), own ? strength.channel[0](y, x) : 7) << band << ": " << y << ", " << x;
                EXPECT_EQ(d(y, x), own ? dark.channel[0](y, x) : 7) << band << ": " << y << ", " << x;
            }
        }
    }
}

TEST(OutlineStrength, ImagesOfDifferentSizesAreRefused)
{
    ScopedTestHost env(2);
    // Both images have 30 pixels but are transposed, so only a shape comparison can refuse them.
    const ByteImage a = RandomImage("L", 5, 6, 1), b = RandomImage("L", 6, 5, 2);
    EXPECT_THROW(OutlineStrengthParallel(2, 2, a, b), std::invalid_argument);
    EXPECT_THROW(OutlineDarkenParallel(2, 2, RandomImage("RGB", 5, 6, 3), a, b), std::invalid_argument);
    // Here the two outlines agree with each other, and only the picture's shape differs.
    EXPECT_THROW(OutlineDarken(2, 2, RandomImage("RGB", 6, 5, 3), a, a), std::invalid_argument);
}

}  // namespace
