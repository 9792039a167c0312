// Tone curve and threshold masks: the documented cuts, the levels where the
// tone curve's exponent means nothing or overflows, and thread counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/outlines/ToneMasks.h"
#include "tests/effect/outlines/OutlineTestImages.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using OutlineTest::GreyImage;
using ZintraTest::ImagesEqual;
using OutlineTest::RandomImage;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

// Every byte value once, in a 16 x 16 plane.
ByteImage AllLevels()
{
    BytePlane p(16, 16);
    for (int v = 0; v < 256; ++v)
        p.Data()[v] = (unsigned char)v;
    return GreyImage(std::move(p));
}

double Exponent(float t, float m)
{
    const double tt = t < 1e-8 ? 1e-8 : double(t);
    return std::log(tt / 255.0) / (double(std::log(m)) - std::log(255.0));
}

TEST(ToneCurveForLines, ALevelOnTheThresholdLeavesTheTonesUnchanged)
{
    ScopedTestHost env(2);
    const ByteImage grey = AllLevels();
    const ByteImage rgb = RandomImage("RGB", 13, 9, 3);
    for (float m : {20.0f, 135.99998f, 200.5f}) {
        EXPECT_TRUE(ImagesEqual(ToneCurveForLines(m, {m, 10.0f}, grey), grey)) << m;
        EXPECT_TRUE(ImagesEqual(ToneCurveForLines(m, {m, 10.0f}, rgb), Luma601Image(rgb))) << m;
    }
}

// The curve maps the level onto the threshold, and the colour form is the
// luma of the curved channels, not the curve of the luma.
TEST(ToneCurveForLines, FollowsTheGammaCurveChannelByChannel)
{
    ScopedTestHost env(3);
    const float t = 100.0f, m = 160.0f;
    const double g = Exponent(t, m);
    auto curve = [&](int x) { return RoundToByte(std::pow(double(x), g) * 255.0 / std::pow(255.0, g)); };
    const ByteImage grey = ToneCurveForLines(t, {m, 0.0f}, AllLevels());
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(grey.channel[0].Data()[v], curve(v)) << v;
    EXPECT_EQ(int(ToneCurveForLines(t, {m, 0.0f}, GreyImage(BytePlane(1, 1, 160))).channel[0](0, 0)), 100);

    const ByteImage rgb = RandomImage("RGB", 17, 11, 5);
    const ByteImage out = ToneCurveForLines(t, {m, 0.0f}, rgb);
    ASSERT_EQ(out.mode, "L");
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) {
            const float luma = 0.299f * float(curve(rgb.channel[0](y, x))) + 0.587f * float(curve(rgb.channel[1](y, x))) +
                               0.114f * float(curve(rgb.channel[2](y, x)));
            ASSERT_EQ(out.channel[0](y, x), RoundToByte(luma)) << y << ", " << x;
        }
}

// Levels where the exponent means nothing: none may give a NaN byte or turn
// white black. At or below 0 the curve is white (g = 0); at or above 255 the
// tones are unchanged; just below 255 it is whatever curve g gives, with 0
// and 255 kept.
TEST(ToneCurveForLines, LevelsOutsideTheByteRangeAreHandled)
{
    ScopedTestHost env(2);
    const ByteImage grey = AllLevels();
    const ByteImage white = GreyImage(BytePlane(16, 16, 255));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float m : {0.0f, -0.0f, -3.0f, -inf, nan})
        EXPECT_TRUE(ImagesEqual(ToneCurveForLines(120.0f, {m, 1.0f}, grey), white)) << m;
    for (float m : {255.0f, 255.5f, 1e30f, inf})
        EXPECT_TRUE(ImagesEqual(ToneCurveForLines(120.0f, {m, 1.0f}, grey), grey)) << m;
    for (float m : {254.99998f, 254.9999f, 254.9f}) {
        for (float t : {0.0f, 120.0f, 254.0f}) {
            const ByteImage out = ToneCurveForLines(t, {m, 1.0f}, grey);
            EXPECT_EQ(out.channel[0].Data()[0], 0) << m << ", " << t;
            EXPECT_EQ(out.channel[0].Data()[255], 255) << m << ", " << t;
        }
    }
    // A threshold that is not a number, or past white, changes nothing.
    EXPECT_TRUE(ImagesEqual(ToneCurveForLines(nan, {100.0f, 1.0f}, grey), grey));
    EXPECT_TRUE(ImagesEqual(ToneCurveForLines(300.0f, {100.0f, 1.0f}, grey), grey));
}

