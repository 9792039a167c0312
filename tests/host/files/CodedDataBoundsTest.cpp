// Compressed pictures whose headers claim more pixels than their coded data
// can hold: each codec makes at most so many pixels of a byte, and a file
// claiming more is refused before anything is allocated for it, in the
// viewer's loads and in the check before a batch. Real pictures of one
// colour, the best each codec compresses, still load. A PNG chunk claiming
// more than its file holds, and a JPEG coded in hundreds of scans, are
// refused from their structure as well.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <jpeglib.h>

#include "tests/host/app/BatchTestHost.h"
#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"
#include "host/files/FreeImageFiles.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

std::uint64_t Number(const std::string& bytes, std::size_t at, int n, bool little)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(little ? n - 1 - i : i)]);
    return v;
}

constexpr int kWidth = 2000, kHeight = 1000;

// A picture of one colour, `width` x `height`, as the codec writes it.
std::string Uniform(const std::filesystem::path& scratch, FREE_IMAGE_FORMAT format, int width, int height, int flags)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    // Grey: its samples repeat byte for byte, as run lengths need.
    RGBQUAD colour{128, 128, 128, 0};
    FreeImage_FillBackground(bitmap.get(), &colour, 0);
    SaveBitmap(bitmap.get(), format, scratch, flags);
    return ReadAll(scratch);
}

// The PNG with its header claiming `height` rows.
std::string PngWithHeight(const std::string& png, std::uint64_t height)
{
    std::string header = png.substr(12, 17);  // "IHDR" and its data
    header.replace(8, 4, Be(height, 4));
    return png.substr(0, 8) + PngChunk(header) + png.substr(33);
}

std::uint64_t PngData(const std::string& png)
{
    std::uint64_t data = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint64_t length = Number(png, at, 4, false);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            data += length;
        at += 12 + length;
    }
    return data;
}

// Where a JPEG's frame header keeps its height, and the bytes of its scans.
std::size_t JpegHeightAt(const std::string& jpeg)
{
    for (std::size_t at = 2; at + 4 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            return at + 5;
        at += 2 + Number(jpeg, at + 2, 2, false);
    }
    return std::string::npos;
}

// The entropy-coded bytes of every scan: from the end of its header to the
// marker that ends it (restart markers and stuffed bytes counted with them).
std::uint64_t JpegScanBytes(const std::string& jpeg)
{
    std::uint64_t bytes = 0;
    for (std::size_t at = 2; at + 4 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xD9)
            break;
        at += 2 + Number(jpeg, at + 2, 2, false);
        if (marker != 0xDA)
            continue;
        std::size_t end = at;
        while (!(jpeg[end] == '\xFF' && jpeg[end + 1] != '\0' && (jpeg[end + 1] < '\xD0' || jpeg[end + 1] > '\xD7')))
            ++end;
        bytes += end - at;
        at = end;
    }
    return bytes;
}

std::string JpegWithHeight(std::string jpeg, std::uint64_t height)
{
    jpeg.replace(JpegHeightAt(jpeg), 2, Be(height, 2));
    return jpeg;
}

// The height as a long, whatever type the writer gave it.
std::string TiffWithHeight(std::string tiff, std::uint64_t height)
{
    const std::size_t at = TiffFieldAt(tiff, 257);
    tiff.replace(at - 6, 2, Le(4, 2));
    tiff.replace(at, 4, Le(height, 4));
    return tiff;
}

std::uint64_t TiffStripBytes(const std::string& tiff)
{
    const std::size_t at = TiffFieldAt(tiff, 279);
    const std::uint64_t type = Number(tiff, at - 6, 2, true), count = Number(tiff, at - 4, 4, true);
    const int size = type == 3 ? 2 : 4;
    const std::size_t values = count * std::uint64_t(size) <= 4 ? at : std::size_t(Number(tiff, at, 4, true));
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        sum += Number(tiff, values + std::size_t(i) * std::size_t(size), size, true);
    return sum;
}

// A lossy WebP's key frame header: its height after the start code.
std::size_t WebPHeightAt(const std::string& webp)
{
    for (std::size_t at = 12; at + 8 <= webp.size();) {
        if (webp.compare(at, 4, "VP8 ") == 0)
            return at + 8 + 8;
        at += 8 + Number(webp, at + 4, 4, true);
        at += at & 1;
    }
    return std::string::npos;
}

