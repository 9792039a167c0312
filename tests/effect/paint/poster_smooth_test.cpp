// The Poster Paint smoothing and weight kernels against a literal form of
// their rules, on awkward plane sizes, at several thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <cmath>
#include <vector>

#include "effect/filters/BandJobs.h"
#include "effect/paint/PosterSmooth.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// The smoothing as written: whole-plane copies between the steps, the border
// step reading one copy, inner neighbours clipped to the plane.
BytePlane ReferenceSmooth(int iterations, const BytePlane& in)
{
    const int rows = in.Rows(), cols = in.Cols();
    // r holds the running values as floats so that averages keep their fractions between steps and
    // iterations; p is filled with a copy of r before each of the three steps.
    std::vector<float> r(in.Size()), p;
    for (std::size_t i = 0; i < in.Size(); ++i)
        r[i] = float(in.Data()[i]);
    auto at = [&](std::vector<float>& v, int y, int x) -> float& { return v[std::size_t(y) * cols + x]; };
    auto clipY = [&](int y) { return std::clamp(y, 0, rows - 1); };
    auto clipX = [&](int x) { return std::clamp(x, 0, cols - 1); };
    for (int it = 0; it < iterations; ++it) {
        // Each vertical average must read the values from before this step; without the copy, row
        // y would read row y - 1 after it had already been overwritten.
        p = r;
        // Only inner rows are averaged, so a plane with fewer than three rows passes through this
        // step unchanged.
        for (int y = 1; y + 1 < rows; ++y)
            for (int x = 0; x < cols; ++x)
                at(r, y, x) = (at(p, y - 1, x) + at(p, y + 1, x)) / 2.0f;
        // The horizontal step reads the vertical step's result, not the input of the iteration.
        p = r;
        for (int y = 0; y < rows; ++y)
            for (int x = 1; x + 1 < cols; ++x)
                at(r, y, x) = (at(p, y, x - 1) + at(p, y, x + 1)) / 2.0f;
        // The border step reads one copy for both its row and column writes, so a corner takes its
        // column neighbour from that copy, overriding the row write made just before it.
        p = r;
        for (int x = 0; x < cols; ++x) {
            // clipY keeps tiny planes in range: with one row both writes copy row 0 onto itself,
            // and with two rows the rows swap (row 0 takes row 1 and row 1 takes row 0).
            at(r, 0, x) = at(p, clipY(1), x);
            at(r, rows - 1, x) = at(p, clipY(rows - 2), x);
        }
        for (int y = 0; y < rows; ++y) {
            at(r, y, 0) = at(p, y, clipX(1));
            at(r, y, cols - 1) = at(p, y, clipX(cols - 2));
        }
    }
    BytePlane out(rows, cols);
    for (std::size_t i = 0; i < out.Size(); ++i)
        out.Data()[i] = (unsigned char)std::min(255.0f, std::floor(r[i] + 0.5f));
    return out;
}

TEST(PosterSmooth, MatchesTheWrittenRuleOnAnySize)
{
    ScopedTestHost h;
    // One-wide and two-wide planes in each direction exercise the clipped border reads, where a
    // plane has no inner rows or columns.
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {2, 9}, {9, 2}, {3, 3}, {4, 5}, {17, 23}, {40, 31}};
    std::uint32_t seed = 1;
    for (const auto& s : sizes)
        for (int n : {0, 1, 2, 3, 7}) {
            // seed++ gives every size and iteration count a plane of its own.
            const BytePlane p = RandomBytePlane(s[0], s[1], seed++);
            EXPECT_TRUE(PlanesEqual(PosterSmooth(n, p), ReferenceSmooth(n, p)))
                << s[0] << " x " << s[1] << ", " << n << " iterations";
        }
}

