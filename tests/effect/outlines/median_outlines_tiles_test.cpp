// High-quality median outlines rendered in tiles: each tile given its picture
// origin and the outline reach as margin gives the whole picture's bytes.
#include <gtest/gtest.h>

#include <string>

#include "effect/core/Colour.h"
#include "effect/outlines/MedianOutlines.h"
#include "tests/effect/outlines/OutlineTestImages.h"
#include "tests/effect/outlines/OverlayTestSupport.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using OverlayTest::Crop;
using ZintraTest::ScopedTestHost;

// A crop of a photograph's luma (a picture-like plane when the photographs
// are not there).
BytePlane PhotoCrop(int rows, int cols)
{
    if (const auto photo = ZintraTest::LoadTestPhoto("coffee.png"); photo && photo->height >= rows + 40 &&
                                                                     photo->width >= cols + 60)
        return Crop(Luma601Plane(*photo), 40, 60, rows, cols);
    return OverlayTest::PictureLike(rows, cols, 11);
}

BytePlane Tiled(const BytePlane& picture, int radius, int tile, int margin)
{
    return OverlayTest::RenderInTiles(
        picture.Rows(), picture.Cols(), tile, margin, [&](int top, int left, int height, int width) {
            const ByteImage part = OutlineTest::GreyImage(Crop(picture, top, left, height, width));
            return DetectMedianOutlines(radius, part, kOutlineHigh, {top, left}).channel[0];
        });
}

TEST(MedianOutlineTiles, TilesWithTheReachAsMarginEqualTheWholePicture)
{
    const int rows = OverlayTest::kSanitized ? 90 : 200, cols = OverlayTest::kSanitized ? 110 : 260;
    ScopedTestHost env(3);
    const BytePlane picture = PhotoCrop(rows, cols);
    for (int radius : {1, 3}) {
        const BytePlane whole =
            DetectMedianOutlines(radius, OutlineTest::GreyImage(BytePlane(picture)), kOutlineHigh).channel[0];
        for (int tile : {37, 128}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + " tile " + std::to_string(tile));
            EXPECT_TRUE(ZintraTest::PlanesEqual(Tiled(picture, radius, tile, MedianOutlineReach(radius, kOutlineHigh)),
                                                whole));
        }
    }
}

TEST(MedianOutlineTiles, TheTurnedPassReachesBeyondTheFilters)
{
    // With only the single pass's reach as margin the tiles show seams.
    ScopedTestHost env(2);
    const BytePlane picture = PhotoCrop(80, 90);
    const int radius = 2;
    const BytePlane whole =
        DetectMedianOutlines(radius, OutlineTest::GreyImage(BytePlane(picture)), kOutlineHigh).channel[0];
    EXPECT_FALSE(ZintraTest::PlanesEqual(Tiled(picture, radius, 23, MedianOutlineReach(radius, kOutlineFast)), whole));
}

}  // namespace