// The size of its first partition, which codes the macroblocks' modes.
std::uint64_t WebPFirstPartition(const std::string& webp)
{
    return Number(webp, WebPHeightAt(webp) - 8, 3, true) >> 5;
}

std::string WebPWithHeight(std::string webp, std::uint64_t height)
{
    webp.replace(WebPHeightAt(webp), 2, Le(height, 2));
    return webp;
}

// A picture of one colour as libtiff writes it with `compression` at the
// codec's best, in one strip; with `ycbcr` its samples are YCbCr subsampled
// 2 x 2 (a JPEG codec converts the rows itself, other codecs take them
// subsampled: four luma samples and two chroma samples for each block).
std::string LibTiffUniform(const std::filesystem::path& path, int compression, bool ycbcr, int width = kWidth,
                           int height = kHeight)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (ycbcr)
        TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    if (compression == COMPRESSION_ZSTD)
        TIFFSetField(t, TIFFTAG_ZSTD_LEVEL, 22);
    if (compression == COMPRESSION_LZMA)
        TIFFSetField(t, TIFFTAG_LZMAPRESET, 9);
    if (compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(t, TIFFTAG_ZIPQUALITY, 9);
    bool written = true;
    if (ycbcr && compression != COMPRESSION_JPEG) {
        std::string strip(std::size_t((width + 1) / 2) * std::size_t((height + 1) / 2) * 6, char(128));
        written = TIFFWriteEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())) >= 0;
    } else {
        if (ycbcr)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::string row(std::size_t(width) * 3, char(128));
        for (int y = 0; y < height && written; ++y)
            written = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return written ? ReadAll(path) : "";
}

// A picture of one colour in LogLuv, as libtiff codes it with SGILog from
// CIE XYZ floats, in one strip.
std::string LibTiffLogLuv(const std::filesystem::path& path, int width = kWidth, int height = kHeight)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    SetLogLuvTags(t);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    const std::vector<float> row(std::size_t(width) * 3, 0.25f);
    bool written = true;
    for (int y = 0; y < height && written; ++y)
        written = TIFFWriteScanline(t, const_cast<float*>(row.data()), std::uint32_t(y), 0) >= 0;
    TIFFClose(t);
    return written ? ReadAll(path) : "";
}

struct Bound {
    const char* name;
    // The real picture of one colour.
    std::function<std::string(const std::filesystem::path&)> make;
    // The rows its header may claim at the most before it is refused, from
    // the real file's coded bytes.
    std::function<std::uint64_t(const std::string&)> mostRows;
    std::function<std::string(const std::string&, std::uint64_t)> withHeight;
};

// The rows a codec making at most `most` bytes a data byte (a few codes of
// slack) may claim with rows of `rowBytes`.
std::uint64_t RowsFrom(std::uint64_t data, std::uint64_t most, std::uint64_t rowBytes)
{
    return (data * most + 4 * most) / rowBytes;
}

