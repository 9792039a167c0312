// Halftone screen: the threshold matrix, the screen against a literal form
// (the High path through the nearest doubling and bilinear reduction of the
// resampler), bands and tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "OverlayTestSupport.h"
#include "effect/core/Geometry.h"
#include "effect/outlines/Halftone.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using OverlayTest::Crop;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

// Thresholds are row-major, ranked by a spot that peaks at the cell centre. Rank r of n * n
// becomes int((r + 1) / (n * n + 1) * 255 + 0.5), so for n = 3 rank 0 gives 26 and the centre,
// rank 8, gives 230.
TEST(HalftoneThresholds, MatchTheWorkedCells)
{
    struct Case {
        int n;
        std::vector<unsigned char> rows;
    };
    const Case cases[] = {
        {3, {26, 128, 51, 153, 230, 179, 77, 204, 102}},
        // (0, 2) outranks (0, 1): their spots differ in the last bit.
        {4, {15, 135, 75, 30, 150, 210, 225, 165, 90, 240, 195, 105, 45, 180, 120, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HalftoneThresholds(c.n), c.rows) << "n = " << c.n;
}

TEST(HalftoneThresholds, LowestRanksReachZeroFromCell23)
{
    struct Case {
        int n, zeros;
    };
    for (const Case c : {Case{22, 0}, Case{23, 1}, Case{31, 1}, Case{32, 2}}) {
        const auto m = HalftoneThresholds(c.n);
        EXPECT_EQ(std::count(m.begin(), m.end(), 0), c.zeros) << "n = " << c.n;
    }
}

// Arguments are plane, angle, cell size, quality, top and left. A cell below 2 is rejected at both
// quality settings by both entry points.
TEST(Halftone, RejectsCellsBelowTwo)
{
    ScopedTestHost h;
    const BytePlane p(4, 4, 100);
    for (int n : {-3, 0, 1})
        for (int q : {0, 1}) {
            EXPECT_THROW(HalftoneScreen(p, 0.0f, n, q, 0, 0), std::invalid_argument) << n;
            EXPECT_THROW(HalftoneScreenBanded(p, 0.0f, n, q, 0, 0), std::invalid_argument) << n;
        }
    EXPECT_NO_THROW(HalftoneScreen(p, 0.0f, 2, 1, 0, 0));
}

TEST(Halftone, CellsAboveThirtyTwoGetTheirWholeMatrix)
{
    ScopedTestHost h;
    // A cell of 40 screens with a 40 x 40 matrix (80 x 80 doubled at High
    // quality): a plane covering one cell meets every threshold once.
    const BytePlane p(40, 40, 128);
    const BytePlane out = HalftoneScreen(p, 0.0f, 40, 0, 0, 0);
    const auto m = HalftoneThresholds(40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(out(y, x), 128 >= m[std::size_t(y) * 40 + x] ? 255 : 0);
    EXPECT_NO_THROW(HalftoneScreen(p, 10.0f, 40, 1, 0, 0));
}

TEST(Halftone, UniformGreyFollowsTheCellGridWhateverTheOrigin)
{
    ScopedTestHost h;
    const BytePlane p(9, 11, 128);
    // These are the n = 3 thresholds at or below 128: row 0 (26, 128, 51) is all paper, row 1
    // (153, 230, 179) all ink, and row 2 (77, 204, 102) alternates.
    const bool paper[3][3] = {{true, true, true}, {false, false, false}, {true, false, true}};
    for (auto [top, left] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{1000, 1}, std::pair{7, 3000}}) {
        const BytePlane out = HalftoneScreen(p, 0.0f, 3, 0, top, left);
        for (int y = 0; y < p.Rows(); ++y)
            for (int x = 0; x < p.Cols(); ++x)
                ASSERT_EQ(out(y, x), paper[(top + y) % 3][(left + x) % 3] ? 255 : 0)
                    << "origin " << top << "," << left << " at " << y << "," << x;
    }
}

// Level 255 is at least every threshold, so white stays white at any angle and quality.
TEST(Halftone, WhiteStaysWhiteAndBlackKeepsOnlyZeroThresholds)
{
    ScopedTestHost h;
    for (int q : {0, 1})
        for (float angle : {0.0f, 30.0f}) {
            const BytePlane white = HalftoneScreen(BytePlane(20, 20, 255), angle, 5, q, 3, 4);
            EXPECT_TRUE(PlanesEqual(white, BytePlane(20, 20, 255))) << q << " " << angle;
        }
    struct Case {
        int n, paperPerCell;
    };
    for (const Case c : {Case{5, 0}, Case{23, 1}, Case{31, 1}, Case{32, 2}}) {
        // A 2n x 2n black plane covers four cells, and only zero thresholds let level 0 through,
        // so paper equals 4 times the zeros per cell.
        const BytePlane out = HalftoneScreen(BytePlane(2 * c.n, 2 * c.n, 0), 0.0f, c.n, 0, 0, 0);
        const auto paper = std::count(out.Data(), out.Data() + out.Size(), 255);
        EXPECT_EQ(paper, 4 * c.paperPerCell) << "n = " << c.n;
    }
}

TEST(Halftone, TurnedCoordinatesWrapDownward)
{
    ScopedTestHost h;
    // At 90 degrees image point (X 0, Y 1) turns to (-1, 0): cell column
    // n - 1 = 2, row 0, whose threshold is 51 for n = 3. At angle 0 the same
    // point reads cell (row 1, column 0), threshold 153.
    struct Case {
        float angle;
        unsigned char level, expected;
    };
    for (const Case c : {Case{90.0f, 51, 255}, Case{90.0f, 50, 0}, Case{0.0f, 152, 0}, Case{0.0f, 153, 255}}) {
        const BytePlane out = HalftoneScreen(BytePlane(3, 3, c.level), c.angle, 3, 0, 0, 0);
        EXPECT_EQ(out(1, 0), c.expected) << c.angle << " " << int(c.level);
    }
}

// The screen written out as stated, with the High path through the resampler.
BytePlane LiteralScreen(const BytePlane& p, float angle, int n, int quality, int top, int left)
{
    // Screens `plane` in place with a cell of `cell` pixels whose grid starts at image position
    // (tTop, tLeft).
    auto screenInPlace = [&](BytePlane& plane, int cell, int tTop, int tLeft) {
        std::vector<float> spot(std::size_t(cell) * cell);
        for (int i = 0; i < cell; ++i)
            for (int j = 0; j < cell; ++j) {
                // Indices map to [-1, 1] (for cell 3: -1, 0, 1), so the spot is 1 minus the
                // squared distance from the centre and is highest in the middle.
                const float ti = ((float(i) / (float(cell) - 1)) - 0.5f) * 2;
                const float tj = ((float(j) / (float(cell) - 1)) - 0.5f) * 2;
                spot[std::size_t(i) * cell + j] = 1 - (tj * tj + ti * ti);
            }
        std::vector<int> idx(spot.size());
        for (std::size_t k = 0; k < idx.size(); ++k)
            idx[k] = int(k);
        // The stable sort puts equal spots in row-major order, which fixes their ranks.
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return spot[a] < spot[b]; });
        std::vector<int> m(spot.size());
        for (std::size_t r = 0; r < idx.size(); ++r)
            m[idx[r]] = int((float(r) + 1) / (float(cell * cell) + 1) * 255 + 0.5f);
        const float theta = angle * 3.1415927f / 180;
        for (int y = 0; y < plane.Rows(); ++y)
            for (int x = 0; x < plane.Cols(); ++x) {
                const int Y = tTop + y, X = tLeft + x;
                long u, v;
                // At angle 0 the cell position is a plain remainder of the image coordinates.
                if (angle == 0) {
                    u = X % cell;
                    v = Y % cell;
                } else {
                    // Otherwise the point is turned through polar coordinates and rounded to the
                    // nearest integer. The double remainder wraps negatives downward, so -1 maps
                    // to cell - 1.
                    const float rho = std::sqrt(float(X) * float(X) + float(Y) * float(Y));
                    const float phi = std::atan2(float(Y), float(X));
                    u = long(std::floor(std::cos(phi + theta) * rho + 0.5f));
                    v = long(std::floor(std::sin(phi + theta) * rho + 0.5f));
                    u = ((u % cell) + cell) % cell;
                    v = ((v % cell) + cell) % cell;
                }
                plane(y, x) = plane(y, x) >= m[std::size_t(v) * cell + u] ? 255 : 0;
            }
    };
    // Quality 0 screens at full size. Any other quality doubles with nearest sampling, screens
    // with a 2n cell at the doubled origin, and halves back bilinearly.
    if (quality == 0) {
        BytePlane out(p);
        screenInPlace(out, n, top, left);
        return out;
    }
    const ByteImage e("L", p.Cols(), p.Rows(), p);
    auto e2 = Resize(e, 2 * p.Cols(), 2 * p.Rows(), kSampleNearest);
    screenInPlace(e2->channel[0], 2 * n, 2 * top, 2 * left);
    auto back = Resize(*e2, p.Cols(), p.Rows(), kSampleBilinear);
    return back->channel[0];
}

