// High-quality median outlines rendered in tiles: each tile given its picture
// origin and the outline reach as margin gives the whole picture's bytes.
#include <gtest/gtest.h>

#include <algorithm>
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
BytePlane PhotoCrop(const char* name, int top, int left, int rows, int cols)
{
    if (const auto photo = ZintraTest::LoadTestPhoto(name);
        photo && photo->height >= top + rows && photo->width >= left + cols)
        return Crop(Luma601Plane(*photo), top, left, rows, cols);
    return OverlayTest::PictureLike(rows, cols, 11);
}

BytePlane Tiled(const BytePlane& picture, int radius, int tile, int margin)
{
    return OverlayTest::RenderInTiles(
        picture.Rows(), picture.Cols(), tile, margin, [&](int top, int left, int height, int width) {
            const ByteImage part = OutlineTest::GreyImage(Crop(picture, top, left, height, width));
            return DetectMedianOutlines(radius, part, kOutlineHigh, {top, left, picture.Rows(), picture.Cols()})
                .channel[0];
        });
}

// Tiles of every size, among them one wider than the tile of the final
// render, so that the picture's right part is a tile of its own.
TEST(MedianOutlineTiles, TilesWithTheReachAsMarginEqualTheWholePicture)
{
    const int rows = OverlayTest::kSanitized ? 90 : 200, cols = OverlayTest::kSanitized ? 1060 : 1300;
    ScopedTestHost env(3);
    const BytePlane picture = PhotoCrop("retina.jpg", 300, 40, rows, cols);
    for (int radius : {1, 3}) {
        const BytePlane whole =
            DetectMedianOutlines(radius, OutlineTest::GreyImage(BytePlane(picture)), kOutlineHigh).channel[0];
        for (int tile : {37, 128, 1024}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + " tile " + std::to_string(tile));
            EXPECT_TRUE(ZintraTest::PlanesEqual(Tiled(picture, radius, tile, MedianOutlineReach(radius, kOutlineHigh)),
                                                whole));
        }
    }
}

// Parts of a picture lying anywhere in it, near its corners and edges too,
// each with the reach as margin: the kept part is the whole picture's.
TEST(MedianOutlineTiles, PartsAnywhereInThePictureGetTheWholePicturesValues)
{
    ScopedTestHost env(2);
    const BytePlane picture = PhotoCrop("coffee.png", 40, 60, 120, 150);
    const int radius = 2, reach = MedianOutlineReach(radius, kOutlineHigh);
    const BytePlane whole =
        DetectMedianOutlines(radius, OutlineTest::GreyImage(BytePlane(picture)), kOutlineHigh).channel[0];
    // Kept rectangles: top, left, rows, cols.
    const int parts[][4] = {{0, 0, 5, 7}, {1, 130, 20, 20}, {2, 3, 40, 53}, {37, 101, 30, 49}, {100, 0, 20, 150},
                            {60, 60, 1, 1}, {119, 149, 1, 1}};
    for (const auto& k : parts) {
        SCOPED_TRACE(std::to_string(k[0]) + ", " + std::to_string(k[1]));
        const int y0 = std::max(0, k[0] - reach), x0 = std::max(0, k[1] - reach);
        const int y1 = std::min(picture.Rows(), k[0] + k[2] + reach), x1 = std::min(picture.Cols(), k[1] + k[3] + reach);
        const BytePlane out =
            DetectMedianOutlines(radius, OutlineTest::GreyImage(Crop(picture, y0, x0, y1 - y0, x1 - x0)), kOutlineHigh,
                                 {y0, x0, picture.Rows(), picture.Cols()})
                .channel[0];
        EXPECT_TRUE(ZintraTest::PlanesEqual(Crop(out, k[0] - y0, k[1] - x0, k[2], k[3]),
                                            Crop(whole, k[0], k[1], k[2], k[3])));
    }
}

TEST(MedianOutlineTiles, TheTurnedPassReachesBeyondTheFilters)
{
    // With only the single pass's reach as margin the tiles show seams.
    ScopedTestHost env(2);
    const BytePlane picture = PhotoCrop("coffee.png", 40, 60, 80, 90);
    const int radius = 2;
    const BytePlane whole =
        DetectMedianOutlines(radius, OutlineTest::GreyImage(BytePlane(picture)), kOutlineHigh).channel[0];
    EXPECT_FALSE(ZintraTest::PlanesEqual(Tiled(picture, radius, 23, MedianOutlineReach(radius, kOutlineFast)), whole));
}

}  // namespace
