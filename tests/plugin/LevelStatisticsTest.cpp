// Rule pixels and the level statistics of the prepare passes, on the worked
// numbers and against plain references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/LevelStatistics.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoDecisions.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Plugin;
using Effect::BytePlane;

// Copies values into a new rows x cols plane in row order; values must not be longer than rows *
// cols, because std::copy writes every entry through Data().
BytePlane PlaneOf(int rows, int cols, std::vector<unsigned char> values)
{
    BytePlane p(rows, cols);
    std::copy(values.begin(), values.end(), p.Data());
    return p;
}

TEST(RulePixels, WorkedPixels)
{
    struct Case {
        int a, b, c;
        bool taken;
        const char* why;
    };
    // Each row is one pixel's three samples, whether IsRulePixel should take it, and the reason
    // printed if the check fails.
    const Case cases[] = {
        {200, 150, 120, true, "warm skin tone"},
        {90, 60, 40, false, "too dark (largest below 100)"},
        {250, 100, 100, false, "too saturated (middle x 2.25 below largest)"},
        {200, 200, 100, false, "largest not strictly above the middle"},
        {120, 115, 112, false, "nearly grey"},
        {150, 200, 120, false, "first plane not the largest"},
        {200, 100, 160, false, "blue above green by more than 50"},
        {230, 110, 100, false, "largest more than 100 above the middle"},
        {100, 80, 40, true, "middle is green, shape 5x"},
        {180, 170, 100, true, "shape passes by the 10x test"},
        {200, 190, 100, false, "bright and apart: no 10x test"},
        {200, 100, 150, true, "middle is blue, shape 2x"},
        {200, 130, 180, false, "middle is blue, shape fails"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRulePixel(c.a, c.b, c.c), c.taken) << c.a << "," << c.b << "," << c.c << ": " << c.why;
}

TEST(RulePixels, CollectedInScanOrderAndNeverFromOnePlane)
{
    ZintraTest::ScopedTestHost h;
    const BytePlane r = PlaneOf(2, 3, {200, 90, 200, 10, 200, 100});
    const BytePlane g = PlaneOf(2, 3, {150, 60, 150, 10, 150, 80});
    const BytePlane b = PlaneOf(2, 3, {120, 40, 120, 10, 120, 40});
    // Pixels 0, 2 and 4 are the warm skin tone (200, 150, 120) and pixel 5 is (100, 80, 40), the
    // green-middle case; pixel 1 is too dark and pixel 3 (10, 10, 10) is grey, so the list is {0,
    // 2, 4, 5} in scan order.
    EXPECT_EQ(CollectRulePixels(r, g, b), (PixelSelection{0, 2, 4, 5}));
    const BytePlane random = ZintraTest::RandomBytePlane(40, 50, 3);
    // With one plane passed three times, every pixel has equal samples, so its largest is never
    // strictly above its middle.
    EXPECT_TRUE(CollectRulePixels(random, random, random).empty());
    // A 40 x 50 plane beside two 2 x 3 planes must be refused, not read past.
    EXPECT_THROW(CollectRulePixels(r, g, random), std::invalid_argument);
}

TEST(PlaneLevels, LowerMedianAndMeanDistance)
{
    ZintraTest::ScopedTestHost h;
    const BytePlane p = PlaneOf(1, 6, {40, 255, 10, 30, 0, 20});
    // Pixels 0, 2, 3 and 5 hold 40, 10, 30, 20; sorted 10, 20, 30, 40, the lower median at index
    // (4 - 1) / 2 = 1 is 20, and the distances 10, 10, 0, 20 average to 10.
    EXPECT_EQ(MeasurePlaneLevels({0, 2, 3, 5}, p), (LevelPair{20.0f, 10.0f}));
    // One selected pixel is its own level, with no spread.
    EXPECT_EQ(MeasurePlaneLevels({1}, p), (LevelPair{255.0f, 0.0f}));
    // Index 6 is one past the last sample of a six-sample plane.
    EXPECT_THROW(MeasurePlaneLevels({6}, p), std::out_of_range);

    // Against a sort on random selections.
    const BytePlane big = ZintraTest::RandomBytePlane(37, 41, 11);
    for (std::size_t n : {1u, 2u, 7u, 500u}) {
        PixelSelection sel;
        for (std::size_t i = 0; i < n; ++i)
            sel.push_back(static_cast<std::int64_t>((i * 7919u) % big.Size()));
        std::vector<int> v;
        for (auto i : sel)
            v.push_back(big.Data()[i]);
        std::sort(v.begin(), v.end());
        // The reference takes the lower median, index (n - 1) / 2, and the mean absolute distance
        // from it, both as floats.
        const int level = v[(v.size() - 1) / 2];
        long long sum = 0;
        for (int x : v)
            sum += std::abs(x - level);
        const LevelPair got = MeasurePlaneLevels(sel, big);
        EXPECT_EQ(got.level, static_cast<float>(level)) << n;
        EXPECT_EQ(got.spread, static_cast<float>(sum) / static_cast<float>(v.size())) << n;
    }
}

// Skin-like planes (most pixels are rule pixels) of heights below, at and far
// above the thread counts: the lists and levels counted in row bands and in
// slices of the selection are the ones a plain scan gives, for every count.
TEST(RulePixels, CollectionAndLevelsDoNotDependOnTheThreadCount)
{
    ZintraTest::ScopedTestHost reference;
    for (int rows : {1, 3, 301}) {
        const int cols = 401;
        // The sample ranges keep the first plane high and the third low, so most pixels pass the
        // rule.
        const BytePlane r = ZintraTest::RandomBytePlane(rows, cols, 21, 150, 255);
        const BytePlane g = ZintraTest::RandomBytePlane(rows, cols, 22, 100, 160);
        const BytePlane b = ZintraTest::RandomBytePlane(rows, cols, 23, 60, 150);
        PixelSelection expected;
        for (std::size_t i = 0; i < r.Size(); ++i)
            if (IsRulePixel(r.Data()[i], g.Data()[i], b.Data()[i]))
                expected.push_back(static_cast<std::int64_t>(i));
        // References are computed once under the default host, before any thread count is set.
        const LevelPair levels = MeasurePlaneLevels(expected, g);
        const LevelPair whole = MeasurePlaneLevels({}, r);
        for (std::uint64_t threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(threads) + " threads");
            ZintraTest::ScopedTestHost h(threads);
            const PixelSelection got = CollectRulePixels(r, g, b);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(MeasurePlaneLevels(got, g), levels);
            EXPECT_EQ(MeasurePlaneLevels({}, r), whole);
            // Every split of the work must be finished and released when the calls return.
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
    }
    // Enough for several slices of the selection; an index outside the plane
    // in the last one is still reported as such.
    ZintraTest::ScopedTestHost h(8);
    const BytePlane p = ZintraTest::RandomBytePlane(400, 500, 24);
    PixelSelection many;
    // 150000 indices stay below the plane's 400 * 500 = 200000 samples.
    for (std::int64_t i = 0; i < 150000; ++i)
        many.push_back(i);
    std::vector<int> sorted(p.Data(), p.Data() + 150000);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(MeasurePlaneLevels(many, p).level, static_cast<float>(sorted[(sorted.size() - 1) / 2]));
    // p.Size() is one past the last index, and it sits in the final slice.
    many.push_back(static_cast<std::int64_t>(p.Size()));
    EXPECT_THROW(MeasurePlaneLevels(many, p), std::out_of_range);
}

TEST(PlaneLevels, EmptySelectionTakesTheRoundedMean)
{
    ZintraTest::ScopedTestHost h;
    // Means 99.4 and 99.5 over ten samples.
    const BytePlane below = PlaneOf(2, 5, {99, 99, 99, 99, 99, 99, 100, 100, 100, 100});
    // 99.4 rounds to 99 and the expected pair is {100, 0}, the same one the empty plane gets at
    // 183; 99.5 rounds to 100 and the five unit distances over ten samples give the spread 0.5.
    EXPECT_EQ(MeasurePlaneLevels({}, below), (LevelPair{100.0f, 0.0f}));
    const BytePlane at = PlaneOf(2, 5, {99, 99, 99, 99, 99, 100, 100, 100, 100, 100});
    EXPECT_EQ(MeasurePlaneLevels({}, at), (LevelPair{100.0f, 0.5f}));
    const BytePlane bright = PlaneOf(1, 4, {200, 100, 250, 150});  // mean 175
    // Distances from 175 are 25, 75, 75, 25, averaging 50.
    EXPECT_EQ(MeasurePlaneLevels({}, bright), (LevelPair{175.0f, 50.0f}));
    EXPECT_EQ(MeasurePlaneLevels({}, BytePlane()), (LevelPair{100.0f, 0.0f}));
}

TEST(LighterStats, GreyTakesTheMeanOfTheCurvedPlaneAndColourItsRulePixels)
{
    ZintraTest::ScopedTestHost h(3);
    // p = 1 leaves the samples as they are.
    Effect::ByteImage grey("L", 4, 1);
    std::copy_n((const unsigned char[]){200, 100, 250, 150}, 4, grey.channel[0].Data());
    // A one-plane image has no rule pixels, so the whole plane's rounded mean and its spread are
    // measured.
    EXPECT_EQ(MeasureLighterStats(1.0f, grey), (LevelPair{175.0f, 50.0f}));

    Effect::ByteImage rgb("RGB", 3, 1);
    const unsigned char r[] = {200, 10, 100}, g[] = {150, 10, 80}, b[] = {120, 10, 40};
    std::copy_n(r, 3, rgb.channel[0].Data());
    std::copy_n(g, 3, rgb.channel[1].Data());
    std::copy_n(b, 3, rgb.channel[2].Data());
    // Rule pixels 0 and 2, maxima 200 and 100: lower median 100, spread 50.
    EXPECT_EQ(MeasureLighterStats(1.0f, rgb), (LevelPair{100.0f, 50.0f}));
    // p = 1.5 bends 200 to 255 (200/255)^1.5 = 177.1 and 100 to 62.6 first:
    // the rule pixels change with the curve.
    const LevelPair bent = MeasureLighterStats(1.5f, rgb);
    // Only the level is checked: 177 is pixel 0's curved maximum alone, since with pixel 2 still
    // taken the lower median would be its 62.6.
    EXPECT_EQ(bent.level, 177.0f);
}

TEST(LighterExponents, WorkedValues)
{
    // 0.5 and 0.6666667 both give 1.5, and 0.8 and 1.0 give 1.3 and 1.0, a line falling by 1.5 per
    // unit above two thirds.
    EXPECT_EQ(LighterExponent(0.5f), 1.5f);
    EXPECT_EQ(LighterExponent(0.6666667f), 1.5f);
    EXPECT_NEAR(LighterExponent(0.8f), 1.3f, 1e-6f);
    EXPECT_NEAR(LighterExponent(1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(FlatDetailedLiftExponent(0.0f), 1.5f);
    EXPECT_EQ(FlatDetailedLiftExponent(0.5f), 1.5f);
    EXPECT_NEAR(FlatDetailedLiftExponent(0.8f), 1.2f, 1e-6f);
}

TEST(ComicThreshold, WorkedValues)
{
    struct Case {
        float sensitivity, strength, threshold, scale;
    };
    // Scales follow 10^(2 * strength): 1, 100, 10 and 10^1.2. Thresholds are (1 - s) * 340 at and
    // above s = 0.5 and (0.5 - s) * 170 + 170 below, so s = 0 gives 255, held at 254.
    const Case cases[] = {
        {0.5f, 0.0f, 170.0f, 1.0f},
        {0.0f, 1.0f, 254.0f, 100.0f},  // 255 becomes 254
        {1.0f, 0.5f, 0.0f, 10.0f},
        {0.6f, 0.6f, (1.0f - 0.6f) * 340.0f, std::pow(10.0f, 1.2f)},
        {0.25f, 0.0f, (1.0f - 0.25f - 0.5f) * 170.0f + 170.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float threshold = 0.0f, scale = 0.0f;
        ComputeComicThresholdAndScale(threshold, scale, c.sensitivity, c.strength);
        EXPECT_EQ(threshold, c.threshold) << c.sensitivity;
        EXPECT_EQ(scale, c.scale) << c.strength;
    }
    // A NaN sensitivity leaves the threshold passed in unchanged.
    float threshold = 7.0f, scale = 0.0f;
    ComputeComicThresholdAndScale(threshold, scale, std::nanf(""), 0.0f);
    EXPECT_EQ(threshold, 7.0f);
}

TEST(AbsDifferenceOffset, RoundsAndSaturates)
{
    ZintraTest::ScopedTestHost h;
    const BytePlane p = PlaneOf(1, 4, {0, 100, 101, 255});
    // Distances from 100.4 are 100.4, 0.4, 0.6 and 154.6, expected as 100, 0, 1 and 155.
    const BytePlane d = EvalAbsDifferenceOffset(p, 100.4f, 0.5f);
    EXPECT_EQ(std::vector<int>(d.Data(), d.Data() + 4), (std::vector<int>{100, 0, 1, 155}));
    const BytePlane nan = EvalAbsDifferenceOffset(p, std::nanf(""), 0.5f);
    EXPECT_EQ(nan.Data()[0], 0);  // NaN gives 0, never an undefined cast
    // (0 + 100 + 101 + 255) / 4 = 114.
    EXPECT_EQ(PlaneMean(p), 114.0f);
}

}  // namespace
