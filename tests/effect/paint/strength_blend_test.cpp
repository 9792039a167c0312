// The painting strength blend: its worked cases, the exact ends of the
// interpolation, and the fused extrapolation against its four steps.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "effect/paint/StrengthBlend.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

using namespace Effect;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

namespace {

// Runs the blend on one-pixel planes and returns the pixel; StrengthBlend writes its result over
// its first plane.
int BlendOne(int l, int f, float x)
{
    BytePlane F(1, 1, static_cast<unsigned char>(f));
    const BytePlane L(1, 1, static_cast<unsigned char>(l));
    StrengthBlend(F, L, x);
    return F(0, 0);
}

}  // namespace

TEST(StrengthBlend, WorkedCases)
{
    ScopedTestHost h(1);
    struct Case {
        float x;
        int l, f, expected;
    };
    // Each expected value is (f - l) x x + l, clamped to 0..255 and rounded half up: for x 5, l
    // 120 and f 121 this gives 1 x 5 + 120 = 125, and for x 1.5, l 100 and f 90 it gives -10 x 1.5
    // + 100 = 85.
    const Case cases[] = {
        {0.5f, 10, 11, 11},  {0.5f, 11, 10, 11},   // an exact half goes up
        {2.0f, 100, 200, 255}, {3.0f, 200, 100, 0}, // clamped both ways
        {5.0f, 120, 121, 125}, {2.0f, 200, 240, 255},
        {5.0f, 100, 110, 150}, {5.0f, 100, 90, 50}, {5.0f, 240, 250, 255}, {5.0f, 10, 0, 0},
        {0.85f, 0, 255, 217},  // 255 x 0.85 = 216.75
        {1.5f, 100, 90, 85},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendOne(c.l, c.f, c.x), c.expected) << "x " << c.x << " l " << c.l << " f " << c.f;
}

TEST(StrengthBlend, EndsAndEqualPlanesAreExactForEveryPair)
{
    ScopedTestHost h(1);
    // Row l and column f hold the pair (l, f), so one plane covers all 65536 pairs.
    BytePlane L(256, 256), F(256, 256);
    for (int l = 0; l < 256; ++l)
        for (int f = 0; f < 256; ++f) {
            L(l, f) = static_cast<unsigned char>(l);
            F(l, f) = static_cast<unsigned char>(f);
        }
    BytePlane zero = F, one = F;
    // x 0 must give L exactly and x 1 must give F exactly, with no rounding drift at either end.
    StrengthBlend(zero, L, 0.0f);
    StrengthBlend(one, L, 1.0f);
    EXPECT_TRUE(ZintraTest::PlanesEqual(zero, L));
    EXPECT_TRUE(ZintraTest::PlanesEqual(one, F));
    // When F equals L the difference is zero, so any strength, below or above 1, must return L.
    for (float x : {0.3f, 0.999f, 1.001f, 2.0f, 5.0f}) {
        BytePlane same = L;
        StrengthBlend(same, L, x);
        EXPECT_TRUE(ZintraTest::PlanesEqual(same, L)) << "x " << x;
    }
}

TEST(StrengthBlend, ExtrapolationEqualsItsFourSteps)
{
    ScopedTestHost h(1);
    const BytePlane L = RandomBytePlane(19, 23, 3u);
    const BytePlane F0 = RandomBytePlane(19, 23, 4u);
    for (float x : {1.1f, 1.3f, 2.5f, 4.99f, 5.0f}) {
        // G = f; G = (G - l) x x + l; clamp above, then below; + 0.5, truncated.
        FloatPlane G(19, 23);
        for (std::size_t i = 0; i < G.Size(); ++i) {
            G.Data()[i] = float(F0.Data()[i]);
            // This step is the interpolation; the two loops after it clamp at 255 and then at 0.
            G.Data()[i] = (G.Data()[i] - float(L.Data()[i])) * x + float(L.Data()[i]);
        }
        for (std::size_t i = 0; i < G.Size(); ++i)
            if (G.Data()[i] > 255.0f)
                G.Data()[i] = 255.0f;
        for (std::size_t i = 0; i < G.Size(); ++i)
            if (G.Data()[i] < 0.0f)
                G.Data()[i] = 0.0f;
        BytePlane F = F0;
        StrengthBlend(F, L, x);
        for (std::size_t i = 0; i < G.Size(); ++i)
            ASSERT_EQ(int(F.Data()[i]), int(std::trunc(G.Data()[i] + 0.5f))) << "x " << x << " at " << i;
    }
}

// The rows go over the host's threads: any thread count, more than the rows
// too, gives the one-thread bytes on both sides of 1.
TEST(StrengthBlend, EveryThreadCountGivesTheOneThreadBytes)
{
    // -0.5 and the strengths above 1 make values overshoot, so the clamps run on every thread
    // count.
    const float strengths[] = {-0.5f, 0.3f, 0.85f, 1.7f, 5.0f};
    // This host has one thread, and it makes the expected bytes for each strength before the
    // threaded hosts run.
    ScopedTestHost one(1);
    const BytePlane L = RandomBytePlane(19, 23, 5u), F0 = RandomBytePlane(19, 23, 6u);
    for (float x : strengths) {
        BytePlane expected = F0;
        StrengthBlend(expected, L, x);
        for (int threads : {2, 3, 8, 40}) {
            ScopedTestHost h(threads);
            BytePlane F = F0;
            StrengthBlend(F, L, x);
            EXPECT_TRUE(ZintraTest::PlanesEqual(F, expected)) << "x " << x << ", " << threads << " threads";
        }
    }
}

TEST(StrengthBlend, FloatExtrapolationKeepsFractionsAndClamps)
{
    ScopedTestHost h(1);
    FloatPlane g(1, 4);
    BytePlane l(1, 4);
    const float m[] = {90.0f, 200.0f, 100.25f, 10.0f};
    const unsigned char b[] = {100, 250, 100, 0};
    for (int i = 0; i < 4; ++i) {
        g(0, i) = m[i];
        l(0, i) = b[i];
    }
    // The Airbrush strength 1.5, negated: the luma moves away from the mix.
    StrengthExtrapolatePlane(g, l, -1.5f);
    EXPECT_FLOAT_EQ(g(0, 0), 115.0f);
    EXPECT_FLOAT_EQ(g(0, 1), 255.0f);
    EXPECT_FLOAT_EQ(g(0, 2), 99.625f);
    EXPECT_FLOAT_EQ(g(0, 3), 0.0f);
}

TEST(StrengthBlend, EmptyPlanesAndMismatchedExtents)
{
    ScopedTestHost h(1);
    BytePlane empty(0, 5);
    const BytePlane emptyRef(0, 5);
    // An empty pair of matching extents is expected to do nothing and not throw.
    EXPECT_NO_THROW(StrengthBlend(empty, emptyRef, 3.0f));
    BytePlane f(2, 3, 7);
    // 3 x 2 holds as many pixels as 2 x 3, yet it must be refused, so the rows and columns are
    // checked and not only the sizes.
    EXPECT_THROW(StrengthBlend(f, BytePlane(3, 2, 7), 0.5f), std::invalid_argument);
    FloatPlane g(2, 3, 1.0f);
    EXPECT_THROW(StrengthExtrapolatePlane(g, FloatPlane(2, 2, 1.0f), 2.0f), std::invalid_argument);
}
