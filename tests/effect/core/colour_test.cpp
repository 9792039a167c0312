// Colour conversions and luma planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

namespace {

// One RGB pixel as a 1x1 image, with one value per channel.
ByteImage Pixel(int r, int g, int b)
{
    return ByteImage::Filled("RGB", 1, 1, {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                           static_cast<unsigned char>(b)});
}

// A one-channel L image of a single float, used to feed each HSV or YCbCr plane separately.
FloatImage FloatPixel(float v) { return FloatImage::Filled("L", 1, 1, {v}); }

}  // namespace

TEST(Colour, HSVOfThePrimariesAndSecondaries)
{
    ScopedTestHost h;
    struct Case {
        int r, g, b;
        float hue, sat, val;
    };
    // Hue is in degrees and saturation runs from 0 to 1, while value stays on the byte scale as
    // the largest channel; greys and black get hue 0 and saturation 0.
    const Case cases[] = {
        {255, 0, 0, 0, 1, 255},   {255, 255, 0, 60, 1, 255}, {0, 255, 0, 120, 1, 255}, {0, 255, 255, 180, 1, 255},
        {0, 0, 255, 240, 1, 255}, {255, 0, 255, 300, 1, 255}, {77, 77, 77, 0, 0, 77},   {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const FloatImage hsv = RGBToHSV(Pixel(c.r, c.g, c.b));
        EXPECT_EQ(hsv.mode, "HSV");
        EXPECT_FLOAT_EQ(hsv.channel[0](0, 0), c.hue) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(hsv.channel[1](0, 0), c.sat);
        EXPECT_FLOAT_EQ(hsv.channel[2](0, 0), c.val);
    }
}

TEST(Colour, HSVRoundTripIsExactForEveryColour)
{
    ScopedTestHost h;
    // 16 slices of 1024 x 1024 colours: red and green vary inside a slice,
    // blue walks 16 values per slice.
    for (int slice = 0; slice < 16; ++slice) {
        // Width and height are both 1024, so one slice holds 2^20 colours.
        ByteImage img("RGB", 1024, 1024);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                const int i = y * 1024 + x;
                img.channel[0](y, x) = static_cast<unsigned char>(i & 255);
                img.channel[1](y, x) = static_cast<unsigned char>((i >> 8) & 255);
                // The low 8 bits of i give red and the next 8 give green, while the top 4 bits (0
                // to 15) are added to slice x 16 for blue, so the 16 slices cover all 2^24
                // colours.
                img.channel[2](y, x) = static_cast<unsigned char>(slice * 16 + (i >> 16));
            }
        const auto hsv = RGBToHSV(img).SplitChannels();
        const ByteImage back = HSVToRGB(hsv[0], hsv[1], hsv[2]);
        // The round trip must give back the exact bytes, not just close ones, so planes are
        // compared for equality.
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(ZintraTest::PlanesEqual(back.channel[c], img.channel[c])) << "slice " << slice << " channel " << c;
    }
}

TEST(Colour, HSVToRGBEdgeHues)
{
    ScopedTestHost h;
    // A hue of 360 must land on the same colour as 0 rather than run past the last sector.
    const ByteImage at360 = HSVToRGB(FloatPixel(360.0f), FloatPixel(1.0f), FloatPixel(200.0f));
    const ByteImage at0 = HSVToRGB(FloatPixel(0.0f), FloatPixel(1.0f), FloatPixel(200.0f));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(at360.channel[c](0, 0), at0.channel[c](0, 0));
    // With saturation 0 every channel takes the value, which is rounded, so 99.6 becomes 100.
    const ByteImage grey = HSVToRGB(FloatPixel(123.0f), FloatPixel(0.0f), FloatPixel(99.6f));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grey.channel[c](0, 0), 100);
    // Out-of-range and NaN inputs stay defined: saturated bytes, NaN as 0.
    const ByteImage wild = HSVToRGB(FloatPixel(NAN), FloatPixel(2.0f), FloatPixel(1e30f));
    // Only red is checked: the hue taken as 0 puts red at the value, and 1e30 saturates to 255.
    EXPECT_EQ(wild.channel[0](0, 0), 255);
    // A 2x1 saturation plane against 1x1 hue and value planes is an extent mismatch and must
    // throw.
    const FloatImage wrong("L", 2, 1);
    EXPECT_THROW(HSVToRGB(FloatPixel(0), wrong, FloatPixel(0)), std::invalid_argument);
}