std::vector<Bound> Bounds()
{
    // Deflate: 1032 bytes a byte at best, 1040 allowed; PackBits 64, 65
    // allowed; LZW 4096 bytes from a 9-bit code.
    const std::uint64_t lzw = 8 * 4096 / 9 + 1;
    // Rows of 2000 RGB pixels, a PNG's with its filter byte.
    const std::uint64_t row = kWidth * 3;
    // Blocks a row of eight lines holds in a 4:2:0 JPEG: 250 luma blocks
    // on each of its 8-line block rows, 125 for each chroma plane on every
    // other one.
    const double blocksPerRow = (250.0 + 125.0 / 2 * 2) / 8;
    return {
        {"png", [](const auto& p) { return Uniform(p, FIF_PNG, kWidth, kHeight, PNG_Z_BEST_COMPRESSION); },
         [row](const std::string& png) { return RowsFrom(PngData(png), 1040, row + 1); }, PngWithHeight},
        {"jpg", [](const auto& p) { return Uniform(p, FIF_JPEG, kWidth, kHeight, JPEG_OPTIMIZE); },
         // Two bits a block in a sequential scan, three quarters of them asked.
         [blocksPerRow](const std::string& jpeg) {
             return std::uint64_t(double(JpegScanBytes(jpeg) * 8) / (blocksPerRow * 1.5));
         },
         JpegWithHeight},
        {"progressive.jpg",
         [](const auto& p) { return Uniform(p, FIF_JPEG, kWidth, kHeight, JPEG_OPTIMIZE | JPEG_PROGRESSIVE); },
         // One bit a block for the DC scans, three quarters of it asked.
         [blocksPerRow](const std::string& jpeg) {
             return std::uint64_t(double(JpegScanBytes(jpeg) * 8) / (blocksPerRow * 0.75));
         },
         JpegWithHeight},
        {"packbits.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_PACKBITS); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 65, row); }, TiffWithHeight},
        {"deflate.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_ADOBE_DEFLATE); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 1040, row); }, TiffWithHeight},
        {"lzw.tif", [](const auto& p) { return Uniform(p, FIF_TIFF, kWidth, kHeight, TIFF_LZW); },
         [row, lzw](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), lzw, row); }, TiffWithHeight},
        // Zstandard: a 128 KiB block from 4 bytes, 33000 bytes a byte
        // allowed; LZMA about 7091, 7200 allowed.
        {"zstd.tif",
         [](const auto& p) { return LibTiffUniform(p, COMPRESSION_ZSTD, false); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 33000, row); }, TiffWithHeight},
        {"lzma.tif",
         [](const auto& p) { return LibTiffUniform(p, COMPRESSION_LZMA, false); },
         [row](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 7200, row); }, TiffWithHeight},
        // JPEG in a TIFF as in a JPEG file: two bits a block of its 4:2:0
        // YCbCr, three quarters of them asked.
        {"jpeg.tif", [](const auto& p) { return LibTiffUniform(p, COMPRESSION_JPEG, true); },
         [blocksPerRow](const std::string& tiff) {
             return std::uint64_t(double(TiffStripBytes(tiff) * 8) / (blocksPerRow * 1.5));
         },
         TiffWithHeight},
        // PixarLog deflates two bytes a sample, whatever the samples' depth;
        // SGILog codes each byte of its 32-bit pixels in runs of at most 129
        // from two bytes, 65 bytes a byte allowed.
        {"pixarlog.tif", [](const auto& p) { return LibTiffUniform(p, COMPRESSION_PIXARLOG, false); },
         [](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 1040, kWidth * 3 * 2); },
         TiffWithHeight},
        {"sgilog.tif", [](const auto& p) { return LibTiffLogLuv(p); },
         [](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 65, kWidth * 4); }, TiffWithHeight},
        // Subsampled YCbCr holds 3000 bytes for each row of 2000 pixels.
        {"ycbcr.deflate.tif", [](const auto& p) { return LibTiffUniform(p, COMPRESSION_ADOBE_DEFLATE, true); },
         [](const std::string& tiff) { return RowsFrom(TiffStripBytes(tiff), 1040, kWidth * 3 / 2); },
         TiffWithHeight},
        // Fax coding: a white row in a bit.
        {"g4.tif",
         [](const auto& p) {
             Bitmap bitmap(FreeImage_Allocate(kWidth, kHeight, 1));
             SaveBitmap(bitmap.get(), FIF_TIFF, p, TIFF_CCITTFAX4);
             return ReadAll(p);
         },
         [](const std::string& tiff) { return TiffStripBytes(tiff) * 8 + 64; }, TiffWithHeight},
        // A macroblock of 16 x 16 pixels from every bit of the first
        // partition.
        {"webp", [](const auto& p) { return Uniform(p, FIF_WEBP, kWidth, kHeight, 0); },
         [](const std::string& webp) { return WebPFirstPartition(webp) * 8 / (kWidth / 16) * 16; }, WebPWithHeight},
    };
}


}  // namespace

