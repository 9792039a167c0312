// Overlay mask compositing: the colour classes, the darkening kernels and the
// colour blends, against per-pixel references written out here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effect/core/ByteConvert.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/filters/Smoothers.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// Grey builds one L plane and Colour three RGB planes, every pixel set to the given values.
ByteImage Grey(int w, int h, unsigned char v) { return ByteImage::Filled("L", w, h, {v}); }
ByteImage Colour(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    return ByteImage::Filled("RGB", w, h, {r, g, b});
}

// RandomBytePlane takes rows before columns, hence h, w. The three RGB planes use seeds seed to
// seed + 2.
ByteImage RandomImage(const std::string& mode, int w, int h, unsigned seed)
{
    if (mode == "L")
        return AdoptPlanes(w, h, RandomBytePlane(h, w, seed));
    return AdoptPlanes(w, h, RandomBytePlane(h, w, seed), RandomBytePlane(h, w, seed + 1),
                       RandomBytePlane(h, w, seed + 2));
}

// The mixes as the compositing rules write them, one pixel at a time.
unsigned char Mix(int a, int b, float wa, float wb) { return TruncToByte(float(a) * wa + float(b) * wb + 0.5f); }
// The image value is weighted by w / 255 and the colour k by the rest: w = 255 keeps v, w = 0
// gives k. With v = 10, k = 127.5 and w = 0 this yields 127.5 + 0.5 = 128.
unsigned char ScaledMix(int v, float k, int w)
{
    const float f = float(w) / 255.0f;
    return TruncToByte(float(v) * f + (1.0f - f) * k + 0.5f);
}
// Example: 200 x 128 / 255 = 100.39, plus 0.5, truncates to 100.
unsigned char Multiply(int a, int b) { return TruncToByte(float(a * b) / 255.0f + 0.5f); }

using PixelRule = std::function<unsigned char(int channel, int y, int x)>;

// Mode and size are checked against like; the channels are then taken from got, so an L result is
// checked on one channel. ASSERT stops at the first wrong pixel.
void ExpectImage(const ByteImage& got, const std::string& mode, const ByteImage& like, const PixelRule& rule)
{
    ASSERT_EQ(got.mode, mode);
    ASSERT_EQ(got.width, like.width);
    ASSERT_EQ(got.height, like.height);
    for (int c = 0; c < got.channelCount; ++c)
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                ASSERT_EQ(int(got.channel[c](y, x)), int(rule(c, y, x))) << "channel " << c << " at " << y << ", " << x;
}

TEST(OutlineColorClass, SortsColoursIntoColouredGreyAndBlack)
{
    struct Case {
        float r, g, b;
        int expected;
    };
    // Only exact black is black, and equal channels are grey at any level. Any difference between
    // channels, down to 1e-6, makes the colour coloured.
    const Case cases[] = {
        {0, 0, 0, kOutlineBlack},     {1, 1, 1, kOutlineGrey},        {0.5f, 0.5f, 0.5f, kOutlineGrey},
        {1, 0, 0, kOutlineColoured},  {0, 0, 1e-6f, kOutlineColoured}, {0.2f, 0.2f, 0.3f, kOutlineColoured},
        {0.3f, 0.2f, 0.2f, kOutlineColoured}, {0.2f, 0.3f, 0.2f, kOutlineColoured},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutlineColorClass(c.r, c.g, c.b), c.expected) << c.r << ", " << c.g << ", " << c.b;
}

