// The prepare pass's kept main blur: taken only for the very input,
// settings and ranges it was made of, and a render that takes it gives the
// bytes of a render that blurs again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "RotoStyleRig.h"
#include "plugin/MainBlurMemo.h"
#include "tests/support/RandomPlanes.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;

// Each plane gets its own seed (seed + c), so the channels differ, while equal arguments give
// equal images.
Effect::ByteImage Noise(const std::string& mode, int width, int height, std::uint32_t seed)
{
    Effect::ByteImage image(mode, width, height);
    for (int c = 0; c < image.channelCount; ++c)
        image.channel[c] = RandomBytePlane(height, width, seed + std::uint32_t(c));
    return image;
}

TEST(MainBlurMemo, IsTakenOnlyForItsOwnInputSettingsAndRanges)
{
    RotoRig rig(2);
    const Effect::ByteImage input = Noise("RGB", 40, 30, 1), blurred = Noise("RGB", 40, 30, 7);
    Plugin::BlurGroupSettings group;
    group.type = Plugin::BlurSupersmart;
    group.blurring = 0.25f;
    group.testRadius = 2;
    group.blurRadius = 4;
    // The NaN entry does not stop the Take below from matching, so ranges are not matched with
    // float ==; the minus-zero case shows they are matched by bits.
    const float ranges[Plugin::MainBlurRangeCount] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, NAN};

    Plugin::MainBlurMemo memo;
    Effect::ByteImage out;
    // Take on a memo that holds nothing returns false.
    EXPECT_FALSE(memo.Take(input, group, true, ranges, out)) << "an empty memo";
    memo.Keep(input, blurred, group, true, ranges);
    ASSERT_TRUE(memo.Held());
    ASSERT_TRUE(memo.Take(input, group, true, ranges, out));
    EXPECT_TRUE(ImagesEqual(out, blurred));

    struct Case {
        const char* name;
        std::function<void(Effect::ByteImage&, Plugin::BlurGroupSettings&, bool&, float*)> change;
    };
    const Case cases[] = {
        {"one sample of the last plane", [](auto& in, auto&, auto&, auto*) { in.channel[2](29, 39) ^= 1; }},
        {"one sample of the first row", [](auto& in, auto&, auto&, auto*) { in.channel[0](0, 0) ^= 0x80; }},
        {"a grey input", [](auto& in, auto&, auto&, auto*) { in = Noise("L", 40, 30, 1); }},
        {"one row fewer", [](auto& in, auto&, auto&, auto*) { in = RotoRig::Crop(in, 0, 0, 40, 29); }},
        {"the blur radius", [](auto&, auto& g, auto&, auto*) { ++g.blurRadius; }},
        {"the blurring", [](auto&, auto& g, auto&, auto*) { g.blurring = 0.5f; }},
        {"the blur type", [](auto&, auto& g, auto&, auto*) { g.type = Plugin::BlurGaussian; }},
        {"luma instead of per channel", [](auto&, auto&, bool& perChannel, auto*) { perChannel = false; }},
        {"a range", [](auto&, auto&, auto&, float* r) { r[3] = std::nextafter(r[3], 9.0f); }},
        {"zero as minus zero", [](auto&, auto&, auto&, float* r) { r[0] = 0.0f; }},
    };
    for (const Case& c : cases) {
        // A full-size crop gives a copy, so a case's change never reaches input, which the memo
        // still holds.
        Effect::ByteImage in = RotoRig::Crop(input, 0, 0, 40, 30);
        Plugin::BlurGroupSettings g = group;
        bool perChannel = true;
        float r[Plugin::MainBlurRangeCount];
        std::copy(ranges, ranges + Plugin::MainBlurRangeCount, r);
        // This case needs the memo kept with -0 first; the change then writes +0. It runs last,
        // and 332 keeps the plain ranges again.
        if (std::string(c.name) == "zero as minus zero") {
            // Kept with -0: a +0 is other bits, and the memo does not guess.
            r[0] = -0.0f;
            memo.Keep(input, blurred, group, true, r);
        }
        c.change(in, g, perChannel, r);
        // A refused Take must leave out as it was, checked against a second identical noise image.
        Effect::ByteImage untouched = Noise("L", 3, 3, 5);
        EXPECT_FALSE(memo.Take(in, g, perChannel, r, untouched)) << c.name;
        EXPECT_TRUE(ImagesEqual(untouched, Noise("L", 3, 3, 5))) << c.name;
    }

    memo.Keep(input, blurred, group, true, ranges);
    // After the move only the new memo answers; the old one must report nothing held.
    Plugin::MainBlurMemo moved = std::move(memo);
    EXPECT_FALSE(memo.Held()) << "a memo moved from holds nothing";
    EXPECT_TRUE(moved.Take(input, group, true, ranges, out));
    // Clear empties the memo, so the same arguments no longer match.
    moved.Clear();
    EXPECT_FALSE(moved.Take(input, group, true, ranges, out));
}

// The whole picture rendered right after its prepare pass (the preview's
// first render) takes the kept blur; the bytes are those of a render that
// blurs again.
TEST(MainBlurMemo, AWholePictureRenderGivesTheBytesOfOneThatBlursAgain)
{
    const Look looks[] = {
        {"defaults", {}},
        {"Gaussian main blur", [](EffectParameters& p) { p.Group(P::Blur, 0, 3); }},
        {"Box main blur", [](EffectParameters& p) { p.Group(P::Blur, 1, 2, 0); }},
        {"Supersmart, test radius = blur radius", [](EffectParameters& p) { p.Group(P::Blur, 2, 3, 1, 40.0, 3, 3); }},
        {"Flat Detailed (per-channel blur)",
         [](EffectParameters& p) {
             p.Int(P::Roto, P::RotoFlatDetailed);
             p.Double(P::Roto2Strength, 60.0);
         }},
        {"Poster Paint, every overlay", [](EffectParameters& p) { p.Int(P::Roto, P::RotoPosterPaint); EveryOverlay(p); }},
    };
    for (const char* mode : {"RGB", "L"}) {
        static CountingHost pictureHost;  // outlives every picture
        // The picture's planes are made while pictureHost is current, so the rigs' hosts never see
        // them.
        const Effect::ByteImage picture = [&] {
            const Effect::HostScope scope(&pictureHost);
            return Noise(mode, 64, 48, 11);
        }();
        for (const Look& look : looks) {
            RotoRig rig(3, look.adjust);
            const Effect::ByteImage input = RotoRig::Crop(picture, 0, 0, 64, 48);
            // Two prepare passes of the same input; plain's kept blur is cleared so its render
            // must blur again, and FirstDifference returns "" when the renders match.
            Plugin::PrepassData kept = rig.Prepare(input);
            Plugin::PrepassData plain = rig.Prepare(input);
            EXPECT_TRUE(kept.mainBlur.Held()) << look.name << ", " << mode;
            plain.mainBlur.Clear();
            EXPECT_EQ(FirstDifference(rig.RenderWhole(input, kept), rig.RenderWhole(input, plain)), "")
                << look.name << ", " << mode;
        }
    }
}

}  // namespace