TEST(Halftone, MatchesTheLiteralScreen)
{
    ScopedTestHost h;
    struct Case {
        int rows, cols, n, quality;
        float angle;
        int top, left;
    };
    const Case cases[] = {
        {23, 31, 3, 0, 0.0f, 0, 0},     {23, 31, 4, 1, 0.0f, 5, 7},   {40, 37, 7, 0, 15.0f, 0, 0},
        {40, 37, 7, 1, 15.0f, 11, 3},   {17, 64, 12, 1, 45.0f, 0, 90}, {30, 30, 2, 1, 75.0f, 2, 2},
        {33, 21, 32, 1, 90.0f, 1, 0},   {1, 9, 5, 1, 20.0f, 4, 4},    {9, 1, 5, 1, 0.0f, 4, 4},
        {25, 25, 9, 0, 0.001f, 700, 900},
    };
    for (const Case& c : cases) {
        const BytePlane p = ZintraTest::RandomBytePlane(c.rows, c.cols, std::uint32_t(c.rows * 131 + c.n));
        const BytePlane got = HalftoneScreen(p, c.angle, c.n, c.quality, c.top, c.left);
        EXPECT_TRUE(PlanesEqual(got, LiteralScreen(p, c.angle, c.n, c.quality, c.top, c.left)))
            << c.rows << "x" << c.cols << " n " << c.n << " q " << c.quality << " angle " << c.angle;
        // Halving a two-level picture leaves only multiples of a quarter of 255, which the test
        // expects as 0, 63, 127, 191 and 255.
        if (c.quality != 0) {
            std::set<int> levels(got.Data(), got.Data() + got.Size());
            for (int v : levels)
                EXPECT_TRUE(v == 0 || v == 63 || v == 127 || v == 191 || v == 255) << v;
        }
    }
}