TEST(PosterSmooth, ThreeByThreeExample)
{
    ScopedTestHost h;
    // Corners a, b, c, d; the rest must not matter after one iteration.
    const unsigned char a = 10, b = 30, c = 50, d = 91;
    BytePlane p(3, 3, 200);
    p(0, 0) = a, p(0, 2) = b, p(2, 0) = c, p(2, 2) = d;
    const BytePlane out = PosterSmooth(1, p);
    const auto round = [](float v) { return (unsigned char)(v + 0.5f); };
    // After the vertical step the middle row holds (a+c)/2, 200 and (b+d)/2; the horizontal step
    // sets the centre to their edge average (a+b+c+d)/4 = 181/4 = 45.25, which rounds to 45, and
    // the border copies it to the four edge middles.
    const unsigned char centre = round((a + b + c + d) / 4.0f);
    for (auto [y, x] : {std::pair{1, 1}, {0, 1}, {1, 0}, {1, 2}, {2, 1}})
        EXPECT_EQ(out(y, x), centre) << y << "," << x;
    // A corner copies its row's middle column from the copy, which the horizontal step made
    // (a+b)/2 = 20.
    EXPECT_EQ(out(0, 0), round((a + b) / 2.0f));
    EXPECT_EQ(out(0, 2), round((a + b) / 2.0f));
    // (50 + 91) / 2 = 70.5 checks that a half rounds up, to 71.
    EXPECT_EQ(out(2, 0), round((c + d) / 2.0f));
    EXPECT_EQ(out(2, 2), round((c + d) / 2.0f));
}

TEST(PosterSmooth, ConstantPlanesAndZeroIterationsKeepThePlane)
{
    ScopedTestHost h;
    const BytePlane flat(13, 11, 77);
    // Every average of equal values is that value, so any number of iterations keeps a flat plane.
    EXPECT_TRUE(PlanesEqual(PosterSmooth(9, flat), flat));
    const BytePlane p = RandomBytePlane(6, 8, 5);
    EXPECT_TRUE(PlanesEqual(PosterSmooth(0, p), p));
    // A negative count is expected to act as zero iterations.
    EXPECT_TRUE(PlanesEqual(PosterSmooth(-3, p), p));
    EXPECT_TRUE(PosterSmooth(4, BytePlane(0, 5)).Empty());
}

TEST(PosterSmooth, BandsGiveTheOneThreadResult)
{
    ScopedTestHost keep;  // owns the planes compared below
    const int sizes[][2] = {{50, 37}, {7, 12}, {3, 20}, {1, 9}};
    std::uint32_t seed = 100;
    for (const auto& s : sizes)
        for (int n : {0, 1, 2, 5, 12}) {
            const BytePlane p = RandomBytePlane(s[0], s[1], seed++);
            const BytePlane one = ReferenceSmooth(n, p);
            // 64 threads is more than the rows of every plane here, so some bands are empty or
            // hold a single row.
            for (std::uint64_t threads : {1u, 2u, 3u, 8u, 64u}) {
                ScopedTestHost h(threads);
                EXPECT_TRUE(PlanesEqual(PosterSmoothBanded(n, p), one))
                    << s[0] << " x " << s[1] << ", " << n << " iterations, " << threads << " threads";
            }
        }
}

TEST(PosterSmooth, BandWorkerFillsItsOwnRows)
{
    ScopedTestHost h;
    const BytePlane p = RandomBytePlane(30, 14, 8);
    const int n = 3;
    for (int bands : {2, 3, 4}) {
        BytePlane dst(30, 14, 0);
        // 30 / bands rows per band gives 15, 10 and 7; with four bands 4 x 7 covers only 28 rows,
        // so the equality below needs the last band to fill rows 28 and 29 as well.
        PlainBandJob job{n, 30, 14, p.Data(), dst.Data(), 30 / bands};
        for (int b = 0; b < bands; ++b)
            PosterSmoothBandWorker(&h.host, nullptr, std::uint64_t(b), std::uint64_t(bands), &job);
        EXPECT_TRUE(PlanesEqual(dst, ReferenceSmooth(n, p))) << bands << " bands";
    }
}

struct WeightCase {
    float d, minimum, maximum, foreground;
    // The kernel's float is turned into this byte by int(w + 0.5), as below.
    int weight;  // after rounding to a byte
};