// Sensitivity 100 % on a bright picture: the threshold is 0 and the exponent
// lands just below 128 (255^g finite, 255 x x^g not) or above it (255^g
// itself overflows). The curve stays 255 (x / 255)^g: white stays white.
TEST(ToneCurveForLines, ExponentsThatOverflowTheLiteralFormKeepTheirCurve)
{
    ScopedTestHost env(2);
    const ByteImage grey = AllLevels();
    for (double target : {127.9, 127.99, 140.0, 400.0}) {
        const float m = float(255.0 * std::exp(std::log(1e-8 / 255.0) / target));
        const double g = Exponent(0.0f, m);
        ASSERT_NEAR(g, target, 0.05);
        const ByteImage out = ToneCurveForLines(0.0f, {m, 5.0f}, grey);
        for (int v = 0; v < 256; ++v) {
            const int expected = RoundToByte(255.0 * std::pow(double(v) / 255.0, g));
            ASSERT_NEAR(int(out.channel[0].Data()[v]), expected, 1) << "g " << g << " level " << v;
        }
        EXPECT_EQ(out.channel[0].Data()[255], 255) << g;
        // The bright levels keep a grey: neither saturated nor lost to NaN.
        EXPECT_GT(out.channel[0].Data()[254], 40) << g;
        EXPECT_LT(out.channel[0].Data()[254], 255) << g;
    }
}

TEST(ThresholdAfterMedian, CutsTheSoftLitPowerCurve)
{
    ScopedTestHost env(3);
    const ByteImage levels = AllLevels();
    auto softLight = [](int p) {
        const float a = float(p);
        const float m = a * a / 255.0f, s = 255.0f - (255.0f - a) * (255.0f - a) / 255.0f;
        return int(RoundToByte(((255.0f - a) * m + a * s) / 255.0f));
    };
    struct Case {
        float k, t;
    };
    for (const Case& c : {Case{1.0f, 135.99998f}, Case{15.848933f, 135.99998f}, Case{100.0f, 40.0f},
                          Case{3.0f, 0.0f}, Case{1.0f, 254.0f}}) {
        const ByteImage out = ThresholdAfterMedian(c.k, c.t, levels);
        ASSERT_EQ(out.mode, "L");
        const float theta = std::floor(c.t) + 0.5f;
        for (int v = 0; v < 256; ++v) {
            const int p = RoundToByte(std::pow(double(v), double(c.k)) * 255.0 / std::pow(255.0, double(c.k)));
            ASSERT_EQ(int(out.channel[0].Data()[v]), float(softLight(p)) > theta ? 255 : 0)
                << "k " << c.k << " t " << c.t << " level " << v;
        }
    }
    // The default Comic cut lies at 135.5: soft-lit 136 passes, 135 does not.
    const ByteImage identity = ThresholdAfterMedian(1.0f, 135.99998f, levels);
    EXPECT_EQ(identity.channel[0].Data()[255], 255);
    EXPECT_EQ(identity.channel[0].Data()[0], 0);
    EXPECT_TRUE(ImagesEqual(ThresholdAfterMedian(15.848933f, 135.99998f, GreyImage(BytePlane(3, 4, 255))),
                            GreyImage(BytePlane(3, 4, 255))));
    EXPECT_TRUE(ImagesEqual(ThresholdAfterMedian(15.848933f, 135.99998f, GreyImage(BytePlane(3, 4, 0))),
                            GreyImage(BytePlane(3, 4, 0))));
    EXPECT_THROW(ThresholdAfterMedian(0.0f, 100.0f, levels), std::invalid_argument);
}

