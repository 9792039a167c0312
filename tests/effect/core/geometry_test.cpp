// Resampling and rotation of byte images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "effect/core/Geometry.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ImagesEqual;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

ByteImage RandomImage(const std::string& mode, int width, int height, std::uint32_t seed)
{
    // Each channel gets its own seed, seed + c, so channels differ and any mix-up between them
    // shows.
    ByteImage img(mode, width, height);
    for (int c = 0; c < img.channelCount; ++c)
        img.channel[c] = RandomBytePlane(height, width, seed + std::uint32_t(c));
    return img;
}

// The naive reference: source points and samples in double precision.
double At(const BytePlane& p, int r, int c)
{
    // Coordinates outside the plane are clamped to the nearest edge pixel, so both references
    // repeat border pixels.
    return p(std::clamp(r, 0, p.Rows() - 1), std::clamp(c, 0, p.Cols() - 1));
}

double RefBilinear(const BytePlane& p, double x, double y)
{
    // Pixel centres sit at half-integer points. x = 1.0 lies halfway between the centres of
    // columns 0 and 1, giving xs = 0.5, ix = 0 and fx = 0.5.
    const double xs = x - 0.5, ys = y - 0.5;
    const int ix = int(std::floor(xs)), iy = int(std::floor(ys));
    const double fx = xs - ix, fy = ys - iy;
    const double top = At(p, iy, ix) * (1 - fx) + At(p, iy, ix + 1) * fx;
    const double bottom = At(p, iy + 1, ix) * (1 - fx) + At(p, iy + 1, ix + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Cubic convolution with a = -1 in its textbook form.
double RefCubic(double p0, double p1, double p2, double p3, double t)
{
    // At t = 0 this gives p1 and at t = 1 it gives p2. For four equal values every term but p1
    // cancels, so constant areas pass through unchanged.
    return p1 + t * (p2 - p0) + t * t * (2 * p0 - 2 * p1 + p2 - p3) + t * t * t * (p1 - p0 + p3 - p2);
}

double RefBicubic(const BytePlane& p, double x, double y)
{
    const double xs = x - 0.5, ys = y - 0.5;
    const int ix = int(std::floor(xs)), iy = int(std::floor(ys));
    const double fx = xs - ix, fy = ys - iy;
    double r[4];
    // Rows iy - 1 to iy + 2 are each filtered across with fx, then the four results are filtered
    // down with fy.
    for (int k = 0; k < 4; ++k) {
        const int row = iy - 1 + k;
        r[k] = RefCubic(At(p, row, ix - 1), At(p, row, ix), At(p, row, ix + 1), At(p, row, ix + 2), fx);
    }
    return RefCubic(r[0], r[1], r[2], r[3], fy);
}

using SourcePoint = std::function<void(int row, int col, double& x, double& y)>;

// Every pixel equals the reference truncated, or the level next to it where
// the reference lies within a rounding's reach of a whole level. Points that
// lie on the source's border to within such a reach are skipped: float and
// double may disagree on whether they are inside.
void ExpectMatchesReference(const ByteImage& src, const ByteImage& out, const SourcePoint& map, bool bicubic)
{
    // With tol = 0.02, a reference of 127.99 accepts floor(127.97) = 127 or floor(128.01) = 128.
    // border is how close to an edge a point must be to be skipped.
    const double tol = 0.02, border = 1e-3;
    const double w = src.width, h = src.height;
    int inside = 0;
    for (int i = 0; i < out.height; ++i) {
        for (int j = 0; j < out.width; ++j) {
            double x, y;
            map(i, j, x, y);
            if (std::abs(x) < border || std::abs(x - w) < border || std::abs(y) < border || std::abs(y - h) < border)
                continue;
            // The source area is half-open, so x equal to w counts as outside.
            const bool in = x >= 0 && x < w && y >= 0 && y < h;
            inside += in;
            for (int c = 0; c < src.channelCount; ++c) {
                SCOPED_TRACE("pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") channel " +
                             std::to_string(c));
                const double actual = out.channel[c](i, j);
                if (!in) {
                    ASSERT_EQ(actual, 0);
                    continue;
                }
                const double v = bicubic ? RefBicubic(src.channel[c], x, y) : RefBilinear(src.channel[c], x, y);
                ASSERT_GE(actual, std::floor(std::clamp(v - tol, 0.0, 255.0))) << "reference " << v;
                ASSERT_LE(actual, std::floor(std::clamp(v + tol, 0.0, 255.0))) << "reference " << v;
            }
        }
    }
    // More than a quarter of the output must map inside. Otherwise a mapping that sends nearly
    // everything outside could pass on zeros alone.
    EXPECT_GT(inside, out.width * out.height / 4);
}

TEST(Resize, MatchesNaiveDoublePrecisionWarp)
{
    ScopedTestHost h;
    struct Case {
        const char* mode;
        int w, h, w2, h2, sampler;
    };
    for (const Case& c : {Case{"RGB", 13, 9, 29, 17, kSampleBilinear}, Case{"L", 31, 20, 11, 7, kSampleBilinear},
                          Case{"L", 7, 7, 7, 7, kSampleBilinear}, Case{"RGB", 13, 9, 29, 17, kSampleBicubic},
                          Case{"L", 17, 23, 40, 5, kSampleBicubic}, Case{"L", 30, 3, 9, 10, kSampleBicubic}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                     std::to_string(c.w2) + "x" + std::to_string(c.h2) + " sampler " + std::to_string(c.sampler));
        const ByteImage src = RandomImage(c.mode, c.w, c.h, 40);
        const auto out = Resize(src, c.w2, c.h2, c.sampler);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->mode, src.mode);
        EXPECT_EQ(out->width, c.w2);
        EXPECT_EQ(out->height, c.h2);
        ExpectMatchesReference(
            src, *out,
            [&](int i, int j, double& x, double& y) {
                // Output pixel j maps to source x = j x w / w2 with no half-pixel offset, so
                // output pixel 0 maps to the source corner.
                x = double(j) * c.w / c.w2;
                y = double(i) * c.h / c.h2;
            },
            c.sampler == kSampleBicubic);
    }
}

