// Goth, Blacklight Edges and Heat Vision: their tone functions and colour
// tables, the solid and zeroed inputs they must handle, and their results
// against thread counts and tiling.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "RotoStyleRig.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "plugin/BlacklightEdgesStyle.h"
#include "plugin/GothStyle.h"
#include "plugin/HeatVisionStyle.h"
#include "plugin/OutlinesOnlyStyle.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/Sanitized.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;
using Effect::BytePlane;

// Builds a one-row plane whose width is the vector's length, one sample per value; each int is
// cast to unsigned char, so values outside 0 to 255 wrap rather than clamp.
BytePlane Row(const std::vector<int>& values)
{
    BytePlane p(1, int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        p(0, int(i)) = static_cast<unsigned char>(values[i]);
    return p;
}

// Copies every byte of the plane, in storage order, into a vector of ints so whole results can be
// compared against vector literals and printed on failure.
std::vector<int> Values(const BytePlane& p)
{
    std::vector<int> v;
    for (std::size_t i = 0; i < p.Size(); ++i)
        v.push_back(p.Data()[i]);
    return v;
}

// Each test gets its own CountingHost installed through HostScope; members are constructed in
// declaration order, so host exists before scope takes its address and is destroyed after it.
class ToneFunctions : public ::testing::Test {
protected:
    CountingHost host{1};
    Effect::HostScope scope{&host};
};

// With the first argument 0.01 and the threshold 128, the curve is nearly a step: 127 gives only 6
// and 129 already 249, while 128 itself stays 128 and the ends stay 0 and 255.
TEST_F(ToneFunctions, PowerSCurveIsAlmostAHardCutAtItsThreshold)
{
    EXPECT_EQ(Values(Plugin::ApplyPowerSCurve(Row({0, 64, 127, 128, 129, 200, 255}), 0.01f, 128.0f)),
              (std::vector<int>{0, 1, 6, 128, 249, 254, 255}));
}

// The same input runs through both functions with 100: ScaleArray rises steeply (50 gives 128, 99
// gives 252) and saturates at 255 from 100 up, while OffsetScaleArray stays 0 up to 100 and then
// climbs (101 gives 2, 150 gives 82).
TEST_F(ToneFunctions, ScaleAndOffsetScaleAndTheirMidBand)
{
    const BytePlane in = Row({0, 50, 99, 100, 101, 150, 255});
    const std::vector<int> a = Values(Plugin::ScaleArray(in, 100.0f));
    const std::vector<int> l = Values(Plugin::OffsetScaleArray(in, 100.0f));
    EXPECT_EQ(a, (std::vector<int>{0, 128, 252, 255, 255, 255, 255}));
    EXPECT_EQ(l, (std::vector<int>{0, 0, 0, 0, 2, 82, 255}));
    // The per-sample difference is a band: 0 at both ends, 255 at 100, falling back to 173 at 150,
    // e.g. 255 - 82 = 173.
    std::vector<int> d;
    for (std::size_t i = 0; i < a.size(); ++i)
        d.push_back(a[i] - l[i]);
    EXPECT_EQ(d, (std::vector<int>{0, 128, 252, 255, 253, 173, 0}));
}

// Checks the ramp width for each level and spread pair, e.g. level 128 with spread 20 gives 128 /
// 3.5 while the same level with spread 0 gives 30; EXPECT_FLOAT_EQ allows a few units in the last
// place.
TEST(HeatRamps, WidthLimits)
{
    struct Case {
        float level, spread, width;
    };
    // At levels 0 and 255 the width is 0, as computed.
    for (const Case& c : {Case{128, 20, 128.0f / 3.5f}, Case{200, 40, 55.0f / 1.5f}, Case{128, 0, 30},
                          Case{0, 0, 0}, Case{0, 200, 0}, Case{255, 10, 0}, Case{2, 50, 2.0f / 3.5f},
                          Case{254, 0, 1.0f / 1.5f}})
        EXPECT_FLOAT_EQ(Plugin::MakeHeatRamp(c.level, c.spread).width, c.width) << c.level << " " << c.spread;
}

// At level 128 and spread 20, brightness 0 is dark blue (0, 0, 128), brightness equal to the level
// is yellow (255, 255, 0), and brightness 255 is dark red (128, 0, 0); the cases between trace the
// colour through the ramps.
TEST(HeatRamps, ColoursAlongTheRamps)
{
    struct Case {
        float level, spread, brightness;
        std::array<unsigned char, 3> rgb;
    };
    const float q = 128.0f + 128.0f / 3.5f;  // the red ramp's top at level 128
    for (const Case& c : {Case{128, 20, 0, {0, 0, 128}}, Case{128, 20, 55, {0, 128, 254}},
                          Case{128, 20, 92, {4, 255, 82}}, Case{128, 20, 128, {255, 255, 0}},
                          Case{128, 20, 150, {255, 163, 0}}, Case{128, 20, 165, {254, 0, 0}},
                          Case{128, 20, 255, {128, 0, 0}}, Case{128, 20, q, {255, 0, 0}},
                          // Ramps narrower than 1 near the top: W = 2/3.
                          Case{254, 0, 253, {0, 191, 170}}})
        EXPECT_EQ(Plugin::HeatColour(Plugin::MakeHeatRamp(c.level, c.spread), c.brightness), c.rgb)
            << c.level << " " << c.spread << " " << c.brightness;
}

// Sweeps all 256 byte brightnesses at spread 0 for levels at and near both ends of the range; each
// call must complete and return a three-byte colour.
TEST(HeatRamps, EveryLevelGivesDefinedColours)
{
    // The edges of the level range, where the ramps would divide by 0.
    for (float level : {0.0f, 0.5f, 3.0f, 3.5f, 254.0f, 255.0f})
        for (int p = 0; p < 256; ++p) {
            const auto c = Plugin::HeatColour(Plugin::MakeHeatRamp(level, 0.0f), float(p));
            EXPECT_LE(c[0] + c[1] + c[2], 765);
        }
}

// With the width 0 the steps, run in order, divide by 0, and a later step
// overwrites every such value but one. Level 255: red and green end at 0 and
// blue at (1 - (255 - P) * 0.5 / 255) * 255 + 0.5 = 128 + P / 2, so white is
// (0, 0, 255). Level 0: brightness 0 is (0, 0, 128), blue taking what it
// has at every level above 0 in place of 0 / 0; brighter is red falling
// from 255, (1 - P * 0.5 / 255) * 255 + 0.5 = 255.5 - P / 2.
TEST(HeatRamps, ZeroWidthRampsFollowTheStepsInOrder)
{
    using RGB = std::array<unsigned char, 3>;
    // Converts the computed expectations to bytes so they compare directly with HeatColour's
    // channels.
    const auto byte = [](int v) { return static_cast<unsigned char>(v); };
    // The widths test gives width 0 at levels 0 and 255 whatever the spread, so spreads 0, 1 and
    // 40 must all produce the same colours here.
    for (float spread : {0.0f, 1.0f, 40.0f})
        for (int p = 0; p < 256; ++p) {
            // With integer division, brightness 0 gives blue 128 and brightness 255 gives 128 +
            // 127 = 255, the white case the comment above derives.
            EXPECT_EQ(Plugin::HeatColour(Plugin::MakeHeatRamp(255, spread), float(p)), (RGB{0, 0, byte(128 + p / 2)}))
                << "level 255, spread " << spread << ", brightness " << p;
            // Brightness 1 gives red 255 - 0 = 255 and brightness 255 gives 255 - 127 = 128, the
            // dark red that a white picture with a zero head shows further down.
            const RGB atZero = p == 0 ? RGB{0, 0, 128} : RGB{byte(255 - p / 2), 0, 0};
            EXPECT_EQ(Plugin::HeatColour(Plugin::MakeHeatRamp(0, spread), float(p)), atZero)
                << "level 0, spread " << spread << ", brightness " << p;
        }
    // A grey picture's level 255 is remapped to a hair above 255, which
    // makes the width a hair below 0: the same blue ramp, a hair lower.
    const float grey = std::pow(255.0f, 0.8f) * 255.0f / std::pow(255.0f, 0.8f);
    // Red and green must be exactly 0 for the near-255 level, while blue may differ by one from
    // the level-255 ramp because of the slightly negative width.
    for (int p = 0; p < 256; ++p) {
        const RGB c = Plugin::HeatColour(Plugin::MakeHeatRamp(grey, 0.0f), float(p));
        EXPECT_EQ(c[0] + c[1], 0) << p;
        EXPECT_NEAR(c[2], 128 + p / 2, 1) << p;
    }
    // At full brightness the near-255 level still reaches exactly (0, 0, 255), the same white as
    // level 255.
    EXPECT_EQ(Plugin::HeatColour(Plugin::MakeHeatRamp(grey, 0.0f), 255.0f), (RGB{0, 0, 255}));
}

// The plane is 9 by 9 and starts as all zeros, so the first call sees a tile with no signal at
// all.
TEST_F(ToneFunctions, BlacklightChannelOfAFlatOrUnmeasuredSignal)
{
    Effect::Plane<int> d(9, 9, 0);
    // A flat tile lights every lit channel at 1, not 0.
    EXPECT_EQ(Values(Plugin::BlacklightChannel(d, 1.0f, 4.0f)), std::vector<int>(81, 1));
    // Statistic 0: exactly the positive signal is lit, fully.
    d(4, 4) = 3;
    // A negative sample is added so the check can show that only positive signal lights, not its
    // magnitude.
    d(1, 1) = -3;
    // The third argument 0 is the statistic named in the comment above; with it the single
    // positive sample becomes 255 and every other sample, including the negative one, stays 0.
    const BytePlane lit = Plugin::BlacklightChannel(d, 0.5f, 0.0f);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(lit(y, x), y == 4 && x == 4 ? 255 : 0) << x << ", " << y;
}

// Pure white maps to the white class, black and mid grey to the grey class, and a colour whose
// blue is only 0.01 below the others already counts as coloured.
TEST(OutlinesCanvas, BackgroundClassesAndCanvasModes)
{
    struct Class {
        float r, g, b;
        int cls;
    };
    for (const Class& c : {Class{1, 1, 1, Plugin::kBackgroundWhite}, Class{0, 0, 0, Plugin::kBackgroundGrey},
                           Class{0.5f, 0.5f, 0.5f, Plugin::kBackgroundGrey},
                           Class{1, 1, 0.99f, Plugin::kBackgroundColoured}})
        EXPECT_EQ(Plugin::BackgroundColorClass(c.r, c.g, c.b), c.cls) << c.r << " " << c.g << " " << c.b;

    // MakeBackgroundImage needs a current host, which this scope supplies for the rest of the
    // test.
    const ScopedTestHost host;
    struct Mode {
        int background, outline, light;
        const char* mode;
    };
    // Among these cases, the first two combinations give a one-channel L canvas, and a 0 in any
    // one of the three leading values gives RGB.
    for (const Mode& m : {Mode{3, 2, 2, "L"}, Mode{1, 1, 2, "L"}, Mode{0, 2, 2, "RGB"}, Mode{3, 0, 2, "RGB"},
                          Mode{1, 2, 0, "RGB"}}) {
        // Whatever the mode, sample (2, 3) of the first channel holds the first colour value 10,
        // and an RGB canvas also carries the third value 30 in its third channel.
        const Effect::ByteImage canvas = Plugin::MakeBackgroundImage(m.background, 10, 20, 30, m.outline, m.light, 3, 4);
        EXPECT_EQ(canvas.mode, m.mode) << m.background << m.outline << m.light;
        EXPECT_EQ(canvas.channel[0](2, 3), 10);
        if (canvas.channelCount == 3) {
            EXPECT_EQ(canvas.channel[2](2, 3), 30);
        }
    }
}

// Whole pictures through the plugin.

// Outlines Only with the Fast outline detection, whose lines do not depend
// on where a tile lies.
Adjust Outlines(Adjust more = {})
{
    // The lambda copies more by value, so the Adjust outlives the call; the caller's adjustments
    // run last and can override the roto, outline and quality settings set first.
    return [=](EffectParameters& p) {
        p.Int(P::Roto, P::RotoNoRoto);
        p.Bool(P::OutlinesOnly, true);
        OutlineQuality(p, 0);
        if (more)
            more(p);
    };
}

// The list is built once, on first use, and shared by the tile, thread, input and cancel tests;
// the names matter, since the input test skips looks by substring.
const std::vector<Look>& Looks()
{
    static const std::vector<Look> looks = {
        {"Goth", WithRoto(P::RotoGoth)},
        {"Goth2, antialias, colours, Supersmart", WithRoto(P::RotoGoth,
                                                        [](EffectParameters& p) {
                                                            // As the look names show across this list, the first
                                                            // value after a blur group index selects its type in
                                                            // the order Gaussian, Box, Supersmart, None, so 2
                                                            // here is Supersmart.
                                                            p.Int(P::GothType, 1);
                                                            p.Double(P::Antialias, 70.0);
                                                            p.Double(P::ColorWidth, 80.0);
                                                            p.Group(P::GothBlur, 2, 2, 1, 25.0, 3, 5);
                                                        })},
        {"Goth, Box Fast", WithRoto(P::RotoGoth, [](EffectParameters& p) { p.Group(P::GothBlur, 1, 4, 0); })},
        {"Blacklight Edges", WithRoto(P::RotoBlacklightEdges)},
        {"Blacklight Edges, width 3, no blur", WithRoto(P::RotoBlacklightEdges,
                                                     [](EffectParameters& p) {
                                                         p.Int(P::EdgeWidth, 3);
                                                         p.Group(P::EdgesBlur, 3, 2);
                                                     })},
        {"Blacklight Edges, width 4, flow, invert, Gaussian", WithRoto(P::RotoBlacklightEdges,
                                                                    [](EffectParameters& p) {
                                                                        p.Int(P::EdgeWidth, 4);
                                                                        p.Bool(P::ColorFlow, true);
                                                                        p.Bool(P::Invert, true);
                                                                        p.Group(P::EdgesBlur, 0, 3, 1);
                                                                    })},
        {"Heat Vision", WithRoto(P::RotoHeatVision)},
        {"Heat Vision, offset, Supersmart", WithRoto(P::RotoHeatVision,
                                                  [](EffectParameters& p) {
                                                      p.Double(P::Offset, -75.0);
                                                      p.Group(P::HeatVisionBlur, 2, 3, 1, 25.0, 3, 5);
                                                  })},
        {"Outlines Only", Outlines()},
        {"Outlines Only, every overlay over a colour", Outlines([](EffectParameters& p) {
             EveryOverlay(p);
             p.set.SetColorRaw(0.9, 0.8, 0.3, P::OutlinesBackgroundColor);
         })},
        {"Outlines Only, every overlay in black on white, Supersmart", Outlines([](EffectParameters& p) {
             EveryOverlay(p);
             p.set.SetColorRaw(1, 1, 1, P::OutlinesBackgroundColor);
             p.set.SetColorRaw(0, 0, 0, P::OutlineColor);
             p.Bool(P::UseOutlineBlur, true);
             p.Group(P::OutlineBlur, 2, 2, 1, 25.0, 3, 5);
         })},
        {"Outlines Only, Comic and Woodcut, Box blur", Outlines([](EffectParameters& p) {
             p.Bool(P::Comic, true);
             p.Bool(P::Woodcut, true);
             p.Bool(P::UseOutlineBlur, true);
             p.Group(P::OutlineBlur, 1, 2, 0);
         })},
    };
    return looks;
}

// Loads the grey or colour photograph under a static CountingHost kept for all calls, and crops a
// w by h window whose corner is at 40, 60; returns nothing when the photograph cannot be loaded,
// which makes callers skip.
std::optional<Effect::ByteImage> Photo(bool grey, int w, int h)
{
    static CountingHost photoHost;
    const Effect::HostScope scope(&photoHost);
    auto photo = LoadTestPhoto(grey ? "camera.png" : "coffee.png");
    if (!photo)
        return std::nullopt;
    return RotoRig::Crop(*photo, 40, 60, 40 + w, 60 + h);
}

// Renders each look once whole and then in tiles of 256 and of 61 with the rig's margin, and
// requires byte-identical output; FirstDifference returns an empty string when the images agree.
TEST(OtherStyleTiles, EveryStyleMatchesTheWholePicture)
{
    for (bool grey : {false, true}) {
        // Tiles of 61 leave partial tiles at the edges: 367 = 6 * 61 + 1 and 257 = 4 * 61 + 13, or
        // 123 = 2 * 61 + 1 and 62 = 61 + 1 in sanitized builds.
        const auto photo = Photo(grey, kSanitized ? 123 : 367, kSanitized ? 62 : 257);
        if (!photo)
            GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
        for (const Look& look : Looks()) {
            // The first argument is the thread count, as the thread test below shows by passing
            // its loop variable here.
            RotoRig rig(3, look.adjust);
            // One prepass feeds both the whole and the tiled render, so any difference comes from
            // the tiling alone.
            const Plugin::PrepassData prepass = rig.Prepare(*photo);
            const Effect::ByteImage whole = rig.RenderWhole(*photo, prepass);
            const int margin = rig.Margin(grey);
            for (int tile : {256, 61})
                EXPECT_EQ(FirstDifference(whole, rig.RenderTiled(*photo, prepass, tile, margin)), "")
                    << look.name << (grey ? ", grey" : ", colour") << ", tiles of " << tile << ", margin " << margin;
        }
    }
}

// The one-thread render is the reference; 64 threads exceed the 15 rows of the flat picture and
// the 30 rows of the grey one.
TEST(OtherStyleThreads, EveryThreadCountGivesTheOneThreadResult)
{
    const auto flat = Photo(false, kSanitized ? 40 : 160, 15);
    const auto tall = Photo(false, kSanitized ? 40 : 120, kSanitized ? 40 : 100);
    const auto grey = Photo(true, 50, 30);
    if (!flat || !tall || !grey)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    for (const Effect::ByteImage* picture : {&*flat, &*tall, &*grey})
        for (const Look& look : Looks()) {
            RotoRig one(1, look.adjust);
            const Plugin::PrepassData prepass = one.Prepare(*picture);
            const Effect::ByteImage reference = one.RenderWhole(*picture, prepass);
            for (std::uint64_t threads : {2u, 3u, 8u, 64u}) {
                RotoRig rig(threads, look.adjust);
                const Plugin::PrepassData p = rig.Prepare(*picture);
                // The prepass statistics must match too, so a render difference cannot be traced
                // back to a changed prepass.
                EXPECT_EQ(p.head.statistics, prepass.head.statistics) << look.name << ", " << threads;
                EXPECT_EQ(FirstDifference(reference, rig.RenderWhole(*picture, p)), "")
                    << look.name << ", " << threads << " threads, " << picture->height << " rows";
            }
        }
}

// Solid pictures and a head that no prepare pass filled: every style gives
// a defined picture (the sanitizer builds check that no value overflows a
// conversion on the way).
TEST(OtherStyleInputs, SolidPicturesAndAZeroHead)
{
    for (unsigned char v : {0, 255, 128})
        for (const Look& look : Looks()) {
            if (std::string(look.name).find("every overlay") != std::string::npos)
                continue;  // stipple dots a solid picture
            RotoRig rig(2, look.adjust);
            // The picture is 40 wide and 30 high, which the width assertion below relies on.
            const Effect::ByteImage solid = Effect::ByteImage::Filled("RGB", 40, 30, {v, v, v});
            const Effect::ByteImage prepared = rig.RenderWhole(solid, rig.Prepare(solid));
            // A default PrepassData with its head value-initialised stands for a head that no
            // prepare pass filled.
            Plugin::PrepassData zero;
            zero.head = {};
            const Effect::ByteImage unprepared = rig.RenderWhole(solid, zero);
            // Every sample of every channel is compared with the channel's first sample, for both
            // the prepared and the unprepared render.
            for (const Effect::ByteImage* r : {&prepared, &unprepared}) {
                ASSERT_EQ(r->width, 40) << look.name;
                // A solid picture stays solid: no edge, no seam, no stray pixel.
                for (int c = 0; c < 3; ++c)
                    for (std::size_t i = 0; i < r->channel[c].Size(); ++i)
                        ASSERT_EQ(r->channel[c].Data()[i], r->channel[c].Data()[0])
                            << look.name << ", value " << int(v) << ", channel " << c;
            }
        }
}

// Black and white pictures, colour and grey, through the whole style: the
// prepared level is 0 or 255, where the ramps have no width.
TEST(OtherStyleInputs, HeatVisionOfBlackAndWhitePictures)
{
    struct Case {
        const char* mode;
        unsigned char value;
        bool prepared;  // else a head no prepare pass filled (level 0)
        std::array<unsigned char, 3> rgb;
    };
    // Prepared white gives (0, 0, 255) and prepared black (0, 0, 128), as the zero-width ramps
    // predict; with a zero head the level is 0, so black stays (0, 0, 128) while white at
    // brightness 255 gives red 255 - 127 = 128.
    for (const Case& c : {Case{"RGB", 255, true, {0, 0, 255}}, Case{"L", 255, true, {0, 0, 255}},
                          Case{"RGB", 0, true, {0, 0, 128}}, Case{"L", 0, true, {0, 0, 128}},
                          Case{"RGB", 0, false, {0, 0, 128}}, Case{"RGB", 255, false, {128, 0, 0}}}) {
        RotoRig rig(1, WithRoto(P::RotoHeatVision));
        const std::string mode = c.mode;
        const Effect::ByteImage picture =
            mode == "L" ? Effect::ByteImage::Filled("L", 20, 20, {c.value})
                        : Effect::ByteImage::Filled("RGB", 20, 20, {c.value, c.value, c.value});
        // The head starts zeroed and is replaced by a real prepass only for the prepared cases.
        Plugin::PrepassData head;
        head.head = {};
        if (c.prepared)
            head = rig.Prepare(picture);
        const Effect::ByteImage r = rig.RenderWhole(picture, head);
        // Heat Vision output has three channels even for a one-channel L input.
        ASSERT_EQ(r.channelCount, 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.channel[k](5, 5), c.rgb[k]) << c.mode << " " << int(c.value) << (c.prepared ? "" : ", zero head")
                                                    << ", channel " << k;
    }
}

// With all eight overlays off, the output is just the canvas: a grey background gives an L image
// and a coloured one RGB, as BackgroundColorClass sorts them.
TEST(OtherStyleLooks, OutlinesOnlyWithoutOverlaysIsTheBackground)
{
    struct Case {
        float r, g, b;
        const char* mode;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 0.5f, "L"}, Case{0.2f, 0.4f, 0.6f, "RGB"}}) {
        // The lambda captures the current case by reference; the rig is built and used within the
        // same iteration.
        RotoRig rig(2, Outlines([&](EffectParameters& p) {
                        for (auto i : {P::Soft, P::Comic, P::Marker, P::Shadow, P::Woodcut, P::Scratchboard,
                                       P::Conte, P::Stipple})
                            p.Bool(i, false);
                        p.set.SetColorRaw(c.r, c.g, c.b, P::OutlinesBackgroundColor);
                        p.set.SetColorRaw(0, 0, 0, P::OutlineColor);
                    }));
        // The input is a solid colour, so outlines find nothing to draw over the background.
        const Effect::ByteImage picture = Effect::ByteImage::Filled("RGB", 30, 20, {10, 200, 90});
        const Effect::ByteImage r = rig.RenderWhole(picture, rig.Prepare(picture));
        ASSERT_EQ(r.mode, c.mode);
        const float want[3] = {c.r, c.g, c.b};
        // Sample (19, 29) is the bottom-right corner of the 30 by 20 picture, and each channel
        // must equal its background component times 255 after RoundToByte.
        for (int k = 0; k < r.channelCount; ++k)
            EXPECT_EQ(r.channel[k](19, 29), Effect::RoundToByte(want[k] * 255.0f)) << k;
    }
}

