// The gamma tone curve, its band worker and its driver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/core/GammaCurve.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::RandomBytePlane;
using ZintraTest::ScopedTestHost;

BytePlane AllLevels()
{
    // Holds every byte level 0..255 in one row, so curve(0, x) reads the curve at level x.
    BytePlane p(1, 256);
    for (int x = 0; x < 256; ++x)
        p(0, x) = static_cast<unsigned char>(x);
    return p;
}

TEST(GammaCurve, SameBytesForEveryThreadCount)
{
    const int rows = 13, cols = 37;
    for (const double g : {0.45, 2.2}) {
        ScopedTestHost h(1);
        const BytePlane src = RandomBytePlane(rows, cols, 21);
        // The reference is EvaluateGamma with divisor 255^g. GammaCurve must give its bytes for
        // each thread count, including more threads than the 13 rows. It must start exactly one
        // parallel run when more than one thread is set, and none otherwise.
        const BytePlane whole = EvaluateGamma(src, g, std::pow(255.0, g));
        for (const int threads : {1, 2, 3, 8, rows + 4}) {
            SCOPED_TRACE("g = " + std::to_string(g) + ", threads = " + std::to_string(threads));
            h.host.App().SetThreadCount(threads);
            const auto runsBefore = h.host.ParallelRuns();
            EXPECT_TRUE(PlanesEqual(GammaCurve(src, g), whole));
            EXPECT_EQ(h.host.ParallelRuns() - runsBefore, threads > 1 ? 1u : 0u);
        }
    }
}

TEST(GammaCurve, EndsStayPutAndTheCurveRisesForEveryExponent)
{
    ScopedTestHost h;
    const BytePlane levels = AllLevels();
    // The exponents span tiny to huge. 255^g stays finite in double up to about g = 128 and is
    // infinite from 128.5 on, so both divisor forms are exercised.
    for (const double g : {1e-3, 0.5, 1.0, 2.2, 40.0, 128.5, 300.0, 1e6}) {
        SCOPED_TRACE("g = " + std::to_string(g));
        const BytePlane curve = GammaCurve(levels, g);
        EXPECT_EQ(curve(0, 0), 0);
        EXPECT_EQ(curve(0, 255), 255);
        for (int x = 1; x < 256; ++x)
            ASSERT_LE(curve(0, x - 1), curve(0, x)) << "x = " << x;
    }
    // Exponent 1 maps every level to itself.
    EXPECT_TRUE(PlanesEqual(GammaCurve(levels, 1.0), levels));
    // A divisor rounded to single precision still maps 255 to 255.
    const double divisor = double(std::pow(255.0f, 2.2f));
    EXPECT_EQ(EvaluateGamma(levels, 2.2, divisor)(0, 255), 255);
}

TEST(GammaCurve, OverflowingDivisorFallsBackToTheNormalisedForm)
{
    ScopedTestHost h;
    const BytePlane levels = AllLevels();
    const double g = 200.0;  // 255^200 is beyond a double
    // An infinite divisor is passed directly. The expected values use the normalised form 255 x (x
    // / 255)^g, rounded half up by adding 0.5 and flooring.
    const BytePlane curve = EvaluateGamma(levels, g, std::numeric_limits<double>::infinity());
    for (int x = 0; x < 256; ++x) {
        const double expected = 255.0 * std::pow(x / 255.0, g) + 0.5;
        ASSERT_EQ(double(curve(0, x)), std::floor(expected)) << "x = " << x;
    }
    EXPECT_TRUE(PlanesEqual(GammaCurve(levels, g), curve));
}

TEST(GammaCurve, ExponentThatIsNotFiniteOrNotPositiveIsRejected)
{
    // With several threads too: the check comes before any band runs.
    ScopedTestHost h(4);
    const BytePlane src = RandomBytePlane(9, 5, 3);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double g : {0.0, -0.0, -1.0, -inf, inf, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE("g = " + std::to_string(g));
        EXPECT_THROW(GammaCurve(src, g), std::invalid_argument);
        // The form with an explicit divisor checks the exponent as well.
        EXPECT_THROW(GammaCurve(src, g, 255.0), std::invalid_argument);
        EXPECT_THROW(EvaluateGamma(src, g, 255.0), std::invalid_argument);
    }
    EXPECT_EQ(h.host.ParallelRuns(), 0u);
}

TEST(GammaCurveBandWorker, WritesItsOwnRowsOnlyAndMayWorkInPlace)
{
    ScopedTestHost h;
    const BytePlane src = RandomBytePlane(10, 6, 5);
    const double g = 0.6, divisor = std::pow(255.0, g);
    const BytePlane whole = EvaluateGamma(src, g, divisor);

    BytePlane dst(10, 6, 7);
    const GammaCurveBandJob job{&src, &dst, g, divisor};
    // Only rows 3, 4 and 5 of the half-open band [3, 6) get curve values. Every other row keeps
    // the fill value 7.
    GammaCurveBandWorker(job, 3, 6);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(dst(y, x), y >= 3 && y < 6 ? whole(y, x) : 7) << y << ", " << x;

    BytePlane inPlace = src;
    const GammaCurveBandJob self{&inPlace, &inPlace, g, divisor};
    // Two adjacent bands over one plane, used as both source and destination, must reproduce the
    // whole result.
    GammaCurveBandWorker(self, 0, 4);
    GammaCurveBandWorker(self, 4, 10);
    EXPECT_TRUE(PlanesEqual(inPlace, whole));
}

}  // namespace

TEST(GammaCurve, ExponentsJustBelowTheDivisorOverflowKeepTheirCurve)
{
    // 255^g is still finite here but 255 x x^g is not for the top levels.
    ScopedTestHost h;
    const BytePlane levels = AllLevels();
    for (const double g : {127.5, 127.9, 128.0}) {
        const BytePlane curve = GammaCurve(levels, g);
        for (int x = 0; x < 256; ++x) {
            const double expected = 255.0 * std::pow(x / 255.0, g) + 0.5;
            // A tolerance of one level allows for rounding differences between the library's form
            // and this normalised reference.
            ASSERT_NEAR(double(curve(0, x)), std::floor(expected), 1.0) << "g = " << g << ", x = " << x;
        }
        EXPECT_LT(curve(0, 254), 255) << "g = " << g;  // 254 would saturate without the fix
    }
}
