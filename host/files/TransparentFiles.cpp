// PNG and TIFF files written with libpng and libtiff in the grey, grey + alpha
// and palette forms FreeImage cannot write.
#include "host/files/TransparentFiles.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

// TIFFClose runs through MemoryClose and may still write through MemoryWrite, so a Tiff must be
// closed while the MemoryFile its handle points at still lives.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The length field of a PNG chunk, most significant byte first: bytes 00 00 00 0D give 13, the
// length of IHDR's data.
std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Sample `c` of pixel x of an image row, as a value of the image's depth.
unsigned Sample(const unsigned char* row, std::int64_t x, int c, int bits)
{
    // A pixel is four samples: 4 bytes at 8 bits, 8 bytes at 16 bits, each 16-bit sample in the
    // machine's byte order; alpha (c = 3) of pixel 2 at 16 bits starts at byte 2 x 8 + 6 = 22.
    if (bits == 8)
        return row[x * 4 + c];
    std::uint16_t v;
    std::memcpy(&v, row + x * 8 + c * 2, 2);
    return v;
}

// A TIFF written into memory.
struct MemoryFile {
    // Grows as libtiff writes; `at` is the current position and may lie past the end after a seek.
    std::string bytes;
    std::uint64_t at = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A position past the end leaves 0 bytes to read, so the read returns 0 rather than reading
    // outside the string.
    const std::uint64_t left = file->bytes.size() - std::min<std::uint64_t>(file->at, file->bytes.size());
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), left);
    std::memcpy(buffer, file->bytes.data() + file->at, n);
    file->at += n;
    return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A write past the end grows the string, and any gap a seek left is filled with zero bytes.
    if (file->at + std::uint64_t(size) > file->bytes.size())
        file->bytes.resize(file->at + std::uint64_t(size));
    std::memcpy(file->bytes.data() + file->at, buffer, std::size_t(size));
    file->at += std::uint64_t(size);
    return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // Any other `whence` counts from 0; the position is not clamped, MemoryRead and MemoryWrite
    // coping with one past the end.
    const std::uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}

// Nothing to release: the MemoryFile belongs to the caller.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 reports that the file cannot be mapped.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

// Appends each block libpng produces to the string set with png_set_write_fn, so the PNG builds up
// in memory.
void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void PngFlush(png_structp) {}

// Puts libpng's message into the string given as its error pointer (the caller's `problem`) and
// jumps back to the setjmp in WritePngWithLibpng.
void PngError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// Warnings, including benign errors turned into warnings, are dropped.
void PngWarning(png_structp, png_const_charp) {}

// The samples of image row y a file of `channels` stores: grey (red), grey
// and alpha, or red, green, blue and alpha; big-endian for 16 bits when
// asked (PNG). Without alpha, transparent pixels take `level`.
void FileRow(const PixelRows& pixels, std::int64_t y, int channels, int level, bool bigEndian, unsigned char* out)
{
    const int bits = pixels.bits;
    // The opaque alpha value at this depth.
    const unsigned max = bits == 8 ? 255u : 65535u;
    const unsigned char* row = pixels.Row(y);
    // Bytes a pixel takes in the file: 2 channels of 16 bits give 4.
    const int step = channels * bits / 8;
    for (std::int64_t x = 0; x < pixels.width; ++x) {
        // Alpha is read even when not written, since a single-channel file marks non-opaque pixels
        // through `level`.
        const unsigned alpha = Sample(row, x, 3, bits);
        unsigned values[4] = {Sample(row, x, 0, bits), alpha, 0, 0};
        // Every pixel not fully opaque, partly transparent ones included, takes `level`: with
        // level 7, a pixel of alpha 128 is written as 7.
        if (channels == 1 && alpha != max)
            values[0] = unsigned(level);
        // RGBA replaces the alpha in values[1] with green and reads blue and alpha; for grey +
        // alpha the order grey, alpha stands.
        if (channels == 4)
            for (int c = 1; c < 4; ++c)
                values[c] = Sample(row, x, c, bits);
        unsigned char* p = out + x * step;
        for (int s = 0; s < channels; ++s) {
            if (bits == 8) {
                p[s] = static_cast<unsigned char>(values[s]);
            } else if (bigEndian) {
                p[s * 2] = static_cast<unsigned char>(values[s] >> 8);
                p[s * 2 + 1] = static_cast<unsigned char>(values[s]);
            } else {
                // The machine's own order, as the TIFF writer gets it.
                const std::uint16_t v = static_cast<std::uint16_t>(values[s]);
                std::memcpy(p + s * 2, &v, 2);
            }
        }
    }
}

// Writes the file's form of image row y into the row given.
using RowWriter = std::function<void(std::int64_t y, unsigned char* out)>;