TEST(Rotate, MatchesNaiveDoublePrecisionWarp)
{
    ScopedTestHost h;
    // 400 degrees lies beyond one full turn, and -117.3 checks a negative angle.
    for (const double degrees : {30.0, 45.0, -117.3, 90.0, 180.0, 400.0}) {
        for (const auto& [w, hgt] : {std::pair{17, 12}, std::pair{16, 16}}) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees, " + std::to_string(w) + "x" + std::to_string(hgt));
            const ByteImage src = RandomImage("RGB", w, hgt, 50);
            const auto out = Rotate(src, float(degrees));
            ASSERT_TRUE(out);
            // The angle is negated because output points are turned back to find their source
            // points.
            const double t = -degrees * std::numbers::pi / 180.0, s = std::sin(t), c = std::cos(t);
            // w / 2 is integer division, so for the odd width 17, cx is 8 while the offset uses
            // 8.5. The half-pixel difference is part of the reference.
            const double cx = w / 2, cy = hgt / 2;
            ExpectMatchesReference(
                src, *out,
                [&](int i, int j, double& x, double& y) {
                    x = cx + (j - w / 2.0) * c + (i - hgt / 2.0) * s;
                    y = cy - (j - w / 2.0) * s + (i - hgt / 2.0) * c;
                },
                false);
        }
    }
}