TEST(MaskCompositing, AnEmptyMaskLeavesEveryKernelsImageUnchanged)
{
    ScopedTestHost env;
    for (const char* mode : {"L", "RGB"}) {
        const ByteImage image = RandomImage(mode, 9, 7, 11);
        // A mask of 255 everywhere means no line: the darkening gives min(v, 255) = v, and w = 255
        // gives f = 1 in the colour blends.
        const ByteImage mask = Grey(9, 7, 255);
        const PixelRule same = [&](int c, int y, int x) { return image.channel[c](y, x); };
        const ByteImage hard = ApplyMaskDarken(image, mask, 1.0f);
        ExpectImage(hard, mode, image, same);
        ExpectImage(ApplyMaskDarken(image, mask, 0.4f), mode, image, same);
        ExpectImage(ApplyMaskAntialiased(image, mask.channel[0], hard, 0.7f), mode, image, same);
        // The coloured class is skipped for grey images because it turns them into RGB, as the
        // next test shows.
        for (int cls : {kOutlineColoured, kOutlineGrey, kOutlineBlack})
            if (std::string(mode) == "RGB" || cls != kOutlineColoured)
                ExpectImage(CompositeOutlineColor(image, mask, cls, 10, 200, 90), mode, image, same);
        ExpectImage(CompositeColorByMask(image, mask, 10, 200, 90), mode, image, same);
    }
}

TEST(MaskCompositing, WorkedExamples)
{
    ScopedTestHost env;
    const ByteImage full = Grey(3, 2, 0);
    // With the mask 0 everywhere, the hard darken gives min(200, 0) = 0. Amount 0.5 mixes 200 and
    // 0 to 100, amount 0 keeps 200, and amount 3 gives 0, the same as amount 1.
    EXPECT_EQ(ApplyMaskDarken(Grey(3, 2, 200), full, 1.0f).channel[0](1, 2), 0);
    EXPECT_EQ(ApplyMaskDarken(Grey(3, 2, 200), full, 0.5f).channel[0](1, 2), 100);
    EXPECT_EQ(ApplyMaskDarken(Grey(3, 2, 200), full, 0.0f).channel[0](1, 2), 200);
    EXPECT_EQ(ApplyMaskDarken(Grey(3, 2, 200), full, 3.0f).channel[0](1, 2), 0);

    // Two pictures: the darken blend, channel by channel.
    const ByteImage d = ApplyMaskDarken(Colour(2, 2, 200, 50, 90), Colour(2, 2, 100, 120, 30), 1.0f);
    ASSERT_EQ(d.mode, "RGB");
    EXPECT_EQ(d.channel[0](1, 1), 100);
    EXPECT_EQ(d.channel[1](1, 1), 50);
    EXPECT_EQ(d.channel[2](1, 1), 30);

    // A grey image against a colour picture uses the picture's first plane.
    const ByteImage g = ApplyMaskDarken(Grey(2, 2, 150), Colour(2, 2, 100, 0, 0), 1.0f);
    ASSERT_EQ(g.mode, "L");
    EXPECT_EQ(g.channel[0](0, 0), 100);

    const ByteImage image = Grey(2, 2, 200);
    const ByteImage smoothed = Grey(2, 2, 128);
    // hard is min(200, 128) = 128. Full antialiasing gives Multiply(200, 128) = 100, and half
    // mixes 128 and 100 to 114.5, which truncates to 114.
    const ByteImage hard = ApplyMaskDarken(image, smoothed, 1.0f);
    EXPECT_EQ(ApplyMaskAntialiased(image, smoothed.channel[0], hard, 1.0f).channel[0](0, 0), 100);
    EXPECT_EQ(ApplyMaskAntialiased(image, smoothed.channel[0], hard, 0.5f).channel[0](0, 0), 114);

    // A mask of 0 makes f = 0, so each channel takes its colour component: 127.5 + 0.5 = 128, then
    // 0, then 255.
    const ByteImage line = CompositeOutlineColor(Colour(2, 2, 10, 20, 30), Grey(2, 2, 0), kOutlineColoured, 127.5f, 0, 255);
    EXPECT_EQ(line.channel[0](0, 0), 128);
    EXPECT_EQ(line.channel[1](0, 0), 0);
    EXPECT_EQ(line.channel[2](0, 0), 255);
}

