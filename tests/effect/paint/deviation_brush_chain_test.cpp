// The brush chain: its tables, constant planes, a plain composition of its
// whole-plane kernels as the reference, and bands against one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "effect/core/ByteConvert.h"
#include "effect/core/Geometry.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/DeviationBrushChain.h"
#include "effect/paint/DeviationWeighting.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

// Gives the label used in the trace messages; any quality other than High reads as Fast.
const char* Name(BrushQuality q) { return q == BrushQuality::High ? "High" : "Fast"; }

// The chain step by step on whole planes, each per-pixel step a loop of its
// own, as written: enlarge, medians, maps, normalise, blend, mix, postsharpen,
// round, shrink, close.
BytePlane ReferenceChain(const BytePlane& s, int n, float b, BrushQuality q)
{
    // The input size is kept so that the High path can shrink its enlarged result back to exactly
    // these dimensions at the end.
    const int h = s.Rows(), w = s.Cols();
    BytePlane p = s;
    // High quality works on a plane √2 times larger, the factor truncated: 100 columns become
    // int(141.4213) = 141, the same figure the WorkingSize test expects.
    if (q == BrushQuality::High)
        p = Resize(ByteImage("L", w, h, s), int(float(w) * 1.414213f), int(float(h) * 1.414213f), 100)->channel[0];
    // Square and diamond medians of radius n, each followed by the mean absolute deviation of the
    // plane around that median.
    BytePlane med = MedianFilter(n, p);
    const BytePlane dia = DiamondMedianFilter(n, p);
    FloatPlane d1 = MeanAbsDeviationMap(n, p, med);
    FloatPlane d2 = MeanAbsDeviationMap2(n, p, dia);
    // Each map is shifted so that its smallest value becomes exactly 1, which keeps every weight
    // 1/d^7.5 at or below 1. The addition comes before the subtraction as written because a
    // different float order can round differently, and the byte results are compared exactly.
    for (FloatPlane* d : {&d1, &d2}) {
        // The largest finite float, so any map value replaces it.
        float m = 3.40282347e+38f;
        for (std::size_t i = 0; i < d->Size(); ++i)
            m = std::min(m, d->Data()[i]);
        for (std::size_t i = 0; i < d->Size(); ++i)
            d->Data()[i] = (d->Data()[i] + 1.0f) - m;
    }
    // The square blend takes the corner samples of the square median with the first map, and the
    // diamond blend takes the tip samples of the diamond median with the second; both use power
    // 7.5.
    const FloatPlane b1 = InverseDeviationBlend(n, 7.5f, med, d1);
    FloatPlane f = InverseDeviationBlend2(n, 7.5f, dia, d2);
    // The square path gets 1/n and the diamond path (n - 1)/n: n = 5 gives 0.2 and 0.8, and n = 1
    // puts everything on the square path.
    const float w2 = (float(n) - 1.0f) / float(n), w1 = 1.0f / float(n);
    for (std::size_t i = 0; i < med.Size(); ++i) {
        // The byte mix of the two medians is truncated toward zero, not rounded; the postsharpen
        // measures from this value.
        const float mix = float(int(float(med.Data()[i]) * w1 + float(dia.Data()[i]) * w2));
        float v = b1.Data()[i] * w1 + f.Data()[i] * w2;
        // A strength of exactly 1 skips the postsharpen, so v passes through unchanged.
        if (b != 1.0f) {
            float sharp = (v - mix) * b + mix;
            sharp = sharp > 255.0f ? 255.0f : sharp;
            sharp = sharp < 0.0f ? 0.0f : sharp;
            // A sharpened value more than 96 from the mix on either side is dropped and v is kept.
            // Example: mix 100, v 130, b 5 gives 250, above 196, so v stays 130.
            if (sharp > mix + 96.0f)
                sharp = v;
            if (!(mix - 96.0f > sharp))
                v = sharp;
        }
        // Rounds by adding 0.5 and truncating, writing into the working plane p.
        p.Data()[i] = static_cast<unsigned char>(int(v + 0.5f));
    }
    BytePlane out = p;
    if (q == BrushQuality::High)
        out = Resize(ByteImage("L", p.Cols(), p.Rows(), p), w, h, 100)->channel[0];
    // The closing step needs n of at least 3. High scales the radius down by √2 and rounds: n = 5
    // gives int(3 / 1.414 + 0.5) = 2, matching the table.
    if (n >= 3) {
        const int r = q == BrushQuality::High ? int((float(n) - 2.0f) / 1.414213f + 0.5f) : n - 2;
        const BytePlane md = MedianFilter(r, out);
        // Up to n = 7 the plane and its median count equally. Beyond that the median dominates: n
        // = 8 gives 1/3 and 2/3, n = 25 gives 1/20 and 19/20.
        const float c1 = n <= 7 ? 0.5f : 1.0f / (float(n) - 5.0f);
        const float c2 = n <= 7 ? 0.5f : (float(n) - 6.0f) / (float(n) - 5.0f);
        for (std::size_t i = 0; i < out.Size(); ++i)
            out.Data()[i] = static_cast<unsigned char>(int(float(out.Data()[i]) * c1 + float(md.Data()[i]) * c2 + 0.5f));
    }
    return out;
}

