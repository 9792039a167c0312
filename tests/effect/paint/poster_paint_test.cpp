// Poster Paint painting of a tile from prepared level tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/core/Colour.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/PosterPaint.h"
#include "effect/paint/PosterPaintLevels.h"
#include "effect/paint/PosterSmooth.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomImage;
using ZintraTest::ScopedTestHost;

// Owns the four tables and prepares them in its constructor from img. tables points into its own
// vectors, so a Prepared is used where it was built and not copied.
struct Prepared {
    std::vector<std::int32_t> t1, l1, t2, l2;
    PosterPaintLevelTables tables;
    Prepared(int paint1, int paint2, float blend, float contrast, const ByteImage& img)
        : t1(std::size_t(paint1 - 1)), l1(std::size_t(paint1)), t2(std::size_t(paint2 - 1)), l2(std::size_t(paint2))
    {
        tables.paint1Thresholds = t1.data();
        tables.paint1Levels = l1.data();
        tables.paint2Thresholds = t2.data();
        tables.paint2Levels = l2.data();
        PreparePosterPaintLevels(paint1, paint2, blend, contrast, tables, img);
    }
};

// The level of the range that holds v, by the thresholds as written.
int LevelOf(const std::vector<std::int32_t>& t, const std::vector<std::int32_t>& l, int v)
{
    // Follows the range definition: a v at or below t[0] takes l[0], a v above the last threshold
    // takes the last level, and otherwise v takes level d + 1 where t[d] < v <= t[d + 1]. With t =
    // {43, 85, 128, 170, 213}, v = 100 lands in l[2]; a run of 255 thresholds matches at its first
    // entry.
    const int n = int(l.size());
    if (v <= t[0])
        return l[0];
    if (v > t[std::size_t(n - 2)])
        return l[std::size_t(n - 1)];
    for (int d = 0; d + 2 < n; ++d)
        if (t[std::size_t(d)] < v && v <= t[std::size_t(d) + 1])
            return l[std::size_t(d) + 1];
    return -1;
}

TEST(PaintPosterPaint, FullForegroundKeepsTheQuantisedPlane)
{
    ScopedTestHost h;
    const ByteImage img = RandomImage("L", 30, 21, 7);
    for (float blend : {0.0f, 0.5f, 1.0f}) {
        const Prepared p(5, 4, blend, 0.0f, img);
        // With foreground 1 and no contrast, each output byte is the pixel's quantised value;
        // blend 0.5 averages the two levels rounded half up, e.g. 40 and 91 give 66.
        const ByteImage out = PaintPosterPaint(5, 4, blend, 1.0f, 3, 0.0f, p.tables, img);
        ASSERT_EQ(out.mode, "L");
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 30; ++x) {
                const int v = img.channel[0](y, x);
                const int q1 = LevelOf(p.t1, p.l1, v), q2 = LevelOf(p.t2, p.l2, v);
                const int expected = blend == 0.0f   ? q1
                                     : blend == 1.0f ? q2
                                                     : int(float(q1) * 0.5f + float(q2) * 0.5f + 0.5f);
                ASSERT_EQ(out.channel[0](y, x), expected) << "blend " << blend << " at " << y << "," << x;
            }
    }
}

// The whole recipe on a grey picture, from the kernels it is made of.
TEST(PaintPosterPaint, DetailMixOfQuantisedAndSmoothedPlanes)
{
    ScopedTestHost h;
    const ByteImage img = RandomImage("L", 26, 19, 12, 40, 220);
    const Prepared p(6, 3, 0.3f, 0.6f, img);
    const float foreground = 0.35f;
    const int radius = 2;
    const ByteImage out = PaintPosterPaint(6, 3, 0.3f, foreground, radius, 0.6f, p.tables, img);

    const BytePlane& x = img.channel[0];
    BytePlane v(x.Rows(), x.Cols());
    // The plane range measured at prepare time, needed because contrast 0.6 stretches the mixed
    // level over it.
    const int m = p.tables.planeMinimum, M = p.tables.planeMaximum;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        const int q1 = LevelOf(p.t1, p.l1, x.Data()[i]), q2 = LevelOf(p.t2, p.l2, x.Data()[i]);
        // Blend 0.3 weights paint1's level by 0.7 and paint2's by 0.3, rounded half up; the result
        // is clamped to the measured range before stretching.
        int q = int(float(q1) * 0.7f + float(q2) * 0.3f + 0.5f);
        q = std::clamp(q, m, M);
        // Maps m..M onto 0..255 with truncation: m goes to 0 and M to 255.
        const int stretched = int(float(q - m) * 255.0f / float(M - m));
        // Contrast 0.6 mixes 40% of the level with 60% of its stretched value, rounded half up.
        v.Data()[i] = (unsigned char)(float(q) * 0.4f + float(stretched) * 0.6f + 0.5f);
    }
    // The detail weight comes from the deviation of the input plane at radius 1, not from v.
    const FloatPlane d = MeanAbsDeviationMap(1, x, MedianFilter(1, x));
    const BytePlane s = PosterSmooth(radius, v);
    for (std::size_t i = 0; i < v.Size(); ++i) {
        // This pixel's weight, judged against the prepared deviation range with 1 - foreground as
        // the last argument, then rounded to a whole byte wb.
        const float w = PosterWeight(d.Data()[i], p.tables.deviationMinimum, p.tables.deviationMaximum,
                                     1.0f - foreground);
        const int wb = int(w + 0.5f);
        // Takes wb / 255 of the detailed plane v and the rest from its smoothed version s, rounded
        // half up: wb = 255 keeps v, and wb = 0 keeps s.
        const int expected = int((1.0f - float(wb) / 255.0f) * float(s.Data()[i]) +
                                 float(v.Data()[i] * wb) / 255.0f + 0.5f);
        ASSERT_EQ(out.channel[0].Data()[i], expected) << i;
    }
}

