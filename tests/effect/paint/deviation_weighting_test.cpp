// The diamond deviation map and the inverse-deviation blends against plain
// references: every window summed afresh, every sample clamped and every
// power taken per use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effect/paint/DeviationWeighting.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::RandomFloatPlane;
using ZintraTest::ScopedTestHost;

// The map's definition: a histogram of the clipped diamond, then the sum of
// count x |k - c| and the count, both accumulated in float in ascending k.
float RefDeviation(int r, const BytePlane& value, const BytePlane& centre, int y, int x)
{
    int count[256] = {};
    for (int v = std::max(0, y - r); v <= std::min(value.Rows() - 1, y + r); ++v) {
        const int w = r - std::abs(v - y);
        for (int u = std::max(0, x - w); u <= std::min(value.Cols() - 1, x + w); ++u)
            ++count[value(v, u)];
    }
    const int c = centre(y, x);
    float t = 0.0f, n = 0.0f;
    for (int k = 0; k < 256; ++k) {
        t += float(count[k] * std::abs(k - c));
        n += float(count[k]);
    }
    return t / n;
}

FloatPlane RefDeviationMap(int r, const BytePlane& value, const BytePlane& centre)
{
    FloatPlane out(value.Rows(), value.Cols());
    for (int y = 0; y < value.Rows(); ++y)
        for (int x = 0; x < value.Cols(); ++x)
            out(y, x) = RefDeviation(r, value, centre, y, x);
    return out;
}

// The blend's definition, with the clamps and the eight powers per pixel.
FloatPlane RefBlend(bool square, int r, float p, const BytePlane& v, const FloatPlane& d)
{
    const int rows = v.Rows(), cols = v.Cols();
    FloatPlane out(rows, cols);
    auto clampRow = [&](long long y) { return int(std::clamp<long long>(y, 0, rows - 1)); };
    auto clampCol = [&](long long x) { return int(std::clamp<long long>(x, 0, cols - 1)); };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int y0 = clampRow(y - (long long)r), y1 = clampRow(y + (long long)r);
            const int x0 = clampCol(x - (long long)r), x1 = clampCol(x + (long long)r);
            const int sy[4] = {square ? y0 : y, square ? y0 : y, square ? y1 : y0, y1};
            const int sx[4] = {x0, x1, square ? x0 : x, square ? x1 : x};
            float num = 0.0f, den = 0.0f;
            for (int k = 0; k < 4; ++k) {
                num += float(v(sy[k], sx[k])) / std::pow(d(sy[k], sx[k]), p);
                den += 1.0f / std::pow(d(sy[k], sx[k]), p);
            }
            out(y, x) = num / den;
        }
    return out;
}

struct Size {
    int rows, cols, radius;
};

// Awkward sizes: radius 0, windows larger than the plane, a single row or
// column, rows = 2r, and a radius far beyond the plane.
const Size kSizes[] = {{1, 1, 0},  {1, 1, 3},   {1, 17, 2},  {19, 1, 4},  {9, 13, 0},   {12, 15, 6},
                       {23, 31, 3}, {40, 37, 9}, {7, 50, 20}, {30, 8, 1}, {16, 16, 8}, {5, 6, 1000000}};

TEST(MeanAbsDeviationMap2, MatchesTheSummedDiamondOnAwkwardSizes)
{
    ScopedTestHost h;
    std::uint32_t seed = 1;
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols) + " r" + std::to_string(s.radius));
        const BytePlane value = RandomBytePlane(s.rows, s.cols, seed++);
        // A narrow range too, where many centres fall inside the window's values.
        const BytePlane centre = RandomBytePlane(s.rows, s.cols, seed++, 90, 140);
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2(s.radius, value, centre), RefDeviationMap(s.radius, value, centre)));
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2(s.radius, value, value), RefDeviationMap(s.radius, value, value)));
    }
}

TEST(MeanAbsDeviationMap2, ExactUpToRadius127)
{
    ScopedTestHost h;
    // Whole diamonds of radius 127 with the largest deviations: extreme values
    // around extreme centres, so the sums come close to 2^24.
    const int r = 127, side = 2 * r + 1;
    BytePlane value = RandomBytePlane(side, side, 7, 0, 1);
    for (std::size_t i = 0; i < value.Size(); ++i)
        value.Data()[i] = value.Data()[i] ? 255 : 0;
    const BytePlane centre = RandomBytePlane(side, side, 8, 0, 255);
    const FloatPlane map = MeanAbsDeviationMap2(r, value, centre);
    for (int y = 0; y < side; y += 23)
        for (int x = 0; x < side; x += 19)
            ASSERT_EQ(map(y, x), RefDeviation(r, value, centre, y, x)) << y << ", " << x;
    ASSERT_EQ(map(r, r), RefDeviation(r, value, centre, r, r));

    // And every radius on a plane that keeps the reference cheap.
    const BytePlane v2 = RandomBytePlane(21, 40, 9), c2 = RandomBytePlane(21, 40, 10);
    for (const int radius : {1, 2, 5, 10, 20, 33, 64, 100, 127})
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2(radius, v2, c2), RefDeviationMap(radius, v2, c2))) << radius;
}