TEST(OtherStyleLooks, OutlinesOnlyBlackOnBlackStaysBlack)
{
    const auto photo = Photo(false, 60, 40);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    // Black lines take the minimum with a black canvas: nothing shows but
    // the overlays drawn in their own colours (Soft and Conte are off).
    RotoRig rig(2, Outlines([](EffectParameters& p) {
                    EveryOverlay(p);
                    p.Bool(P::Soft, false);
                    p.Bool(P::Conte, false);
                    p.set.SetColorRaw(0, 0, 0, P::OutlinesBackgroundColor);
                    p.set.SetColorRaw(0, 0, 0, P::OutlineColor);
                }));
    // The canvas and lines are both black, so the result is L and every sample must stay 0.
    const Effect::ByteImage r = rig.RenderWhole(*photo, rig.Prepare(*photo));
    ASSERT_EQ(r.mode, "L");
    for (std::size_t i = 0; i < r.channel[0].Size(); ++i)
        ASSERT_EQ(r.channel[0].Data()[i], 0) << i;
}

// With antialiasing off, every pixel must be white, black or (255, 26, 38), and each of the three
// must occur at least once in the crop.
TEST(OtherStyleLooks, GothDefaultsGiveOnlyItsThreeColours)
{
    const auto photo = Photo(false, 80, 60);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    RotoRig rig(2, WithRoto(P::RotoGoth, [](EffectParameters& p) { p.Double(P::Antialias, 0.0); }));
    const Effect::ByteImage r = rig.RenderWhole(*photo, rig.Prepare(*photo));
    int counts[3] = {0, 0, 0};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const int px[3] = {r.channel[0](y, x), r.channel[1](y, x), r.channel[2](y, x)};
            // (255, 26, 38) matches the Mid Color default checked in ParameterTableTest: green 0.1
            // * 255 = 25.5 and blue 0.15 * 255 = 38.25 round to 26 and 38; any other pixel gets -1
            // and fails.
            const int kind = px[0] == 255 && px[1] == 255 && px[2] == 255 ? 0
                             : px[0] == 0 && px[1] == 0 && px[2] == 0     ? 1
                             : px[0] == 255 && px[1] == 26 && px[2] == 38 ? 2
                                                                           : -1;
            ASSERT_GE(kind, 0) << x << ", " << y;
            ++counts[kind];
        }
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(counts[k], 0) << k;
}

