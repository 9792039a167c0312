// The Roto style's own steps on small fixtures: the Lighter lifts and the
// choice of the working image's mode.
#include <gtest/gtest.h>

#include <vector>

#include "effect/outlines/MaskCompositing.h"
#include "plugin/RotoRender.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Plugin;
using Effect::ByteImage;

// Builds a one-row "L" image as wide as the vector, with the vector's samples copied into it left
// to right.
ByteImage GreyRow(std::vector<unsigned char> v)
{
    ByteImage img("L", static_cast<int>(v.size()), 1);
    std::copy(v.begin(), v.end(), img.channel[0].Data());
    return img;
}

// Returns one channel's samples as ints in storage order, so a whole row compares with EXPECT_EQ
// and failures print numbers rather than characters.
std::vector<int> Samples(const ByteImage& img, int channel = 0)
{
    const auto& p = img.channel[channel];
    return std::vector<int>(p.Data(), p.Data() + p.Size());
}

TEST(Lighter, StretchesToTheWhitePoint)
{
    ZintraTest::ScopedTestHost h(2);
    struct Case {
        float m0, m1;
        std::vector<int> expected;
        const char* what;
    };
    // Every case maps the row 0, 100, 201, 250. With the first pair, 100 becomes 100 x 255 / 200.5
    // = 127.2, which rounds to 127, and 201 and 250 lie above the white point, so they clip to
    // 255. The note on each case names its expected white point.
    const Case cases[] = {
        {200.7f, 0.2f, {0, 127, 255, 255}, "white point 200.5: 100 x 255 / 200.5 = 127.2"},
        {10.0f, 20.0f, {255, 255, 255, 255}, "negative white point: every sample white"},
        {0.9f, 0.1f, {0, 255, 255, 255}, "white point 0.5: every non-zero sample white"},
    };
    for (const Case& c : cases) {
        // Exponent 1: the gamma passes leave the samples as they are.
        const ByteImage r = ApplyLighter(c.m0, c.m1, 1.0f, GreyRow({0, 100, 201, 250}));
        EXPECT_EQ(r.mode, "L");
        EXPECT_EQ(Samples(r), c.expected) << c.what;
    }
    // Colour: the value is stretched, hue and saturation kept.
    ByteImage rgb("RGB", 1, 1);
    // The pixel is (100, 50, 0). Its value 100 is stretched to 127 as in the grey case. Green
    // keeps its half of the value, 127 x 0.5 = 63.5, so it is checked to within 1 of 64. Blue
    // stays 0.
    rgb.channel[0].Data()[0] = 100;
    rgb.channel[1].Data()[0] = 50;
    rgb.channel[2].Data()[0] = 0;
    const ByteImage r = ApplyLighter(200.7f, 0.2f, 1.0f, rgb);
    EXPECT_EQ(r.mode, "RGB");
    EXPECT_EQ(Samples(r, 0), std::vector<int>{127});
    EXPECT_NEAR(Samples(r, 1)[0], 64, 1);
    EXPECT_EQ(Samples(r, 2), std::vector<int>{0});
}

// The first pass runs at one thread and stores the references. Every later count must give the
// same bytes from both ApplyLighter and ApplyLighter2 in all three channels. A 37 x 23 picture
// divides unevenly by most of these counts, and 40 threads is more than its 23 rows.
TEST(Lighter, SameBytesForEveryThreadCount)
{
    ZintraTest::ScopedTestHost h(1);
    ByteImage reference, reference2;
    for (std::uint64_t threads : {1u, 2u, 3u, 8u, 40u}) {
        h.host.SetThreadCount(threads);
        ByteImage img("RGB", 37, 23);
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < img.channel[c].Size(); ++i)
                img.channel[c].Data()[i] = static_cast<unsigned char>((i * (7 + c * 13)) % 256);
        const ByteImage r = ApplyLighter(180.0f, 20.0f, 1.3f, img);
        const ByteImage r2 = ApplyLighter2(0.4f, img);
        // The list starts at 1, so the references are filled before any comparison reads them.
        if (threads == 1) {
            reference = r;
            reference2 = r2;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(Samples(r, c), Samples(reference, c)) << threads;
            EXPECT_EQ(Samples(r2, c), Samples(reference2, c)) << threads;
        }
    }
}

