/*
 * Builds the pictures the file loader and saver tests read, and reads pixels and TIFF fields back
 * from what they write. FixturePixel gives the standard colours: MakeFixture writes them into
 * FreeImage bitmaps of each pixel type, and WriteOpaqueRgbaPng and WriteJpeg encode them through
 * libpng and libjpeg. PixelOf reads a pixel back, with y counted from the top as the writers count
 * it. Other forms go around FreeImage: PngPicture with StoredRow describes a PNG sample by sample,
 * libtiff writes the grey TIFFs, and WritePsd builds a Photoshop file byte by byte from PsdSample,
 * PsdInk and PsdAlpha. The TIFF helpers find, read or patch entries of a file's first directory in
 * memory, so a test can alter what a saver wrote.
 */
#include "FileFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "host/files/FreeImageSaving.h"

namespace ZintraTest {

Rgba16 FixturePixel(int x, int y)
{
    // The top-left 8x8 block is opaque pure red; outside it every channel rises with x or y.
    if (x < 8 && y < 8)
        return {65535, 0, 0, 65535};
    // Each 8-bit level is spread to 16 bits by multiplying by 257. At the far corner (23, 15) this
    // gives r 10280 + 6900 = 17180, g 23130 + 7500 = 30630, b 41120 and a 32896 + 11776 = 44672,
    // so no channel passes 65535 within the fixture.
    return {std::uint16_t(40 * 257 + x * 300), std::uint16_t(90 * 257 + y * 500), 160 * 257,
            std::uint16_t(128 * 257 + x * 512)};
}

QV::Host::Files::Bitmap MakeFixture(FREE_IMAGE_TYPE type, unsigned bpp)
{
    QV::Host::Files::Bitmap bitmap(FreeImage_AllocateT(type, kFixtureWidth, kFixtureHeight, int(bpp)));
    if (!bitmap)
        throw std::runtime_error("cannot allocate a fixture");
    for (int y = 0; y < kFixtureHeight; ++y) {
        // FreeImage keeps scan lines bottom up, so fixture row y (from the top) goes to scan line
        // height - 1 - y; PixelOf undoes the same flip.
        unsigned char* line = FreeImage_GetScanLine(bitmap.get(), kFixtureHeight - 1 - y);
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            switch (type) {
            case FIT_BITMAP: {
                // Bytes per pixel come from bpp (24 gives 3, 32 gives 4), and FI_RGBA_* give each
                // channel's offset in FreeImage's byte order for this platform. 8-bit fixtures
                // keep the high byte, so 65535 becomes 255.
                unsigned char* q = line + x * int(bpp / 8);
                q[FI_RGBA_RED] = p.r >> 8;
                q[FI_RGBA_GREEN] = p.g >> 8;
                q[FI_RGBA_BLUE] = p.b >> 8;
                // A 24-bit pixel has no alpha byte, and writing one would overwrite the next
                // pixel's first byte.
                if (bpp == 32)
                    q[FI_RGBA_ALPHA] = p.a >> 8;
                break;
            }
            case FIT_RGB16:
                reinterpret_cast<FIRGB16*>(line)[x] = {p.r, p.g, p.b};
                break;
            case FIT_RGBA16:
                reinterpret_cast<FIRGBA16*>(line)[x] = {p.r, p.g, p.b, p.a};
                break;
            case FIT_RGBF:
                // Float pictures scale 0..65535 onto 0..1, so full red becomes 1.0.
                reinterpret_cast<FIRGBF*>(line)[x] = {p.r / 65535.0f, p.g / 65535.0f, p.b / 65535.0f};
                break;
            case FIT_RGBAF:
                reinterpret_cast<FIRGBAF*>(line)[x] = {p.r / 65535.0f, p.g / 65535.0f, p.b / 65535.0f,
                                                       p.a / 65535.0f};
                break;
            case FIT_UINT16:
                // The single-channel type takes the green channel as its grey.
                reinterpret_cast<std::uint16_t*>(line)[x] = p.g;
                break;
            default:
                // Any other type throws at the first pixel rather than return an unfilled picture.
                throw std::runtime_error("no such fixture type");
            }
        }
    }
    return bitmap;
}

void SaveBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::filesystem::path& path, int flags)
{
    if (!FreeImage_Save(format, bitmap, path.c_str(), flags))
        throw std::runtime_error("cannot write fixture " + path.string());
}

std::string EncodeBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags)
{
    std::string file;
    if (!QV::Host::Files::SaveToBytes(format, bitmap, flags, file))
        throw std::runtime_error("cannot encode a fixture");
    return file;
}

QV::Host::Files::Bitmap LoadBitmap(const std::filesystem::path& path, int flags)
{
    // Through the application's own reader: FreeImage's TIFF reader is not
    // safe with EXIF beside a profile, which written-back TIFFs carry.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    // FreeImage_GetFileType with size 0 detects the format from the file's own bytes, not from its
    // extension.
    return QV::Host::Files::Bitmap(QV::Host::Files::LoadBitmap(format, path.string(), flags));
}

Rgb8 PixelOf(FIBITMAP* bitmap, int x, int y)
{
    const int height = int(FreeImage_GetHeight(bitmap));
    const unsigned char* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
    // f8 clamps to 0..1 and rounds to 8 bits: 0.5 gives int(128.0) = 128, and negative values give
    // 0.
    auto f8 = [](float v) { return v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f); };
    // Types whose layout is known are read straight from the scan line and narrowed to 8 bits by
    // keeping the high byte.
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_RGB16: {
        const FIRGB16 p = reinterpret_cast<const FIRGB16*>(line)[x];
        return {p.red >> 8, p.green >> 8, p.blue >> 8, 255};
    }
    case FIT_RGBA16: {
        const FIRGBA16 p = reinterpret_cast<const FIRGBA16*>(line)[x];
        return {p.red >> 8, p.green >> 8, p.blue >> 8, p.alpha >> 8};
    }
    case FIT_RGBF: {
        const FIRGBF p = reinterpret_cast<const FIRGBF*>(line)[x];
        return {f8(p.red), f8(p.green), f8(p.blue), 255};
    }
    case FIT_RGBAF: {
        const FIRGBAF p = reinterpret_cast<const FIRGBAF*>(line)[x];
        return {f8(p.red), f8(p.green), f8(p.blue), f8(p.alpha)};
    }
    case FIT_UINT16: {
        // A single grey value is repeated into red, green and blue, with full alpha.
        const int v = reinterpret_cast<const std::uint16_t*>(line)[x] >> 8;
        return {v, v, v, 255};
    }
    default:
        break;
    }
    // Every other picture, such as palettised or 24-bit, is converted to 32 bits so alpha always
    // sits at FI_RGBA_ALPHA. The copy has the same height, so the same row flip applies.
    QV::Host::Files::Bitmap rgba(FreeImage_ConvertTo32Bits(bitmap));
    if (!rgba)
        throw std::runtime_error("cannot read a pixel of this bitmap");
    const unsigned char* q = FreeImage_GetScanLine(rgba.get(), height - 1 - y) + x * 4;
    return {q[FI_RGBA_RED], q[FI_RGBA_GREEN], q[FI_RGBA_BLUE], q[FI_RGBA_ALPHA]};
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, and the TIFF helpers then see fewer
    // than 8 bytes.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Truncation replaces any earlier content; nothing reports a failed write.
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

int TiffCompression(const std::filesystem::path& path)
{
    const std::string d = ReadAll(path);
    // The TIFF header is 8 bytes: the byte order mark, the magic number, then the first
    // directory's offset at byte 4.
    if (d.size() < 8)
        return 0;
    // Only the first byte is checked: 'I' means little-endian, and anything else is read as
    // big-endian.
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t o) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data() + o);
        return little ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
    };
    auto u32 = [&](std::size_t o) {
        return little ? (u16(o) | std::uint32_t(u16(o + 2)) << 16) : (std::uint32_t(u16(o)) << 16 | u16(o + 2));
    };
    const std::size_t ifd = u32(4);
    // The directory offset comes from the file, so it is checked against the data before its entry
    // count is read.
    if (ifd + 2 > d.size())
        return 0;
    const unsigned count = u16(ifd);
    // Each entry is 12 bytes after the 2-byte count (tag, type, count, value); with the directory
    // at 8, entry 3 starts at 8 + 2 + 36 = 46. The loop stops at an entry cut short by the end of
    // the data.
    for (unsigned i = 0; i < count && ifd + 2 + i * 12 + 12 <= d.size(); ++i) {
        const std::size_t e = ifd + 2 + i * 12;
        // A SHORT stored inline fills the first two bytes of the value field in file order, so
        // u16(e + 8) reads it in either byte order.
        if (u16(e) == 259)
            return int(u16(e + 8));
    }
    return 0;
}