TEST(OtherStyleLooks, BlacklightColourFlowKeepsTheUnlitChannels)
{
    const auto photo = Photo(false, 60, 40);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    // Red edges, green and blue the photograph; no background, no invert,
    // no blur: before the glow green and blue are the photograph's.
    RotoRig rig(1, WithRoto(P::RotoBlacklightEdges, [](EffectParameters& p) {
                    p.Bool(P::ColorFlow, true);
                    // Edges Blur type 3 is None in the blur type label order, matching the no-blur
                    // setup described above.
                    p.Group(P::EdgesBlur, 3, 2);
                }));
    const Effect::ByteImage r = rig.RenderWhole(*photo, rig.Prepare(*photo));
    // Counts pixels whose green is within 39 of the photograph's; more than half must be, allowing
    // for the glow.
    int close = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            close += std::abs(int(r.channel[1](y, x)) - int(photo->channel[1](y, x))) < 40;
    EXPECT_GT(close, r.height * r.width / 2);
}

// First counts the ticks a full render takes, then cancels a fresh rig at each of those ticks in
// turn and calls RenderStyle directly, which must return an empty image, restore the current host
// and leave the outstanding count unchanged.
TEST(OtherStyleCancel, EveryStepGivesTheEmptyResultAndLeaksNothing)
{
    const ScopedTestHost pictureHost;
    const Effect::ByteImage picture = Effect::ByteImage::Filled("RGB", 30, 20, {10, 120, 200});
    for (const Look& look : Looks()) {
        RotoRig counting(2, look.adjust);
        const Plugin::PrepassData prepass = counting.Prepare(picture);
        const std::uint64_t before = counting.host.App().Ticks();
        counting.RenderWhole(picture, prepass);
        const std::uint64_t ticks = counting.host.App().Ticks() - before;
        // At least four ticks make sure cancellation is tried at several distinct steps of each
        // look.
        ASSERT_GE(ticks, 4u) << look.name;
        for (std::uint64_t k = 1; k <= ticks; ++k) {
            RotoRig rig(2, look.adjust);
            // Recorded before the render so any count left over by a cancelled step shows up as a
            // difference.
            const std::uint64_t outstanding = rig.host.Outstanding();
            Plugin::Host* const previous = Effect::CurrentHost();
            // The cancel point is set relative to the ticks already counted, so k picks the k-th
            // tick of this render.
            rig.host.App().CancelAtTick(rig.host.App().Ticks() + k);
            std::uint64_t index = 0;
            // The region passed is the whole picture, from 0, 0 to its width and height, and index
            // is passed as a variable starting at 0.
            const Plugin::PlanarImage r =
                rig.Plugin().RenderStyle(prepass, RotoRig::PlanesOf(picture), index, 1.0f, 0, 0, picture.width,
                                         picture.height);
            EXPECT_TRUE(!r.red && !r.green && !r.blue && !r.grey && r.rows == 0 && r.cols == 0)
                << look.name << ", tick " << k;
            EXPECT_EQ(Effect::CurrentHost(), previous);
            EXPECT_EQ(rig.host.Outstanding(), outstanding) << look.name << ", tick " << k;
        }
    }
}

}  // namespace