TEST(Colour, YCbCrWorkedValues)
{
    ScopedTestHost h;
    auto ycc = [](int r, int g, int b) {
        const FloatImage f = RGBToYCbCr709(Pixel(r, g, b));
        return std::array<float, 3>{f.channel[0](0, 0), f.channel[1](0, 0), f.channel[2](0, 0)};
    };
    const auto white = ycc(255, 255, 255), black = ycc(0, 0, 0), red = ycc(255, 0, 0), blue = ycc(0, 0, 255);
    // Luma is scaled by 255 and offset by 0.5, so white gives 255.5 and black exactly 0.5.
    EXPECT_NEAR(white[0], 255.5f, 1e-4f);
    EXPECT_NEAR(white[1], 0.0f, 1e-6f);
    EXPECT_NEAR(white[2], 0.0f, 1e-6f);
    EXPECT_EQ(black[0], 0.5f);
    // The chroma channels are scaled so that pure red's Cr and pure blue's Cb reach 0.5.
    EXPECT_NEAR(red[2], 0.5f, 1e-6f);
    EXPECT_NEAR(blue[1], 0.5f, 1e-6f);

    // Luma 255 with Cr 0.5 drives red past 255, which is clamped; luma 0 with Cr -0.5 drives it
    // below 0, which is clamped to 0.
    const ByteImage clampHigh = YCbCr709ToRGB(FloatPixel(255.0f), FloatPixel(0.0f), FloatPixel(0.5f));
    EXPECT_EQ(clampHigh.channel[0](0, 0), 255);
    const ByteImage clampLow = YCbCr709ToRGB(FloatPixel(0.0f), FloatPixel(0.0f), FloatPixel(-0.5f));
    EXPECT_EQ(clampLow.channel[0](0, 0), 0);
}

TEST(Colour, YCbCrRoundTripOfTruncatedLumaIsClose)
{
    ScopedTestHost h;
    const BytePlane r = ZintraTest::RandomBytePlane(16, 16, 1), g = ZintraTest::RandomBytePlane(16, 16, 2),
                    b = ZintraTest::RandomBytePlane(16, 16, 3);
    const ByteImage img("RGB", 16, 16, r, g, b);
    const auto parts = RGBToYCbCr709(img).SplitChannels();
    const ByteImage back = YCbCr709ToRGB(parts[0], parts[1], parts[2]);
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < img.channel[c].Size(); ++i)
            EXPECT_LE(std::abs(back.channel[c].Data()[i] - img.channel[c].Data()[i]), 1);
}

namespace {

// The conversions as whole-plane steps, each rounded to single precision in
// turn: the oracle of the fused per-pixel forms.
FloatImage StagedRGBToYCbCr709(const ByteImage& rgb)
{
    // Each stage below is a whole-plane evaluator rounded to float: normalise by 255, take the
    // weighted sum for luma, then scale the luma back with the 0.5 offset and form the two scaled
    // chroma differences.
    const FloatPlane r = EvalDivideScalar(ToFloatPlane(rgb.channel[0]), 255.0f);
    const FloatPlane g = EvalDivideScalar(ToFloatPlane(rgb.channel[1]), 255.0f);
    const FloatPlane b = EvalDivideScalar(ToFloatPlane(rgb.channel[2]), 255.0f);
    const FloatPlane y = EvalWeightedSum3(r, g, b, kLuma709[0], kLuma709[1], kLuma709[2]);
    return FloatImage("HSV", rgb.width, rgb.height, EvalScaleOffset(y, 255.0f, 0.5f),
                      EvalDifferenceScaled(b, y, 1.8556f), EvalDifferenceScaled(r, y, 1.5748f));
}

// The inverse rebuilds red and blue from the chroma and the normalised luma, takes green as the
// residual of the luma weights, then converts each plane to bytes.
ByteImage StagedYCbCr709ToRGB(const FloatPlane& luma, const FloatPlane& cb, const FloatPlane& cr)
{
    const FloatPlane y = EvalDivideScalar(luma, 255.0f);
    const FloatPlane r = EvalScaleAdd(cr, y, 1.5748f);
    const FloatPlane b = EvalScaleAdd(cb, y, 1.8556f);
    const FloatPlane g = EvalResidual2(y, r, b, kLuma709[0], kLuma709[2], kLuma709[1]);
    // Scales to 0 to 255, clamps above 255 and below 0, then adds 0.5 and truncates, so the byte
    // is rounded half up.
    auto toByte = [](const FloatPlane& p) {
        FloatPlane v = EvalScale(p, 255.0f);
        v = EvalReplaceAbove(v, 255.0f, 255.0f, v);
        v = EvalReplaceBelow(v, 0.0f, 0.0f, v);
        return EvalAddScalarTrunc(v, 0.5f);
    };
    // ByteImage takes width then height, the opposite order of the Plane accessors.
    return ByteImage("RGB", luma.Cols(), luma.Rows(), toByte(r), toByte(g), toByte(b));
}

// memcmp compares the raw bits, so a NaN matches an identical NaN, while 0 and -0 count as
// different; plain float equality would do neither.
void ExpectSameBits(const FloatPlane& a, const FloatPlane& b)
{
    ASSERT_TRUE(a.SameExtent(b));
    for (std::size_t i = 0; i < a.Size(); ++i)
        ASSERT_EQ(std::memcmp(&a.Data()[i], &b.Data()[i], sizeof(float)), 0) << "sample " << i;
}

}  // namespace

