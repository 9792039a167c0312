// Median outline detection: the worked examples, a step-by-step reference of
// both qualities, thread counts, thin pictures and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
using ZintraTest::ImagesEqual;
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

// The turned pass step by step over the whole picture: the picture padded
// into a black square of odd side S (from its diagonal) with a one-pixel
// frame repeating its edges and corners, the square turned by 45 degrees, the
// chain on it, the result turned back, read two rows lower and one column
// further right than where the picture was placed, and averaged with the
// single pass from row 2 on.
BytePlane ReferenceOutlines(int r, const ByteImage& image, int quality)
{
    const BytePlane y = Luma601Plane(image);
    BytePlane d = ReferenceChain(r, y);
    const int h = y.Rows(), w = y.Cols();
    if (quality != 1 || h == 0 || w == 0)
        return d;
    const float diagonal = std::sqrt(float(h) * float(h) + float(w) * float(w));
    const int e = int(diagonal + 0.5f);
    const int side = e % 2 == 0 ? e + 5 : e + 4;
    const int m = (side - 1) / 2, r0 = m + 1 - h / 2, c0 = m + 1 - w / 2;
    BytePlane p(side, side, 0);
    for (int i = -1; i <= h; ++i)
        for (int j = -1; j <= w; ++j)
            p(r0 + i, c0 + j) = y(std::clamp(i, 0, h - 1), std::clamp(j, 0, w - 1));
    const std::unique_ptr<ByteImage> a = Rotate(AdoptPlanes(side, side, std::move(p)), 45.0f);
    a->channel[0] = ReferenceChain(r, a->channel[0]);
    const std::unique_ptr<ByteImage> b = Rotate(*a, -45.0f);
    // A row read below the square (a picture a few columns wide and an odd
    // number of rows tall) keeps the single pass.
    for (int i = 2; i < h && r0 + i + 2 < side; ++i)
        for (int j = 0; j < w; ++j) {
            const float q = float(b->channel[0](r0 + i + 2, c0 + j + 1));
            d(i, j) = TruncToByte(0.5f * float(d(i, j)) + 0.5f * q + 0.5f);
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
// every thread count, on planes of 1 to 150 rows (fewer rows than threads,
// fewer than a window, and enough for many bands and several strips of the
// turned grid).
TEST(MedianOutlines, MatchesTheReferenceForEveryThreadCount)
{
    ScopedTestHost outer;
    const int sizes[][2] = {{1, 1}, {5, 1}, {1, 6}, {2, 9}, {7, 3}, {13, 4}, {23, 17}, {40, 64}, {100, 31}, {150, 170}};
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

// Pictures a few columns wide: the square is barely wider than the picture
// is tall, and for an odd number of rows the last row's turned-back value
// would lie below the square.
TEST(MedianOutlines, ThinPicturesMatchTheReference)
{
    ScopedTestHost env(2);
    for (int w : {1, 2, 3}) {
        for (int h : {3, 9, 31, 99}) {
            SCOPED_TRACE(std::to_string(h) + " x " + std::to_string(w));
            const ByteImage image = RandomImage("L", w, h, 80 + h);
            for (int radius : {1, 2})
                EXPECT_TRUE(ZintraTest::PlanesEqual(DetectMedianOutlines(radius, image, 1).channel[0],
                                                    ReferenceOutlines(radius, image, 1)));
        }
    }
}

// One-pixel dark lines on a light ground at High: the turned pass lies on
// the line, so the darkest sample across it is on it (for a horizontal line
// the turned-back picture lies 0.4 rows higher, which can put it one row
// below) and nothing darker than 200 lies more than a pixel off it.
TEST(MedianOutlines, HighOutlinesLieOnTheLines)
{
    ScopedTestHost env(3);
    enum Kind { kHorizontal, kVertical, kDiagonal, kAntiDiagonal };
    const char* names[] = {"horizontal", "vertical", "diagonal", "anti-diagonal"};
    const int n = 101, line = 50;
    // How far (row, col) lies off the line, counted across it along a row
    // (a column for a horizontal line): negative above or left of it.
    auto offset = [&](Kind k, int i, int j) {
        switch (k) {
        case kHorizontal: return i - line;
        case kVertical: return j - line;
        case kDiagonal: return j - i;
        case kAntiDiagonal: return j - (n - 1 - i);
        }
        return 0;
    };
    for (Kind k : {kHorizontal, kVertical, kDiagonal, kAntiDiagonal}) {
        BytePlane p(n, n, 230);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (offset(k, i, j) == 0)
                    p(i, j) = 0;
        const ByteImage image = GreyImage(std::move(p));
        for (int radius = 1; radius <= 3; ++radius) {
            SCOPED_TRACE(std::string(names[k]) + " radius " + std::to_string(radius));
            const BytePlane out = DetectMedianOutlines(radius, image, kOutlineHigh).channel[0];
            // Cross-sections away from the picture's edges.
            for (int s = 20; s < n - 20; ++s) {
                int darkest = 256, at = 0;
                for (int t = 20; t < n - 20; ++t) {
                    const int i = k == kHorizontal ? t : s, j = k == kHorizontal ? s : t;
                    const int v = out(i, j), off = offset(k, i, j);
                    if (v < darkest) {
                        darkest = v;
                        at = off;
                    }
                    if (std::abs(off) > 1) {
                        ASSERT_GE(v, 200) << "a second ridge at (" << i << ", " << j << ")";
                    }
                }
                if (k == kHorizontal) {
                    ASSERT_TRUE(at == 0 || at == 1) << "darkest " << at << " rows off, column " << s;
                } else {
                    ASSERT_EQ(at, 0) << "darkest off the line, cross-section " << s;
                }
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
// gone back to the host. Fast checks after the luma, the median and the
// maximum; High also after the turned pass's median and its maximum.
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