TEST(Resize, NearestTakesSourceColumnsAndRowsInIntegers)
{
    ScopedTestHost h;
    const ByteImage src = RandomImage("RGB", 4, 4, 60);
    // Doubling 4 x 4 to 8 x 8 makes output pixel (i, j) take source pixel (i / 2, j / 2) in
    // integer division.
    const auto out = Resize(src, 8, 8, kSampleNearest);
    ASSERT_TRUE(out);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(out->channel[c](i, j), src.channel[c](i / 2, j / 2));

    // An enlargement by a step that float accumulation gets wrong: 2 to 8194
    // would leave the last column (or row) without a source pixel.
    ByteImage row("L", 2, 1), column("L", 1, 2);
    row.channel[0](0, 0) = column.channel[0](0, 0) = 10;
    row.channel[0](0, 1) = column.channel[0](1, 0) = 20;
    const auto wider = Resize(row, 8194, 1, kSampleNearest);
    const auto taller = Resize(column, 1, 8194, kSampleNearest);
    ASSERT_TRUE(wider && taller);
    for (int j = 0; j < 8194; ++j) {
        // The source column j x 2 / 8194 is below 1 exactly while j < 4097. So the first 4097
        // outputs take 10 and the remaining 4097 take 20.
        const int expected = j < 4097 ? 10 : 20;
        ASSERT_EQ(wider->channel[0](0, j), expected) << "column " << j;
        ASSERT_EQ(taller->channel[0](j, 0), expected) << "row " << j;
    }
}

TEST(Resize, BilinearAtTheSameSizeMeansTheFourPixelsAboveAndLeft)
{
    ScopedTestHost h;
    const ByteImage src = RandomImage("L", 6, 5, 70);
    const BytePlane& p = src.channel[0];
    const auto out = Resize(src, 6, 5, kSampleBilinear);
    ASSERT_TRUE(out);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 6; ++j) {
            // At the same size x = j, so xs = j - 0.5 and fx = fy = 0.5. Each output is then the
            // mean of the pixel, its left and upper neighbours, and the diagonal one, with the
            // clamp repeating row 0 and column 0. The mean is truncated, so a sum of 7 gives 1.
            const int up = std::max(i - 1, 0), left = std::max(j - 1, 0);
            const int sum = p(up, left) + p(up, j) + p(i, left) + p(i, j);
            ASSERT_EQ(out->channel[0](i, j), sum / 4) << i << ", " << j;
        }
    }
    // At (0, 0) all four taps clamp to the same pixel, so the value passes unchanged.
    EXPECT_EQ(out->channel[0](0, 0), p(0, 0));
}

TEST(Resize, BilinearDoubleWidthOfEqualRows)
{
    ScopedTestHost h;
    ByteImage src("L", 2, 3);
    for (int i = 0; i < 3; ++i) {
        src.channel[0](i, 0) = 40;
        src.channel[0](i, 1) = 201;
    }
    const auto out = Resize(src, 4, 3, kSampleBilinear);
    ASSERT_TRUE(out);
    // Output column j maps to x = j / 2. Both x = 0 and x = 0.5 land on column 0 after the shift
    // and clamp. x = 1 averages 40 and 201 to 120.5, truncated to 120, and x = 1.5 is column 1
    // exactly.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out->channel[0](i, 0), 40);
        EXPECT_EQ(out->channel[0](i, 1), 40);
        EXPECT_EQ(out->channel[0](i, 2), 120);
        EXPECT_EQ(out->channel[0](i, 3), 201);
    }
}

TEST(Resize, BicubicKeepsConstantsAndOvershootsSteps)
{
    ScopedTestHost h;
    const auto flat = Resize(ByteImage::Filled("RGB", 9, 7, {93, 0, 255}), 20, 13, kSampleBicubic);
    ASSERT_TRUE(flat);
    // Constant input must come back exactly in every channel, including the extremes 0 and 255.
    EXPECT_TRUE(ImagesEqual(*flat, ByteImage::Filled("RGB", 20, 13, {93, 0, 255})));

    ByteImage step("L", 8, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 8; ++j)
            step.channel[0](i, j) = j < 4 ? 50 : 200;
    const auto soft = Resize(step, 16, 2, kSampleBicubic);
    ASSERT_TRUE(soft);
    const unsigned char* v = soft->channel[0].Row(0);
    // The cubic's negative lobes dip below the low side of a step and rise above its high side.
    EXPECT_LT(*std::min_element(v, v + 16), 50);
    EXPECT_GT(*std::max_element(v, v + 16), 200);

    // A full-range step overshoots beyond 0..255: clamped, never wrapped.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 8; ++j)
            step.channel[0](i, j) = j < 4 ? 0 : 255;
    const auto hard = Resize(step, 16, 2, kSampleBicubic);
    ASSERT_TRUE(hard);
    // The mapping x = j / 2, y = i matches scaling the width from 8 to 16 with the height
    // unchanged. The reference check, which clamps to 0..255, then confirms that overshoot
    // saturates.
    ExpectMatchesReference(
        step, *hard,
        [](int i, int j, double& x, double& y) {
            x = j / 2.0;
            y = i;
        },
        true);
}

