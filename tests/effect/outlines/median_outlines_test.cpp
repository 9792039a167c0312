// Median outline detection: the worked examples, a step-by-step reference of
// both qualities, thread counts, thin pictures and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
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

// Bilinear read of an unbounded plane given by `at`, with pixel centres at
// k + 0.5.
template <class At>
unsigned char ReferenceBilinear(const At& at, float x, float y)
{
    const float xs = x - 0.5f, ys = y - 0.5f;
    const int ix = int(std::floor(xs)), iy = int(std::floor(ys));
    const float fx = xs - std::floor(xs), fy = ys - std::floor(ys);
    const float top = float(at(iy, ix + 1) - at(iy, ix)) * fx + float(at(iy, ix));
    const float bottom = float(at(iy + 1, ix + 1) - at(iy + 1, ix)) * fx + float(at(iy + 1, ix));
    return TruncToByte(top + (bottom - top) * fy);
}

// The picture at `origin`: its edges repeated one pixel out, 0 beyond; the
// turned grid covers the whole footprint with room for the filters.
BytePlane ReferenceOutlines(int r, const ByteImage& image, int quality, PictureOrigin origin = {})
{
    const BytePlane y = Luma601Plane(image);
    BytePlane d = ReferenceChain(r, y);
    const int h = y.Rows(), w = y.Cols();
    if (quality != 1 || h == 0 || w == 0)
        return d;
    auto picture = [&](int i, int j) -> int {
        i -= origin.top;
        j -= origin.left;
        if (i < -1 || j < -1 || i > h || j > w)
            return 0;
        return y(std::clamp(i, 0, h - 1), std::clamp(j, 0, w - 1));
    };
    const float t = 45.0f * -3.1415927f / 180.0f;
    const float sn = std::sin(t), cs = std::cos(t);
    // Grid point (u, v) lies at picture point (u cs + v sn, -u sn + v cs) from
    // the centre of pixel (0, 0).
    const int lo = -(origin.top + origin.left + h + w) - 4 * r - 8;
    const int n = 2 * (origin.top + origin.left + h + w) + 8 * r + 16;
    BytePlane a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int u = lo + j, v = lo + i;
            a(i, j) = ReferenceBilinear(picture, (float(u) * cs + 0.5f) + float(v) * sn,
                                        (float(u) * -sn + 0.5f) + float(v) * cs);
        }
    a = ReferenceChain(r, a);
    auto grid = [&](int i, int j) -> int {
        i -= lo;
        j -= lo;
        return i < 0 || j < 0 || i >= n || j >= n ? 0 : a(i, j);
    };
    // Pixel (i, j) takes the turned-back value two rows lower and one column
    // right; picture rows 0 and 1 keep the single pass.
    for (int i = std::max(0, 2 - origin.top); i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int col = origin.left + j + 1, row = origin.top + i + 2;
            const float q = float(ReferenceBilinear(grid, (float(col) * cs + 0.5f) + float(row) * -sn,
                                                    (float(col) * sn + 0.5f) + float(row) * cs));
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

// Pictures a few columns wide (the turned grid's window is far wider than
// the picture), and pictures lying away from the picture's corner.
TEST(MedianOutlines, ThinAndPlacedPicturesMatchTheReference)
{
    ScopedTestHost env(2);
    for (int w : {1, 2}) {
        for (int h : {3, 9, 31, 99}) {
            const ByteImage image = RandomImage("L", w, h, 80 + h);
            const ByteImage high = DetectMedianOutlines(1, image, 1);
            EXPECT_TRUE(ZintraTest::PlanesEqual(high.channel[0], ReferenceOutlines(1, image, 1)));
        }
    }
    const PictureOrigin origins[] = {{1, 0}, {0, 7}, {2, 3}, {37, 101}};
    for (const PictureOrigin o : origins) {
        SCOPED_TRACE(std::to_string(o.top) + ", " + std::to_string(o.left));
        // Wide enough for the sixteen-point samples.
        const ByteImage image = RandomImage("RGB", 53, 14, 90 + o.left);
        EXPECT_TRUE(ZintraTest::PlanesEqual(DetectMedianOutlines(2, image, 1, o).channel[0],
                                            ReferenceOutlines(2, image, 1, o)));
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
// gone back to the host. Fast checks three times and High four.
TEST(MedianOutlines, CancellationAtEveryCheckLeaksNothing)
{
    ScopedTestHost outer;
    const ByteImage source = RandomImage("RGB", 23, 19, 90);
    for (int quality : {0, 1}) {
        const int checks = quality == 1 ? 4 : 3;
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
