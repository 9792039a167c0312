// The pixel part of drawing a preview: colour conversion, channel placement
// and the checkerboard under transparent pixels.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <vector>

#include "host/app/DisplayTransform.h"
#include "host/viewer/ViewerDrawing.h"
#include "tests/host/app/TestAppHost.h"

using QV::Host::App::DisplayPixelLayout;
using QV::Host::App::Image;
using QV::Host::App::Rect;
using QV::Host::App::RenderViewerPixels;

namespace {

// Writes the same four bytes into every pixel of the image's rectangle, so the first four bytes of
// each pixel hold red, green, blue and alpha in that order.
void Fill(Image& image, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    for (int y = image.GetRect().y0; y < image.GetRect().y1; ++y)
        for (int x = image.GetRect().x0; x < image.GetRect().x1; ++x) {
            unsigned char* p = image.Pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
}

// Four-byte pixels with red at byte 2 and blue at byte 0. The RGB layout has three bytes and an
// alpha of -1, which the tests below treat as having no alpha channel.
const DisplayPixelLayout kBgra{4, 2, 1, 0, 3};
const DisplayPixelLayout kRgb{3, 0, 1, 2, -1};

}  // namespace

TEST(ViewerPixels, RedStaysRedInEveryLayoutWithAndWithoutAnSRGBProfile)
{
    Image image;
    image.Allocate(3, 2, 8);
    Fill(image, 255, 0, 0, 255);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (bool perceptual : {true, false}) {
        std::shared_ptr<void> transform = QV::Host::App::CreateDisplayTransform(srgb, perceptual);
        ASSERT_TRUE(transform);
        // Each layout is drawn once through the sRGB transform and once with a null transform. Red
        // must come out red either way.
        for (void* t : {transform.get(), static_cast<void*>(nullptr)}) {
            for (const DisplayPixelLayout& layout : {kBgra, kRgb}) {
                std::vector<unsigned char> out(3 * 2 * layout.bytesPerPixel + 7, 0x55);
                RenderViewerPixels(1.0, image.GetRect(), image, t, out.data(), 3 * layout.bytesPerPixel, layout);
                for (int i = 0; i < 6; ++i) {
                    const unsigned char* px = &out[i * layout.bytesPerPixel];
                    // Allowing 254 and 1 leaves room for the colour transform to round by one
                    // step.
                    EXPECT_GE(px[layout.red], 254);
                    EXPECT_LE(px[layout.green], 1);
                    EXPECT_LE(px[layout.blue], 1);
                    if (layout.alpha >= 0) {
                        EXPECT_EQ(px[layout.alpha], 255);
                    }
                }
                EXPECT_EQ(out[3 * 2 * layout.bytesPerPixel], 0x55);  // nothing past the rows
            }
        }
    }
    cmsCloseProfile(srgb);
}

TEST(ViewerPixels, TransparentPixelsShowTheCheckerboard)
{
    Image image;
    image.Allocate(Rect{0, 0, 200, 3}, 8);
    // Alpha 0 everywhere, so only the checkerboard should show in the output.
    Fill(image, 255, 0, 0, 0);
    image.SetAlpha(true);
    struct Case {
        Rect region;
        double s;
        unsigned char first;
    } cases[] = {
        {{0, 0, 4, 1}, 1.0, 0x40},
        {{64, 0, 68, 1}, 1.0, 0xC0},   // 64 pixels right of the bounds' edge: the other grey
        {{128, 0, 130, 1}, 1.0, 0x40},
        {{32, 0, 36, 1}, 0.5, 0xC0},   // at half scale 32 pixels are 64 cells
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out(c.region.Width() * 4);
        RenderViewerPixels(c.s, c.region, image, nullptr, out.data(), std::int64_t(out.size()), kBgra);
        EXPECT_EQ(out[0], c.first) << c.region.x0;
        EXPECT_EQ(out[1], c.first);
        EXPECT_EQ(out[2], c.first);
        // Even over fully transparent pixels the output alpha is opaque.
        EXPECT_EQ(out[3], 255);
    }
    // Half transparent red over the dark square: (255 - 128) * 0x40 / 255 + 255 * 128 / 255.
    Fill(image, 255, 0, 0, 128);
    std::vector<unsigned char> out(4);
    // The buffer is one byte larger than the three-byte RGB pixel needs.
    RenderViewerPixels(1.0, Rect{0, 0, 1, 1}, image, nullptr, out.data(), 4, kRgb);
    // (127 * 64 + 255 * 128) / 255 = 40768 / 255, which truncates to 159.
    EXPECT_EQ(out[0], (127 * 0x40 + 255 * 128) / 255);
    // Green is 0 in the source, so only the dark square's share is left: 8128 / 255 truncates to
    // 31.
    EXPECT_EQ(out[1], 127 * 0x40 / 255);
}

TEST(ViewerPixels, GreyLabAndMissingProfilesFallBackToUnconvertedSamples)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const unsigned char junk[200] = {1, 2, 3};
    cmsHPROFILE broken = cmsOpenProfileFromMem(junk, sizeof junk);
    // The junk bytes do not parse, so the third profile tried below is null.
    EXPECT_EQ(broken, nullptr);

    ZintraTest::AppTestHost host;
    Image image(&host);
    image.Allocate(2, 1, 8);
    Fill(image, 10, 200, 30, 255);
    for (cmsHPROFILE profile : {grey, lab, broken}) {
        host.SetColorProfile(profile);  // the host owns and closes it
        std::shared_ptr<void> transform = host.GetDisplayTransform();
        // Neither a grey profile, a Lab profile nor a missing one yields a display transform.
        EXPECT_FALSE(transform);
        std::vector<unsigned char> out(8);
        RenderViewerPixels(1.0, image.GetRect(), image, transform.get(), out.data(), 8, kBgra);
        // With no transform, the BGRA output carries the source samples unchanged: red lands at
        // byte 2 and blue at byte 0.
        EXPECT_EQ(out[2], 10);
        EXPECT_EQ(out[1], 200);
        EXPECT_EQ(out[0], 30);
    }
}

TEST(ViewerPixels, TheDisplayTransformIsKeptUntilProfileOrIntentChange)
{
    ZintraTest::AppTestHost host;
    host.SetColorProfile(cmsCreate_sRGBProfile());
    std::shared_ptr<void> first = host.GetDisplayTransform();
    ASSERT_TRUE(first);
    // Asking twice without a change returns the same cached transform object.
    EXPECT_EQ(host.GetDisplayTransform(), first);
    host.perceptual = false;
    std::shared_ptr<void> second = host.GetDisplayTransform();
    EXPECT_NE(second, first);
    EXPECT_EQ(host.GetDisplayTransform(), second);
    // A newly set profile gives a new transform, even when it describes the same sRGB space.
    host.SetColorProfile(cmsCreate_sRGBProfile());
    EXPECT_NE(host.GetDisplayTransform(), second);
    host.SetColorProfile(nullptr);
    EXPECT_FALSE(host.GetDisplayTransform());
}