TEST(PaintPosterPaint, UniformPictureStaysUniform)
{
    ScopedTestHost h;
    const ByteImage img = ByteImage::Filled("RGB", 16, 15, {200, 100, 50});
    struct Case {
        float contrast;
        int r, g, b;
    };
    // One level (200) everywhere; a contrast c over an empty range gives
    // trunc(200 (1 - c) + 0.5) at the same hue and saturation.
    const Case cases[] = {{0.0f, 200, 100, 50}, {0.5f, 100, 50, 25}, {1.0f, 0, 0, 0}};
    // At contrast 0.5, red gives trunc(100 + 0.5) = 100, and green and blue halve with it to 50
    // and 25; contrast 1 gives black.
    for (const auto& c : cases) {
        const Prepared p(6, 6, 0.0f, c.contrast, img);
        // The plane range is measured only with contrast, where the single level 200 is both ends;
        // without contrast planeMinimum reads 0.
        EXPECT_EQ(p.tables.planeMinimum, c.contrast > 0 ? 200 : 0);
        for (float foreground : {0.0f, 0.5f, 1.0f}) {
            // The expected bytes are the same for every foreground.
            const ByteImage out = PaintPosterPaint(6, 6, 0.0f, foreground, 4, c.contrast, p.tables, img);
            ASSERT_EQ(out.mode, "RGB");
            for (std::size_t i = 0; i < out.channel[0].Size(); ++i) {
                ASSERT_EQ(out.channel[0].Data()[i], c.r) << c.contrast;
                ASSERT_EQ(out.channel[1].Data()[i], c.g) << c.contrast;
                ASSERT_EQ(out.channel[2].Data()[i], c.b) << c.contrast;
            }
        }
    }
}

TEST(PaintPosterPaint, RefusesTablesPreparedForOtherSettings)
{
    ScopedTestHost h;
    const ByteImage img = RandomImage("RGB", 12, 10, 3);
    const Prepared p(6, 5, 0.4f, 0.0f, img);
    struct Case {
        int paint1, paint2;
        float blend, contrast;
        bool accepted;
    };
    // Only the blend's case must match: 0.4 and 0.9 both lie strictly between 0 and 1 and use both
    // tables, while 0 and 1 are refused for tables prepared at 0.4. Any change of paint1 or paint2
    // is refused, and so is a paint1 of 1.
    const Case cases[] = {
        {6, 5, 0.4f, 0.0f, true},  {6, 5, 0.9f, 0.0f, true},  // a blend of the same case
        {7, 5, 0.4f, 0.0f, false}, {6, 4, 0.4f, 0.0f, false}, {6, 5, 0.0f, 0.0f, false},
        {6, 5, 1.0f, 0.0f, false}, {6, 5, 0.4f, 0.2f, false},  // no plane range was measured
        {1, 5, 0.4f, 0.0f, false},
    };
    for (const auto& c : cases) {
        auto paint = [&] { return PaintPosterPaint(c.paint1, c.paint2, c.blend, 0.5f, 2, c.contrast, p.tables, img); };
        if (c.accepted)
            EXPECT_NO_THROW(paint()) << c.paint1 << " " << c.paint2 << " " << c.blend << " " << c.contrast;
        else
            EXPECT_THROW(paint(), std::invalid_argument)
                << c.paint1 << " " << c.paint2 << " " << c.blend << " " << c.contrast;
    }
    // Tables prepared with contrast carry a plane range, so they serve painting both with and
    // without contrast.
    const Prepared withContrast(6, 5, 0.4f, 0.8f, img);
    EXPECT_NO_THROW(PaintPosterPaint(6, 5, 0.4f, 0.5f, 2, 0.0f, withContrast.tables, img));
    EXPECT_NO_THROW(PaintPosterPaint(6, 5, 0.4f, 0.5f, 2, 0.3f, withContrast.tables, img));
    // Tables with no storage are refused outright.
    EXPECT_THROW(PaintPosterPaint(2, 2, 0.5f, 0.5f, 2, 0.0f, PosterPaintLevelTables{}, img), std::invalid_argument);
}