std::size_t TiffFieldAt(const std::string& tiff, std::uint64_t tag)
{
    // number reads n bytes as little-endian, starting from the highest index: bytes 08 00 00 00
    // give 8. The function returns the value field's offset (entry + 8), so its type is 6 bytes
    // before it and its count 4 bytes before it.
    auto number = [&tiff](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(tiff[at + std::size_t(i)]);
        return v;
    };
    if (tiff.size() < 8)
        return std::string::npos;
    const std::size_t directory = std::size_t(number(4, 4));
    if (directory + 2 > tiff.size())
        return std::string::npos;
    const std::uint64_t entries = number(directory, 2);
    // The (i + 1) * 12 bound keeps the whole entry inside the data, even when the entry count
    // overstates it.
    for (std::uint64_t i = 0; i < entries && directory + 2 + (i + 1) * 12 <= tiff.size(); ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        if (number(entry, 2) == tag)
            return entry + 8;
    }
    return std::string::npos;
}

namespace {

// Where entry `index` of the SHORT or LONG array of `tag` lies, and its
// size; npos when the tag is missing, of another type or too short.
std::size_t TiffArrayEntryAt(const std::string& tiff, std::uint64_t tag, std::size_t index, std::size_t& size)
{
    const std::size_t field = TiffFieldAt(tiff, tag);
    if (field == std::string::npos)
        return field;
    std::uint16_t type = 0;
    std::uint32_t count = 0, array = 0;
    std::memcpy(&type, tiff.data() + field - 6, 2);
    std::memcpy(&count, tiff.data() + field - 4, 4);
    std::memcpy(&array, tiff.data() + field, 4);
    // Type 3 (SHORT) has 2-byte values and type 4 (LONG) has 4-byte ones; other types give size 0
    // and are refused.
    size = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (size == 0 || index >= count)
        return std::string::npos;
    // Values whose total size fits in 4 bytes sit in the value field itself; otherwise the field
    // holds their offset. A single SHORT RowsPerStrip is read at the field, while two LONG strip
    // byte counts (8 bytes) have index 1 at array + 4.
    const std::size_t at = (count * size <= 4 ? field : std::size_t(array)) + index * size;
    // The offset can come from the file, so the entry's end is checked against the data.
    return at + size <= tiff.size() ? at : std::string::npos;
}

}  // namespace

std::uint32_t TiffArrayEntry(const std::string& tiff, std::uint64_t tag, std::size_t index)
{
    std::size_t size = 0;
    const std::size_t at = TiffArrayEntryAt(tiff, tag, index, size);
    std::uint32_t value = 0;
    if (at != std::string::npos)
        std::memcpy(&value, tiff.data() + at, size);  // little-endian host
    return value;
}

bool SetTiffArrayEntry(std::string& tiff, std::uint64_t tag, std::size_t index, std::uint32_t value)
{
    std::size_t size = 0;
    const std::size_t at = TiffArrayEntryAt(tiff, tag, index, size);
    // A SHORT cannot hold more than 0xFFFF, while a LONG takes any 32-bit value.
    if (at == std::string::npos || (size == 2 && value > 0xFFFF))
        return false;
    // Copying the first `size` bytes stores the low bits of value on a little-endian host, so a
    // SHORT gets its low 16 bits.
    std::memcpy(tiff.data() + at, &value, size);
    return true;
}

void SetLogLuvTags(tiff* t)
{
    // Sets only the coding tags: width, length and strips are left to the caller. With
    // SGILOGDATAFMT_FLOAT, the caller passes float samples and libtiff encodes them.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
    TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
}

// The shell's status is compared with 0, which means the command exited with 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