TEST(MaskCompositing, GreyImagesKeepTheirModeExceptUnderAColouredLine)
{
    ScopedTestHost env;
    const ByteImage image = RandomImage("L", 6, 5, 3);
    const ByteImage mask = RandomImage("L", 6, 5, 4);
    const ByteImage coloured = CompositeOutlineColor(image, mask, kOutlineColoured, 250, 30, 70);
    // A coloured line turns the grey image RGB, each channel mixing the single grey value with its
    // own colour component.
    ExpectImage(coloured, "RGB", image, [&](int c, int y, int x) {
        const float k[3] = {250, 30, 70};
        return ScaledMix(image.channel[0](y, x), k[c], mask.channel[0](y, x));
    });
    // Black: the image darkened by the mask, v x f + 0.5.
    ExpectImage(CompositeOutlineColor(image, mask, kOutlineBlack, 0, 0, 0), "L", image, [&](int, int y, int x) {
        return TruncToByte(float(image.channel[0](y, x)) * (float(mask.channel[0](y, x)) / 255.0f) + 0.5f);
    });
    // Green and blue play no part for a grey image.
    const ByteImage byMask = CompositeColorByMask(image, mask, 40, 250, 3);
    ExpectImage(byMask, "L", image,
                [&](int, int y, int x) { return ScaledMix(image.channel[0](y, x), 40, mask.channel[0](y, x)); });
}

// Each class through the path that draws it: black through the darkening
// kernels (with and without antialiasing), grey and coloured through the
// colour blend, and every class through the canvas blend, on grey and colour
// images of awkward sizes (one of them taller than several row chunks), for
// one thread and more.
TEST(MaskCompositing, EveryClassThroughEveryKernelMatchesTheReference)
{
    struct Colour3 {
        float r, g, b;
    };
    // One colour per class: coloured, grey and black, in that order.
    const Colour3 colours[] = {{0.9f, 0.1f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}};
    // Sizes are width by height, so 9 x 53 is the tall one.
    const int sizes[][2] = {{1, 1}, {13, 3}, {4, 17}, {9, 53}};
    for (std::uint64_t threads : {1u, 3u, 8u}) {
        ScopedTestHost env(threads);
        unsigned seed = 100;
        for (const Colour3& col : colours) {
            const int cls = OutlineColorClass(col.r, col.g, col.b);
            const float k[3] = {col.r * 255.0f, col.g * 255.0f, col.b * 255.0f};
            for (const char* mode : {"L", "RGB"}) {
                for (const auto& size : sizes) {
                    SCOPED_TRACE(std::string(mode) + " class " + std::to_string(cls) + " " + std::to_string(size[0]) +
                                 "x" + std::to_string(size[1]) + ", " + std::to_string(threads) + " threads");
                    const int w = size[0], h = size[1];
                    const ByteImage image = RandomImage(mode, w, h, seed++);
                    const ByteImage mask = RandomImage("L", w, h, seed++);
                    const BytePlane& m = mask.channel[0];
                    // Only the coloured class applied to a grey image changes the output mode.
                    const std::string out = std::string(mode) == "L" && cls == kOutlineColoured ? "RGB" : mode;
                    // For a grey image, v reads plane 0 for every channel, so an RGB result mixes
                    // the same grey value into each channel.
                    auto v = [&](int c, int y, int x) {
                        return int(image.channel[image.channelCount == 3 ? c : 0](y, x));
                    };

                    // Black goes through the darkening kernels: hard is the per-channel minimum,
                    // and a partial amount mixes that minimum with the original.
                    if (cls == kOutlineBlack) {
                        const ByteImage hard = ApplyMaskDarken(image, mask, 1.0f);
                        ExpectImage(hard, mode, image,
                                    [&](int c, int y, int x) { return std::min(v(c, y, x), int(m(y, x))); });
                        const float amount = 0.35f;
                        ExpectImage(ApplyMaskDarken(image, mask, amount), mode, image, [&](int c, int y, int x) {
                            return Mix(v(c, y, x), std::min(v(c, y, x), int(m(y, x))), 1.0f - amount, amount);
                        });
                        // The antialiasing mask is the mask after one binomial smoothing. At aa 1
                        // the expected result is the image multiplied by it; below 1 it is hard
                        // mixed with that product, weighted by aa.
                        const BytePlane s = SmoothBinomial(1, m);
                        for (float aa : {0.25f, 1.0f}) {
                            ExpectImage(ApplyMaskAntialiased(image, s, hard, aa), mode, image, [&](int c, int y, int x) {
                                const int mul = Multiply(v(c, y, x), s(y, x));
                                return aa >= 1.0f ? mul : Mix(hard.channel[c](y, x), mul, 1.0f - aa, aa);
                            });
                        }
                    } else {
                        // Grey and coloured classes go through the colour blend, ScaledMix on each
                        // channel.
                        ExpectImage(CompositeOutlineColor(image, mask, cls, k[0], k[1], k[2]), out, image,
                                    [&](int c, int y, int x) { return ScaledMix(v(c, y, x), k[c], m(y, x)); });
                    }
                    // The canvas blend keeps the image's mode for every class, so on a grey image
                    // only k[0] is checked.
                    ExpectImage(CompositeColorByMask(image, mask, k[0], k[1], k[2]), mode, image,
                                [&](int c, int y, int x) { return ScaledMix(v(c, y, x), k[c], m(y, x)); });
                }
            }
        }
    }
}

