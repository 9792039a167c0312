// Effect images: modes, construction, copying between modes, blending and
// building from a planes record.
#include <gtest/gtest.h>

#include "effect/core/EffectImage.h"
#include "effect/core/ImageModes.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::ScopedTestHost;

// Mode names map to channel counts, and any name the table lacks maps to 0. The lowercase "rgb"
// shows that names are matched case sensitively. IsKnownMode must agree with a nonzero count.
TEST(ImageModes, Table)
{
    const std::pair<const char*, int> modes[] = {{"1", 1}, {"L", 1}, {"RGB", 3}, {"RGBA", 4}, {"HSV", 3}, {"F", 1},
                                                 {"rgb", 0}, {"", 0}, {"CMYK", 0}};
    for (const auto& [name, channels] : modes) {
        EXPECT_EQ(ModeChannelCount(name), channels) << name;
        EXPECT_EQ(IsKnownMode(name), channels > 0) << name;
    }
}

TEST(EffectImage, FieldsOfByteAndFloatImages)
{
    ScopedTestHost h;
    const ByteImage b("RGBA", 5, 3);
    EXPECT_EQ(b.channelCount, 4);
    EXPECT_EQ(b.pixelCount, 15);
    EXPECT_EQ(b.bits, 8);
    EXPECT_EQ(b.mid, 127);
    // Channel planes are height rows by width columns, so a 5 x 3 image has planes of 3 rows and 5
    // columns.
    EXPECT_EQ(b.channel[3].Rows(), 3);
    EXPECT_EQ(b.channel[3].Cols(), 5);
    const FloatImage f("F", 2, 2);
    EXPECT_EQ(f.bits, 32);
    // The float limits are those of float itself. min is the smallest normal float, not the lowest
    // value, max is the largest finite float and mid is exactly half of max.
    EXPECT_EQ(f.min, 1.17549435e-38f);
    EXPECT_EQ(f.max, 3.40282347e+38f);
    EXPECT_EQ(f.mid, 1.70141173e+38f);
}

TEST(EffectImage, PixelCountBeyondTheIntRange)
{
    // The fields alone: no planes are made, so nothing is allocated.
    ByteImage img;
    // 65536 x 32768 = 2^31, one more than the largest int, so the product must be formed in 64
    // bits. 2147483647 x 3 below is beyond int as well.
    img.Init("L", 65536, 32768, 1, 8);
    EXPECT_EQ(img.pixelCount, std::int64_t(1) << 31);
    img.Init("RGB", 2147483647, 3, 3, 8);
    EXPECT_EQ(img.pixelCount, std::int64_t(2147483647) * 3);
}

TEST(EffectImage, BadModesAndSizesAreRejected)
{
    ScopedTestHost h;
    EXPECT_THROW(ByteImage("CMYK", 2, 2), std::invalid_argument);
    EXPECT_THROW(ByteImage("L", -1, 2), std::invalid_argument);
    // p has 2 rows and 3 columns and q has 3 rows and 2 columns, so p fits a 3 x 2 image and q
    // does not.
    const BytePlane p(2, 3), q(3, 2);
    EXPECT_THROW(ByteImage("L", 2, 2, p), std::invalid_argument);        // extent is 2 x 3
    EXPECT_THROW(ByteImage("RGB", 3, 2, p, q, p), std::invalid_argument);  // planes differ
    EXPECT_THROW(ByteImage("RGB", 3, 2, p), std::invalid_argument);      // one plane for three channels
    EXPECT_THROW(ByteImage::Filled("RGB", 3, 2, {1}), std::invalid_argument);
    // The host counts live allocations, and the two planes p and q account for all of them. So
    // each throwing construction released whatever it had taken before throwing.
    EXPECT_EQ(h.host.Outstanding(), 2u);  // nothing leaked by the failed constructions
}

TEST(EffectImage, ImagesNeverShareStorageWithTheirPlanes)
{
    ScopedTestHost h;
    // Building an image from a plane, and copying an image, both give independent storage. Writes
    // to the source plane or to the copy never reach the other.
    BytePlane p(2, 2, 10);
    ByteImage img("L", 2, 2, p);
    p(0, 0) = 99;
    EXPECT_EQ(img.channel[0](0, 0), 10);
    ByteImage copy = img;
    copy.channel[0](1, 1) = 1;
    EXPECT_EQ(img.channel[0](1, 1), 10);
}

TEST(EffectImage, SplitChannels)
{
    ScopedTestHost h;
    const ByteImage rgb = ByteImage::Filled("RGB", 3, 2, {1, 2, 3});
    const auto parts = rgb.SplitChannels();
    ASSERT_EQ(parts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i].mode, "L");
        // Part i holding i + 1 ties each part to its channel in order.
        EXPECT_EQ(parts[i].channel[0](1, 2), i + 1);
    }
    // A one-channel image splits into a single part that keeps its own mode "1" instead of
    // becoming "L".
    const auto one = ByteImage::Filled("1", 2, 2, {255}).SplitChannels();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].mode, "1");
}