TEST(Resize, EveryOtherSamplerCodeIsBilinearAndChannelsResampleAlike)
{
    ScopedTestHost h;
    const ByteImage rgb = RandomImage("RGB", 11, 8, 80);
    const auto bilinear = Resize(rgb, 17, 5, kSampleBilinear);
    // Codes other than the three named samplers, here 7, -3 and 102, must give the bilinear
    // result.
    for (const int code : {7, -3, 102}) {
        const auto other = Resize(rgb, 17, 5, code);
        ASSERT_TRUE(bilinear && other);
        EXPECT_TRUE(ImagesEqual(*other, *bilinear)) << "sampler " << code;
    }
    for (const int sampler : {kSampleNearest, kSampleBilinear, kSampleBicubic}) {
        const auto colour = Resize(rgb, 17, 5, sampler);
        ASSERT_TRUE(colour);
        for (int c = 0; c < 3; ++c) {
            // A channel resampled as its own L image must give the same plane as inside the colour
            // image. This holds for each sampler, and for rotation below.
            const auto grey = Resize(ByteImage("L", 11, 8, rgb.channel[c]), 17, 5, sampler);
            ASSERT_TRUE(grey);
            EXPECT_EQ(grey->mode, "L");
            EXPECT_TRUE(PlanesEqual(colour->channel[c], grey->channel[0])) << "sampler " << sampler << " channel " << c;
        }
    }
    const auto turned = Rotate(rgb, 33.0f);
    ASSERT_TRUE(turned);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(PlanesEqual(turned->channel[c], Rotate(ByteImage("L", 11, 8, rgb.channel[c]), 33.0f)->channel[0]));
}

TEST(Resize, NegativeSizeIsRejectedAndZeroSizeIsEmpty)
{
    ScopedTestHost h;
    const ByteImage src = RandomImage("RGB", 5, 4, 90);
    for (const int sampler : {kSampleNearest, kSampleBilinear, kSampleBicubic}) {
        SCOPED_TRACE("sampler " + std::to_string(sampler));
        EXPECT_THROW(Resize(src, -1, 4, sampler), std::invalid_argument);
        EXPECT_THROW(Resize(src, 5, -2, sampler), std::invalid_argument);
        // A zero width or height is not an error: it gives an image of that size, in the source
        // mode, with empty planes.
        for (const auto& [w, hgt] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, 0}}) {
            const auto out = Resize(src, w, hgt, sampler);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->mode, "RGB");
            EXPECT_EQ(out->width, w);
            EXPECT_EQ(out->height, hgt);
            EXPECT_TRUE(out->channel[0].Empty());
        }
        // Every point of an empty source lies outside it.
        const auto fromNothing = Resize(ByteImage("L", 0, 0), 3, 2, sampler);
        ASSERT_TRUE(fromNothing);
        EXPECT_TRUE(ImagesEqual(*fromNothing, ByteImage::Filled("L", 3, 2, {0})));
    }
    // Rotation keeps the source size even when the width is 0.
    const auto turned = Rotate(ByteImage("L", 0, 6), 45.0f);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 0);
    EXPECT_EQ(turned->height, 6);
}

