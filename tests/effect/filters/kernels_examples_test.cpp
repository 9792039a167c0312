// Worked examples of the window kernels and smoothers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <stdexcept>
#include <vector>

#include "effect/filters/Medians.h"
#include "effect/filters/RangeMeanFilters.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/Smoothers.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ScopedTestHost;

// Writes the listed values in Data() order, which the (y, x) expectations below read as rows top
// to bottom. The list is expected to hold rows * cols values.
BytePlane Bytes(int rows, int cols, std::initializer_list<int> values)
{
    BytePlane p(rows, cols);
    int i = 0;
    for (int v : values)
        p.Data()[i++] = static_cast<unsigned char>(v);
    return p;
}

// Flattens a plane in Data() order, so expected results can be written as a single vector.
std::vector<int> Values(const BytePlane& p) { return std::vector<int>(p.Data(), p.Data() + p.Size()); }

// With an even count the lower of the two middle values is returned. {9, 3} sorts to 3, 9 and
// gives 3. {9, 3, 5, 1} sorts to 1, 3, 5, 9; index (4 - 1) / 2 = 1 gives 3. An empty input throws.
TEST(KernelExamples, MedianSelectRanks)
{
    unsigned char a[] = {7};
    EXPECT_EQ(MedianSelect(a, 1), 7);
    unsigned char b[] = {9, 3};
    EXPECT_EQ(MedianSelect(b, 2), 3);
    unsigned char c[] = {9, 3, 5};
    EXPECT_EQ(MedianSelect(c, 3), 5);
    unsigned char d[] = {9, 3, 5, 1};
    EXPECT_EQ(MedianSelect(d, 4), 3);
    EXPECT_THROW(MedianSelect(a, 0), std::invalid_argument);
}

// Each length from 1 to 60 is checked at rank (n - 1) / 2 of the sorted copy. Spreads 2 and 5 make
// long runs of equal bytes; 256 covers the full byte range.
TEST(KernelExamples, MedianSelectEqualsSortedRank)
{
    // Runs of equal values are where a partition goes wrong.
    std::mt19937 rng(11);
    for (int n = 1; n <= 60; ++n)
        for (int spread : {2, 5, 256}) {
            std::vector<unsigned char> v(static_cast<std::size_t>(n));
            for (auto& b : v)
                b = static_cast<unsigned char>(rng() % unsigned(spread));
            std::vector<unsigned char> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(MedianSelect(v.data(), n), sorted[std::size_t((n - 1) / 2)]) << "n=" << n;
        }
}

