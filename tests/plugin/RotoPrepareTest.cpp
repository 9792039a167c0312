// The Roto prepare pass: which statistics it measures under which settings.
#include <gtest/gtest.h>

#include <cmath>

#include "RotoStyleRig.h"
#include "effect/core/Colour.h"
#include "plugin/RotoPrepare.h"
#include "plugin/RotoRender.h"
#include "tests/support/RandomPlanes.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;

// A picture of warm gradients with some rule pixels (skin-like tones).
Effect::ByteImage Warm(bool grey)
{
    static CountingHost pictureHost;  // outlives every picture
    const Effect::HostScope scope(&pictureHost);
    Effect::ByteImage img(grey ? "L" : "RGB", 48, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            img.channel[0](y, x) = static_cast<unsigned char>(120 + x * 2);
            if (!grey) {
                img.channel[1](y, x) = static_cast<unsigned char>(80 + y * 2);
                img.channel[2](y, x) = static_cast<unsigned char>(60 + (x + y) % 40);
            }
        }
    return img;
}

std::array<float, 24> Head(RotoRig& rig, const Effect::ByteImage& img)
{
    return rig.Prepare(img).head.statistics;
}

TEST(RotoPrepare, GreyFlatDetailedSplitsAtTheLevelRule)
{
    RotoRig rig(2, [](EffectParameters& p) {
        p.Int(P::Roto, P::RotoFlatDetailed);
        p.Double(P::Roto2Strength, 50.0);
        p.Double(P::Level, 50.0);
    });
    // No rule pixels in a grey picture: M = (0.5 x 4 - 2.5) x 15 + 112.
    EXPECT_EQ(Head(rig, Warm(true))[6], 104.5f);
}

TEST(RotoPrepare, FlatDetailedMeasuresTheLiftAtTheRendersExponent)
{
    const Effect::ByteImage img = Warm(false);
    auto head = [&](double strength, double lighter) {
        RotoRig rig(2, [&](EffectParameters& p) {
            p.Int(P::Roto, P::RotoFlatDetailed);
            p.Double(P::Roto2Strength, strength);
            p.Double(P::Lighter, lighter);
            p.Int(P::LighterType, 0);
            p.Group(P::Blur, 3, 0);
        });
        return Head(rig, img);
    };
    RotoRig plain(1);  // a host for the reference measurements
    const Effect::ByteImage& picture = img;
    // Strength above 0: the lifted copy's exponent 2 - 0.8 = 1.2.
    const Plugin::LevelPair lift = Plugin::MeasureLighterStats(1.2f, picture);
    const auto painted = head(60.0, 80.0);
    EXPECT_EQ(painted[4], lift.level);
    EXPECT_EQ(painted[5], lift.spread);
    // Strength 0: the render lifts by the Lighter alone (exponent 1.3), and
    // that is what the statistics are measured at.
    const Plugin::LevelPair lighter = Plugin::MeasureLighterStats(1.3f, picture);
    const auto unpainted = head(0.0, 80.0);
    EXPECT_EQ(unpainted[4], lighter.level);
    EXPECT_EQ(unpainted[5], lighter.spread);
    EXPECT_FALSE(lift == lighter) << "the two exponents must give different levels here";
}

TEST(RotoPrepare, BlurRangesGoWhereTheRenderReadsThem)
{
    const Effect::ByteImage img = Warm(false);
    // Supersmart main blur on the luma path: two ranges, [10] to [13] stay 0.
    RotoRig luma(2, [](EffectParameters& p) { p.Group(P::Blur, 2, 3, 1, 25.0, 3, 5); });
    const auto a = Head(luma, img);
    EXPECT_GT(a[9], 0.0f);
    for (int i = 10; i <= 13; ++i)
        EXPECT_EQ(a[i], 0.0f) << i;

    // Per channel for Poster Paint: six ranges.
    RotoRig perChannel(2, [](EffectParameters& p) {
        p.Group(P::Blur, 2, 3, 1, 25.0, 3, 5);
        p.Int(P::Roto, P::RotoPosterPaint);
    });
    const auto b = Head(perChannel, img);
    EXPECT_GT(b[11], 0.0f);
    EXPECT_GT(b[13], 0.0f);

    // Scratchboard on the main blur: the deviation is measured there, and the
    // outline blur's ranges stay 0.
    RotoRig scratch(2, [](EffectParameters& p) {
        p.Group(P::Blur, 2, 3, 1, 25.0, 3, 5);
        p.Bool(P::Scratchboard, true);
        p.Bool(P::Comic, false);
    });
    const auto c = Head(scratch, img);
    EXPECT_GT(c[7], 0.0f);
    for (int i = 14; i <= 19; ++i)
        EXPECT_EQ(c[i], 0.0f) << i;
}

TEST(RotoPrepare, WrappingCollectsRulePixelsOnlyWhenAsked)
{
    ScopedTestHost h;
    const Effect::ByteImage img = Warm(false);
    Plugin::RotoStyleSettings s;
    s.planes = RotoRig::PlanesOf(img);
    Plugin::PixelSelection selection;
    Plugin::LevelPair levels{-1.0f, -1.0f};
    Plugin::WrapForPrepare(selection, levels, s);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(levels, (Plugin::LevelPair{-1.0f, -1.0f}));  // left as it was

    s.shadow = &s.shadowRecord;
    const Effect::ByteImage d = Plugin::WrapForPrepare(selection, levels, s);
    EXPECT_EQ(d.mode, "RGB");
    EXPECT_FALSE(selection.empty());
    EXPECT_EQ(levels, Plugin::MeasurePlaneLevels(selection, Effect::ChannelMaxPlane(img)));
}

TEST(RotoPrepare, CancelledPassLeavesThePrepassAsItWas)
{
    const Effect::ByteImage img = Warm(false);
    RotoRig rig(2, [](EffectParameters& p) { p.Bool(P::Shadow, true); });
    Plugin::PrepassData prepass;
    prepass.head.statistics.fill(7.0f);
    rig.host.App().CancelAtTick(rig.host.App().Ticks() + 2);
    std::uint64_t index = 0;
    EXPECT_THROW(rig.Plugin().PrepareStyle(prepass, RotoRig::PlanesOf(img), index, 1.0f), QV::Interrupted);
    for (float v : prepass.head.statistics)
        EXPECT_EQ(v, 7.0f);
}

}  // namespace