TEST(EffectImage, MakeBlankLike)
{
    ScopedTestHost h;
    // The size arguments come height first: 4 rows and 6 columns. HSV yields no image, while RGB
    // and L do.
    const auto rgb = ByteImage::MakeBlankLike(ByteImage("RGB", 1, 1), 4, 6);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->width, 6);
    EXPECT_EQ(rgb->height, 4);
    EXPECT_TRUE(ByteImage::MakeBlankLike(ByteImage("L", 1, 1), 2, 2));
    EXPECT_FALSE(ByteImage::MakeBlankLike(ByteImage("HSV", 1, 1), 2, 2));
}

TEST(EffectImage, CopyPixelsBetweenModes)
{
    ScopedTestHost h;
    const ByteImage grey = ByteImage::Filled("L", 2, 2, {50});
    const ByteImage rgb = ByteImage::Filled("RGB", 2, 2, {1, 2, 3});
    ByteImage dstRgb = ByteImage::Filled("RGB", 2, 2, {0, 0, 0});
    // An L source spreads its one channel into all three destination channels.
    grey.CopyPixels(dstRgb);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dstRgb.channel[i](1, 1), 50);
    rgb.CopyPixels(dstRgb);
    EXPECT_EQ(dstRgb.channel[2](0, 0), 3);
    ByteImage dstGrey = ByteImage::Filled("L", 2, 2, {7});
    rgb.CopyPixels(dstGrey);  // RGB into L copies nothing
    EXPECT_EQ(dstGrey.channel[0](0, 1), 7);
    ByteImage small = ByteImage::Filled("L", 1, 1, {7});
    // Extents must match. A 2 x 2 source into a 1 x 1 destination throws instead of clipping.
    EXPECT_THROW(grey.CopyPixels(small), std::invalid_argument);
}

TEST(EffectImage, BlendWeights)
{
    ScopedTestHost h;
    struct Case {
        unsigned char s, d;
        float a;
        unsigned char expected;
    };
    // The expected values fit s x (1 - a) + d x a rounded half up. 0 and 1 at a = 0.5 give 0.5, so
    // 1, and 255 and 0 give 127.5, so 128. a = 1 keeps the destination and a = 0 takes the source.
    const Case cases[] = {{0, 1, 0.5f, 1}, {255, 0, 0.5f, 128}, {10, 200, 1.0f, 200}, {10, 200, 0.0f, 10}};
    for (const Case& c : cases) {
        const ByteImage s = ByteImage::Filled("RGB", 2, 1, {c.s, c.s, c.s});
        ByteImage d = ByteImage::Filled("RGB", 2, 1, {c.d, c.d, c.d});
        s.Blend(d, c.a);
        EXPECT_EQ(d.channel[1](0, 1), c.expected) << int(c.s) << " " << int(c.d) << " " << c.a;
    }
    const ByteImage l = ByteImage::Filled("L", 2, 1, {0});
    ByteImage d = ByteImage::Filled("RGB", 2, 1, {9, 9, 9});
    l.Blend(d, 0.5f);  // L onto RGB: unchanged
    EXPECT_EQ(d.channel[0](0, 0), 9);
}

TEST(EffectImage, CopyFromPlanes)
{
    ScopedTestHost h;
    unsigned char r[6] = {1, 2, 3, 4, 5, 6}, g[6] = {}, b[6] = {}, grey[6] = {9, 9, 9, 9, 9, 8};
    // The record holds three colour planes and no grey plane, then 2 rows and 3 columns. Pixel (1,
    // 2) is the sixth byte of r, so the planes are read row by row.
    PlanarImage colour{r, g, b, nullptr, 2, 3};
    const ByteImage c = ByteImage::CopyFromPlanes(colour);
    EXPECT_EQ(c.mode, "RGB");
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.channel[0](1, 2), 6);
    // Changing r after the copy leaves the image as it was, because the bytes were copied.
    r[5] = 0;
    EXPECT_EQ(c.channel[0](1, 2), 6);
    PlanarImage greyRecord{r, g, b, grey, 2, 3};  // the grey plane wins
    const ByteImage l = ByteImage::CopyFromPlanes(greyRecord);
    EXPECT_EQ(l.mode, "L");
    EXPECT_EQ(l.channel[0](1, 2), 8);
    // A record with no green plane, and no grey plane to take its place, throws.
    EXPECT_THROW(ByteImage::CopyFromPlanes(PlanarImage{r, nullptr, b, nullptr, 2, 3}), std::invalid_argument);
}