TEST(DeviationBrushChain, SmoothingRadiusTable)
{
    // The expected High radii for n = 3 to 25, read with index n - 3; below 3 both qualities give
    // 0.
    const int high[] = {1, 1, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 11, 11, 12, 13, 13, 14, 15, 16, 16};
    for (int n = 1; n <= 25; ++n) {
        EXPECT_EQ(BrushSmoothingRadius(n, BrushQuality::High), n < 3 ? 0 : high[n - 3]) << n;
        EXPECT_EQ(BrushSmoothingRadius(n, BrushQuality::Fast), n < 3 ? 0 : n - 2) << n;
    }
}

TEST(DeviationBrushChain, MixAndSmoothingWeights)
{
    struct Row {
        int n;
        float mix1, mix2, smooth1, smooth2;
    };
    // Each row pairs the mix weights of the two paths with the closing weights, checked against
    // the formulas used in ReferenceChain.
    for (const Row& r : {Row{1, 1.0f, 0.0f, 0.5f, 0.5f}, Row{2, 0.5f, 0.5f, 0.5f, 0.5f},
                         Row{5, 0.2f, 0.8f, 0.5f, 0.5f}, Row{7, 1.0f / 7, 6.0f / 7, 0.5f, 0.5f},
                         Row{8, 0.125f, 0.875f, 1.0f / 3, 2.0f / 3}, Row{25, 0.04f, 0.96f, 0.05f, 0.95f}}) {
        SCOPED_TRACE("n = " + std::to_string(r.n));
        EXPECT_FLOAT_EQ(BrushMixWeights(r.n).first, r.mix1);
        EXPECT_FLOAT_EQ(BrushMixWeights(r.n).second, r.mix2);
        EXPECT_FLOAT_EQ(BrushSmoothingWeights(r.n).first, r.smooth1);
        EXPECT_FLOAT_EQ(BrushSmoothingWeights(r.n).second, r.smooth2);
    }
}

TEST(DeviationBrushChain, WorkingSize)
{
    // High enlarges by √2 and truncates, for example 6000 × 1.414213 = 8485.28 → 8485 and 2 → 2;
    // size 0 stays 0, and Fast leaves every size unchanged.
    for (const auto& [size, high] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{100, 141}, std::pair{1024, 1448},
                                     std::pair{6000, 8485}, std::pair{0, 0}}) {
        EXPECT_EQ(BrushWorkingSize(size, BrushQuality::High), high) << size;
        EXPECT_EQ(BrushWorkingSize(size, BrushQuality::Fast), size) << size;
    }
}

TEST(DeviationBrushChain, ConstantPlanesComeBackUnchangedForEveryBrush)
{
    ScopedTestHost h(3);
    for (const BrushQuality q : {BrushQuality::Fast, BrushQuality::High})
        for (int n = 1; n <= 25; ++n)
            for (const int c : {0, 137, 255}) {
                SCOPED_TRACE(std::string(Name(q)) + " n = " + std::to_string(n) + " value " + std::to_string(c));
                const BytePlane flat(19, 27, static_cast<unsigned char>(c));
                // With strength 1 the postsharpen is skipped, so every radius, both qualities and
                // the extreme values must reproduce the plane exactly.
                ASSERT_TRUE(PlanesEqual(DeviationBrushChain(flat, n, 1.0f, q, BrushBandPlan(19, n)), flat));
            }
}

TEST(DeviationBrushChain, MatchesThePlainComposition)
{
    ScopedTestHost h;
    struct Case {
        int rows, cols, n;
        float b;
    };
    std::uint32_t seed = 200;
    // The cases include a single row, a single column and strength 1, where no postsharpen
    // happens.
    for (const Case& c : {Case{23, 29, 1, 1.0f}, Case{23, 29, 2, 3.0f}, Case{31, 26, 3, 1.0f}, Case{40, 33, 5, 5.0f},
                          Case{36, 41, 8, 2.0f}, Case{12, 9, 6, 4.0f}, Case{1, 15, 2, 2.0f}, Case{17, 1, 3, 1.0f}}) {
        // A photograph-like plane: smooth areas with noise, where the
        // weights matter, and a random plane, where the clamps do.
        BytePlane smooth = RandomBytePlane(c.rows, c.cols, seed++, 0, 20);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.cols; ++x)
                smooth(y, x) = static_cast<unsigned char>(smooth(y, x) + (x * 7 + y * 3 > 90 ? 180 : 40));
        const BytePlane noise = RandomBytePlane(c.rows, c.cols, seed++);
        for (const BrushQuality q : {BrushQuality::Fast, BrushQuality::High})
            for (const BytePlane* s : {static_cast<const BytePlane*>(&smooth), &noise}) {
                SCOPED_TRACE(std::string(Name(q)) + " " + std::to_string(c.rows) + "x" + std::to_string(c.cols) +
                             " n = " + std::to_string(c.n) + " b = " + std::to_string(c.b));
                EXPECT_TRUE(PlanesEqual(DeviationBrushChain(*s, c.n, c.b, q, BrushBandPlan(c.rows, c.n)),
                                        ReferenceChain(*s, c.n, c.b, q)));
            }
    }
}