TEST(ThresholdByLevels, CutsAtTheDocumentedLevels)
{
    ScopedTestHost env;
    struct Case {
        const char* mode;
        float level, spread, c;
        int firstWhite;  // the smallest sample that gives 255
    };
    const Case cases[] = {
        {"RGB", 100, 20, -1, 81},  {"L", 100, 20, -1, 101},  {"RGB", 100, 0, -1, 86},
        {"RGB", 10, 20, -6, 2},    {"RGB", 250, 20, 4, 254}, {"L", 0, 20, -6, 2},
        {"L", 255, 20, 4, 254},    {"RGB", 128, 1, 0.4f, 129},
    };
    for (const Case& c : cases) {
        BytePlane grey(16, 16);
        for (int v = 0; v < 256; ++v)
            grey.Data()[v] = (unsigned char)v;
        // A colour picture whose channel maximum is the level, in varying channels.
        BytePlane r(16, 16, 0), g(16, 16, 0), b(16, 16, 0);
        for (int v = 0; v < 256; ++v)
            (v % 3 == 0 ? r : v % 3 == 1 ? g : b).Data()[v] = (unsigned char)v;
        const ByteImage image = std::string(c.mode) == "L" ? GreyImage(std::move(grey))
                                                            : AdoptPlanes(16, 16, std::move(r), std::move(g), std::move(b));
        const ByteImage out = ThresholdByLevels(c.level, c.spread, c.c, image);
        ASSERT_EQ(out.mode, "L");
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(int(out.channel[0].Data()[v]), v >= c.firstWhite ? 255 : 0)
                << c.mode << " level " << c.level << " spread " << c.spread << " c " << c.c << " sample " << v;
    }
}

// The curves and cuts run in bands: tiny pictures (fewer rows than threads) and
// larger ones give the one-thread bytes.
TEST(ToneMasks, ResultsDoNotDependOnTheThreadCount)
{
    ScopedTestHost outer;
    const int sizes[][2] = {{1, 1}, {2, 7}, {5, 3}, {33, 8}, {100, 5}};
    unsigned seed = 9;
    for (const auto& size : sizes) {
        const ByteImage grey = RandomImage("L", size[1], size[0], seed++);
        const ByteImage rgb = RandomImage("RGB", size[1], size[0], seed += 3);
        const ByteImage tone = ToneCurveForLines(90.0f, {140.0f, 3.0f}, rgb);
        const ByteImage toneGrey = ToneCurveForLines(90.0f, {140.0f, 3.0f}, grey);
        const ByteImage cut = ThresholdAfterMedian(15.848933f, 135.99998f, grey);
        const ByteImage levelCut = ThresholdByLevels(120.0f, 30.0f, 0.5f, rgb);
        const ByteImage levelCutGrey = ThresholdByLevels(120.0f, 30.0f, -1.0f, grey);
        for (int threads : {2, 3, 7, 32}) {
            ScopedTestHost env(threads);
            EXPECT_TRUE(ImagesEqual(ToneCurveForLines(90.0f, {140.0f, 3.0f}, rgb), tone)) << threads;
            EXPECT_TRUE(ImagesEqual(ToneCurveForLines(90.0f, {140.0f, 3.0f}, grey), toneGrey)) << threads;
            EXPECT_TRUE(ImagesEqual(ThresholdAfterMedian(15.848933f, 135.99998f, grey), cut)) << threads;
            EXPECT_TRUE(ImagesEqual(ThresholdByLevels(120.0f, 30.0f, 0.5f, rgb), levelCut)) << threads;
            EXPECT_TRUE(ImagesEqual(ThresholdByLevels(120.0f, 30.0f, -1.0f, grey), levelCutGrey)) << threads;
            EXPECT_EQ(env.host.Outstanding(), 0u);
        }
    }
}

}  // namespace