TEST(CodedDataBounds, EachCodecsBoundRefusesAClaimJustPastItAndKeepsRealPictures)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    for (const Bound& bound : Bounds()) {
        SCOPED_TRACE(bound.name);
        const std::string extension = std::filesystem::path(bound.name).extension().string();
        const std::string real = bound.make(folder.Path() / ("scratch" + extension));
        ASSERT_FALSE(real.empty());
        const std::uint64_t most = bound.mostRows(real);
        // The bound lies above the real picture; twice the rows it allows
        // fit in the format's header.
        ASSERT_GT(most, std::uint64_t(kHeight)) << real.size();
        const std::string name(bound.name);
        const std::uint64_t side = name == "webp" ? 16384 : name.find("jpg") != std::string::npos ? 65536 : 1u << 31;
        ASSERT_LT(most * 2, side);
        const std::pair<const char*, std::string> files[] = {
            {"real", real},
            {"just inside", bound.withHeight(real, most - 16)},
            {"just outside", bound.withHeight(real, most + 16)},
            {"far outside", bound.withHeight(real, most * 2)},
        };
        for (const auto& [what, bytes] : files) {
            SCOPED_TRACE(what);
            const auto path = folder.Path() / (std::string(what) + " " + bound.name);
            WriteAll(path, bytes);
            const std::string kind = what;
            for (bool withPixels : {false, true}) {
                if (kind == "just inside" && withPixels)
                    continue;  // its data end before its rows do, which the decoder finds
                std::string said;
                watchdog.Run(path.string(), [&] { said = LoadFailure(path, withPixels); });
                if (kind == "real") {
                    EXPECT_EQ(said, "");
                } else if (kind == "just inside") {
                    EXPECT_EQ(said.find("can hold"), std::string::npos) << said;
                } else {
                    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
                    EXPECT_NE(said.find("pixels, more than its"), std::string::npos) << said;
                    EXPECT_NE(said.find("bytes of picture data can hold"), std::string::npos) << said;
                }
            }
            if (kind != "just inside") {
                std::string said;
                watchdog.Run(path.string(), [&] { said = CheckSays(path); });
                if (kind == "real")
                    EXPECT_EQ(said, "");
                else
                    EXPECT_NE(said.find("bytes of picture data can hold"), std::string::npos) << said;
            }
            EXPECT_EQ(ReadAll(path), bytes);
        }
    }
}

TEST(CodedDataBounds, AnUncompressedSubsampledTiffLoads)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    // Subsampled YCbCr holds half the bytes of RGB.
    const auto path = folder.Path() / "ycbcr.tif";
    ASSERT_FALSE(LibTiffUniform(path, COMPRESSION_NONE, true, 300, 200).empty());
    std::string said = "not run";
    watchdog.Run(path.string(), [&] { said = LoadFailure(path, true); });
    EXPECT_EQ(said, "");
    watchdog.Run(path.string(), [&] { said = CheckSays(path); });
    EXPECT_EQ(said, "");
}

namespace {

// A PNG of one colour with a chunk of `type` claiming 0x7FFFFFFF bytes
// over the file's last hundred, before its IDAT or after it.
std::string PngWithEndlessChunk(const std::string& png, const std::string& type, bool afterData)
{
    const std::string chunk = Be(0x7FFFFFFF, 4) + type + "Comment" + std::string(1, '\0') + std::string(92, 'x');
    if (afterData)
        return png.substr(0, png.size() - 12) + chunk;  // in place of IEND
    return png.substr(0, 33) + chunk + png.substr(33);
}

}  // namespace

TEST(CodedDataBounds, APngChunkClaimingMoreThanTheFileHoldsIsRefusedFromItsStructure)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const std::string png = Uniform(folder.Path() / "scratch.png", FIF_PNG, 16, 16, 0);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf"})
        for (bool afterData : {false, true}) {
            const std::string name = std::string(type) + (afterData ? " after" : " before") + " IDAT.png";
            SCOPED_TRACE(name);
            const auto path = folder.Path() / name;
            const std::string bytes = PngWithEndlessChunk(png, type, afterData);
            WriteAll(path, bytes);
            const std::string says = std::string("its ") + type + " chunk claims 2147483647 bytes, more than the";
            for (bool withPixels : {false, true}) {
                std::string said;
                watchdog.Run(path.string(), [&] { said = LoadFailure(path, withPixels); });
                EXPECT_NE(said.find(path.string()), std::string::npos) << said;
                EXPECT_NE(said.find(says), std::string::npos) << said;
            }
            std::string said;
            watchdog.Run(path.string(), [&] { said = CheckSays(path); });
            EXPECT_NE(said.find(says), std::string::npos) << said;
            EXPECT_EQ(ReadAll(path), bytes);
        }
}