// The step between the grey levels of `depth` bits in 8-bit samples.
unsigned GreyStep(int depth) { return 255u / ((1u << depth) - 1u); }

// Rounds up to whole bytes: 10 pixels of 2 bits make 20 bits, so 3 bytes.
std::size_t PackedRowBytes(const PixelRows& pixels, int depth)
{
    return (std::size_t(pixels.width) * std::size_t(depth) + 7) / 8;
}

// The grey levels (red) of an 8-bit image row packed in samples of `depth`
// bits, the first in the high bits of a byte, as PNG and TIFF store them.
void PackedGreyRow(const PixelRows& pixels, std::int64_t y, int depth, unsigned char* out)
{
    const unsigned char* row = pixels.Row(y);
    const unsigned step = GreyStep(depth);
    // Cleared first because each sample is ORed into its byte.
    std::memset(out, 0, PackedRowBytes(pixels, depth));
    for (std::int64_t x = 0; x < pixels.width; ++x) {
        const std::size_t bit = std::size_t(x) * std::size_t(depth);
        // At depth 2, pixel 1 starts at bit 2; level 170 / 85 = 2 shifted by 8 - 2 - 2 = 4 gives
        // 0x20. A level that is no multiple of the step is cut down by the division, so callers
        // check GreyLevelsFit first.
        out[bit / 8] = static_cast<unsigned char>(out[bit / 8] | (row[x * 4] / step) << (8 - depth - bit % 8));
    }
}

// What a PNG is written of: the picture's size, its rows as `fill` writes
// them in `colourType` of `depth` bits, `transparentGrey` as its transparent
// level when not -1, and the extras.
struct PngJob {
    // References only: the pixels, extras and row writer must outlive the WritePng call.
    const PixelRows& pixels;
    int depth, colourType, transparentGrey;
    const EncoderExtras& extras;
    const RowWriter& fill;
};