// Every R and G with B in steps (all of them outside the sanitizer builds):
// the fused conversion gives the staged one's floats bit for bit, and back
// again the same bytes.
TEST(Colour, YCbCrPixelFormsEqualTheStagedConversions)
{
    ScopedTestHost h;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Blue goes in steps of 17 (0, 17, ..., 255), which gives 16 blocks of 256 rows instead of
    // 256.
    const int blueStep = 17;
#else
    const int blueStep = 1;
#endif
    // The number of 256-row blocks rounds up, so the last step reaches blue 255; std::min below
    // caps it there.
    const int rows = 256 * ((255 + blueStep) / blueStep), cols = 256;
    ByteImage rgb("RGB", cols, rows);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Column gives red, row modulo 256 gives green, and the row's block gives blue.
            rgb.channel[0](i, j) = static_cast<unsigned char>(j);
            rgb.channel[1](i, j) = static_cast<unsigned char>(i % 256);
            rgb.channel[2](i, j) = static_cast<unsigned char>(std::min(255, i / 256 * blueStep));
        }
    const FloatImage fused = RGBToYCbCr709(rgb), staged = StagedRGBToYCbCr709(rgb);
    for (int c = 0; c < 3; ++c)
        ExpectSameBits(fused.channel[c], staged.channel[c]);

    // Back from the truncated luma (as the painting kinds do), and from lumas,
    // Cb and Cr far outside the colours, and NaN.
    FloatPlane luma = fused.channel[0];
    for (std::size_t i = 0; i < luma.Size(); ++i)
        luma.Data()[i] = std::trunc(luma.Data()[i]);
    const float odd[] = {-1000.0f, -0.75f, 0.0f, 255.49f, 255.5f, 300.0f, 1e30f, std::nanf("")};
    // The odd lumas sit 977 samples apart, which is well inside the smallest image of 4096 x 256
    // samples.
    for (std::size_t k = 0; k < std::size(odd); ++k)
        luma.Data()[k * 977] = odd[k];
    FloatPlane cb = fused.channel[1], cr = fused.channel[2];
    // Chroma far outside the range, and a NaN Cb, test the clamping of the fused form against the
    // staged one.
    cb.Data()[5] = 2.0f;
    cr.Data()[6] = -2.0f;
    cb.Data()[7] = std::nanf("");
    const ByteImage back = YCbCr709ToRGB(FloatImage("L", cols, rows, luma), FloatImage("L", cols, rows, cb),
                                         FloatImage("L", cols, rows, cr));
    const ByteImage expected = StagedYCbCr709ToRGB(luma, cb, cr);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(back.channel[c].Data(), expected.channel[c].Data(), back.channel[c].Size()), 0)
            << "channel " << c;
}

TEST(Colour, LumaOfGreyIsTheGrey)
{
    ScopedTestHost h;
    ByteImage grey("RGB", 256, 1);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            grey.channel[c](0, v) = static_cast<unsigned char>(v);
    // For grey input both weightings must return the grey itself after rounding, for all 256
    // levels.
    const BytePlane l601 = Luma601Plane(grey), l709 = Luma709Plane(grey);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(l601(0, v), v);
        EXPECT_EQ(l709(0, v), v);
    }
    EXPECT_EQ(Luma601Image(grey).mode, "L");
}

TEST(Colour, LumaEqualsTheStagedWeightedSum)
{
    // The weighted sum of the three float planes, then the byte conversion.
    ScopedTestHost h;
    const ByteImage img("RGB", 61, 47, ZintraTest::RandomBytePlane(47, 61, 11), ZintraTest::RandomBytePlane(47, 61, 12),
                        ZintraTest::RandomBytePlane(47, 61, 13));
    // Both luma functions are checked against their own weight arrays; the byte conversion is
    // adding 0.5 and truncating.
    for (const auto& [fn, w] : {std::pair{&Luma601Plane, kLuma601}, std::pair{&Luma709Plane, kLuma709}}) {
        const FloatPlane y = EvalWeightedSum3(ToFloatPlane(img.channel[0]), ToFloatPlane(img.channel[1]),
                                              ToFloatPlane(img.channel[2]), w[0], w[1], w[2]);
        EXPECT_TRUE(ZintraTest::PlanesEqual(fn(img), EvalAddScalarTrunc(y, 0.5f)));
    }
}

