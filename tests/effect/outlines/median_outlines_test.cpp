// Median outline detection: the worked examples, a step-by-step reference of
// both qualities, thread counts, thin pictures and cancellation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "effect/core/Blend.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/Geometry.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RankFilters.h"
#include "effect/outlines/MedianOutlines.h"
#include "tests/effect/outlines/OutlineTestImages.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using OutlineTest::GreyImage;
using OutlineTest::ImagesEqual;
using OutlineTest::RandomImage;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// The chain written out with the whole-plane operations, one step at a time.
BytePlane ReferenceChain(int r, const BytePlane& y)
{
    const BytePlane x = MaxFilter(r, MedianFilter(r, y));
    BytePlane d = BlendDodge(y, x);
    for (int i = 0; i < d.Rows(); ++i)
        for (int j = 0; j < d.Cols(); ++j)
            if (x(i, j) < 3)
                d(i, j) = x(i, j);
    return BlendSoftLight(d, d);
}

BytePlane ReferenceOutlines(int r, const ByteImage& image, int quality)
{
    const BytePlane y = Luma601Plane(image);
    BytePlane d = ReferenceChain(r, y);
    const int h = y.Rows(), w = y.Cols();
    if (quality != 1 || h == 0 || w == 0)
        return d;
    const int e = int(std::floor(std::sqrt(float(h * h) + float(w * w)) + 0.5f));
    const int s = e % 2 == 0 ? e + 5 : e + 4;
    const int m = (s - 1) / 2, r0 = m + 1 - h / 2, c0 = m + 1 - w / 2;
    BytePlane p(s, s, 0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            p(r0 + i, c0 + j) = y(i, j);
    for (int i = 0; i < h; ++i) {
        p(r0 + i, c0 - 1) = y(i, 0);
        p(r0 + i, c0 + w) = y(i, w - 1);
    }
    for (int j = 0; j < w; ++j) {
        p(r0 - 1, c0 + j) = y(0, j);
        p(r0 + h, c0 + j) = y(h - 1, j);
    }
    p(r0 - 1, c0 - 1) = y(0, 0);
    p(r0 + h, c0 - 1) = y(h - 1, 0);
    p(r0 - 1, c0 + w) = y(0, w - 1);
    p(r0 + h, c0 + w) = y(h - 1, w - 1);
    auto a = Rotate(GreyImage(std::move(p)), 45.0f);
    a->channel[0] = ReferenceChain(r, a->channel[0]);
    const auto b = Rotate(*a, -45.0f);
    for (int i = 2; i < h; ++i) {
        if (r0 + 2 + i >= s)  // a window past the square's last row: the single pass stays
            continue;
        for (int j = 0; j < w; ++j) {
            const float q = float(b->channel[0](r0 + 2 + i, c0 + 1 + j));
            d(i, j) = TruncToByte(0.5f * float(d(i, j)) + 0.5f * q + 0.5f);
        }
    }
    return d;
}

TEST(MedianOutlines, UniformLevelsGiveTheDocumentedValues)
{
    ScopedTestHost env;
    auto expected = [](int v) {
        if (v <= 2)
            return 0;
        if (v <= 5)
            return v == 3 ? 216 : v == 4 ? 229 : 237;
        if (v == 10)
            return 250;
        if (v >= 20 && v <= 33)
            return 254;
        return v >= 34 ? 255 : -1;
    };
    for (int v = 0; v < 256; ++v) {
        if (expected(v) < 0)
            continue;
        for (int radius : {1, 2, 4}) {
            const ByteImage out = DetectMedianOutlines(radius, GreyImage(BytePlane(9, 11, (unsigned char)v)), 0);
            ASSERT_EQ(out.mode, "L");
            ASSERT_EQ(out.width, 11);
            ASSERT_EQ(out.height, 9);
            for (std::size_t i = 0; i < out.channel[0].Size(); ++i)
                ASSERT_EQ(out.channel[0].Data()[i], expected(v)) << "level " << v << " radius " << radius;
        }
    }
}

TEST(MedianOutlines, AOnePixelLineIsReproducedExactly)
{
    ScopedTestHost env(2);
    for (bool vertical : {false, true}) {
        BytePlane p(15, 12, 255);
        for (int k = 0; k < 12; ++k) {
            if (vertical)
                p(k, 6) = 0;
            else
                p(7, k) = 0;
        }
        const BytePlane line = p;
        const ByteImage out = DetectMedianOutlines(1, GreyImage(std::move(p)), 0);
        EXPECT_TRUE(ZintraTest::PlanesEqual(out.channel[0], line)) << (vertical ? "vertical" : "horizontal");
    }
}

TEST(MedianOutlines, TheDarkSideOfAStepBecomesALine)
{
    ScopedTestHost env(4);
    BytePlane p(12, 16);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 16; ++j)
            p(i, j) = j < 8 ? 100 : 255;
    const ByteImage out = DetectMedianOutlines(2, GreyImage(std::move(p)), 0);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(out.channel[0](i, j), j == 6 || j == 7 ? 87 : 255) << i << ", " << j;
}

