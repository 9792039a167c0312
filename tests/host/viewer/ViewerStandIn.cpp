/*
 * Implements the counting host's tile render: each target rectangle is recorded under a mutex, and
 * every target pixel is filled from the source through Expected using the set's float parameter 1.
 * Also provides helpers that write a known gradient as a PNG, and as a TIFF copy tagged with an
 * EXIF orientation.
 */
#include "ViewerStandIn.h"

#include <exiv2/exiv2.hpp>

#include "host/files/FreeImageFiles.h"

namespace ZintraTest {

using QV::Host::App::Image;

void CountingHost::RenderTile(QV::Host::Param::Parameters& set, Image& source, Image& target, Image&, Image**)
{
    // The hook runs before the tile is recorded, so a hook that throws leaves no entry in tiles.
    if (onTile)
        onTile(set);
    {
        std::lock_guard<std::mutex> hold(tileMutex);
        tiles.push_back(target.GetRect());
    }
    const double strength = set.GetFloat(1);
    const QV::Host::App::Rect& r = target.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        // One tick before each row lets a cancel be noticed between rows.
        Tick(0, 0, 0);
        for (std::int64_t x = r.x0; x < r.x1; ++x) {
            const unsigned char* s = source.Pixel(x, y);
            unsigned char* t = target.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                t[c] = Expected(s[c], strength);
            t[3] = 255;
        }
    }
}

unsigned char GradientSample(int x, int y, int c)
{
    // The result is truncated to a byte. For example, x 40, y 0, channel 0 gives 280, stored as
    // 24.
    return static_cast<unsigned char>(c == 0 ? x * 7 + y : c == 1 ? y * 5 + x * 3 : (x ^ y) * 11);
}

std::filesystem::path WriteGradientPng(const std::filesystem::path& folder, int width, int height)
{
    QV::Host::Files::Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        // FreeImage rows run bottom-up.
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + FI_RGBA_RED] = GradientSample(x, y, 0);
            row[x * 3 + FI_RGBA_GREEN] = GradientSample(x, y, 1);
            row[x * 3 + FI_RGBA_BLUE] = GradientSample(x, y, 2);
        }
    }
    // The file name is fixed, so a later call in the same folder overwrites the file.
    const std::filesystem::path path = folder / "viewer_gradient.png";
    FreeImage_Save(FIF_PNG, bitmap.get(), path.string().c_str(), 0);
    return path;
}

std::filesystem::path WriteTurnedGradientTiff(const std::filesystem::path& folder, int width, int height,
                                              int orientation)
{
    // The TIFF is made from the PNG read back, so it holds the same unturned pixels. The
    // orientation is added only as metadata.
    const auto png = WriteGradientPng(folder, width, height);
    const QV::Host::Files::Bitmap bitmap(FreeImage_Load(FIF_PNG, png.c_str(), 0));
    const auto path = folder / "turned_gradient.tif";
    FreeImage_Save(FIF_TIFF, bitmap.get(), path.c_str(), TIFF_LZW);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
    image->writeMetadata();
    return path;
}

}  // namespace ZintraTest