TEST(Colour, LumaOfAGreyImageIsAnIndependentCopy)
{
    ScopedTestHost h;
    const ByteImage l = ByteImage::Filled("L", 2, 2, {42});
    // On a one-channel image the luma plane is the grey channel, but writing to the returned plane
    // must leave the source at 42.
    BytePlane copy = Luma709Plane(l);
    copy(0, 0) = 0;
    EXPECT_EQ(l.channel[0](0, 0), 42);
    EXPECT_EQ(Luma601Plane(l)(1, 1), 42);
}

TEST(Colour, ChannelMax)
{
    ScopedTestHost h;
    EXPECT_EQ(ChannelMaxPlane(Pixel(10, 200, 30))(0, 0), 200);
    EXPECT_EQ(ChannelMaxPlane(Pixel(10, 20, 30))(0, 0), 30);
    EXPECT_EQ(ChannelMaxImage(Pixel(77, 77, 77)).channel[0](0, 0), 77);
}

TEST(Colour, LuminosityRecombineWorkedExamples)
{
    ScopedTestHost h;
    const ByteImage px = Pixel(200, 100, 50);
    const BytePlane old = Luma709Plane(px);
    // Luma 709 of (200, 100, 50) is 118; the case with new luma 118 must give the pixel back
    // unchanged.
    ASSERT_EQ(old(0, 0), 118);
    struct Case {
        int newLuma, r, g, b;
    };
    // New luma 0 must give black and 255 must give white, whatever the old colour.
    const Case cases[] = {{200, 255, 188, 154}, {30, 66, 22, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {118, 200, 100, 50}};
    for (const Case& c : cases) {
        const BytePlane n(1, 1, static_cast<unsigned char>(c.newLuma));
        const ByteImage out = LuminosityRecombine(px, old, n);
        EXPECT_EQ(out.channel[0](0, 0), c.r) << c.newLuma;
        EXPECT_EQ(out.channel[1](0, 0), c.g) << c.newLuma;
        EXPECT_EQ(out.channel[2](0, 0), c.b) << c.newLuma;
    }
    const ByteImage big = ByteImage::Filled("RGB", 2, 2, {1, 2, 3});
    // A 2x2 image against 1x1 luma planes is an extent mismatch and must throw.
    EXPECT_THROW(LuminosityRecombine(big, old, old), std::invalid_argument);
}

TEST(Colour, LuminosityRecombineWithUnchangedLumaIsIdentity)
{
    ScopedTestHost h;
    const ByteImage img("RGB", 9, 7, ZintraTest::RandomBytePlane(7, 9, 4), ZintraTest::RandomBytePlane(7, 9, 5),
                        ZintraTest::RandomBytePlane(7, 9, 6));
    const BytePlane l = Luma709Plane(img);
    // Passing the same plane as old and new luma must reproduce every pixel exactly.
    const ByteImage out = LuminosityRecombine(img, l, l);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(ZintraTest::PlanesEqual(out.channel[c], img.channel[c]));
}

TEST(Colour, EveryConversionGivesItsStorageBack)
{
    ScopedTestHost h;
    {
        const ByteImage img("RGB", 5, 4, ZintraTest::RandomBytePlane(4, 5, 1), ZintraTest::RandomBytePlane(4, 5, 2),
                            ZintraTest::RandomBytePlane(4, 5, 3));
        const auto hsv = RGBToHSV(img).SplitChannels();
        (void)HSVToRGB(hsv[0], hsv[1], hsv[2]);
        const auto ycc = RGBToYCbCr709(img).SplitChannels();
        (void)YCbCr709ToRGB(ycc[0], ycc[1], ycc[2]);
        (void)Luma601Image(img);
        (void)ChannelMaxImage(img);
        (void)LuminosityRecombine(img, Luma709Plane(img), Luma601Plane(img));
    }
    // At least one allocation must go through the host, or the balance checked on the next line
    // would hold trivially.
    EXPECT_GT(h.host.Allocations(), 0u);
    EXPECT_EQ(h.host.Allocations(), h.host.Frees());
    // Every free must return storage the host itself handed out.
    EXPECT_FALSE(h.host.ForeignFree());
}