namespace {

// `picture` (24 bits) as a progressive JPEG coded in the first `scans`
// scans of a script that sends every coefficient of every component in a
// scan of its own, bit by bit (2090 scans for three components); 0 takes
// libjpeg's own progression of ten scans.
std::string ProgressiveJpeg(FIBITMAP* picture, int scans)
{
    std::vector<jpeg_scan_info> script;
    auto add = [&script](std::vector<int> components, int from, int to, int high, int low) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = int(components.size());
        for (std::size_t i = 0; i < components.size(); ++i)
            scan.component_index[i] = components[i];
        scan.Ss = from, scan.Se = to, scan.Ah = high, scan.Al = low;
        script.push_back(scan);
    };
    add({0, 1, 2}, 0, 0, 0, 10);
    for (int bit = 10; bit > 0; --bit)
        add({0, 1, 2}, 0, 0, bit, bit - 1);
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < 64; ++k) {
            add({component}, k, k, 0, 10);
            for (int bit = 10; bit > 0; --bit)
                add({component}, k, k, bit, bit - 1);
        }
    if (scans > 0)
        script.resize(std::min(script.size(), std::size_t(scans)));

    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = FreeImage_GetWidth(picture);
    c.image_height = FreeImage_GetHeight(picture);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (scans > 0) {
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    } else {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = FreeImage_GetScanLine(picture, int(c.image_height - 1 - c.next_scanline));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

}  // namespace

TEST(CodedDataBounds, AJpegOfHundredsOfScansIsRefusedAndRealProgressiveOnesLoad)
{
    const char* photos = std::getenv("ZINTRA_PHOTOS");
    const std::filesystem::path photo = std::filesystem::path(photos ? photos : "") / "rocket.jpg";
    if (!photos || !std::filesystem::exists(photo))
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    Bitmap picture(FreeImage_Load(FIF_JPEG, photo.c_str(), 0));
    ASSERT_TRUE(picture);
    Bitmap rgb(FreeImage_ConvertTo24Bits(picture.get()));
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    // 100 scans are read, as many as libjpeg's tools write at the most.
    for (const int scans : {0, 100, 101, 2090}) {
        const std::string name = "progressive " + std::to_string(scans) + ".jpg";
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        WriteAll(path, ProgressiveJpeg(rgb.get(), scans));
        const std::string says = "its picture is coded in " + std::to_string(scans) + " scans, more than the 100";
        for (bool withPixels : {false, true}) {
            std::string said;
            watchdog.Run(path.string(), [&] { said = LoadFailure(path, withPixels); });
            if (scans <= 100)
                EXPECT_EQ(said, "");
            else
                EXPECT_NE(said.find(says), std::string::npos) << said;
        }
        std::string said;
        watchdog.Run(path.string(), [&] { said = CheckSays(path); });
        if (scans <= 100)
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(says), std::string::npos) << said;
    }
}

namespace {

// A little-endian TIFF of one directory holding `tags` (tag, long value),
// then `data`; tags 273 and 324 (strip and tile offsets) point at the data.
std::string HandMadeTiff(std::vector<std::pair<int, std::uint32_t>> tags, const std::string& data)
{
    std::sort(tags.begin(), tags.end());
    const std::uint32_t dataAt = std::uint32_t(8 + 2 + 12 * tags.size() + 4);
    std::string tiff = "II*" + std::string(1, '\0') + Le(8, 4) + Le(tags.size(), 2);
    for (auto [tag, value] : tags)
        tiff += Le(std::uint64_t(tag), 2) + Le(4, 2) + Le(1, 4) + Le(tag == 273 || tag == 324 ? dataAt : value, 4);
    return tiff + Le(0, 4) + data;
}

// A bitmap's run-length codes behind a header of `bpp` bits a pixel,
// `compression` (1 RLE8, 2 RLE4) and 32768 x 32768 pixels.
std::string HugeRunLengthBmp(int bpp, int compression)
{
    const std::string table(std::size_t(4) << std::min(bpp, 8), '\0');
    const std::string codes{0, 1};  // the end of the bitmap at once
    const std::uint64_t offset = 14 + 40 + table.size();
    return "BM" + Le(offset + codes.size(), 4) + Le(0, 4) + Le(offset, 4) + Le(40, 4) + Le(32768, 4) + Le(32768, 4) +
           Le(1, 2) + Le(std::uint64_t(bpp), 2) + Le(std::uint64_t(compression), 4) + Le(codes.size(), 4) +
           Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) + table + codes;
}