TEST(MeanAbsDeviationMap2, ConstantPlaneAroundItselfIsZeroAndRadiusZeroIsTheDifference)
{
    ScopedTestHost h;
    const BytePlane flat(14, 9, 77);
    EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2(4, flat, flat), FloatPlane(14, 9, 0.0f)));
    const BytePlane a = RandomBytePlane(8, 11, 20), b = RandomBytePlane(8, 11, 21);
    const FloatPlane d = MeanAbsDeviationMap2(0, a, b);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(d(y, x), float(std::abs(int(a(y, x)) - int(b(y, x)))));
}

TEST(MeanAbsDeviationMap2, BandsGiveTheWholePlaneResult)
{
    ScopedTestHost outer;
    const BytePlane value = RandomBytePlane(61, 45, 30), centre = RandomBytePlane(61, 45, 31);
    const FloatPlane whole = MeanAbsDeviationMap2(5, value, centre);
    // More threads than rows too: the band count never exceeds the rows.
    for (const std::uint64_t threads : {1u, 2u, 3u, 8u, 100u}) {
        ScopedTestHost h(threads);
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2Banded(5, value, centre), whole));
        const BytePlane tiny = RandomBytePlane(3, 45, 32);
        EXPECT_TRUE(PlanesEqual(MeanAbsDeviationMap2Banded(5, tiny, tiny), MeanAbsDeviationMap2(5, tiny, tiny)));

        // The band worker with its job record, as a caller running its own
        // bands drives it.
        const BandPlan plan = PlanBands(value.Rows(), 5, threads);
        FloatPlane dst(value.Rows(), value.Cols(), -1.0f);
        DeviationBandJob job{5, value.Rows(), value.Cols(), value.Data(), centre.Data(), dst.Data(), plan.rowsPerBand};
        h.host.RunParallel(&DeviationMapBandWorker2, &job, std::uint64_t(plan.count));
        EXPECT_TRUE(PlanesEqual(dst, whole));
    }
}

TEST(MeanAbsDeviationMap2, RejectsBadArguments)
{
    ScopedTestHost h;
    const BytePlane a(4, 4, 1), b(4, 5, 1);
    EXPECT_THROW(MeanAbsDeviationMap2(-1, a, a), std::invalid_argument);
    EXPECT_THROW(MeanAbsDeviationMap2(1, a, b), std::invalid_argument);
    EXPECT_TRUE(MeanAbsDeviationMap2(2, BytePlane(), BytePlane()).Empty());
}

TEST(InverseDeviationBlend, BothSampleSetsMatchTheClampedDefinition)
{
    ScopedTestHost h(3);
    std::uint32_t seed = 50;
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols) + " r" + std::to_string(s.radius));
        const BytePlane v = RandomBytePlane(s.rows, s.cols, seed++);
        const FloatPlane d = RandomFloatPlane(s.rows, s.cols, seed++, 1.0f, 4.0f);
        for (const float p : {7.5f, 1.0f, 0.0f}) {
            EXPECT_TRUE(PlanesEqual(InverseDeviationBlend(s.radius, p, v, d), RefBlend(true, s.radius, p, v, d)));
            EXPECT_TRUE(PlanesEqual(InverseDeviationBlend2(s.radius, p, v, d), RefBlend(false, s.radius, p, v, d)));
        }
    }
}

TEST(InverseDeviationBlend, EdgeSamplesAndWeights)
{
    ScopedTestHost h;
    // Equal deviations give the plain mean of the four samples; at (0, 0) the
    // diamond's tips are (0, 0), (0, r), (0, 0), (r, 0), the pixel counting twice.
    BytePlane v(5, 5, 0);
    v(0, 0) = 100;
    v(0, 2) = 40;
    v(2, 0) = 20;
    v(2, 2) = 8;
    const FloatPlane ones(5, 5, 1.0f);
    EXPECT_FLOAT_EQ(InverseDeviationBlend2(2, 7.5f, v, ones)(0, 0), (100 + 40 + 100 + 20) / 4.0f);
    EXPECT_FLOAT_EQ(InverseDeviationBlend(2, 7.5f, v, ones)(0, 0), (100 + 40 + 20 + 8) / 4.0f);

    // A sample whose deviation is twice another's weighs 2^-7.5 as much.
    FloatPlane d(1, 3, 1.0f);
    d(0, 2) = 2.0f;
    BytePlane row(1, 3, 0);
    row(0, 2) = 255;
    // Pixel 1 with radius 1: tips left, right, itself twice (rows clamp).
    const float w = std::pow(2.0f, -7.5f);
    EXPECT_NEAR(InverseDeviationBlend2(1, 7.5f, row, d)(0, 1), 255.0f * w / (3.0f + w), 1e-4f);

    // Radius 0: every sample is the pixel itself.
    const BytePlane r = RandomBytePlane(6, 7, 60);
    const FloatPlane dev = RandomFloatPlane(6, 7, 61, 1.0f, 9.0f);
    const FloatPlane b0 = InverseDeviationBlend(0, 7.5f, r, dev);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_NEAR(b0(y, x), float(r(y, x)), 1e-3f);

    EXPECT_THROW(InverseDeviationBlend(-1, 7.5f, r, dev), std::invalid_argument);
    EXPECT_THROW(InverseDeviationBlend2(1, 7.5f, r, FloatPlane(6, 6, 1.0f)), std::invalid_argument);
}

}  // namespace