int GreyLevel(int x, int y)
{
    // Levels wrap at 256: (0, 0) gives 3, and (23, 15) gives 270 & 255 = 14. (2, 14) would give 77
    // and is raised to 78, so no ordinary pixel matches the transparent level.
    const int level = (x * 9 + y * 4 + 3) & 255;
    return level == kTransparentGrey ? level + 1 : level;
}
// For example, (23, 15) gives 404 & 255 = 148.
int GreyAlpha(int x, int y) { return (x * 13 + y * 7) & 255; }
// Marks every fifth pixel along each row, shifted by 2 per row: (0, 0), (5, 0) and (1, 2) are all
// transparent.
bool IsTransparentPixel(int x, int y) { return (x + 2 * y) % 5 == 0; }

namespace {

void WriteGreyPng(const std::filesystem::path& path, bool alphaChannel)
{
    PngPicture picture;
    picture.width = kFixtureWidth;
    picture.height = kFixtureHeight;
    picture.colourType = alphaChannel ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    // The transparent grey level is set only on the plain grey picture; WritePngPicture writes the
    // tRNS chunk only when this value is not negative.
    if (!alphaChannel)
        picture.transparentGrey = kTransparentGrey;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            if (alphaChannel) {
                picture.samples.push_back(unsigned(GreyLevel(x, y)));
                picture.samples.push_back(unsigned(GreyAlpha(x, y)));
            } else {
                // Transparent pixels take kTransparentGrey, and GreyLevel never returns that
                // level, so only these pixels turn transparent.
                picture.samples.push_back(unsigned(IsTransparentPixel(x, y) ? kTransparentGrey : GreyLevel(x, y)));
            }
        }
    WritePngPicture(path, picture);
}

}  // namespace

void WriteGreyAlphaPng(const std::filesystem::path& path) { WriteGreyPng(path, true); }
void WriteGreyPngWithTransparentLevel(const std::filesystem::path& path) { WriteGreyPng(path, false); }

void WriteOpaqueRgbaPng(const std::filesystem::path& path)
{
    // libpng's simplified API: a stride of 0 lets libpng work out packed rows from the width and
    // format.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kFixtureWidth;
    image.height = kFixtureHeight;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            // Alpha is always 255 here, even though FixturePixel's alpha varies, so the file is
            // RGBA with no transparency.
            pixels.insert(pixels.end(), {png_byte(p.r >> 8), png_byte(p.g >> 8), png_byte(p.b >> 8), 255});
        }
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path.string());
}

void WriteGreyAlphaTiff(const std::filesystem::path& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + path.string());
    // Unassociated alpha: the grey levels are stored as given, not premultiplied by alpha.
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kFixtureWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kFixtureHeight));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    // Four rows per strip split the 16 rows into four strips.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    for (int y = 0; y < kFixtureHeight; ++y) {
        // Each row holds 48 bytes, a grey byte then an alpha byte for each pixel.
        unsigned char row[kFixtureWidth * 2];
        for (int x = 0; x < kFixtureWidth; ++x) {
            row[x * 2] = static_cast<unsigned char>(GreyLevel(x, y));
            row[x * 2 + 1] = static_cast<unsigned char>(GreyAlpha(x, y));
        }
        TIFFWriteScanline(t, row, std::uint32_t(y), 0);
    }
    TIFFClose(t);
}

std::vector<unsigned char> StoredRow(const unsigned* samples, std::size_t count, int bits, bool hostOrder)
{
    // The row size is rounded up to whole bytes: 24 samples of 2 bits take 6 bytes, and 5 samples
    // of 1 bit take 1.
    std::vector<unsigned char> row((count * std::size_t(bits) + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (bits == 16 && hostOrder) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            std::memcpy(row.data() + 2 * i, &v, 2);
        } else if (bits == 16) {
            row[2 * i] = static_cast<unsigned char>(samples[i] >> 8);
            row[2 * i + 1] = static_cast<unsigned char>(samples[i]);
        } else {
            const std::size_t bit = i * std::size_t(bits);
            // Samples below 8 bits are packed from each byte's high bit: at 4 bits, sample 0
            // shifts by 4 into the high nibble and sample 1 by 0 into the low one. Each sample is
            // OR-ed in unmasked, so it must fit in `bits`.
            row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | samples[i] << (8 - bits - int(bit % 8)));
        }
    }
    return row;
}

