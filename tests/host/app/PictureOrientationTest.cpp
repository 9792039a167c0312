// A picture shown by its EXIF orientation: the turned pixels, and the
// regions and points mapped between the file and the picture as shown.
#include <gtest/gtest.h>

#include <string>

#include <exiv2/exiv2.hpp>

#include "tests/host/files/FileFixtures.h"
#include "TestAppHost.h"
#include "host/app/Image.h"
#include "host/app/PictureOrientation.h"
#include "tests/host/system/TempFolder.h"

using namespace QV::Host::App;
using QV::Host::Files::Bitmap;

namespace {

// A 3 x 2 picture whose pixels are the letters A to F, row by row.
void LetterPicture(Image& image, const Rect& frame)
{
    image.Allocate(frame, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = image.Pixel(frame.x0 + x, frame.y0 + y);
            p[0] = static_cast<unsigned char>('A' + y * 3 + x);
            p[1] = p[2] = p[3] = 0;
        }
}

// The shown picture's letters, row by row, rows separated by '/'.
std::string Letters(const Image& image)
{
    std::string text;
    const Rect& r = image.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        if (y > r.y0)
            text += '/';
        for (std::int64_t x = r.x0; x < r.x1; ++x)
            text += static_cast<char>(image.Pixel(x, y)[0]);
    }
    return text;
}

// What a photo viewer shows of ABC/DEF for each orientation.
struct Shown {
    int orientation;
    const char* letters;
};
constexpr Shown kShown[] = {
    {1, "ABC/DEF"},       // as stored
    {2, "CBA/FED"},       // mirrored left to right
    {3, "FED/CBA"},       // half a turn
    {4, "DEF/ABC"},       // mirrored top to bottom
    {5, "AD/BE/CF"},      // rows become columns
    {6, "DA/EB/FC"},      // a quarter turn clockwise
    {7, "FC/EB/DA"},      // rows become columns, half a turn
    {8, "CF/BE/AD"},      // a quarter turn anticlockwise
};

}  // namespace

TEST(PictureOrientation, EachOrientationShowsAsPhotoViewersShowIt)
{
    for (const Rect frame : {Rect{0, 0, 3, 2}, Rect{10, 20, 13, 22}}) {
        Image picture;
        LetterPicture(picture, frame);
        for (const Shown& c : kShown) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) + " frame at " + std::to_string(frame.x0));
            Image shown;
            TurnForDisplay(picture, frame, c.orientation, shown);
            EXPECT_EQ(Letters(shown), c.letters);
            EXPECT_EQ(shown.GetBounds(), ShownFrame(frame, c.orientation));
            EXPECT_EQ(shown.GetRect(), shown.GetBounds());
            // Each shown pixel maps back to the file pixel it shows, and on.
            const Rect& r = shown.GetRect();
            for (std::int64_t y = r.y0; y < r.y1; ++y)
                for (std::int64_t x = r.x0; x < r.x1; ++x) {
                    std::int64_t fx, fy, sx, sy;
                    FilePoint(x, y, c.orientation, frame, fx, fy);
                    ASSERT_EQ(picture.Pixel(fx, fy)[0], shown.Pixel(x, y)[0]) << x << "," << y;
                    ShownPoint(fx, fy, c.orientation, frame, sx, sy);
                    EXPECT_EQ(sx, x);
                    EXPECT_EQ(sy, y);
                }
            // Every region of the file turns into the part of the whole shown
            // picture that holds its pixels, and maps back to itself.
            for (int x0 = 0; x0 < 3; ++x0)
                for (int x1 = x0 + 1; x1 <= 3; ++x1)
                    for (int y0 = 0; y0 < 2; ++y0)
                        for (int y1 = y0 + 1; y1 <= 2; ++y1) {
                            const Rect region{frame.x0 + x0, frame.y0 + y0, frame.x0 + x1, frame.y0 + y1};
                            const Rect onScreen = ShownRegion(region, c.orientation, frame);
                            EXPECT_EQ(FileRegion(onScreen, c.orientation, frame), region);
                            Image part;
                            TurnForDisplay(picture, region, c.orientation, part);
                            ASSERT_EQ(part.GetRect(), onScreen);
                            for (std::int64_t y = onScreen.y0; y < onScreen.y1; ++y)
                                for (std::int64_t x = onScreen.x0; x < onScreen.x1; ++x)
                                    ASSERT_EQ(part.Pixel(x, y)[0], shown.Pixel(x, y)[0]);
                        }
        }
    }
    // A region outside the picture gives nothing; an unknown orientation is none.
    Image picture, shown;
    LetterPicture(picture, Rect{0, 0, 3, 2});
    TurnForDisplay(picture, Rect{5, 5, 9, 9}, 6, shown);
    EXPECT_EQ(shown.Origin(), nullptr);
    TurnForDisplay(picture, Rect{0, 0, 3, 2}, 9, shown);
    EXPECT_EQ(Letters(shown), "ABC/DEF");
}

// The host reads the current file's orientation (1 without one, and for a
// file that cannot be read), fits the picture as shown, and forgets both
// when another file becomes current.
TEST(PictureOrientation, HostFitsThePictureAsShown)
{
    ZintraTest::TempFolder folder;
    const auto turned = folder / "turned.jpg";
    const auto plain = folder / "plain.png";
    const Bitmap landscape(FreeImage_Allocate(400, 300, 24));
    ZintraTest::SaveBitmap(landscape.get(), FIF_JPEG, turned);
    ZintraTest::SaveBitmap(landscape.get(), FIF_PNG, plain);
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(turned.string());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = std::uint16_t(6);
        image->writeMetadata();
    }
    ZintraTest::AppTestHost host;
    for (const auto& path : {turned, plain, folder / "missing.jpg"})
        host.AddFile(wxString::FromUTF8(path.string()));
    host.InitParameterSets();
    const Rect wide{0, 0, 800, 400};
    EXPECT_EQ(host.GetImageOrientation(), 6);
    EXPECT_FLOAT_EQ(host.GetFitScale(wide), 1.0f) << "300 x 400 as shown in 800 x 400";
    host.SelectFile(1);
    EXPECT_EQ(host.GetImageOrientation(), 1);
    EXPECT_FLOAT_EQ(host.GetFitScale(wide), 400.0f / 300.0f);
    host.SelectFile(2);
    EXPECT_EQ(host.GetImageOrientation(), 1);
}