// libpng's part of writing a PNG, behind setjmp with nothing living across
// the jump that a destructor would have to end; false when libpng gave up.
bool WritePngWithLibpng(png_structp png, png_infop info, const PngJob& job, unsigned char* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Benign errors become warnings, which PngWarning drops, so only real errors end the write.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, png_uint_32(job.pixels.width), png_uint_32(job.pixels.height), job.depth,
                 job.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The transparent level is a sample at the file's depth.
    if (job.transparentGrey >= 0) {
        png_color_16 transparent{};
        transparent.gray = png_uint_16(job.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    if (!job.extras.profile.empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, job.extras.profile.data(),
                     png_uint_32(job.extras.profile.size()));
    // pHYs is written only when both resolutions are known.
    if (job.extras.dotsPerMeterX > 0 && job.extras.dotsPerMeterY > 0)
        png_set_pHYs(png, info, job.extras.dotsPerMeterX, job.extras.dotsPerMeterY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Rows go top first, each filled into the one buffer and handed to libpng before the next.
    for (std::int64_t y = 0; y < job.pixels.height; ++y) {
        job.fill(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// The PNG `job` describes, its rows `rowBytes` long; empty with `problem`
// set on failure.
std::string WritePng(const PngJob& job, std::size_t rowBytes, std::string& problem)
{
    std::string out;
    // The row buffer and output live here, outside the setjmp frame, so a jump out of libpng
    // leaves them to their destructors.
    std::vector<unsigned char> row(rowBytes);
    // `problem` is libpng's error pointer, so PngError writes its message there.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &problem, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null `png` leaves `info` null too, so this one test covers both allocations.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        problem = "there is not enough memory for the picture to write";
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    const bool written = WritePngWithLibpng(png, info, job, row.data());
    // Destroyed on both paths, after a jump as well.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        // Wraps libpng's own message, kept in `problem` by PngError.
        problem = "the PNG could not be encoded (" + problem + ")";
        return {};
    }
    return out;
}

// An LZW-compressed min-is-black TIFF of the picture's size whose rows
// `fill` writes in grey samples of `depth` bits, followed by alpha `withAlpha`;
// with `palette` (2^depth entries), a palette TIFF of those entries whose
// rows `fill` writes in indices.
std::string WriteGreyTiff(const PixelRows& pixels, int depth, bool withAlpha, const EncoderExtras& extras,
                          std::size_t rowBytes, const RowWriter& fill, std::string& problem,
                          const RGBQUAD* palette = nullptr)
{
    MemoryFile file;
    Tiff tiff(TIFFClientOpen("picture", "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                             MemoryMap, MemoryUnmap));
    if (!tiff) {
        problem = "the TIFF could not be started";
        return {};
    }
    TIFF* t = tiff.get();
    // Kept in a variable because libtiff takes the extra-sample types by address.
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // The chain stops at the first tag libtiff refuses.
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(pixels.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(pixels.height)) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, withAlpha ? 2 : 1) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, depth) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              (!withAlpha || TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra)) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    // The palette holds 2^depth entries, 256 for the 8-bit palette TIFF.
    if (ok && palette) {
        // Entries of 16 bits, each 8-bit level times 257.
        std::vector<std::uint16_t> map(std::size_t(3) << depth);
        const std::size_t n = std::size_t(1) << depth;
        for (std::size_t i = 0; i < n; ++i) {
            // 255 becomes 65535, 128 becomes 32896.
            map[i] = std::uint16_t(palette[i].rgbRed * 257u);
            map[n + i] = std::uint16_t(palette[i].rgbGreen * 257u);
            map[2 * n + i] = std::uint16_t(palette[i].rgbBlue * 257u);
        }
        // The one vector's three thirds: red, green, blue.
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (ok && !extras.profile.empty())
        ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(extras.profile.size()), extras.profile.data());
    // Dots per meter become dots per inch: 3780 x 0.0254 gives 96.012.
    if (ok && extras.dotsPerMeterX > 0 && extras.dotsPerMeterY > 0)
        ok = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(t, TIFFTAG_XRESOLUTION, float(extras.dotsPerMeterX * 0.0254)) &&
             TIFFSetField(t, TIFFTAG_YRESOLUTION, float(extras.dotsPerMeterY * 0.0254));
    std::vector<unsigned char> row(rowBytes);
    // Scanlines go in order from the top; the loop stops at the first failed write.
    for (std::int64_t y = 0; ok && y < pixels.height; ++y) {
        fill(y, row.data());
        ok = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) >= 0;
    }
    // The directory is written only when every row was.
    ok = ok && TIFFWriteDirectory(t);
    // Closed here, with `file` alive, so libtiff has finished writing before the bytes are taken.
    tiff.reset();
    if (!ok) {
        problem = "the TIFF could not be encoded";
        return {};
    }
    return std::move(file.bytes);
}

}  // namespace

PngForm ReadPngForm(const std::string& path)
{
    PngForm form;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    // 8 bytes of signature, IHDR's length and type (8) and data (13), and its CRC (4).
    unsigned char head[33];
    if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head ||
        std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return form;
    form.known = true;
    // IHDR data starts at byte 16; width and height take 8 bytes, so the bit depth is byte 24 and
    // the colour type byte 25.
    form.depth = head[24];
    form.colourType = head[25];
    // The tRNS chunk comes before the first IDAT.
    for (int chunk = 0; chunk < 1000; ++chunk) {
        // Holds a chunk's length and type, then a grey tRNS's 2 bytes.
        unsigned char c[10];
        // The end of the file or the first IDAT ends the search, leaving no transparency recorded.
        if (std::fread(c, 1, 8, f.get()) != 8 || std::memcmp(c + 4, "IDAT", 4) == 0)
            break;
        const std::uint32_t length = BigEndian32(c);
        if (std::memcmp(c + 4, "tRNS", 4) == 0) {
            form.transparency = true;
            // A grey tRNS is one 16-bit big-endian level; for other colour types the chunk only
            // marks transparency.
            if (form.colourType == 0 && length == 2 && std::fread(c, 1, 2, f.get()) == 2)
                form.transparentGrey = c[0] << 8 | c[1];
            break;
        }
        // Skips the chunk's data and its 4-byte CRC.
        if (std::fseek(f.get(), long(length) + 4, SEEK_CUR) != 0)
            break;
    }
    return form;
}

bool GreyLevelsFit(const PixelRows& pixels, int depth)
{
    // Only 8-bit pictures and depths of 1 to 8 bits are checked; alpha is not looked at.
    if (pixels.bits != 8 || depth < 1 || depth > 8)
        return false;
    const unsigned step = GreyStep(depth);
    for (std::int64_t y = 0; y < pixels.height; ++y) {
        const unsigned char* row = pixels.Row(y);
        for (std::int64_t x = 0; x < pixels.width; ++x)
            if (row[x * 4] % step != 0 || row[x * 4 + 1] != row[x * 4] || row[x * 4 + 2] != row[x * 4])
                return false;
    }
    return true;
}

int TransparentGreyIn(const PngForm& png, int bits)
{
    // Only a grey PNG with a level its own depth can hold has one.
    if (png.colourType != 0 || png.depth < 1 || png.depth > 16 || png.transparentGrey < 0 ||
        png.transparentGrey >= (1 << png.depth))
        return -1;
    if (png.depth == bits)
        return png.transparentGrey;
    // Widened from 1, 2 or 4 bits to 8: level 2 at depth 2 gives 2 x 255 / 3 = 170; other depth
    // changes give -1.
    return bits == 8 && png.depth < 8 ? png.transparentGrey * 255 / ((1 << png.depth) - 1) : -1;
}

int FreeTransparentLevel(const PixelRows& pixels, int wanted)
{
    const int bits = pixels.bits;
    if (bits != 8 && bits != 16)
        return -1;
    const unsigned max = bits == 8 ? 255u : 65535u;
    // One flag a level: 256 entries at 8 bits, 65536 at 16.
    std::vector<bool> used(std::size_t(max) + 1, false);
    for (std::int64_t y = 0; y < pixels.height; ++y) {
        const unsigned char* row = pixels.Row(y);
        for (std::int64_t x = 0; x < pixels.width; ++x) {
            const unsigned grey = Sample(row, x, 0, bits), alpha = Sample(row, x, 3, bits);
            if (alpha != 0 && alpha != max)
                return -1;
            if (grey != Sample(row, x, 1, bits) || grey != Sample(row, x, 2, bits))
                return -1;
            // Only opaque pixels claim a level: transparent ones are written with the level
            // chosen, whatever grey they hold.
            if (alpha == max)
                used[grey] = true;
        }
    }
    if (wanted >= 0 && unsigned(wanted) <= max && !used[std::size_t(wanted)])
        return wanted;
    // Else the lowest unused level: with only 0 and 1 used by opaque pixels, 2.
    const auto free = std::find(used.begin(), used.end(), false);
    return free == used.end() ? -1 : int(free - used.begin());
}

std::string EncodePng(const PixelRows& pixels, PngTransparency kind, int level, const EncoderExtras& extras,
                      std::string& problem)
{
    // GreyLevel stores one channel, the transparent pixels marked by tRNS.
    const int channels = kind == PngTransparency::Rgba ? 4 : kind == PngTransparency::GreyAlpha ? 2 : 1;
    const int colourType = channels == 4 ? PNG_COLOR_TYPE_RGBA
                           : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                                           : PNG_COLOR_TYPE_GRAY;
    const RowWriter fill = [&](std::int64_t y, unsigned char* out) { FileRow(pixels, y, channels, level, true, out); };
    const int transparentGrey = kind == PngTransparency::GreyLevel ? level : -1;
    // The PNG keeps the picture's depth; 100 pixels of grey + alpha at 16 bits make rows of 400
    // bytes.
    return WritePng({pixels, pixels.bits, colourType, transparentGrey, extras, fill},
                    std::size_t(pixels.width) * std::size_t(channels) * std::size_t(pixels.bits / 8), problem);
}

std::string EncodeGreyPng(const PixelRows& pixels, int depth, const EncoderExtras& extras, std::string& problem)
{
    // A packed grey row takes no transparent level and no alpha.
    const RowWriter fill = [&](std::int64_t y, unsigned char* out) { PackedGreyRow(pixels, y, depth, out); };
    return WritePng({pixels, depth, PNG_COLOR_TYPE_GRAY, -1, extras, fill}, PackedRowBytes(pixels, depth), problem);
}

std::string EncodeGreyAlphaTiff(const PixelRows& pixels, const EncoderExtras& extras, std::string& problem)
{
    // With alpha written, `level` is never used; samples stay in the machine's order for libtiff.
    const RowWriter fill = [&](std::int64_t y, unsigned char* out) { FileRow(pixels, y, 2, 0, false, out); };
    const std::size_t rowBytes = std::size_t(pixels.width) * 2 * std::size_t(pixels.bits / 8);
    return WriteGreyTiff(pixels, pixels.bits, true, extras, rowBytes, fill, problem);
}

std::string EncodeGreyTiff(const PixelRows& pixels, int depth, const EncoderExtras& extras, std::string& problem)
{
    const RowWriter fill = [&](std::int64_t y, unsigned char* out) { PackedGreyRow(pixels, y, depth, out); };
    return WriteGreyTiff(pixels, depth, false, extras, PackedRowBytes(pixels, depth), fill, problem);
}

std::string EncodePaletteTiff(FIBITMAP* picture, const EncoderExtras& extras, std::string& problem)
{
    // Only 8-bit bitmaps, whose palette has 256 entries.
    if (FreeImage_GetImageType(picture) != FIT_BITMAP || FreeImage_GetBPP(picture) != 8) {
        problem = "only an 8-bit palette is written here";
        return {};
    }
    const std::int64_t width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
    // Null rows: the size is all WriteGreyTiff reads of it, the row writer reading FreeImage's
    // scanlines itself.
    const PixelRows size{nullptr, 0, width, height, 8};
    const RowWriter fill = [&](std::int64_t y, unsigned char* out) {
        // FreeImage keeps the bottom row first, so picture row y is scanline height - 1 - y; its
        // bytes are the palette indices.
        std::memcpy(out, FreeImage_GetScanLine(picture, int(height - 1 - y)), std::size_t(width));
    };
    return WriteGreyTiff(size, 8, false, extras, std::size_t(width), fill, problem, FreeImage_GetPalette(picture));
}

}  // namespace QV::Host::Files