void WritePngPicture(const std::filesystem::path& path, const PngPicture& picture)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp is reached only when all three handles exist. libpng jumps back here with a nonzero
    // value on any later error, and that becomes the same exception.
    if (!f || !png || !info || setjmp(png_jmpbuf(png)))
        throw std::runtime_error("cannot write " + path.string());
    png_init_io(png, f);
    // A depth the colour type does not allow makes libpng fail, which returns through the setjmp
    // above.
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.depth,
                 picture.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : picture.palette)
        palette.push_back(png_color{png_byte(c[0]), png_byte(c[1]), png_byte(c[2])});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    std::vector<png_byte> alphas(picture.paletteAlpha.begin(), picture.paletteAlpha.end());
    png_color_16 transparent{};
    transparent.gray = png_uint_16(picture.transparentGrey);
    // Palette alpha takes precedence; the grey transparent level is written only when no palette
    // alpha is given.
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    else if (picture.transparentGrey >= 0)
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    if (!picture.profile.empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, picture.profile.data(),
                     png_uint_32(picture.profile.size()));
    // The gamma is in units of 1/100000, so 45455 stands for about 1/2.2.
    if (picture.gamma)
        png_set_gAMA_fixed(png, info, picture.gamma);
    // The info chunks (PLTE, tRNS, iCCP, gAMA) must be written before any row.
    png_write_info(png, info);
    // Palette and grey pictures have one sample per pixel, an index or a level.
    const int channels = picture.colourType == PNG_COLOR_TYPE_RGBA         ? 4
                         : picture.colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : picture.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                           : 1;
    // For example, an RGBA picture 24 pixels wide has 96 samples per row.
    const std::size_t perRow = std::size_t(picture.width) * std::size_t(channels);
    for (int y = 0; y < picture.height; ++y) {
        // hostOrder is left false, so 16-bit samples go big-endian as PNG stores them.
        std::vector<unsigned char> row = StoredRow(picture.samples.data() + std::size_t(y) * perRow, perRow,
                                                   picture.depth);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void WriteGreyTiffSamples(const std::filesystem::path& path, int width, int height, int bits, int photometric,
                          const std::vector<unsigned>& samples, const std::vector<unsigned char>& profile)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    // One strip holds the whole picture.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    if (!profile.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.data());
    for (int y = 0; y < height; ++y) {
        std::vector<unsigned char> row =
            StoredRow(samples.data() + std::size_t(y) * std::size_t(width), std::size_t(width), bits, true);
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(t);
}

void WriteJpegSampled(const std::filesystem::path& path, const int (&horizontal)[3], const int (&vertical)[3])
{
    JpegFixture fixture;
    for (int c = 0; c < 3; ++c)
        fixture.horizontal[c] = horizontal[c], fixture.vertical[c] = vertical[c];
    WriteJpeg(path, fixture);
}

void WriteJpeg(const std::filesystem::path& path, const JpegFixture& fixture)
{
    // One scan per component: sequential, or progressive with first and
    // refining DC scans and AC scans of each component alone.
    static const jpeg_scan_info sequential[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    // Scans are listed as components in scan, component index, first and last coefficient, then
    // the high and low bit. All three DC first scans drop one bit (low 1), the AC scans 1..63 send
    // each component whole, and the last three refine DC by that bit.
    static const jpeg_scan_info progressive[] = {
        {1, {0}, 0, 0, 0, 1},  {1, {1}, 0, 0, 0, 1},  {1, {2}, 0, 0, 0, 1},  {1, {0}, 1, 63, 0, 0},
        {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}, {1, {0}, 0, 0, 1, 0},  {1, {1}, 0, 0, 1, 0},
        {1, {2}, 0, 0, 1, 0}};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct writer{};
    jpeg_error_mgr errors{};
    // Errors go to libjpeg's standard handler, which ends the program rather than returning here.
    writer.err = jpeg_std_error(&errors);
    jpeg_create_compress(&writer);
    jpeg_stdio_dest(&writer, f);
    writer.image_width = kFixtureWidth;
    writer.image_height = kFixtureHeight;
    const bool unknown = fixture.unknownComponents > 0;
    // Unknown components take their given count; CMYK takes 4 components and RGB takes 3.
    const int components = unknown ? fixture.unknownComponents : fixture.cmyk ? 4 : 3;
    writer.input_components = components;
    writer.in_color_space = unknown ? JCS_UNKNOWN : fixture.cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults depends on in_color_space, so the colour space is set first; the defaults
    // also reset the sampling factors, so those are set after.
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, 92, TRUE);
    if (fixture.cmyk && fixture.ycck)
        jpeg_set_colorspace(&writer, JCS_YCCK);
    // Unknown components keep the 1x1 factors that the defaults give them.
    for (int c = 0; c < components && !unknown; ++c) {
        writer.comp_info[c].h_samp_factor = fixture.cmyk ? fixture.inkHorizontal[c] : fixture.horizontal[c];
        writer.comp_info[c].v_samp_factor = fixture.cmyk ? fixture.inkVertical[c] : fixture.vertical[c];
    }
    // A scan script must be set after the defaults and before jpeg_start_compress;
    // jpeg_simple_progression writes libjpeg's own script instead.
    if (fixture.scanPerComponent) {
        writer.scan_info = fixture.progressive ? progressive : sequential;
        writer.num_scans = fixture.progressive ? int(std::size(progressive)) : int(std::size(sequential));
    } else if (fixture.progressive) {
        jpeg_simple_progression(&writer);
    }
    jpeg_start_compress(&writer, TRUE);
    // libjpeg takes COM markers only after jpeg_start_compress and before the first scanline.
    for (const std::string& comment : fixture.comments)
        jpeg_write_marker(&writer, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          unsigned(comment.size()));
    for (int y = 0; y < kFixtureHeight; ++y) {
        std::vector<JSAMPLE> row(std::size_t(kFixtureWidth * components));
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            const int rgb[3] = {p.r >> 8, p.g >> 8, p.b >> 8};
            // Unknown components ramp along rows (odd c) or columns (even c), scaled by 255 / 384:
            // at (23, 15) both give 383 * 255 / 384 = 254. CMYK samples are stored inverted, so no
            // ink is 255.
            for (int c = 0; c < components; ++c)
                row[std::size_t(x * components + c)] =
                    JSAMPLE(unknown       ? ((c % 2 ? y * kFixtureWidth + x : x * kFixtureHeight + y) * 255 /
                                             (kFixtureWidth * kFixtureHeight))
                            : fixture.cmyk ? 255 - PsdInk(x, y, c)
                                           : rgb[c]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&writer, rows, 1);
    }
    jpeg_finish_compress(&writer);
    jpeg_destroy_compress(&writer);
    std::fclose(f);
}

// For example, (23, 15) gives 275 & 255 = 19.
int PsdSample(int x, int y) { return (x * 10 + y * 3) & 255; }

// For example, index 10 gives (70, 30, 245).
Rgb8 PsdTableColour(int index) { return Rgb8{(index * 7) & 255, (index * 3) & 255, 255 - index, 255}; }

int PsdInk(int x, int y, int c)
{
    (void)y;
    if (x < 8)
        return 0;
    if (x < 16)
        return c == 0 ? 255 - (15 - x) * 16 : 0;
    return c == 3 ? 255 : 0;
}

int PsdAlpha(int x, int y) { return (x * 11 + y * 5) & 255; }

std::string PsdMagickLayerInfo(const std::vector<std::string>& colours, const std::string& transparency)
{
    std::string info;
    // be writes the n low bytes of v big-endian, as Photoshop stores numbers.
    auto be = [&](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            info += char((v >> (8 * i)) & 0xFF);
    };
    be(0xFFFF, 2);  // one layer; the merged picture's first extra channel is its transparency
    // The layer rectangle is top, left, bottom and right: the whole picture.
    be(0, 4), be(0, 4), be(kFixtureHeight, 4), be(kFixtureWidth, 4);
    be(colours.size() + 1, 2);
    for (std::size_t c = 0; c <= colours.size(); ++c)
        be(c == 0 ? 0xFFFF : c - 1, 2), be(2 + transparency.size(), 4);
    info += "8BIMnorm";
    // Opacity 255, then three one-byte fields.
    info += std::string{char(0xFF), 0, 1, 0};
    // The extra data's length of 12 is two empty 4-byte lengths plus the 4-byte name that follows.
    be(12, 4), be(0, 4), be(0, 4);
    info += std::string("\x02L1", 3) + '\0';
    be(0, 2);
    // Channel data follows the record order: transparency, then each colour plane, each after a
    // 2-byte raw compression code.
    info += transparency;
    for (const std::string& plane : colours)
        be(0, 2), info += plane;
    return info;
}

void WritePsd(const std::filesystem::path& path, PsdMode mode, const std::vector<unsigned char>& profile,
              PsdExtra extra)
{
    // Photoshop's sections in order: header, colour mode data, image resources, layer and mask
    // information, image data, all big-endian.
    std::string psd = "8BPS";
    auto u16 = [&](unsigned v) { psd += char(v >> 8), psd += char(v); };
    auto u32 = [&](std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
    std::vector<std::string> planes;
    if (mode == PsdMode::Cmyk) {
        for (int c = 0; c < 4; ++c) {
            planes.emplace_back();
            for (int y = 0; y < kFixtureHeight; ++y)
                for (int x = 0; x < kFixtureWidth; ++x)
                    planes.back() += char(255 - PsdInk(x, y, c));
        }
    } else {
        planes.emplace_back();
        for (int y = 0; y < kFixtureHeight; ++y) {
            if (mode == PsdMode::Bitmap) {
                // Bitmap rows pack 8 pixels per byte from the high bit, so 24 pixels take 3 bytes;
                // a pixel is 1 when PsdSample's high bit is set, as at (13, 0) with 130. The x + k
                // test pads a width that is not a multiple of 8.
                for (int x = 0; x < kFixtureWidth; x += 8) {
                    unsigned bits = 0;
                    for (int k = 0; k < 8; ++k)
                        bits = (bits << 1) | (x + k < kFixtureWidth && (PsdSample(x + k, y) & 0x80) ? 1 : 0);
                    planes.back() += char(bits);
                }
            } else {
                for (int x = 0; x < kFixtureWidth; ++x)
                    planes.back() += char(PsdSample(x, y));
            }
        }
    }
    std::string alpha;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
            alpha += char(PsdAlpha(x, y));

    // Version 1, then six reserved zero bytes.
    u16(1);
    psd.append(6, '\0');
    // The channel count adds one for the extra channel. Depth is 1 for bitmap and 8 otherwise, and
    // PsdMode's value is written as the colour mode.
    u16(unsigned(planes.size() + (extra != PsdExtra::None ? 1 : 0))), u32(kFixtureHeight), u32(kFixtureWidth),
        u16(mode == PsdMode::Bitmap ? 1 : 8), u16(unsigned(mode));
    if (mode == PsdMode::Indexed) {
        // The table is 768 bytes: all 256 reds, then all greens, then all blues.
        u32(768);
        for (int plane = 0; plane < 3; ++plane)
            for (int i = 0; i < 256; ++i) {
                const Rgb8 c = PsdTableColour(i);
                psd += char(plane == 0 ? c.r : plane == 1 ? c.g : c.b);
            }
    } else {
        u32(0);
    }
    std::string resource;
    if (!profile.empty()) {
        resource = "8BIM";
        // Resource signature, two-byte id, an empty name as two zero bytes, then the 4-byte size;
        // the data is padded to even length, so a 3-byte profile gains one zero.
        resource += char(0x04), resource += char(0x0F), resource.append(2, '\0');
        for (int shift : {24, 16, 8, 0})
            resource += char(profile.size() >> shift);
        resource.append(profile.begin(), profile.end());
        if (profile.size() % 2)
            resource += '\0';
    }
    u32(std::uint32_t(resource.size()));
    psd += resource;
    if (extra == PsdExtra::Transparency) {
        const std::string info = PsdMagickLayerInfo(planes, alpha);
        // The section's length counts the 4-byte layer info length, the layer info and the 4-byte
        // global mask length.
        u32(std::uint32_t(4 + info.size() + 4));
        u32(std::uint32_t(info.size()));
        psd += info;
        u32(0);  // no global layer mask
    } else {
        u32(0);  // no layers
    }
    // The merged image's channels are stored whole, one after another, in the header's channel
    // order with the extra channel last; only the layer data marks that extra channel as
    // transparency rather than a selection.
    u16(0);  // raw samples
    for (const std::string& plane : planes)
        psd += plane;
    if (extra != PsdExtra::None)
        psd += alpha;
    WriteAll(path, psd);
}

}  // namespace ZintraTest