TEST(PosterWeight, StepAroundTheMiddleOfTheRange)
{
    const WeightCase cases[] = {
        {0.5f, 0.0f, 1.0f, 0.0f, 128},  // u = 0.5: the middle of the step
        {0.45f, 0.0f, 1.0f, 0.0f, 2},   {0.55f, 0.0f, 1.0f, 0.0f, 253}, {0.0f, 0.0f, 1.0f, 0.0f, 0},
        {-4.0f, 0.0f, 1.0f, 0.0f, 0},   // clamped up to the minimum
        {9.0f, 0.0f, 1.0f, 0.0f, 255},  // clamped down to the maximum
        {3.0f, 3.0f, 8.0f, 0.0f, 0},    // at the minimum: u = 0
        {0.2f, 0.0f, 1.0f, 1.0f, 255},  // foreground 1: powf(u, 0) = 1 everywhere
        {0.0f, 0.0f, 1.0f, 1.0f, 255},
        {0.0f, 0.0f, 0.0f, 0.0f, 0},    // a flat frame: u = 0, not 0 / 0
        {0.0f, 0.0f, 0.0f, 0.5f, 0},
        {0.0f, 0.0f, 0.0f, 1.0f, 255},
        // The divisor is the maximum, not the span: (6 - 2) / 8 = 0.5.
        {6.0f, 2.0f, 8.0f, 0.0f, 128},
    };
    for (const auto& c : cases) {
        // The fourth argument is one minus the foreground, so a foreground of 1 passes 0 there.
        const float w = PosterWeight(c.d, c.minimum, c.maximum, 1.0f - c.foreground);
        EXPECT_EQ(int(w + 0.5f), c.weight) << "d " << c.d << " range " << c.minimum << ".." << c.maximum
                                           << " foreground " << c.foreground;
    }
}

TEST(PosterWeight, InPlaceBandsGiveTheOneThreadFloats)
{
    ScopedTestHost keep;
    const FloatPlane base = ZintraTest::RandomFloatPlane(23, 19, 3, 0.0f, 40.0f);
    FloatPlane one(base);
    // The one-thread run is checked value by value against the scalar formula, then serves as the
    // reference for every thread count.
    PosterWeightInPlace(one, 1.5f, 35.0f, 0.6f);
    for (std::size_t i = 0; i < one.Size(); ++i)
        ASSERT_EQ(one.Data()[i], PosterWeight(base.Data()[i], 1.5f, 35.0f, 0.6f));
    for (std::uint64_t threads : {2u, 3u, 8u, 40u}) {
        ScopedTestHost h(threads);
        FloatPlane w(base);
        PosterWeightInPlace(w, 1.5f, 35.0f, 0.6f);
        EXPECT_TRUE(PlanesEqual(w, one)) << threads << " threads";
    }
}

TEST(PosterWeight, RepeatedAndOddValuesGiveTheFormulasFloats)
{
    ScopedTestHost keep;
    // Deviation maps repeat few values; the weight of each must be the
    // formula's, whatever was weighed before it (NaN patterns included).
    const float values[] = {0.0f, -0.0f, 1.0f / 9.0f, 2.0f / 9.0f, 7.5f, 40.0f, 1e30f,
                            std::bit_cast<float>(0xFFFFFFFFu), std::bit_cast<float>(0x7FC00000u),
                            std::numeric_limits<float>::infinity()};
    FloatPlane d(37, 41);
    for (std::size_t i = 0; i < d.Size(); ++i)
        d.Data()[i] = values[(i * 7 + i / 13) % std::size(values)];
    for (std::uint64_t threads : {1u, 4u}) {
        ScopedTestHost h(threads);
        FloatPlane w(d);
        PosterWeightInPlace(w, 0.1f, 30.0f, 0.3f);
        for (std::size_t i = 0; i < d.Size(); ++i) {
            const float expected = PosterWeight(d.Data()[i], 0.1f, 30.0f, 0.3f);
            // Bit patterns are compared because NaN never equals itself under == and -0.0 equals
            // 0.0; this also checks that NaN payloads and the zero's sign pass through unchanged.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(w.Data()[i]), std::bit_cast<std::uint32_t>(expected))
                << "value " << d.Data()[i] << " threads " << threads;
        }
    }
}

}  // namespace
