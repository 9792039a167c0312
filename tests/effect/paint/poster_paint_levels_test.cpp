// Poster Paint's level tables against a brute-force walk over the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/core/Colour.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/PosterPaintLevels.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ScopedTestHost;

// Negative, so no threshold or level (all of which lie in 0..255) can be mistaken for it;
// ExpectTables uses it to tell a table the pass skipped from one it wrote.
constexpr int kUnwritten = -7;  // what the storage held before a pass

// Storage of the four tables, pre-filled so that unwritten entries show.
struct Storage {
    std::vector<std::int32_t> t1, l1, t2, l2;
    PosterPaintLevelTables tables;
    // tables points into this object's own vectors, so a copy of a Storage would still read and
    // write the original's storage.
    Storage(int paint1, int paint2)
        : t1(std::size_t(paint1 - 1), kUnwritten), l1(std::size_t(paint1), kUnwritten),
          t2(std::size_t(paint2 - 1), kUnwritten), l2(std::size_t(paint2), kUnwritten)
    {
        tables.paint1Thresholds = t1.data();
        tables.paint1Levels = l1.data();
        tables.paint2Thresholds = t2.data();
        tables.paint2Levels = l2.data();
        // The plane range is pre-filled too, so a pass without contrast can be seen to leave it
        // alone.
        tables.planeMinimum = kUnwritten;
        tables.planeMaximum = kUnwritten;
    }
};

// The tables as the rules say, counting pixels one by one.
struct Reference {
    // The same four tables as Storage, as plain ints, worked out by Walk.
    std::vector<int> t1, l1, t2, l2;
};

// Mean of the pixels in [lo, hi], rounded half up through floor(x + 0.5), and 0 when the range
// holds none, so an empty range has level 0. For {1, 2, 3} it gives 2; for {4, 10, 250} it gives
// 264 / 3 = 88.
int MeanOf(const std::vector<int>& px, int lo, int hi)
{
    long long c = 0, s = 0;
    for (int v : px)
        if (v >= lo && v <= hi)
            ++c, s += v;
    return c ? int(std::floor(float(s) / float(c) + 0.5f)) : 0;
}

Reference Walk(const std::vector<int>& px, int paint1, int paint2)
{
    Reference r;
    // k is the count each paint1 range should reach, rounded half up: 36 pixels over 6 ranges give
    // 6, 600 give 100, and 2 pixels over 6 give floor(0.83) = 0, so every count qualifies and the
    // thresholds climb one step at a time: 0, 1, 2, 3, 4.
    const long long k = (long long)std::floor(float(px.size()) / float(paint1) + 0.5f);
    // A threshold of 255 marks that the pixels ran out; the walk then leaves later thresholds at
    // 255 and their levels at kUnwritten.
    r.t1.assign(std::size_t(paint1 - 1), 255);
    r.l1.assign(std::size_t(paint1), kUnwritten);
    auto count = [&](int lo, int hi) { return (long long)std::count_if(px.begin(), px.end(), [&](int v) { return v >= lo && v <= hi; }); };
    // First threshold: the smallest v with at least k pixels at or below it; its level is their
    // mean.
    for (int v = 0; v <= 255; ++v)
        if (count(0, v) >= k) {
            r.t1[0] = v, r.l1[0] = MeanOf(px, 0, v);
            break;
        }
    // Each next range counts afresh from one above the previous threshold and ends at the first v
    // where it reaches k, or at 255 if it never does. With 36 pixels of 77 and k = 6, the second
    // range finds nothing above 77, ends at 255 with level 0, and the rest are skipped.
    for (int j = 0; j + 2 < paint1; ++j) {
        if (r.t1[std::size_t(j)] == 255)
            continue;
        const int first = r.t1[std::size_t(j)] + 1;
        for (int v = first; v <= 255; ++v)
            if (count(first, v) >= k || v == 255) {
                r.t1[std::size_t(j) + 1] = v, r.l1[std::size_t(j) + 1] = MeanOf(px, first, v);
                break;
            }
    }
    // The last level covers everything above the last threshold; when that threshold is 255 the
    // range is empty and the level is 0.
    r.l1[std::size_t(paint1 - 1)] = MeanOf(px, r.t1[std::size_t(paint1 - 2)] + 1, 255);
    // paint2 thresholds ignore the pixels: equal steps of 255 / paint2, rounded half up, so paint2
    // = 6 gives 43, 85, 128, 170, 213.
    for (int i = 0; i + 1 < paint2; ++i)
        r.t2.push_back(int(std::floor(float((i + 1) * 255) / float(paint2) + 0.5f)));
    for (int i = 0; i < paint2; ++i) {
        // Ranges are (previous threshold, this threshold], the first starting at 0 and the last
        // ending at 255.
        const int lo = i == 0 ? 0 : r.t2[std::size_t(i) - 1] + 1;
        const int hi = i + 1 < paint2 ? r.t2[std::size_t(i)] : 255;
        r.l2.push_back(MeanOf(px, lo, hi));
    }
    return r;
}