TEST(KernelExamples, ConstantPlanesAndRadiusZero)
{
    // A constant plane comes back unchanged from every kernel at any radius;
    // radius 0 (no iteration for SmoothBinomial) gives back the plane itself.
    ScopedTestHost host;
    // Every pixel is 77, so any window average, rank or mode is 77 again.
    const BytePlane flat(9, 7, 77);
    const BytePlane p = ZintraTest::RandomBytePlane(9, 7, 3);
    // Kernels with extra arguments are fixed here. A guide equal to the plane with t = 0 keeps
    // every window value, since each value differs from itself by 0. SelectiveModeFilter uses the
    // plane as both of its planes.
    const std::vector<std::pair<const char*, std::function<BytePlane(int, const BytePlane&)>>> kernels = {
        {"MedianFilter", MedianFilter},
        {"DiamondMedianFilter", DiamondMedianFilter},
        {"ModeFilter", ModeFilter},
        {"MaxFilter", MaxFilter},
        {"MinFilter", MinFilter},
        {"BoxMeanFilter", BoxMeanFilter},
        {"RangeMeanFilter2D", [](int r, const BytePlane& q) { return RangeMeanFilter2D(r, q, 10); }},
        {"RangeMeanFilter1D v", [](int r, const BytePlane& q) { return RangeMeanFilter1D(r, q, 10, 0); }},
        {"RangeMeanFilter1D h", [](int r, const BytePlane& q) { return RangeMeanFilter1D(r, q, 10, 1); }},
        {"JointRangeMeanFilter2D", [](int r, const BytePlane& q) { return JointRangeMeanFilter2D(r, q, q, 0); }},
        {"SelectiveModeFilter", [](int r, const BytePlane& q) { return SelectiveModeFilter(r, q, q, 4); }},
        {"SmoothBinomial", SmoothBinomial},
    };
    for (const auto& [name, k] : kernels) {
        // Radius 50 is far beyond the 9 x 7 plane, so the window is clipped to the whole plane.
        for (int r : {1, 3, 50})
            EXPECT_TRUE(ZintraTest::PlanesEqual(k(r, flat), flat)) << name << " r=" << r;
        EXPECT_TRUE(ZintraTest::PlanesEqual(k(0, p), p)) << name;
    }
    EXPECT_TRUE(ZintraTest::PlanesEqual(BoxMean3(flat), flat));
    EXPECT_TRUE(ZintraTest::PlanesEqual(Gaussian5x5(flat), flat));
    // Joint, radius 0: the working value where it lies within t of the guide, else 0.
    const BytePlane g = ZintraTest::RandomBytePlane(9, 7, 4);
    // At radius 0 each window holds only its own pixel, which survives when |p - g| <= 30;
    // otherwise nothing is counted and the output is 0.
    const BytePlane j = JointRangeMeanFilter2D(0, g, p, 30);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(j(y, x), std::abs(p(y, x) - g(y, x)) <= 30 ? p(y, x) : 0);
}

TEST(KernelExamples, RangeMeanEdgesStaySharp)
{
    // Two flat halves 100 apart: each side averages only itself. With t >= 255
    // the square kernels are a plain box mean.
    ScopedTestHost host;
    // Columns 0 to 4 hold 50 and columns 5 to 9 hold 150, a step of 100.
    BytePlane step(8, 10);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            step(y, x) = x < 5 ? 50 : 150;
    // Threshold 20 is below the step of 100, so no window takes values from across the edge, and
    // each flat side averages to itself.
    EXPECT_TRUE(ZintraTest::PlanesEqual(RangeMeanFilter2D(3, step, 20), step));
    EXPECT_TRUE(ZintraTest::PlanesEqual(RangeMeanFilter1D(3, step, 20, 1), step));
    const BytePlane p = ZintraTest::RandomBytePlane(11, 13, 8);
    // Any two bytes differ by at most 255, so threshold 255 admits every neighbour and the result
    // must equal BoxMeanFilter.
    EXPECT_TRUE(ZintraTest::PlanesEqual(RangeMeanFilter2D(2, p, 255), BoxMeanFilter(2, p)));
}