TEST(PaintPosterPaint, SameBytesForAnyThreadCount)
{
    ScopedTestHost keep;
    // The 33 x 5 grey picture has fewer rows than most of the thread counts below and than the
    // largest radius.
    const ByteImage images[] = {RandomImage("RGB", 45, 38, 21), RandomImage("L", 33, 5, 22)};
    for (const ByteImage& img : images) {
        const Prepared p(7, 5, 0.6f, 0.4f, img);
        for (int radius : {1, 3, 9}) {
            // The result under the outer host is the reference; every other thread count must give
            // identical bytes.
            const ByteImage one = PaintPosterPaint(7, 5, 0.6f, 0.3f, radius, 0.4f, p.tables, img);
            for (std::uint64_t threads : {2u, 3u, 8u, 60u}) {
                ScopedTestHost h(threads);
                const ByteImage many = PaintPosterPaint(7, 5, 0.6f, 0.3f, radius, 0.4f, p.tables, img);
                for (int c = 0; c < one.channelCount; ++c)
                    EXPECT_TRUE(PlanesEqual(many.channel[std::size_t(c)], one.channel[std::size_t(c)]))
                        << img.mode << " radius " << radius << " threads " << threads;
            }
        }
    }
}

// Kept as designed: the tables come from the prepare picture, and a value of
// a tile that no range of it held takes that range's level, here 0.
TEST(PaintPosterPaint, ValuesOutsideThePreparedPictureMayTurnBlack)
{
    ScopedTestHost h;
    // Prepared on a picture of one value: 100 takes the first range, while 230 lies above every
    // pixel the prepare pass saw, in a range that held none.
    const Prepared p(6, 6, 0.0f, 0.0f, ByteImage::Filled("L", 10, 10, {100}));
    ByteImage tile = ByteImage::Filled("L", 10, 10, {100});
    tile.channel[0](4, 4) = 230;
    // Foreground 1 keeps the quantised values, so the lone 230 shows its range's level directly.
    const ByteImage out = PaintPosterPaint(6, 6, 0.0f, 1.0f, 2, 0.0f, p.tables, tile);
    EXPECT_EQ(out.channel[0](0, 0), 100);
    EXPECT_EQ(out.channel[0](4, 4), 0);
}

TEST(PaintPosterPaint, CancelledBeforeAnything)
{
    ScopedTestHost h;
    const ByteImage img = RandomImage("L", 8, 8, 2);
    const Prepared p(3, 3, 0.0f, 0.0f, img);
    // Cancels at the very next tick, so painting throws before producing an image.
    h.host.App().CancelAtTick(h.host.App().Ticks() + 1);
    EXPECT_THROW(PaintPosterPaint(3, 3, 0.0f, 0.5f, 2, 0.0f, p.tables, img), Plugin::Interrupted);
}

}  // namespace

namespace {

TEST(PaintPosterPaint, EmptyTilesGiveEmptyResults)
{
    ZintraTest::ScopedTestHost h(4);
    const Effect::ByteImage img = ZintraTest::RandomImage("RGB", 9, 9, 1);
    const Prepared p(4, 4, 0.5f, 0.5f, img);
    for (const char* mode : {"RGB", "L"})
        for (auto [w, hgt] : {std::pair{0, 0}, {5, 0}, {0, 3}}) {
            const Effect::ByteImage out =
                Effect::PaintPosterPaint(4, 4, 0.5f, 0.5f, 3, 0.5f, p.tables, Effect::ByteImage(mode, w, hgt));
            EXPECT_EQ(out.mode, mode);
            EXPECT_EQ(out.width, w);
            EXPECT_EQ(out.height, hgt);
        }
}

}  // namespace

namespace {

// Tiles below the style's minimum still paint: the smoothing clips its
// neighbours to the plane, and every thread count agrees.
TEST(PaintPosterPaint, TinyTilesPaintWithinThePlane)
{
    ZintraTest::ScopedTestHost keep;
    const Effect::ByteImage img = ZintraTest::RandomImage("RGB", 9, 9, 31);
    const Prepared p(5, 3, 0.25f, 0.0f, img);
    // Each size is smaller than the radius-3 smoothing in at least one direction; the seed w * 10
    // + hgt gives each size its own picture.
    for (auto [w, hgt] : {std::pair{1, 1}, {2, 2}, {7, 1}, {1, 6}, {2, 5}}) {
        const Effect::ByteImage tile = ZintraTest::RandomImage("RGB", w, hgt, std::uint32_t(w * 10 + hgt));
        const Effect::ByteImage one = Effect::PaintPosterPaint(5, 3, 0.25f, 0.2f, 3, 0.0f, p.tables, tile);
        ASSERT_EQ(one.width, w);
        ASSERT_EQ(one.height, hgt);
        // The 8-thread host lasts to the end of this loop body, so only the second paint uses it.
        ZintraTest::ScopedTestHost h(8);
        const Effect::ByteImage many = Effect::PaintPosterPaint(5, 3, 0.25f, 0.2f, 3, 0.0f, p.tables, tile);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(ZintraTest::PlanesEqual(many.channel[std::size_t(c)], one.channel[std::size_t(c)]))
                << w << " x " << hgt;
    }
}

}  // namespace