TEST(DeviationBrushChain, BandsGiveTheOneThreadResult)
{
    ScopedTestHost outer;
    const BytePlane s = RandomBytePlane(97, 83, 300, 60, 200);
    for (const BrushQuality q : {BrushQuality::Fast, BrushQuality::High})
        for (const int n : {1, 3, 9}) {
            // A single band of all 97 rows is the one-thread result that every banded run must
            // equal.
            const BytePlane one = DeviationBrushChain(s, n, 3.0f, q, BandPlan{1, 97});
            for (const std::uint64_t threads : {1u, 2u, 3u, 8u}) {
                ScopedTestHost h(threads);
                SCOPED_TRACE(std::string(Name(q)) + " n = " + std::to_string(n) + ", " + std::to_string(threads) +
                             " threads");
                EXPECT_TRUE(PlanesEqual(DeviationBrushChain(s, n, 3.0f, q, BrushBandPlan(97, n)), one));
            }
        }
}

// The byte mix is truncated, so where Med x 1/n + Dia x (n - 1)/n lands
// just below a whole level the postsharpen pushes the float mix away from it:
// with b > 1 a constant plane need not come back unchanged.
TEST(DeviationBrushChain, PostsharpenMeasuresFromTheTruncatedByteMix)
{
    ScopedTestHost h;
    const BytePlane flat(15, 15, 137);
    const BrushWeights w = BrushMixWeights(24);
    // Guards the premise: 137 × 1/24 + 137 × 23/24 in float lands just below 137, so the truncated
    // byte mix is 136.
    ASSERT_LT(137.0f * w.first + 137.0f * w.second, 137.0f);
    const BytePlane out = DeviationBrushChain(flat, 24, 5.0f, BrushQuality::Fast, BandPlan{1, 15});
    EXPECT_TRUE(PlanesEqual(out, ReferenceChain(flat, 24, 5.0f, BrushQuality::Fast)));
    // v is just under 137 and the mix is 136, so the sharpened value is 136 + 5 × (about 1) ≈ 141,
    // well within 96 of the mix. The closing mix of a constant plane then keeps 141.
    EXPECT_EQ(out(7, 7), 141);
}

TEST(DeviationBrushChain, OneBandRunsEverythingOnTheCallingThread)
{
    // The caller's band count rules every pass, whatever the host offers.
    ScopedTestHost h(8);
    const BytePlane s = RandomBytePlane(64, 40, 600);
    // With one band, no parallel run is recorded even though the host offers 8 threads.
    DeviationBrushChain(s, 5, 2.0f, BrushQuality::Fast, BandPlan{1, 64});
    EXPECT_EQ(h.host.ParallelRuns(), 0u);
    DeviationBrushChain(s, 5, 2.0f, BrushQuality::Fast, BrushBandPlan(64, 5));
    EXPECT_GT(h.host.ParallelRuns(), 0u);
}

TEST(DeviationBrushChain, LeavesItsInputAndRejectsABrushBelowOne)
{
    ScopedTestHost h;
    const BytePlane s = RandomBytePlane(20, 20, 400);
    const BytePlane copy = s;
    DeviationBrushChain(s, 4, 2.0f, BrushQuality::Fast, BandPlan{1, 20});
    DeviationBrushChain(s, 4, 2.0f, BrushQuality::High, BandPlan{1, 20});
    EXPECT_TRUE(PlanesEqual(s, copy));
    // A brush of 0 throws, while an empty plane with an empty band plan simply yields an empty
    // plane.
    EXPECT_THROW(DeviationBrushChain(s, 0, 1.0f, BrushQuality::Fast, BandPlan{1, 20}), std::invalid_argument);
    EXPECT_TRUE(DeviationBrushChain(BytePlane(), 3, 1.0f, BrushQuality::High, BandPlan{}).Empty());
}

TEST(DeviationBrushChain, CancelsAtEitherCheckAndGivesBackItsStorage)
{
    for (const std::uint64_t threads : {1u, 4u})
        for (const std::uint64_t tick : {1u, 2u}) {
            ScopedTestHost h(threads);
            SCOPED_TRACE(std::to_string(threads) + " threads, tick " + std::to_string(tick));
            {
                const BytePlane s = RandomBytePlane(40, 40, 500);
                // Ticks 1 and 2 make cancellation hit the first and then the second check, with
                // one thread and with four.
                h.host.App().CancelAtTick(tick);
                EXPECT_THROW(DeviationBrushChain(s, 3, 2.0f, BrushQuality::High, BrushBandPlan(40, 3)),
                             Plugin::Interrupted);
            }
            EXPECT_EQ(h.host.Outstanding(), 0u);
        }
}

}  // namespace
