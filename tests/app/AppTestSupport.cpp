/*
 * Carries out the test helpers declared in the header: temporary folders for each test, a check
 * for the test photographs, pictures built from those photographs through FreeImage, and the
 * bridges between FreeImage bitmaps, files and host images. A test usually makes a picture with
 * MakePicture and writes it into a TempFolder with SaveBitmap. It then reads the picture back
 * through a host with LoadInto, or copies it straight in with FromBitmap. RenderTiled renders it
 * tile by tile, and Samples flattens the result for a byte-by-byte comparison.
 */
#include "AppTestSupport.h"

#include <atomic>
#include <cstring>

#include <unistd.h>

namespace ZintraAppTest {

TempFolder::TempFolder()
{
    // The counter is shared by every TempFolder in the process, and together with the process id
    // it gives each folder its own name, even when one test makes two folders or separate test
    // processes run at once.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zintra-app-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps remove_all from throwing inside a destructor, so a folder that
    // cannot be removed is left behind without a failure.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool HavePhotos(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(Photos() / name, ec))
            return false;
    }
    return true;
}

QV::Host::Files::Bitmap MakePicture(const std::string& photo, int width, int height, bool alpha)
{
    const std::string path = (Photos() / photo).string();
    // The file type is taken from the file's contents at offset 0; an unreadable file gives an
    // empty bitmap, which fails the expectation and returns an empty result.
    QV::Host::Files::Bitmap loaded(FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
    EXPECT_TRUE(loaded) << path;
    if (!loaded)
        return {};
    QV::Host::Files::Bitmap rgb(FreeImage_ConvertTo24Bits(loaded.get()));
    QV::Host::Files::Bitmap scaled(FreeImage_Rescale(rgb.get(), width, height, FILTER_BILINEAR));
    if (!alpha)
        return scaled;
    QV::Host::Files::Bitmap rgba(FreeImage_ConvertTo32Bits(scaled.get()));
    // Each pixel gets alpha (7x + 3y) mod 256, so alpha depends on position; for example, pixel
    // (10, 2) gets 70 + 6 = 76.
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(rgba.get(), y);
        for (int x = 0; x < width; ++x)
            line[x * 4 + FI_RGBA_ALPHA] = static_cast<BYTE>((x * 7 + y * 3) % 256);
    }
    return rgba;
}

void SaveBitmap(FIBITMAP* bitmap, const std::filesystem::path& path)
{
    const std::string p = path.string();
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(p.c_str());
    // TIFF is written with LZW and JPEG at good quality; every other format is saved with flags 0.
    const int flags = fif == FIF_TIFF ? TIFF_LZW : fif == FIF_JPEG ? JPEG_QUALITYGOOD : 0;
    ASSERT_TRUE(FreeImage_Save(fif, bitmap, p.c_str(), flags)) << p;
}

void LoadInto(Image& image, QV::Host::App::Host& host, const std::filesystem::path& path)
{
    host.AddFile(wxString::FromUTF8(path.string()));
    // AddFile appends, so the new file sits at FileCount() - 1; LoadFile is given that position
    // plus 2.
    image.LoadFile(std::int64_t(host.FileCount() - 1) + 2, 1.0f, true);
}

void FromBitmap(Image& image, FIBITMAP* bitmap)
{
    const int w = int(FreeImage_GetWidth(bitmap)), h = int(FreeImage_GetHeight(bitmap));
    // Bytes per pixel: 3 for the 24-bit bitmaps and 4 for the 32-bit ones that MakePicture
    // produces.
    const int bpp = int(FreeImage_GetBPP(bitmap)) / 8;
    image.Allocate(w, h, 8);
    image.SetAlpha(bpp == 4);
    for (int y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, h - 1 - y);
        unsigned char* row = image.Row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = line[x * bpp + FI_RGBA_RED];
            row[x * 4 + 1] = line[x * bpp + FI_RGBA_GREEN];
            row[x * 4 + 2] = line[x * bpp + FI_RGBA_BLUE];
            // A 24-bit source has no alpha, so every pixel gets full opacity, 255.
            row[x * 4 + 3] = bpp == 4 ? line[x * bpp + FI_RGBA_ALPHA] : 255;
        }
    }
}

void RenderTiled(TestHost& host, const Image& source, Image& result, int tile)
{
    // The result starts as a copy of the source, so it has the source's format and rectangle
    // before any tile is rendered into it.
    result.CopyFormat(source);
    result.CopyPixels(source);
    Image scratch(&host);
    const Rect r = source.GetRect();
    // Tiles step by `tile` from the rectangle's origin, and each is clipped to the rectangle; a
    // picture 250 wide with tile 100 gives tiles 100, 100 and 50 wide.
    for (std::int32_t y = r.y0; y < r.y1; y += tile)
        for (std::int32_t x = r.x0; x < r.x1; x += tile) {
            Image view(&host);
            view.View(result, Rect{x, y, std::min(x + tile, r.x1), std::min(y + tile, r.y1)});
            // One scratch image serves every tile; the const_cast is there because RenderTile
            // takes the source by non-const reference.
            host.RenderTile(host.Set(), const_cast<Image&>(source), view, scratch, nullptr);
        }
}

std::vector<unsigned char> Samples(const Image& image)
{
    std::vector<unsigned char> out;
    // Each row keeps only Width() * PixelBytes() bytes, so any row padding stays out of the
    // comparison.
    const std::size_t rowBytes = std::size_t(image.Width() * image.PixelBytes());
    for (std::int64_t y = image.GetRect().y0; y < image.GetRect().y1; ++y)
        out.insert(out.end(), image.Row(y), image.Row(y) + rowBytes);
    return out;
}

}  // namespace ZintraAppTest
