#pragma once
// The test photographs as 8-bit effect images ("RGB", or "L" for a grey
// file), read through FreeImage from the folder in ZINTRA_PHOTOS.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "effect/core/EffectImage.h"
#include "host/system/FreeImageHeader.h"
#include "tests/support/RandomPlanes.h"

namespace ZintraTest {

// None when the folder or the file is missing.
inline std::optional<Effect::ByteImage> LoadTestPhoto(const std::string& name)
{
    struct Library {
        Library() { FreeImage_Initialise(FALSE); }
        ~Library() { FreeImage_DeInitialise(); }
    };
    static Library library;
    const char* dir = std::getenv("ZINTRA_PHOTOS");
    if (!dir)
        return std::nullopt;
    const std::string path = std::string(dir) + "/" + name;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        return std::nullopt;
    auto unload = [](FIBITMAP* d) { FreeImage_Unload(d); };
    std::unique_ptr<FIBITMAP, decltype(unload)> raw(FreeImage_Load(format, path.c_str(), 0), unload);
    if (!raw)
        return std::nullopt;
    const bool grey = FreeImage_GetColorType(raw.get()) == FIC_MINISBLACK && FreeImage_GetBPP(raw.get()) == 8;
    std::unique_ptr<FIBITMAP, decltype(unload)> dib(
        grey ? FreeImage_ConvertToGreyscale(raw.get()) : FreeImage_ConvertTo24Bits(raw.get()), unload);
    if (!dib)
        return std::nullopt;
    const int w = int(FreeImage_GetWidth(dib.get())), h = int(FreeImage_GetHeight(dib.get()));
    Effect::ByteImage img(grey ? "L" : "RGB", w, h);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib.get(), h - 1 - y);  // bottom row first
        for (int x = 0; x < w; ++x) {
            if (grey) {
                img.channel[0](y, x) = row[x];
                continue;
            }
            img.channel[0](y, x) = row[3 * x + FI_RGBA_RED];
            img.channel[1](y, x) = row[3 * x + FI_RGBA_GREEN];
            img.channel[2](y, x) = row[3 * x + FI_RGBA_BLUE];
        }
    }
    return img;
}

// Rows [y0, y1) and columns [x0, x1) of an image, as a new image.
inline Effect::ByteImage CropImage(const Effect::ByteImage& img, int y0, int y1, int x0, int x1)
{
    Effect::ByteImage out(img.mode, x1 - x0, y1 - y0);
    for (int c = 0; c < img.channelCount; ++c)
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                out.channel[std::size_t(c)](y - y0, x - x0) = img.channel[std::size_t(c)](y, x);
    return out;
}

// A random 8-bit image of the mode ("RGB" or "L").
inline Effect::ByteImage RandomImage(const std::string& mode, int width, int height, std::uint32_t seed, int lo = 0,
                                     int hi = 255)
{
    Effect::ByteImage img(mode, width, height);
    for (int c = 0; c < img.channelCount; ++c)
        img.channel[std::size_t(c)] = RandomBytePlane(height, width, seed + std::uint32_t(c) * 7919u, lo, hi);
    return img;
}

}  // namespace ZintraTest
