// The selective medians against a plain gather-and-sort form, and their band
// workers and banded drivers against the one-thread result.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "effect/core/Bands.h"
#include "effect/filters/BandJobs.h"
#include "effect/paint/SelectiveMedians.h"
#include "tests/effect/paint/PaintReferences.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

namespace {

// A working plane near the guide (as in the styles' later passes) with a few
// far-off values, so thresholds both keep and cut neighbours and some windows
// select an even count or nothing.
BytePlane NearGuide(const BytePlane& guide, unsigned seed)
{
    const BytePlane noise = RandomBytePlane(guide.Rows(), guide.Cols(), seed, 0, 24);
    BytePlane w(guide.Rows(), guide.Cols());
    for (int y = 0; y < guide.Rows(); ++y)
        for (int x = 0; x < guide.Cols(); ++x) {
            const int n = noise(y, x);
            const int v = n == 24 ? 255 - guide(y, x) : guide(y, x) + n - 12;
            w(y, x) = static_cast<unsigned char>(std::clamp(v, 0, 255));
        }
    return w;
}

struct Shape {
    int rows, cols, radius, threshold;
};

// Awkward sizes; the last rows are smaller than the window in one or both
// directions, and thresholds 0 and above 255 are included.
const Shape kShapes[] = {
    {23, 31, 3, 10}, {40, 17, 2, 0},  {17, 40, 5, 30},  {9, 9, 0, 4},    {12, 29, 6, 300},
    {30, 30, 7, 255}, {5, 13, 4, 12}, {13, 5, 4, 12},   {3, 2, 9, 20},   {1, 1, 3, 7},
    {1, 19, 2, 15},  {19, 1, 2, 15}, {8, 16, 107, 40},
    // Several column tiles, at the widest range that the 64-level vector
    // form takes (31) and just past it.
    {7, 600, 17, 31}, {6, 530, 12, 32},
};

std::string Describe(const Shape& s)
{
    return std::to_string(s.rows) + "x" + std::to_string(s.cols) + " r" + std::to_string(s.radius) + " t" +
           std::to_string(s.threshold);
}

}  // namespace

TEST(SelectiveMedians, EqualTheClippedWindowRuleOnAnyPlane)
{
    ScopedTestHost h(1);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(Describe(s));
        const BytePlane guide = RandomBytePlane(s.rows, s.cols, 5u + unsigned(s.rows * 31 + s.cols));
        // The guide as its own working plane (the first pass), one near it,
        // and an unrelated one where many selections are empty.
        for (const BytePlane& work : {guide, NearGuide(guide, 9u), RandomBytePlane(s.rows, s.cols, 77u)}) {
            EXPECT_TRUE(PlanesEqual(SelectiveMedianHistogram(s.radius, guide, work, s.threshold),
                                    PaintRef::SelectiveMedianSquare(s.radius, guide, work, s.threshold)));
            for (int horizontal : {0, 1})
                EXPECT_TRUE(PlanesEqual(SelectiveMedianQuickselect(s.radius, guide, work, s.threshold, horizontal),
                                        PaintRef::SelectiveMedianLine(s.radius, guide, work, s.threshold, horizontal)))
                    << "horizontal " << horizontal;
        }
    }
}