// An 8-bit grey TIFF (1-bit with fax compression, 2-bit in tiles) of one
// strip or tile of `data`, its width and height (or its tile's sides)
// given in `sizes` as the entries `sizeType` makes of them, after the other
// tags; each of `repeated` is given again after its first entry, typed
// RATIONAL. libtiff reads sizes of any integer or rational type, and the
// first of a tag given twice.
std::string TiffSizedAs(int sizeType, std::vector<std::pair<int, std::uint64_t>> sizes, int compression,
                        const std::string& data, std::vector<std::pair<int, std::uint64_t>> repeated = {})
{
    const bool tiled = sizes.size() > 2, fax = compression == COMPRESSION_CCITTFAX4;
    const std::uint64_t bits = fax ? 1 : tiled ? 2 : 8;
    std::vector<TiffEntry> entries;
    for (const auto& [tag, value] : sizes)
        entries.push_back({std::uint16_t(tag), std::uint16_t(sizeType), {value}});
    for (const auto& [tag, value] : repeated)
        entries.push_back({std::uint16_t(tag), 5, {value}});
    entries.push_back({258, 3, {bits}});
    entries.push_back({259, 3, {std::uint64_t(compression)}});
    entries.push_back({262, 3, {fax ? 0u : 1u}});
    entries.push_back({std::uint16_t(tiled ? 324 : 273), 4, {8}});
    entries.push_back({277, 3, {1}});
    entries.push_back({std::uint16_t(tiled ? 325 : 279), 4, {data.size()}});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return TiffByHand(entries, data);
}

// A grey TIFF of 8 bits in tiles of `tile` x `tile`, as libtiff writes it.
std::string LibTiffTiled(const std::filesystem::path& path, int compression, int width = 40, int height = 24,
                         int tile = 16)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(tile));
    TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(tile));
    bool written = true;
    std::string samples(std::size_t(tile * tile), '\0');
    for (int y = 0; y < height && written; y += tile)
        for (int x = 0; x < width && written; x += tile) {
            for (int i = 0; i < tile * tile; ++i)
                samples[std::size_t(i)] = char(x + y + i);
            written = TIFFWriteTile(t, samples.data(), std::uint32_t(x), std::uint32_t(y), 0, 0) >= 0;
        }
    TIFFClose(t);
    return written ? ReadAll(path) : "";
}

}  // namespace

