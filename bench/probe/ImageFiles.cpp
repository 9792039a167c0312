/*
 * Loads image files into 8-bit planar images and writes byte and float planes and images back out,
 * all through FreeImage. Each entry point calls EnsureFreeImage before it touches FreeImage, so
 * the library is initialised once and deinitialised at program exit. Bitmaps are held in Dib, so
 * they are unloaded on every path out, including thrown errors. FreeImage keeps its rows
 * bottom-up, and RowOf turns a top-down row index into a scanline. Byte results are written as PNG
 * and float results as uncompressed TIFF.
 */
#include "bench/probe/ImageFiles.h"

#include "host/files/FileMetadata.h"
#include "host/files/FreeImageFiles.h"
#include "host/system/FreeImageHeader.h"

#include <memory>
#include <stdexcept>

namespace Probe {
namespace {

struct DibDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Dib = std::unique_ptr<FIBITMAP, DibDeleter>;

struct FreeImageLibrary {
    FreeImageLibrary() { FreeImage_Initialise(FALSE); }
    ~FreeImageLibrary() { FreeImage_DeInitialise(); }
};
void EnsureFreeImage()
{
    // A function-local static is constructed on the first call only, and destroyed at program
    // exit, which runs FreeImage_DeInitialise.
    static FreeImageLibrary library;
}

// FreeImage stores the bottom row first.
template <class T>
T* RowOf(FIBITMAP* dib, int y)
{
    // The row index is mirrored: with a height of 4, y = 0 reads scanline 3 and y = 3 reads
    // scanline 0.
    return reinterpret_cast<T*>(FreeImage_GetScanLine(dib, int(FreeImage_GetHeight(dib)) - 1 - y));
}

// A JPEG turned upright by its EXIF orientation (read through Exiv2).
Dib Upright(Dib dib, const std::string& path)
{
    // reset unloads the old bitmap and keeps the rotated copy. If the rotation returns null, dib
    // becomes null, and the null check in LoadImage then throws "cannot read".
    const auto turned = [&dib](int angle) { dib.reset(FreeImage_Rotate(dib.get(), angle)); };
    // Orientations 2 to 8 are undone by flips, turns or both. Orientation 1, a missing tag or any
    // other value leaves the bitmap as decoded.
    switch (QV::Host::Files::FileMetadata::Read(path).Orientation()) {
    case 2:
        FreeImage_FlipHorizontal(dib.get());
        break;
    case 3:
        turned(180);
        break;
    case 4:
        FreeImage_FlipVertical(dib.get());
        break;
    case 5:
        turned(90);
        FreeImage_FlipVertical(dib.get());
        break;
    case 6:
        turned(-90);
        break;
    case 7:
        turned(-90);
        FreeImage_FlipVertical(dib.get());
        break;
    case 8:
        turned(90);
        break;
    default:
        break;
    }
    return dib;
}

// Callers pass their allocation result unchecked, so a null bitmap is reported here as out of
// memory, before anything is written.
void Save(FIBITMAP* dib, FREE_IMAGE_FORMAT format, const std::string& path, int flags)
{
    if (!dib)
        throw std::runtime_error("out of memory for the output image");
    if (!FreeImage_Save(format, dib, path.c_str(), flags))
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

Effect::ByteImage LoadImage(const std::string& path)
{
    EnsureFreeImage();
    const FREE_IMAGE_FORMAT format = QV::Host::Files::DetectFormat(path);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        throw std::runtime_error("cannot read " + path + ": not an image file FreeImage can read");
    // The application's reader: FreeImage's own is not safe with a TIFF's
    // EXIF beside its profile.
    Dib raw(QV::Host::Files::LoadBitmap(format, path, 0));
    // Only JPEGs are turned upright. Other formats keep the orientation they were decoded with.
    if (raw && format == FIF_JPEG)
        raw = Upright(std::move(raw), path);
    if (!raw)
        throw std::runtime_error("cannot read " + path);
    // Only a minimum-is-black standard bitmap of at most 16 bits per pixel becomes one grey
    // channel. Any other layout is converted to 24-bit RGB.
    const bool grey = FreeImage_GetColorType(raw.get()) == FIC_MINISBLACK && FreeImage_GetBPP(raw.get()) <= 16 &&
                      FreeImage_GetImageType(raw.get()) == FIT_BITMAP;
    // The conversion returns a new bitmap, so raw is unloaded separately when it leaves scope.
    Dib dib(grey ? FreeImage_ConvertToGreyscale(raw.get()) : FreeImage_ConvertTo24Bits(raw.get()));
    if (!dib)
        throw std::runtime_error("cannot convert " + path + " to 8-bit samples");
    const int w = int(FreeImage_GetWidth(dib.get())), h = int(FreeImage_GetHeight(dib.get()));
    Effect::ByteImage img(grey ? "L" : "RGB", w, h);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = RowOf<BYTE>(dib.get(), y);
        if (grey) {
            std::copy(row, row + w, img.channel[0].Row(y));
            continue;
        }
        unsigned char* r = img.channel[0].Row(y);
        unsigned char* g = img.channel[1].Row(y);
        unsigned char* b = img.channel[2].Row(y);
        for (int x = 0; x < w; ++x) {
            // The FI_RGBA_* offsets give the byte order inside a pixel, so the channels land
            // correctly whatever order FreeImage stores. Indexing stays within one scanline, so
            // row padding is never read.
            r[x] = row[3 * x + FI_RGBA_RED];
            g[x] = row[3 * x + FI_RGBA_GREEN];
            b[x] = row[3 * x + FI_RGBA_BLUE];
        }
    }
    return img;
}

void SavePlane(const Effect::BytePlane& plane, const std::string& path)
{
    EnsureFreeImage();
    // An 8-bit bitmap uses a palette. Filling it with an identity grey ramp makes each byte stand
    // for its own grey level.
    Dib dib(FreeImage_Allocate(plane.Cols(), plane.Rows(), 8));
    if (dib) {
        RGBQUAD* pal = FreeImage_GetPalette(dib.get());
        for (int i = 0; i < 256; ++i)
            pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
        for (int y = 0; y < plane.Rows(); ++y)
            std::copy(plane.Row(y), plane.Row(y) + plane.Cols(), RowOf<BYTE>(dib.get(), y));
    }
    // If the allocation failed, the null bitmap reaches Save, which throws.
    Save(dib.get(), FIF_PNG, path, 0);
}

void SaveImage(const Effect::ByteImage& image, const std::string& path)
{
    // A one-channel image goes to SavePlane. Any other count has channels 0 to 2 read as red,
    // green and blue.
    if (image.channelCount == 1)
        return SavePlane(image.channel[0], path);
    EnsureFreeImage();
    Dib dib(FreeImage_Allocate(image.width, image.height, 24));
    if (dib) {
        for (int y = 0; y < image.height; ++y) {
            BYTE* row = RowOf<BYTE>(dib.get(), y);
            for (int x = 0; x < image.width; ++x) {
                row[3 * x + FI_RGBA_RED] = image.channel[0].Row(y)[x];
                row[3 * x + FI_RGBA_GREEN] = image.channel[1].Row(y)[x];
                row[3 * x + FI_RGBA_BLUE] = image.channel[2].Row(y)[x];
            }
        }
    }
    Save(dib.get(), FIF_PNG, path, 0);
}

void SaveFloatPlane(const Effect::FloatPlane& plane, const std::string& path)
{
    EnsureFreeImage();
    // FIT_FLOAT holds one 32-bit float per pixel, so the values are written as they are, without
    // being scaled to bytes.
    Dib dib(FreeImage_AllocateT(FIT_FLOAT, plane.Cols(), plane.Rows()));
    if (dib)
        for (int y = 0; y < plane.Rows(); ++y)
            std::copy(plane.Row(y), plane.Row(y) + plane.Cols(), RowOf<float>(dib.get(), y));
    Save(dib.get(), FIF_TIFF, path, TIFF_NONE);
}

void SaveFloatImage(const Effect::FloatImage& image, const std::string& path)
{
    if (image.channelCount == 1)
        return SaveFloatPlane(image.channel[0], path);
    // Only one- or three-channel images are accepted here, because the RGBF bitmap below takes
    // exactly three floats per pixel.
    if (image.channelCount != 3)
        throw std::runtime_error("only one- and three-channel float images can be written");
    EnsureFreeImage();
    Dib dib(FreeImage_AllocateT(FIT_RGBF, image.width, image.height));
    if (dib) {
        for (int y = 0; y < image.height; ++y) {
            FIRGBF* row = RowOf<FIRGBF>(dib.get(), y);
            for (int x = 0; x < image.width; ++x)
                row[x] = FIRGBF{image.channel[0].Row(y)[x], image.channel[1].Row(y)[x], image.channel[2].Row(y)[x]};
        }
    }
    Save(dib.get(), FIF_TIFF, path, TIFF_NONE);
}

}  // namespace Probe