TEST(SelectiveMedians, WorkedCases)
{
    ScopedTestHost h(1);
    // Radius 0: the own working value when within t of the guide, else lo.
    BytePlane guide(1, 4), work(1, 4);
    const unsigned char g[] = {100, 100, 3, 250}, w[] = {104, 106, 20, 240};
    for (int x = 0; x < 4; ++x) {
        guide(0, x) = g[x];
        work(0, x) = w[x];
    }
    const BytePlane r0 = SelectiveMedianHistogram(0, guide, work, 5);
    EXPECT_EQ(int(r0(0, 0)), 104);
    EXPECT_EQ(int(r0(0, 1)), 95);  // 106 is out of range: lo = 100 - 5
    EXPECT_EQ(int(r0(0, 2)), 0);   // lo clamps at 0
    EXPECT_EQ(int(r0(0, 3)), 245);

    // An even count takes the lower middle; a far value is never a candidate.
    BytePlane g3(3, 3, 50), w3(3, 3);
    const unsigned char v[] = {40, 60, 44, 58, 200, 41, 45, 59, 7};
    for (int i = 0; i < 9; ++i)
        w3.Data()[i] = v[i];
    // Centre candidates within 10 of 50: 40 60 44 58 41 45 59 -> 7 values,
    // median 45; within 9: 44 58 41 45 59 -> 45; within 6: 44 45 -> 44.
    EXPECT_EQ(int(SelectiveMedianHistogram(1, g3, w3, 10)(1, 1)), 45);
    EXPECT_EQ(int(SelectiveMedianHistogram(1, g3, w3, 9)(1, 1)), 45);
    EXPECT_EQ(int(SelectiveMedianHistogram(1, g3, w3, 6)(1, 1)), 44);
    // Corner (0, 0): window 40 60 58 200, within 10 of 50 -> 40 58 60 (lower
    // median 58); within 3: none -> lo = 47.
    EXPECT_EQ(int(SelectiveMedianHistogram(1, g3, w3, 10)(0, 0)), 58);
    EXPECT_EQ(int(SelectiveMedianHistogram(1, g3, w3, 3)(0, 0)), 47);
    EXPECT_EQ(int(SelectiveMedianQuickselect(1, g3, w3, 3, 1)(0, 0)), 47);
}

TEST(SelectiveMedians, SmoothGuidesEqualTheRule)
{
    ScopedTestHost h(1);
    // Guides whose rows change slowly (ramps, flats at both ends of the
    // levels, a step), so that stretches of a row reach only a few levels:
    // forms that keep only the levels a stretch's ranges reach must give the
    // same bytes as the rule.
    const int rows = 19, cols = 300;
    const std::function<int(int, int)> guides[] = {
        [](int, int x) { return x * 255 / 299; },
        [](int y, int x) { return 120 + y + (x % 7); },
        [](int, int) { return 0; },
        [](int, int) { return 255; },
        [](int y, int x) { return x < 150 ? 30 + y : 200 - (x % 3); },
    };
    unsigned seed = 60;
    for (const auto& level : guides) {
        BytePlane guide(rows, cols);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                guide(y, x) = static_cast<unsigned char>(level(y, x));
        ++seed;
        // Working values near the guide, and anywhere (every level of every
        // range then holds some).
        for (const BytePlane& work : {NearGuide(guide, seed), RandomBytePlane(rows, cols, seed)})
            for (int threshold : {0, 5, 20, 31})
                for (int radius : {1, 6}) {
                    SCOPED_TRACE("guide " + std::to_string(seed) + " t" + std::to_string(threshold) + " r" +
                                 std::to_string(radius));
                    EXPECT_TRUE(PlanesEqual(SelectiveMedianHistogram(radius, guide, work, threshold),
                                            PaintRef::SelectiveMedianSquare(radius, guide, work, threshold)));
                }
    }
}

TEST(SelectiveMedians, FullSixteenBitWindowOfCandidates)
{
    ScopedTestHost h(1);
    // Every window of the plane holds all 255 x 257 = 65535 pixels (the most
    // 16-bit counters take), all of them candidates: the rank (n + 1) / 2
    // must not wrap.
    const BytePlane flat(255, 257, 200);
    const BytePlane square = SelectiveMedianHistogram(300, flat, flat, 20);
    EXPECT_TRUE(PlanesEqual(square, flat));
}

TEST(SelectiveMedians, RefuseBadArguments)
{
    ScopedTestHost h(1);
    const BytePlane a(4, 4, 1), b(4, 5, 1);
    EXPECT_THROW(SelectiveMedianHistogram(-1, a, a, 3), std::invalid_argument);
    EXPECT_THROW(SelectiveMedianHistogram(1, a, a, -1), std::invalid_argument);
    EXPECT_THROW(SelectiveMedianHistogram(1, a, b, 3), std::invalid_argument);
    EXPECT_THROW(SelectiveMedianQuickselect(-1, a, a, 3, 0), std::invalid_argument);
    EXPECT_THROW(SelectiveMedianQuickselect(1, a, a, -2, 1), std::invalid_argument);
    EXPECT_THROW(SelectiveMedianQuickselect(1, a, b, 3, 1), std::invalid_argument);
    const BytePlane empty(0, 7);
    EXPECT_EQ(SelectiveMedianHistogram(2, empty, empty, 3).Size(), 0u);
    EXPECT_EQ(SelectiveMedianQuickselect(2, empty, empty, 3, 0).Size(), 0u);
}