TEST(Rotate, ByZeroShiftsOddSizesByTheHalfPixelOfTheIntegerCentre)
{
    ScopedTestHost h;
    const ByteImage odd = RandomImage("RGB", 5, 7, 100);
    const auto out = Rotate(odd, 0.0f);
    ASSERT_TRUE(out);
    // For 5 x 7 at angle 0, the mapping gives x = 2 + j - 2.5 = j - 0.5, which bilinear reads
    // exactly as column j - 1. j = 0 gives x = -0.5, outside, so row 0 and column 0 come out
    // black.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j)
                ASSERT_EQ(out->channel[c](i, j), i == 0 || j == 0 ? 0 : odd.channel[c](i - 1, j - 1));

    const ByteImage even = RandomImage("RGB", 6, 4, 110);
    const auto turned = Rotate(even, 0.0f);
    const auto resized = Resize(even, 6, 4, kSampleBilinear);
    ASSERT_TRUE(turned && resized);
    // For even sizes cx equals w / 2.0, so x = j and y = i, the same points as a same-size
    // bilinear resize.
    EXPECT_TRUE(ImagesEqual(*turned, *resized));
}

TEST(Rotate, ByNinetyDegreesTurnsCounterClockwise)
{
    ScopedTestHost h;
    ByteImage src = ByteImage::Filled("RGB", 7, 7, {10, 20, 30});
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 7; ++i)
            for (int j = 4; j < 7; ++j)
                src.channel[c](i, j) = 200;
    // At 90 degrees the mapping gives x = 6.5 - i and y = j - 0.5. Rows 0 to 2 read the bright
    // source columns 4 to 6, and rows 4 to 6 read dark columns. Row 3 lands at x = 3.5, between
    // them, and is not checked. Column 0 reads y = -0.5, outside.
    const auto out = Rotate(src, 90.0f);
    ASSERT_TRUE(out);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(out->channel[c](i, 0), 0) << "row " << i;
            for (int j = 1; j < 7; ++j) {
                if (i < 3) {
                    EXPECT_GT(out->channel[c](i, j), 150) << i << ", " << j;
                } else if (i > 3) {
                    EXPECT_LT(out->channel[c](i, j), 50) << i << ", " << j;
                }
            }
        }
    }
}