// Headers claiming 32768 x 32768 pixels over a few hundred bytes that the
// structure checks once let through to a decoder, which allocated the whole
// picture before it found the data missing: run-length codes of the other
// depth than the bitmap's, a tiled TIFF whose tiles hold a few hundred
// bytes, a TIFF without the byte counts of its strips. Each is refused from
// its structure, saying why, in the viewer and at OK; valid files of those
// kinds still open.
TEST(CodedDataBounds, AFewBytesClaimingAHugePictureAreRefusedFromTheirStructure)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const std::vector<std::pair<int, std::uint32_t>> grey = {
        {256, 32768}, {257, 32768}, {258, 8}, {259, 1}, {262, 1}, {277, 1}};
    auto with = [&grey](std::vector<std::pair<int, std::uint32_t>> more) {
        more.insert(more.end(), grey.begin(), grey.end());
        return more;
    };
    const std::string few(300, '\x55');
    const struct {
        const char* name;
        std::string bytes;
        const char* says;  // empty for a file that opens
    } cases[] = {
        {"8 bits with RLE4.bmp", HugeRunLengthBmp(8, 2), "its run-length coding (RLE4) is not that of its 8 bits a pixel"},
        {"4 bits with RLE8.bmp", HugeRunLengthBmp(4, 1), "its run-length coding (RLE8) is not that of its 4 bits a pixel"},
        {"24 bits with RLE8.bmp", HugeRunLengthBmp(24, 1), "its run-length coding (RLE8) is not that of its 24 bits"},
        {"one tile of a few bytes.tif", HandMadeTiff(with({{322, 32768}, {323, 32768}, {324, 0}, {325, 300}}), few),
         "which need 1073741824 bytes of data, and its tiles hold 300"},
        {"tiles without byte counts.tif", HandMadeTiff(with({{322, 32768}, {323, 32768}, {324, 0}}), few),
         "and its tiles hold 300"},
        {"a strip without byte counts.tif", HandMadeTiff(with({{273, 0}, {278, 32768}}), few),
         "which need 1073741824 bytes of data, and its strips hold 300"},
        // A codec libtiff does not have, and codecs without a bound before:
        // each took seconds and close to a gigabyte before it was refused.
        {"no codec at all.tif",
         HandMadeTiff({{256, 12000}, {257, 12000}, {258, 8}, {259, 99}, {262, 1}, {273, 0}, {277, 1}, {279, 300}},
                      few),
         "it is compressed with TIFF compression 99, which this program cannot decode"},
        {"PixarLog.tif",
         HandMadeTiff({{256, 12000}, {257, 12000}, {258, 8}, {259, 32909}, {262, 1}, {273, 0}, {277, 1}, {279, 300}},
                      few),
         "12000 x 12000 pixels, more than its 300 bytes of picture data can hold"},
        {"SGILog.tif",
         HandMadeTiff(
             {{256, 12000}, {257, 12000}, {258, 16}, {259, 34676}, {262, 32844}, {273, 0}, {277, 1}, {279, 300}}, few),
         "12000 x 12000 pixels, more than its 300 bytes of picture data can hold"},
        // A tile far larger than its picture: the reader allocates a whole
        // tile, whatever the picture.
        {"one tile of 16384 x 16384 for 16 x 16 pixels.tif",
         HandMadeTiff({{256, 16}, {257, 16}, {258, 8}, {259, 8}, {262, 1}, {277, 1}, {322, 16384}, {323, 16384},
                       {324, 0}, {325, 300}},
                      few),
         "its tiles of 16384 x 16384 pixels are far larger than its picture of 16 x 16"},
        {"one tile of 2^28 a side.tif",
         HandMadeTiff({{256, 16}, {257, 16}, {258, 8}, {259, 8}, {262, 1}, {277, 1}, {322, 1u << 28},
                       {323, 1u << 28}, {324, 0}, {325, 300}},
                      few),
         "are far larger than its picture"},
        {"16 x 16 pixels in a tile of 256 x 256.tif", LibTiffTiled(folder / "scratch.tif", COMPRESSION_LZW, 16, 16, 256),
         ""},
        {"48 x 40 pixels in tiles of 1024 x 1024.tif",
         LibTiffTiled(folder / "scratch.tif", COMPRESSION_ADOBE_DEFLATE, 48, 40, 1024), ""},
        {"tiled, uncompressed.tif", LibTiffTiled(folder / "scratch.tif", COMPRESSION_NONE), ""},
        {"tiled, LZW.tif", LibTiffTiled(folder / "scratch.tif", COMPRESSION_LZW), ""},
        // Sizes of the types libtiff reads besides SHORT and LONG, and a
        // size given twice: the check saw no picture in them, and let the
        // decoder allocate 20000 x 20000 pixels of a kilobyte.
        // (libtiff takes a single uncompressed strip short of its picture for
        // a bad count, and works out one past the end of the file.)
        {"20000 x 20000 in SSHORT.tif", TiffSizedAs(8, {{256, 20000}, {257, 20000}}, COMPRESSION_NONE, few),
         "its picture data is cut short"},
        {"20000 x 20000 in SLONG.tif",
         TiffSizedAs(9, {{256, 20000}, {257, 20000}}, COMPRESSION_ADOBE_DEFLATE, std::string(1000, '\x55')),
         "20000 x 20000 pixels, more than its 1000 bytes of picture data can hold"},
        {"20000 x 20000 in SLONG8.tif",
         TiffSizedAs(17, {{256, 20000}, {257, 20000}}, COMPRESSION_LZW, std::string(1000, '\x55')),
         "20000 x 20000 pixels, more than its 1000 bytes of picture data can hold"},
        {"20000 x 20000, the width given again in RATIONAL.tif",
         TiffSizedAs(4, {{256, 20000}, {257, 20000}}, COMPRESSION_ADOBE_DEFLATE, std::string(1000, '\x55'),
                     {{256, 16}}),
         "20000 x 20000 pixels, more than its 1000 bytes of picture data can hold"},
        // The check passed it, and the viewer ran past 8 GB.
        {"40000 x 25000 in SLONG, G4.tif",
         TiffSizedAs(9, {{256, 40000}, {257, 25000}}, COMPRESSION_CCITTFAX4, std::string(40, '\x55')),
         "40000 x 25000 pixels, more than its 40 bytes of picture data can hold"},
        // The reader here asked for a tile of 32 GiB.
        {"tiles of 65536 x 65536 in SLONG.tif",
         TiffSizedAs(9, {{256, 64}, {257, 64}, {322, 65536}, {323, 65536}}, COMPRESSION_ADOBE_DEFLATE, few),
         "its tiles of 65536 x 65536 pixels are far larger than its picture of 64 x 64"},
        // Fax codes bound the rows they make, not the samples a row claims:
        // 65535 of them had the reader here ask for a gigabyte (found by the
        // loader's fuzz target). Fax codes one sample a pixel: such a file
        // is refused from its tags before anything is allocated.
        {"G4 tiles of 65535 samples a pixel.tif",
         TiffByHand({{256, 4, {100820}}, {257, 3, {1}}, {258, 3, {1}}, {259, 3, {4}}, {262, 3, {0}},
                     {277, 3, {65535}}, {322, 4, {65537}}, {323, 3, {16}}, {324, 4, {8, 8}}, {325, 4, {20, 20}}},
                    std::string(20, '\x55')),
         "it is a CCITT Group 4 fax TIFF of 65535 samples a pixel, which this program does not read"},
        {"G4 strips of 4000 samples a pixel.tif",
         TiffByHand({{256, 4, {20000}}, {257, 3, {64}}, {258, 3, {1}}, {259, 3, {4}}, {262, 3, {0}}, {273, 4, {8}},
                     {277, 3, {4000}}, {278, 3, {64}}, {279, 4, {40}}},
                    std::string(40, '\x55')),
         "it is a CCITT Group 4 fax TIFF of 4000 samples a pixel, which this program does not read"},
        // Codes without a bound worth taking (WebP), claiming as many:
        // refused for the buffers their rows would take.
        {"WebP tiles of 65535 samples a pixel.tif",
         TiffByHand({{256, 4, {100820}}, {257, 3, {1}}, {258, 3, {1}}, {259, 3, {50001}}, {262, 3, {0}},
                     {277, 3, {65535}}, {322, 4, {65537}}, {323, 3, {16}}, {324, 4, {8, 8}}, {325, 4, {20, 20}}},
                    std::string(20, '\x55')),
         "TIFF of 65535 samples a pixel whose rows of tiles take"},
        {"WebP strips of 4000 samples a pixel.tif",
         TiffByHand({{256, 4, {20000}}, {257, 3, {64}}, {258, 3, {1}}, {259, 3, {50001}}, {262, 3, {0}},
                     {273, 4, {8}}, {277, 3, {4000}}, {278, 3, {64}}, {279, 4, {40}}},
                    std::string(40, '\x55')),
         "TIFF of 4000 samples a pixel whose strips take"},
        {"a whole strip without byte counts.tif",
         HandMadeTiff({{256, 30}, {257, 10}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 10}},
                      std::string(300, '\x40')),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto path = folder / c.name;
        WriteAll(path, c.bytes);
        for (bool withPixels : {false, true}) {
            std::string said;
            watchdog.Run(path.string(), [&] { said = LoadFailure(path, withPixels); });
            if (*c.says == '\0')
                EXPECT_EQ(said, "");
            else
                EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        std::string said;
        watchdog.Run(path.string(), [&] { said = CheckSays(path); });
        if (*c.says == '\0')
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}