// One value per pixel in row order: the grey byte, or max(R, G, B) for RGB, which is the plane the
// levels are measured on.
std::vector<int> ValuesOf(const ByteImage& img)
{
    std::vector<int> px;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int v = img.channel[0](y, x);
            if (img.mode == "RGB")
                v = std::max({v, int(img.channel[1](y, x)), int(img.channel[2](y, x))});
            px.push_back(v);
        }
    return px;
}

// Writes px row by row into a grey image that is width wide; px.size() is expected to be a
// multiple of width.
ByteImage GreyOf(const std::vector<int>& px, int width)
{
    ByteImage img("L", width, int(px.size()) / width);
    for (std::size_t i = 0; i < px.size(); ++i)
        img.channel[0].Data()[i] = (unsigned char)px[i];
    return img;
}

// The paint1 and paint2 flags say which tables the pass should have written, and any other table
// must still hold kUnwritten everywhere. Entries are copied to int so they compare with Reference.
void ExpectTables(const Storage& s, const Reference& r, bool paint1, bool paint2, const std::string& what)
{
    const std::vector<int> t1(s.t1.begin(), s.t1.end()), l1(s.l1.begin(), s.l1.end());
    const std::vector<int> t2(s.t2.begin(), s.t2.end()), l2(s.l2.begin(), s.l2.end());
    if (paint1) {
        EXPECT_EQ(t1, r.t1) << what;
        EXPECT_EQ(l1, r.l1) << what;
    } else {
        EXPECT_EQ(t1, std::vector<int>(t1.size(), kUnwritten)) << what;
        EXPECT_EQ(l1, std::vector<int>(l1.size(), kUnwritten)) << what;
    }
    if (paint2) {
        EXPECT_EQ(t2, r.t2) << what;
        EXPECT_EQ(l2, r.l2) << what;
    } else {
        EXPECT_EQ(t2, std::vector<int>(t2.size(), kUnwritten)) << what;
        EXPECT_EQ(l2, std::vector<int>(l2.size(), kUnwritten)) << what;
    }
}

TEST(PosterPaintLevels, WrittenExamples)
{
    ScopedTestHost h;
    struct Case {
        const char* what;
        std::vector<int> pixels;
        int paint1, paint2;
        std::vector<int> t1, l1;  // expected, kUnwritten where not written
    };
    std::vector<int> three;
    for (int v : {10, 20, 30})
        three.insert(three.end(), 200, v);
    // In the paint1 2 case k = 3, so the split falls at 3 with level mean(1, 2, 3) = 2, and the
    // rest average to 88. The three-value case has k = 100 and stops after 30, leaving level 0 for
    // the empty range above it and kUnwritten after that.
    const Case cases[] = {
        {"uniform 77, paint1 6", std::vector<int>(36, 77), 6, 6, {77, 255, 255, 255, 255},
         {77, 0, kUnwritten, kUnwritten, kUnwritten, 0}},
        {"three values, paint1 6", three, 6, 6, {10, 20, 30, 255, 255}, {10, 20, 30, 0, kUnwritten, 0}},
        {"two pixels, paint1 6: K = 0", {3, 200}, 6, 2, {0, 1, 2, 3, 4}, {0, 0, 0, 3, 0, 200}},
        {"paint1 2: half the pixels, then the rest", {1, 2, 3, 4, 10, 250}, 2, 3, {3}, {2, 88}},
    };
    for (const auto& c : cases) {
        Storage s(c.paint1, c.paint2);
        // A single column. Blend 0 writes only the paint1 tables, so the paint2 tables must stay
        // unwritten.
        PreparePosterPaintLevels(c.paint1, c.paint2, 0.0f, 0.0f, s.tables, GreyOf(c.pixels, 1));
        EXPECT_EQ(std::vector<int>(s.t1.begin(), s.t1.end()), c.t1) << c.what;
        EXPECT_EQ(std::vector<int>(s.l1.begin(), s.l1.end()), c.l1) << c.what;
        ExpectTables(s, Walk(c.pixels, c.paint1, c.paint2), true, false, c.what);
    }
}

