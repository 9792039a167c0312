// The default look on real photographs, written to PNG files in the build's
// artefact folder for a person to review: Flat Shaded High at its default
// settings, then black Comic lines at theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "effect/core/Colour.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/ToneMasks.h"
#include "effect/paint/FlatShaded.h"
#include "host/system/FreeImageHeader.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TestHost.h"

using namespace Effect;

namespace {

bool SavePng(const ByteImage& img, const std::string& path)
{
    auto unload = [](FIBITMAP* d) { FreeImage_Unload(d); };
    std::unique_ptr<FIBITMAP, decltype(unload)> dib(FreeImage_Allocate(img.width, img.height, 24), unload);
    if (!dib)
        return false;
    for (int y = 0; y < img.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), img.height - 1 - y);
        for (int x = 0; x < img.width; ++x) {
            const bool rgb = img.channelCount >= 3;
            row[3 * x + FI_RGBA_RED] = img.channel[0](y, x);
            row[3 * x + FI_RGBA_GREEN] = img.channel[rgb ? 1 : 0](y, x);
            row[3 * x + FI_RGBA_BLUE] = img.channel[rgb ? 2 : 0](y, x);
        }
    }
    return FreeImage_Save(FIF_PNG, dib.get(), path.c_str(), 0) != 0;
}

// Black Comic lines at the default settings (sensitivity 60 %, strength
// 60 %, thickness 2, antialias 100 %, High quality), drawn from the photo
// itself: the tone curve before the detection needs the prepare pass's
// brightness statistics, which a single picture here does not go through.
ByteImage WithComicLines(const ByteImage& painted, const ByteImage& photo)
{
    const float a = 1.0f - 0.6f;
    const float threshold = a * 340.0f;  // a below 0.5
    const float scale = std::pow(10.0f, 0.6f * 2.0f);
    const ByteImage lines = DetectMedianOutlines(2, photo, kOutlineHigh);
    const ByteImage mask = ThresholdAfterMedian(scale, threshold, lines);
    const ByteImage dark = ApplyMaskDarken(painted, mask, 1.0f);
    return ApplyMaskAntialiased(painted, SmoothBinomial(1, mask.channel[0]), dark, 1.0f);
}

}  // namespace

TEST(DefaultLook, FlatShadedHighWithComicLinesOnPhotos)
{
    ZintraTest::ScopedTestHost h(4);
    bool any = false;
    for (const char* name : {"coffee.png", "chelsea.png"}) {
        const auto photo = ZintraTest::LoadTestPhoto(name);
        if (!photo)
            continue;
        any = true;
        const ByteImage painted = FlatShadedHigh(10, 20, 1.0f, *photo);
        ASSERT_EQ(painted.mode, "RGB");
        ASSERT_EQ(painted.width, photo->width);
        ASSERT_EQ(painted.height, photo->height);
        const ByteImage look = WithComicLines(painted, *photo);
        const std::string path = ZintraTest::ArtefactPath(std::string("default_look_") + name).string();
        ASSERT_TRUE(SavePng(look, path)) << path;
        std::printf("wrote %s\n", path.c_str());
        // The painting flattens: the luma's total variation along the rows
        // drops well below the photo's.
        const BytePlane before = Luma709Plane(*photo), after = Luma709Plane(painted);
        long long photoVariation = 0, paintedVariation = 0;
        for (int y = 0; y < photo->height; ++y)
            for (int x = 1; x < photo->width; ++x) {
                photoVariation += std::abs(before(y, x) - before(y, x - 1));
                paintedVariation += std::abs(after(y, x) - after(y, x - 1));
            }
        std::printf("%s: luma variation %lld, painted %lld\n", name, photoVariation, paintedVariation);
        EXPECT_LT(paintedVariation * 3, photoVariation * 2) << name;
    }
    if (!any)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
}