TEST(MaskCompositing, InputsAreLeftUnchangedAndSizesAreChecked)
{
    ScopedTestHost env;
    const ByteImage image = RandomImage("RGB", 5, 4, 7);
    const ByteImage mask = RandomImage("L", 5, 4, 8);
    // Copies are taken before the calls, and the planes are compared afterwards to show the calls
    // did not write to their inputs.
    const ByteImage imageCopy = image, maskCopy = mask;
    (void)ApplyMaskDarken(image, mask, 0.5f);
    (void)CompositeOutlineColor(image, mask, kOutlineColoured, 1, 2, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(ZintraTest::PlanesEqual(image.channel[c], imageCopy.channel[c]));
    EXPECT_TRUE(ZintraTest::PlanesEqual(mask.channel[0], maskCopy.channel[0]));

    // small is 4 x 4 against the 5 x 4 image and mask, so each call below gets one mismatched
    // size.
    const ByteImage small = Grey(4, 4, 0);
    EXPECT_THROW(ApplyMaskDarken(image, small, 1.0f), std::invalid_argument);
    EXPECT_THROW(CompositeColorByMask(image, small, 0, 0, 0), std::invalid_argument);
    EXPECT_THROW(CompositeOutlineColor(image, small, kOutlineGrey, 0, 0, 0), std::invalid_argument);
    // A wrong size in either the antialiasing plane or the hard image throws.
    EXPECT_THROW(ApplyMaskAntialiased(image, small.channel[0], image, 0.5f), std::invalid_argument);
    EXPECT_THROW(ApplyMaskAntialiased(image, mask.channel[0], small, 0.5f), std::invalid_argument);
}

TEST(MaskCompositing, StorageGoesBackToTheHost)
{
    ScopedTestHost env;
    {
        // The images live in this inner scope so that all their planes are released before
        // Outstanding is read.
        const ByteImage image = RandomImage("RGB", 8, 8, 9);
        const ByteImage mask = RandomImage("L", 8, 8, 10);
        const ByteImage hard = ApplyMaskDarken(image, mask, 1.0f);
        (void)ApplyMaskAntialiased(image, mask.channel[0], hard, 0.5f);
        (void)CompositeOutlineColor(image, mask, kOutlineGrey, 9, 9, 9);
    }
    EXPECT_EQ(env.host.Outstanding(), 0u);
    EXPECT_FALSE(env.host.ForeignFree());
}

}  // namespace