TEST(SelectiveMedians, BandWorkersAndBandedDriversGiveTheOneThreadBytes)
{
    ScopedTestHost outer(1);
    const int rows = 61, cols = 27;
    const BytePlane guide = RandomBytePlane(rows, cols, 12u);
    const BytePlane work = NearGuide(guide, 13u);
    for (int radius : {0, 2, 5})
        for (int threads : {1, 2, 3, 8, 100}) {
            SCOPED_TRACE("r" + std::to_string(radius) + " threads " + std::to_string(threads));
            const BandPlan plan = PlanBands(rows, radius, std::uint64_t(threads));
            ScopedTestHost h{std::uint64_t(threads)};
            {
                const BytePlane square = SelectiveMedianHistogram(radius, guide, work, 9);
                EXPECT_TRUE(PlanesEqual(SelectiveMedianHistogramBanded(plan, radius, guide, work, 9), square));
                BytePlane dst(rows, cols, 0);
                GuidedBandJob job{radius, rows, cols, guide.Data(), work.Data(), 9, dst.Data(), plan.rowsPerBand};
                RequireHost().RunParallel(FlatShadedHighBandWorker, &job, std::uint64_t(plan.count));
                EXPECT_TRUE(PlanesEqual(dst, square));
                for (int horizontal : {0, 1}) {
                    // The horizontal pass cuts its bands without halo.
                    const BandPlan linePlan = horizontal ? PlanBands(rows, 0, std::uint64_t(threads)) : plan;
                    const BytePlane line = SelectiveMedianQuickselect(radius, guide, work, 9, horizontal);
                    EXPECT_TRUE(
                        PlanesEqual(SelectiveMedianQuickselectBanded(linePlan, radius, guide, work, 9, horizontal), line));
                    BytePlane d(rows, cols, 0);
                    GuidedAxisBandJob axis{radius, rows,       cols,     guide.Data(), work.Data(),
                                           9,      horizontal, d.Data(), linePlan.rowsPerBand};
                    RequireHost().RunParallel(FlatShadedFastBandWorker, &axis, std::uint64_t(linePlan.count));
                    EXPECT_TRUE(PlanesEqual(d, line)) << "horizontal " << horizontal;
                }
            }
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
}

TEST(SelectiveMedians, WindowsBeyondSixteenBitCountsKeepTheRule)
{
    ScopedTestHost h(1);
    // Windows of more than 65535 pixels (radius 130 on 270 x 280) and lines
    // of more than 65535 samples need wider counters; checked at sampled
    // pixels, the plain form being slow at this size.
    const BytePlane guide = RandomBytePlane(270, 280, 31u);
    const BytePlane work = NearGuide(guide, 32u);
    const BytePlane square = SelectiveMedianHistogram(130, guide, work, 40);
    for (int y = 0; y < 270; y += 23)
        for (int x = 0; x < 280; x += 29)
            ASSERT_EQ(int(square(y, x)), int(PaintRef::SelectiveMedianAt(guide, work, y, x, 130, 130, 40)))
                << "at " << y << ", " << x;
    const BytePlane rowGuide = RandomBytePlane(2, 70000, 33u);
    const BytePlane rowWork = NearGuide(rowGuide, 34u);
    const BytePlane line = SelectiveMedianQuickselect(40000, rowGuide, rowWork, 20, 1);
    for (int x = 0; x < 70000; x += 6997)
        ASSERT_EQ(int(line(1, x)), int(PaintRef::SelectiveMedianAt(rowGuide, rowWork, 1, x, 0, 40000, 20)))
            << "at " << x;
}