TEST(KernelExamples, Medians3x3)
{
    ScopedTestHost host;
    // The nine values 10 to 90 in rows of three. The centre window holds all nine, whose median is
    // 50.
    const BytePlane p = Bytes(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    EXPECT_EQ(Values(MedianFilter(1, p)), (std::vector<int>{20, 40, 30, 50, 50, 60, 50, 70, 60}));
    // The diamond of radius 1 is the centre and its four edge neighbours. At (0, 0) it clips to
    // 10, 20 and 40, whose median is 20; at the centre it is 20, 40, 50, 60 and 80, giving 50.
    EXPECT_EQ(Values(DiamondMedianFilter(1, p)), (std::vector<int>{20, 30, 30, 50, 50, 60, 70, 80, 80}));
    EXPECT_TRUE(ZintraTest::PlanesEqual(MedianFilter(0, p), p));
    EXPECT_THROW(MedianFilter(-1, p), std::invalid_argument);
}

TEST(KernelExamples, RangeMeanEdgeCases)
{
    ScopedTestHost host;
    // A flat plane of 10 with a single 40 at (2, 2), filtered with threshold 5.
    BytePlane p(7, 6, 10);
    p(2, 2) = 40;
    // The 40 is 30 away from every neighbour, so it averages only itself. The 10s likewise leave
    // it out of their windows.
    const BytePlane out = RangeMeanFilter2D(2, p, 5);
    EXPECT_EQ(out(0, 0), 10);
    EXPECT_EQ(out(2, 2), 40);
    // Rounding: 0 and 1 give 1; 0, 0 and 1 give 0.
    EXPECT_EQ(RangeMeanFilter1D(1, Bytes(1, 2, {0, 1}), 255, 1)(0, 0), 1);
    EXPECT_EQ(RangeMeanFilter1D(1, Bytes(1, 3, {0, 0, 1}), 255, 1)(0, 1), 0);
    // A negative threshold empties every range.
    EXPECT_EQ(Values(RangeMeanFilter2D(1, p, -1)), std::vector<int>(42, 0));
    // A 6 x 7 guide against a 7 x 6 plane is rejected, even though both hold 42 pixels.
    EXPECT_THROW(JointRangeMeanFilter2D(1, p, BytePlane(6, 7, 0), 5), std::invalid_argument);
}

TEST(KernelExamples, ModeAndSelectiveMode)
{
    ScopedTestHost host;
    // The centre window holds 5 and 9 three times each, plus 1, 2 and 3.
    const BytePlane w = Bytes(3, 3, {5, 5, 5, 9, 9, 9, 1, 2, 3});
    // 5 and 9 tie at three counts each, and the kernel returns 5.
    EXPECT_EQ(ModeFilter(1, w)(1, 1), 5);
    BytePlane a = w;
    a(1, 1) = 9;
    // With the centre at 9 and t = 4, the 5s (distance 4) and 9s are both in range and tie at
    // three; 5 is returned. With t = 3 or 0 only the 9s qualify.
    EXPECT_EQ(SelectiveModeFilter(1, a, w, 4)(1, 1), 5);
    EXPECT_EQ(SelectiveModeFilter(1, a, w, 3)(1, 1), 9);
    EXPECT_EQ(SelectiveModeFilter(1, a, w, 0)(1, 1), 9);
    // No counted value in range: the pixel takes B's own value.
    EXPECT_EQ(SelectiveModeFilter(1, w, w, -1)(1, 1), 9);
}

TEST(KernelExamples, BoxMeanMaxMin)
{
    ScopedTestHost host;
    // All zeros except 1s at (0, 1) and (1, 1).
    BytePlane p(5, 5, 0);
    p(0, 1) = 1;
    p(1, 1) = 1;
    // The clipped 2 x 2 corner window holds 0, 1, 0, 1, mean 0.5, which rounds to 1. After (1, 1)
    // is cleared the mean is 0.25, giving 0.
    EXPECT_EQ(BoxMeanFilter(1, p)(0, 0), 1);
    p(1, 1) = 0;
    EXPECT_EQ(BoxMeanFilter(1, p)(0, 0), 0);
    BytePlane z(5, 5, 0);
    z(0, 0) = 255;
    // The single 255 at (0, 0) reaches every pixel whose 3 x 3 window covers it: the top-left 2 x
    // 2 block.
    const BytePlane mx = MaxFilter(1, z);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(mx(y, x), (y <= 1 && x <= 1) ? 255 : 0);
    BytePlane f(5, 5, 255);
    f(4, 4) = 0;
    // The 0 at (4, 4) spreads the same way into the bottom-right 2 x 2 block.
    const BytePlane mn = MinFilter(1, f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(mn(y, x), (y >= 3 && x >= 3) ? 0 : 255);
}

TEST(KernelExamples, Sharpen)
{
    ScopedTestHost host;
    FloatPlane p(2, 2);
    p(0, 0) = 1;
    p(0, 1) = 2;
    p(1, 0) = 4;
    p(1, 1) = 8;
    // With strength 0 each pixel becomes the mean of its clipped neighbours, excluding itself. At
    // (0, 1) these are 1, 4 and 8; at (0, 0) they are 2, 4 and 8.
    const FloatPlane s0 = Sharpen3x3(0.0f, p);
    EXPECT_FLOAT_EQ(s0(0, 1), (1 + 4 + 8) / 3.0f);
    EXPECT_FLOAT_EQ(s0(0, 0), (2 + 4 + 8) / 3.0f);
    const FloatPlane s1 = Sharpen3x3(1.0f, p);
    // Strength 1 returns the input unchanged.
    EXPECT_TRUE(ZintraTest::PlanesEqual(s1, p));
    FloatPlane one(1, 1, 42.5f);
    // A 1 x 1 plane has no neighbours, and its value comes back unchanged even at strength 3.
    EXPECT_EQ(Sharpen3x3(3.0f, one)(0, 0), 42.5f);
}

TEST(KernelExamples, Smoothers)
{
    ScopedTestHost host;
    // A single 90 at the centre of a 3 x 3 plane of zeros.
    const BytePlane p = Bytes(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0});
    EXPECT_EQ(Values(BoxMean3(p)), (std::vector<int>{0, 5, 0, 5, 10, 5, 0, 5, 0}));
    // One binomial pass over the spike gives floats 0, 7.5 and 22.5 at corners, edges and centre,
    // which round to 0, 8 and 23.
    EXPECT_EQ(Values(SmoothBinomial(1, p)), (std::vector<int>{0, 8, 0, 8, 23, 8, 0, 8, 0}));
    EXPECT_TRUE(ZintraTest::PlanesEqual(SmoothBinomial(0, p), p));
    // Zero and negative counts do no passes and return the plane.
    EXPECT_TRUE(ZintraTest::PlanesEqual(SmoothBinomial(-3, p), p));

    BytePlane g(5, 5, 0);
    g(2, 2) = 100;
    // A 100 spike on zeros, checked at the centre, the edge neighbours, a diagonal and the outer
    // ring.
    const BytePlane g1 = Gaussian5x5(g);
    EXPECT_EQ(g1(2, 2), 44);
    EXPECT_EQ(g1(1, 2), 11);
    EXPECT_EQ(g1(2, 3), 11);
    EXPECT_EQ(g1(1, 1), 3);
    EXPECT_EQ(g1(0, 0), 0);
    EXPECT_EQ(g1(0, 2), 0);
    g(2, 2) = 129;
    EXPECT_TRUE(ZintraTest::PlanesEqual(Gaussian5x5(g), g));
    g(2, 2) = 128;
    EXPECT_EQ(Gaussian5x5(g)(2, 2), 56);

    const BytePlane d = Bytes(3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Each output is the mean of |window value - centre value| over the clipped window. At the
    // centre: (4+3+2+1+0+1+2+3+4) / 9 = 20/9. At (0, 0): window 0, 1, 3, 4 against 0, giving 8/4 =
    // 2. At (0, 1): window 0 to 5 against 1, giving 11/6.
    const FloatPlane m = MeanAbsDeviationMap(1, d, d);
    EXPECT_EQ(m(1, 1), 20.0f / 9.0f);
    EXPECT_EQ(m(0, 0), 2.0f);
    EXPECT_EQ(m(0, 2), 1.5f);
    EXPECT_EQ(m(0, 1), 11.0f / 6.0f);
    EXPECT_EQ(m(1, 0), 13.0f / 6.0f);
}

TEST(KernelExamples, SmoothBinomialFloatValues)
{
    // The float plane of the worked example: corners 0, edges 7.5, centre 22.5 -> bytes 0, 8, 23.
    ScopedTestHost host;
    const BytePlane p = Bytes(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0});
    // Same spike as in Smoothers, checking that 22.5 rounds up to 23.
    const BytePlane out = SmoothBinomial(1, p);
    EXPECT_EQ(out(1, 1), 23);
    EXPECT_EQ(out(0, 0), 0);
}

}  // namespace