TEST(Rotate, AnAngleThatIsNotANumberGivesBlack)
{
    ScopedTestHost h;
    // Sine and cosine of NaN are NaN, so every source point is NaN. The samplers treat such points
    // as outside, leaving every pixel black.
    const auto out = Rotate(RandomImage("RGB", 6, 5, 120), std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(out);
    EXPECT_TRUE(ImagesEqual(*out, ByteImage::Filled("RGB", 6, 5, {0, 0, 0})));
}

TEST(Rotate, InBandsGivesTheOneThreadBytes)
{
    ScopedTestHost outer;
    const int sizes[][2] = {{1, 1}, {7, 2}, {3, 40}, {65, 131}, {200, 9}};
    for (const auto& size : sizes) {
        const ByteImage src = RandomImage(size[0] % 2 ? "RGB" : "L", size[0], size[1], 140);
        for (float degrees : {45.0f, -45.0f, 13.5f}) {
            const auto expected = Rotate(src, degrees);
            for (int threads : {1, 2, 3, 8, 300}) {
                ScopedTestHost h(threads);
                // The banded form must reproduce the single-threaded Rotate bytes, including with
                // 300 threads, more than any image here has rows.
                const auto out = RotateBanded(src, degrees);
                ASSERT_TRUE(out);
                EXPECT_TRUE(ImagesEqual(*out, *expected)) << size[0] << " x " << size[1] << ", " << degrees
                                                          << " degrees, " << threads << " threads";
            }
        }
    }
}

// Resize runs separably, with integer forms for exact doubling and halving;
// each must give the bytes of the warp that maps every pixel on its own,
// whatever the thread count. Sizes cover the vector loops (rows of more than
// 16 and 32 pixels), their tails, and one-pixel edges.
TEST(Resize, SeparableAndExactScalesGiveTheWarpBytes)
{
    ScopedTestHost outer;
    struct Case {
        int w, h, w2, h2;
    };
    const Case cases[] = {
        {1, 1, 2, 2},    {3, 2, 6, 4},     {37, 5, 74, 10},  {53, 9, 106, 18},  // doubling
        {2, 2, 1, 1},    {6, 4, 3, 2},     {74, 10, 37, 5},  {106, 18, 53, 9},  // halving
        {40, 7, 81, 13}, {41, 13, 20, 29}, {17, 23, 40, 5},  {8, 1, 16, 1},     // neither
    };
    for (const Case& c : cases)
        for (int sampler : {kSampleBilinear, kSampleBicubic}) {
            const ByteImage src = RandomImage(c.w % 2 ? "RGB" : "L", c.w, c.h, 170);
            // The expected bytes come from WarpAffine, with m1 and m5 set to the width and height
            // ratios, mapping each output pixel on its own. A return of 0 means it ran.
            AffineMatrix m;
            m.m1 = float(c.w) / float(c.w2);
            m.m5 = float(c.h) / float(c.h2);
            ByteImage expected(src.mode, c.w2, c.h2);
            ASSERT_EQ(WarpAffine(src, expected, c.w2, c.h2, sampler, m), 0);
            for (int threads : {1, 2, 3, 8, 100}) {
                ScopedTestHost h(threads);
                const auto out = Resize(src, c.w2, c.h2, sampler);
                ASSERT_TRUE(out);
                EXPECT_TRUE(ImagesEqual(*out, expected)) << c.w << " x " << c.h << " to " << c.w2 << " x " << c.h2
                                                         << ", sampler " << sampler << ", " << threads << " threads";
            }
        }
}

TEST(Samplers, PointsOutsideOrNotFiniteWriteNothing)
{
    ScopedTestHost h;
    const ByteImage src = RandomImage("RGB", 4, 3, 130);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Point {
        float x, y;
    };
    for (const auto sample : {&SampleBilinear, &SampleBicubic}) {
        // Non-finite coordinates, a point just left of 0, and x = 4 or y = 3 all lie outside. The
        // last two equal the 4 x 3 source's width and height.
        for (const Point p : {Point{nan, 1}, Point{1, nan}, Point{nan, nan}, Point{inf, 1}, Point{-inf, 1},
                              Point{1, inf}, Point{1, -inf}, Point{-0.01f, 1}, Point{4, 1}, Point{1, 3}}) {
            ByteImage dst = ByteImage::Filled("RGB", 2, 2, {77, 77, 77});
            // A return of 0 means nothing was written, and dst keeps 77 in every channel.
            EXPECT_EQ(sample(src, dst, 1, 1, p.x, p.y), 0) << p.x << ", " << p.y;
            EXPECT_TRUE(ImagesEqual(dst, ByteImage::Filled("RGB", 2, 2, {77, 77, 77})));
        }
        ByteImage dst = ByteImage::Filled("RGB", 2, 2, {77, 77, 77});
        // The third and fourth arguments are the destination column and row, so (1, 0) writes row
        // 0, column 1. (2.5, 1.5) is the centre of source pixel row 1, column 2, so both samplers
        // copy it exactly. For bicubic, t = 0 selects p1.
        EXPECT_EQ(sample(src, dst, 1, 0, 2.5f, 1.5f), 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dst.channel[c](0, 1), src.channel[c](1, 2));
    }
}

TEST(WarpAffine, RefusesImagesOfDifferentModes)
{
    ScopedTestHost h;
    const ByteImage grey = RandomImage("L", 4, 4, 140);
    ByteImage colour = ByteImage::Filled("RGB", 4, 4, {5, 6, 7});
    const AffineMatrix identity{0, 1, 0, 0, 0, 1};
    // A grey source with a colour destination makes both WarpAffine and ResizeNearest return -1
    // and leave the destination untouched.
    EXPECT_EQ(WarpAffine(grey, colour, 4, 4, kSampleBilinear, identity), -1);
    EXPECT_EQ(ResizeNearest(grey, colour, 4, 4), -1);
    EXPECT_TRUE(ImagesEqual(colour, ByteImage::Filled("RGB", 4, 4, {5, 6, 7})));
}

}  // namespace
