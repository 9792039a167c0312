/*
 * Writes PNG and TIFF fixture files with libpng and libtiff, filling kFixtureWidth by
 * kFixtureHeight pixels from FixturePixel. A caller's callback can set extra chunks or tags before
 * the pixels are written. The Describe functions open such a file and return whatever string their
 * callback builds from the library handles, or "unreadable" when the file cannot be opened.
 */
#include "NoteFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "FileFixtures.h"

namespace ZintraTest {

namespace {

// This deleter lets the unique_ptr close the FILE on every way out of a function, including a
// throw.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void WritePng(const std::filesystem::path& path, int colourType, int depth,
              const std::function<void(png_structp, png_infop)>& chunks)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns nonzero when a later libpng error longjmps back here. The structs are then
    // destroyed and the throw still closes the file, which is owned in this frame.
    if (!file || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kFixtureWidth, kFixtureHeight, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The callback runs after IHDR and before png_write_info, so the chunks it sets are written
    // ahead of the image data.
    chunks(png, info);
    png_write_info(png, info);
    // Only an RGB colour type gets three channels. Every other colour type is written as one
    // channel that takes the green sample.
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // The row size is width times channels times depth over 8. For example, 4 pixels of 16-bit RGB
    // take 4 * 3 * 16 / 8 = 24 bytes.
    std::vector<png_byte> row(std::size_t(kFixtureWidth * channels * depth / 8));
    for (int y = 0; y < kFixtureHeight; ++y) {
        std::size_t at = 0;
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            const std::uint16_t rgb[3] = {p.r, p.g, p.b};
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t v = channels == 1 ? p.g : rgb[c];
                // The high byte goes first, as PNG stores samples. At depth 8 only that top byte
                // of the 16-bit sample is kept.
                row[at++] = png_byte(v >> 8);
                if (depth == 16)
                    row[at++] = png_byte(v & 0xFF);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

std::string DescribePng(const std::filesystem::path& path,
                        const std::function<std::string(png_structp, png_infop)>& describe)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!file || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "unreadable";
    }
    png_init_io(png, file.get());
    // The identity transform reads the whole file unchanged, so describe sees the header and
    // chunks as stored.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    std::string description = describe(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return description;
}

void WriteTiff(const std::filesystem::path& path, const std::function<void(TIFF*)>& tags)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write fixture " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kFixtureHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kFixtureHeight);
    // The tags callback runs after the baseline fields, so it can add tags or override them.
    tags(tiff);
    std::vector<unsigned char> row(std::size_t(kFixtureWidth * 3));
    for (int y = 0; y < kFixtureHeight; ++y) {
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            // Each 16-bit sample keeps only its top byte, to fit the 8 bits per sample set above.
            row[std::size_t(x * 3)] = static_cast<unsigned char>(p.r >> 8);
            row[std::size_t(x * 3 + 1)] = static_cast<unsigned char>(p.g >> 8);
            row[std::size_t(x * 3 + 2)] = static_cast<unsigned char>(p.b >> 8);
        }
        // All rows go into the one strip set by ROWSPERSTRIP, as sample plane 0 of the contiguous
        // layout.
        TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(tiff);
}

std::string DescribeTiff(const std::filesystem::path& path, const std::function<std::string(TIFF*)>& describe)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return "unreadable";
    std::string description = describe(tiff);
    // The handle is closed once describe returns, so describe must not keep it.
    TIFFClose(tiff);
    return description;
}

}  // namespace ZintraTest