// The single-threaded plain screen is the reference for the banded entry point at every thread
// count, including 64 on a 37-row plane.
TEST(Halftone, BandsGiveTheOneBandResult)
{
    ScopedTestHost h;
    const BytePlane p = ZintraTest::RandomBytePlane(37, 29, 11);
    for (int q : {0, 1})
        for (float angle : {0.0f, 22.5f}) {
            h.host.SetThreadCount(1);
            const BytePlane one = HalftoneScreen(p, angle, 6, q, 13, 17);
            for (int threads : {1, 2, 3, 8, 64}) {
                h.host.SetThreadCount(threads);
                EXPECT_TRUE(PlanesEqual(HalftoneScreenBanded(p, angle, 6, q, 13, 17), one))
                    << "threads " << threads << " quality " << q << " angle " << angle;
            }
        }
}

TEST(Halftone, TilesWithTheirMarginEqualTheWholePicture)
{
    const int rows = OverlayTest::kSanitized ? 420 : 1500, cols = OverlayTest::kSanitized ? 500 : 2000;
    const int tile = OverlayTest::kSanitized ? 256 : 1024;
    ScopedTestHost h(3);
    const BytePlane picture = OverlayTest::PictureLike(rows, cols, 5);
    for (int q : {0, 1})
        for (float angle : {0.0f, 37.0f}) {
            const BytePlane whole = HalftoneScreenBanded(picture, angle, 7, q, 0, 0);
            const BytePlane tiled = OverlayTest::RenderInTiles(
                rows, cols, tile, HalftoneReach(q), [&](int top, int left, int height, int width) {
                    return HalftoneScreenBanded(Crop(picture, top, left, height, width), angle, 7, q, top, left);
                });
            EXPECT_TRUE(PlanesEqual(tiled, whole)) << "quality " << q << " angle " << angle;
        }
}

TEST(Halftone, HighQualityTileEdgesReadTheirOwnEdgeTwice)
{
    // Without the margin, a tile's first row at High quality differs from the
    // whole picture's: the reach is real.
    ScopedTestHost h;
    const BytePlane picture = OverlayTest::PictureLike(64, 64, 2);
    const BytePlane whole = HalftoneScreen(picture, 0.0f, 5, 1, 0, 0);
    // A margin of 0 gives each tile only its own pixels, which differs from the whole picture at
    // High quality.
    const BytePlane tiled = OverlayTest::RenderInTiles(64, 64, 16, 0, [&](int top, int left, int height, int width) {
        return HalftoneScreen(Crop(picture, top, left, height, width), 0.0f, 5, 1, top, left);
    });
    EXPECT_FALSE(PlanesEqual(tiled, whole));
}

}  // namespace