TEST(MedianOutlines, GreyAndEqualColourChannelsAgree)
{
    ScopedTestHost env(2);
    const BytePlane g = RandomBytePlane(21, 17, 5);
    const ByteImage rgb = AdoptPlanes(17, 21, BytePlane(g), BytePlane(g), BytePlane(g));
    for (int q : {0, 1})
        EXPECT_TRUE(ImagesEqual(DetectMedianOutlines(2, GreyImage(BytePlane(g)), q), DetectMedianOutlines(2, rgb, q)));
}

// Both qualities against the step-by-step reference, and the same bytes for
// every thread count, on planes of 1 to 100 rows (fewer rows than threads,
// fewer than a window, and enough for many bands).
TEST(MedianOutlines, MatchesTheReferenceForEveryThreadCount)
{
    ScopedTestHost outer;
    const int sizes[][2] = {{1, 1}, {5, 1}, {1, 6}, {2, 9}, {7, 3}, {13, 4}, {23, 17}, {40, 64}, {100, 31}};
    unsigned seed = 40;
    for (const auto& size : sizes) {
        const int h = size[0], w = size[1];
        const ByteImage image = RandomImage(seed % 2 ? "RGB" : "L", w, h, seed);
        ++seed;
        for (int quality : {0, 1}) {
            for (int radius : {1, 3}) {
                SCOPED_TRACE(std::to_string(h) + " x " + std::to_string(w) + " quality " + std::to_string(quality) +
                             " radius " + std::to_string(radius));
                const BytePlane expected = ReferenceOutlines(radius, image, quality);  // one thread
                for (int threads : {1, 2, 3, 7, 32}) {
                    ScopedTestHost env(threads);
                    const ByteImage out = DetectMedianOutlines(radius, image, quality);
                    ASSERT_EQ(out.mode, "L");
                    ASSERT_TRUE(ZintraTest::PlanesEqual(out.channel[0], expected)) << threads << " threads";
                }
            }
        }
    }
}

TEST(MedianOutlines, HighOnTwoRowsOrFewerIsTheSinglePass)
{
    ScopedTestHost env(3);
    for (int h : {1, 2}) {
        const ByteImage image = RandomImage("RGB", 19, h, 70 + h);
        EXPECT_TRUE(ImagesEqual(DetectMedianOutlines(2, image, 1), DetectMedianOutlines(2, image, 0)));
    }
}

// A picture a few columns wide and an odd number of rows tall: the window
// read back from the turned pass would end one row below the padded square.
TEST(MedianOutlines, ThinPicturesStayInsideTheSquare)
{
    ScopedTestHost env(2);
    for (int w : {1, 2}) {
        for (int h : {3, 9, 31, 99}) {
            const ByteImage image = RandomImage("L", w, h, 80 + h);
            const ByteImage high = DetectMedianOutlines(1, image, 1);
            const ByteImage fast = DetectMedianOutlines(1, image, 0);
            EXPECT_TRUE(ZintraTest::PlanesEqual(high.channel[0], ReferenceOutlines(1, image, 1)));
            if (w == 1) {  // the row past the square keeps the single pass
                EXPECT_EQ(high.channel[0](h - 1, 0), fast.channel[0](h - 1, 0));
            }
        }
    }
}

TEST(MedianOutlines, EmptyPicturesGiveEmptyResults)
{
    ScopedTestHost env(2);
    for (int q : {0, 1}) {
        const ByteImage out = DetectMedianOutlines(2, RandomImage("RGB", 0, 5, 1), q);
        EXPECT_EQ(out.mode, "L");
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 5);
    }
}

// Cancelled at each check in turn: the exception leaves, and every plane has
// gone back to the host. Fast checks three times and High five.
TEST(MedianOutlines, CancellationAtEveryCheckLeaksNothing)
{
    ScopedTestHost outer;
    const ByteImage source = RandomImage("RGB", 23, 19, 90);
    for (int quality : {0, 1}) {
        const int checks = quality == 1 ? 5 : 3;
        for (int k = 1; k <= checks + 1; ++k) {
            ScopedTestHost env(3);
            const ByteImage image = source;
            env.host.App().CancelAtTick(std::uint64_t(k));
            const std::uint64_t before = env.host.Outstanding();
            if (k <= checks) {
                EXPECT_THROW(DetectMedianOutlines(2, image, quality), Plugin::Interrupted) << "check " << k;
            } else {
                EXPECT_NO_THROW(DetectMedianOutlines(2, image, quality));
            }
            EXPECT_EQ(env.host.Outstanding(), before) << "quality " << quality << " check " << k;
            EXPECT_FALSE(env.host.ForeignFree());
        }
    }
}

}  // namespace