TEST(PosterPaintLevels, EqualWidthThresholds)
{
    ScopedTestHost h;
    const std::vector<int> px = {0, 43, 44, 128, 129, 255, 255};
    Storage six(2, 6);
    PreparePosterPaintLevels(2, 6, 1.0f, 0.0f, six.tables, GreyOf(px, 7));
    EXPECT_EQ(six.t2, (std::vector<std::int32_t>{43, 85, 128, 170, 213}));
    // Each level is its band's mean: {0, 43} gives 21.5, rounded to 22, and the band 171..213
    // holds no pixel, so it gets 0.
    EXPECT_EQ(six.l2, (std::vector<std::int32_t>{22, 44, 128, 129, 0, 255}));
    Storage two(2, 2);
    PreparePosterPaintLevels(2, 2, 1.0f, 0.0f, two.tables, GreyOf(px, 7));
    // With two ranges, the one threshold is 127.5 rounded up.
    EXPECT_EQ(two.t2, (std::vector<std::int32_t>{128}));
}

TEST(PosterPaintLevels, MatchBruteForceOnRandomPictures)
{
    ScopedTestHost h;
    struct Case {
        const char* mode;
        int width, height, lo, hi, paint1, paint2;
    };
    // Narrow value ranges (100..130, 0..3, 200..255) leave many ranges empty or ending at 255; the
    // 3 x 2 picture with 9 ranges has k = 1.
    const Case cases[] = {
        {"L", 37, 23, 0, 255, 6, 6},   {"RGB", 20, 17, 0, 255, 25, 25}, {"L", 31, 9, 100, 130, 12, 3},
        {"RGB", 3, 2, 0, 255, 9, 4},   {"L", 40, 40, 0, 3, 5, 7},       {"RGB", 64, 48, 200, 255, 2, 2},
    };
    std::uint32_t seed = 300;
    for (const auto& c : cases) {
        const ByteImage img = ZintraTest::RandomImage(c.mode, c.width, c.height, seed++, c.lo, c.hi);
        const Reference r = Walk(ValuesOf(img), c.paint1, c.paint2);
        for (float blend : {0.0f, 0.4f, 1.0f}) {
            Storage s(c.paint1, c.paint2);
            PreparePosterPaintLevels(c.paint1, c.paint2, blend, 0.0f, s.tables, img);
            // Blend 0 writes only paint1, blend 1 only paint2, and anything between writes both.
            ExpectTables(s, r, blend != 1.0f, blend != 0.0f,
                         std::string(c.mode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                             " blend " + std::to_string(blend));
        }
    }
}

TEST(PosterPaintLevels, PlaneRangeOnlyWithContrast)
{
    ScopedTestHost h;
    // 10 x 0 .. 10 x 255 ramp. paint1 = 2 splits at the median; paint2 = 2 at 128.
    std::vector<int> px;
    for (int v = 0; v < 256; v += 5)
        px.push_back(v);
    // Both splits fall between 125 and 130 here, so every case below expects 63 and 193, the means
    // of 0..125 and 130..255.
    const Reference r = Walk(px, 2, 2);
    {
        Storage s(2, 2);
        // Contrast 0 measures no plane range, even with both tables in use.
        PreparePosterPaintLevels(2, 2, 0.5f, 0.0f, s.tables, GreyOf(px, 1));
        EXPECT_EQ(s.tables.planeMinimum, kUnwritten);
        EXPECT_EQ(s.tables.planeMaximum, kUnwritten);
    }
    struct Case {
        float blend;
        int minimum, maximum;
    };
    // Rounds half up by adding 0.5 before truncation, e.g. mix(63, 193, 0.5) = 128.
    const auto mix = [](int a, int b, float t) { return int(float(a) * (1.0f - t) + float(b) * t + 0.5f); };
    const Case cases[] = {
        {0.0f, r.l1[0], r.l1[1]},
        {1.0f, r.l2[0], r.l2[1]},
        // The quantisations of one pixel mixed, then the range of the mixed values.
        {0.5f, mix(r.l1[0], r.l2[0], 0.5f), mix(r.l1[1], r.l2[1], 0.5f)},
    };
    for (const auto& c : cases) {
        Storage s(2, 2);
        PreparePosterPaintLevels(2, 2, c.blend, 0.3f, s.tables, GreyOf(px, 1));
        EXPECT_EQ(s.tables.planeMinimum, c.minimum) << c.blend;
        EXPECT_EQ(s.tables.planeMaximum, c.maximum) << c.blend;
    }
}

TEST(PosterPaintLevels, DeviationRangeAndPreparedSettings)
{
    ScopedTestHost h;
    const ByteImage img = ZintraTest::RandomImage("RGB", 19, 15, 5);
    Storage s(4, 5);
    PreparePosterPaintLevels(4, 5, 0.25f, 0.75f, s.tables, img);
    // The range of the radius-1 deviation map of the value plane max(R, G, B)
    // (not of the luma).
    const BytePlane v = ChannelMaxPlane(img);
    // Each pixel's deviation from its radius-1 median, averaged over radius 1; the prepared range
    // must be the exact float extremes of this map.
    const FloatPlane d = MeanAbsDeviationMap(1, v, MedianFilter(1, v));
    EXPECT_EQ(s.tables.deviationMinimum, *std::min_element(d.Data(), d.Data() + d.Size()));
    EXPECT_EQ(s.tables.deviationMaximum, *std::max_element(d.Data(), d.Data() + d.Size()));
    const BytePlane luma = Luma601Plane(img);
    const FloatPlane dl = MeanAbsDeviationMap(1, luma, MedianFilter(1, luma));
    // On this random picture the luma map has a different maximum, which shows that the value
    // plane was used.
    EXPECT_NE(s.tables.deviationMaximum, *std::max_element(dl.Data(), dl.Data() + dl.Size()));
    // The settings are recorded so that painting can refuse tables prepared for other settings.
    EXPECT_EQ(s.tables.preparedPaint1, 4);
    EXPECT_EQ(s.tables.preparedPaint2, 5);
    EXPECT_EQ(s.tables.preparedBlend, 0.25f);
    EXPECT_EQ(s.tables.preparedContrast, 0.75f);

    // A flat picture has no deviation at all.
    Storage flat(4, 5);
    PreparePosterPaintLevels(4, 5, 0.0f, 0.0f, flat.tables, ByteImage::Filled("L", 8, 8, {90}));
    EXPECT_EQ(flat.tables.deviationMinimum, 0.0f);
    EXPECT_EQ(flat.tables.deviationMaximum, 0.0f);
}

TEST(PosterPaintLevels, RefusalsAndCancellationWriteNothing)
{
    ScopedTestHost h;
    const ByteImage img = ZintraTest::RandomImage("L", 6, 6, 1);
    Storage s(6, 6);
    // A paint1 below 2 is refused, and so is a paint2 of 0 when blend 0.5 needs the paint2 tables.
    EXPECT_THROW(PreparePosterPaintLevels(1, 6, 0.0f, 0.0f, s.tables, img), std::invalid_argument);
    EXPECT_THROW(PreparePosterPaintLevels(6, 0, 0.5f, 0.0f, s.tables, img), std::invalid_argument);
    PosterPaintLevelTables noStorage;
    // Default tables have no storage for any table.
    EXPECT_THROW(PreparePosterPaintLevels(6, 6, 0.0f, 0.0f, noStorage, img), std::invalid_argument);
    PosterPaintLevelTables onlyPaint2 = s.tables;
    onlyPaint2.paint1Levels = nullptr;
    // Blend 1 uses only the paint2 tables, so a missing paint1 table is allowed there, but not at
    // 0.5.
    EXPECT_NO_THROW(PreparePosterPaintLevels(6, 6, 1.0f, 0.0f, onlyPaint2, img));  // paint1 table not used
    EXPECT_THROW(PreparePosterPaintLevels(6, 6, 0.5f, 0.0f, onlyPaint2, img), std::invalid_argument);

    Storage fresh(6, 6);
    // Cancels at the next tick, so the pass is interrupted before it finishes.
    h.host.App().CancelAtTick(h.host.App().Ticks() + 1);
    EXPECT_THROW(PreparePosterPaintLevels(6, 6, 0.5f, 0.5f, fresh.tables, img), Plugin::Interrupted);
    // With both flags false, every table must still hold kUnwritten, so a cancelled pass writes
    // nothing; Reference{} is never consulted.
    ExpectTables(fresh, Reference{}, false, false, "cancelled");
    // preparedPaint1 still reads 0, so the tables do not pass as prepared.
    EXPECT_EQ(fresh.tables.preparedPaint1, 0);
}

}  // namespace