TEST(Lighter2, BendsValuesUpKeepingTheEnds)
{
    ZintraTest::ScopedTestHost h;
    // Full strength lifts mid-grey 128 to 192 and keeps 0 and 255 where they are. Strength 0
    // leaves the row unchanged.
    EXPECT_EQ(Samples(ApplyLighter2(1.0f, GreyRow({0, 128, 255}))), (std::vector<int>{0, 192, 255}));
    EXPECT_EQ(Samples(ApplyLighter2(0.0f, GreyRow({0, 128, 255}))), (std::vector<int>{0, 128, 255}));
    // Half way: 0.5 x 128 + 0.5 x 191.75 = 159.9.
    EXPECT_EQ(Samples(ApplyLighter2(0.5f, GreyRow({128}))), std::vector<int>{160});
}

TEST(OutputMode, GreyOnlyWhenEveryOverlayCanBeDrawnInGrey)
{
    ZintraTest::ScopedTestHost h;
    // One byte whose address marks a case's input as grey, through the settings' grey plane.
    unsigned char pixel = 0;
    struct Case {
        const char* what;
        bool greyInput;
        int colorClass;
        void (*setup)(RotoStyleSettings&);
        const char* mode;
    };
    // The fully transparent Marker, the Conte with its default light and the coloured Duotone all
    // stay "L" on grey input. Only an overlay that would visibly add colour turns the output to
    // "RGB".
    const Case cases[] = {
        {"colour input", false, Effect::kOutlineBlack, [](RotoStyleSettings&) {}, "RGB"},
        {"grey input, black lines", true, Effect::kOutlineBlack, [](RotoStyleSettings&) {}, "L"},
        {"grey input, coloured lines, no overlay", true, Effect::kOutlineColoured, [](RotoStyleSettings&) {}, "L"},
        {"grey input, coloured lines, Marker", true, Effect::kOutlineColoured,
         [](RotoStyleSettings& s) { s.marker = &s.markerRecord; }, "RGB"},
        {"grey input, coloured lines, Marker fully transparent", true, Effect::kOutlineColoured,
         [](RotoStyleSettings& s) {
             s.marker = &s.markerRecord;
             s.markerRecord.transparency = 1.0f;
         },
         "L"},
        {"grey input, grey lines, Conte with a coloured light", true, Effect::kOutlineGrey,
         [](RotoStyleSettings& s) {
             s.conte = &s.conteRecord;
             s.conteRecord.lightColor = {1.0f, 0.5f, 0.0f};
         },
         "RGB"},
        {"grey input, grey lines, Conte with a black light", true, Effect::kOutlineGrey,
         [](RotoStyleSettings& s) { s.conte = &s.conteRecord; }, "L"},
        {"grey input, black lines, coloured Duotone", true, Effect::kOutlineBlack,
         [](RotoStyleSettings& s) {
             s.duotone = &s.duotoneRecord;
             s.duotoneRecord.lightestColor = {1.0f, 0.8f, 0.2f};
         },
         "L"},
    };
    for (const Case& c : cases) {
        RotoStyleSettings s;
        if (c.greyInput)
            s.planes.grey = &pixel;
        c.setup(s);
        // The width 7 and height 5 checked below show that ChooseOutputMode takes rows before
        // columns.
        const ByteImage img = ChooseOutputMode(c.colorClass, 5, 7, s);
        EXPECT_EQ(img.mode, c.mode) << c.what;
        EXPECT_EQ(img.width, 7);
        EXPECT_EQ(img.height, 5);
    }
}

}  // namespace
