// A large TIFF's rows are decoded in slices on the threads of the calling
// thread's team, each slice through a libtiff handle of its own. The bitmap
// must be byte for byte the one a decode in one pass gives, in every layout
// the slices take (strips and tiles, one plane and separate planes, codes
// that predict across a row, fax codes checked by a second decode, samples
// below a byte packed into shared bytes), and a damaged file must be refused
// with the same words, naming the first strip that could not be decoded
// whichever slice reached it first.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/TiffReading.h"
#include "host/system/ThreadTeam.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;
using QV::Host::Files::Bitmap;

namespace {

struct Picture {
    const char* name;
    std::uint32_t width, height;
    std::uint16_t bits, samples, photometric, compression;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint32_t rowsPerStrip = 1;  // strips of so many rows, or ...
    std::uint32_t tile = 0;          // ... square tiles of this side
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool alpha = false;
};

// Sample s of pixel (x, y): scattered, so that a row or tile decoded into
// the wrong place shows; smooth in bands for the bilevel fax code.
std::uint32_t SampleAt(const Picture& p, std::uint32_t x, std::uint32_t y, int s)
{
    if (p.bits == 1)
        return ((x / 97 + y / 53 + std::uint32_t(s)) & 1u);
    const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u) ^ (std::uint32_t(s) * 97u);
    return (h ^ (h >> 13)) & ((p.bits >= 32 ? 0xFFFFu : (1u << p.bits) - 1));
}

void Write(const std::filesystem::path& path, const Picture& p)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    if (p.compression == COMPRESSION_LZW || p.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, p.sampleFormat == SAMPLEFORMAT_IEEEFP ? PREDICTOR_FLOATINGPOINT
                                                                                  : PREDICTOR_HORIZONTAL);
    if (p.compression == COMPRESSION_JPEG)
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    if (p.alpha) {
        const std::uint16_t type = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t i = 0; i < (1u << p.bits); ++i)
                map[c].push_back(std::uint16_t(((i * (37u + 60u * unsigned(c))) % 256u) * 257u));
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    const int planes = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
    const int perPixel = planes > 1 ? 1 : p.samples;
    const std::uint32_t chunkWidth = p.tile ? p.tile : p.width, chunkHeight = p.tile ? p.tile : p.rowsPerStrip;
    if (p.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, p.tile);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
    }
    const std::size_t rowBytes = (std::size_t(chunkWidth) * std::size_t(perPixel) * p.bits + 7) / 8;
    for (int plane = 0; plane < planes; ++plane)
        for (std::uint32_t top = 0; top < p.height; top += chunkHeight)
            for (std::uint32_t left = 0; left < p.width; left += chunkWidth) {
                const std::uint32_t rows = p.tile ? chunkHeight : std::min(chunkHeight, p.height - top);
                std::vector<unsigned char> chunk(rowBytes * rows, 0);
                for (std::uint32_t y = 0; y < rows && top + y < p.height; ++y)
                    for (std::uint32_t x = 0; x < chunkWidth && left + x < p.width; ++x)
                        for (int s = 0; s < perPixel; ++s) {
                            const std::uint32_t v = SampleAt(p, left + x, top + y, planes > 1 ? plane : s);
                            const std::size_t bit = (std::size_t(x) * std::size_t(perPixel) + std::size_t(s)) * p.bits;
                            unsigned char* q = chunk.data() + y * rowBytes + bit / 8;
                            if (p.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                                const float f = float(v) / 65535.0f;
                                std::memcpy(q, &f, 4);
                            } else if (p.bits >= 8) {
                                std::memcpy(q, &v, p.bits / 8);  // little-endian host
                            } else {
                                *q = static_cast<unsigned char>(*q | v << (8 - p.bits - bit % 8));
                            }
                        }
                const std::uint32_t strip = p.tile ? 0 : TIFFComputeStrip(t, top, std::uint16_t(plane));
                const bool written =
                    p.tile ? TIFFWriteEncodedTile(t, TIFFComputeTile(t, left, top, 0, std::uint16_t(plane)),
                                                  chunk.data(), tmsize_t(chunk.size())) >= 0
                           : TIFFWriteEncodedStrip(t, strip, chunk.data(), tmsize_t(chunk.size())) >= 0;
                ASSERT_TRUE(written) << p.name;
            }
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// The bitmap the loader gives, or its words when it refuses the file, in
// one pass or on a team of `threads` threads.
struct Loaded {
    Bitmap bitmap;
    std::string said;
    std::uint64_t slices = 0;
};

Loaded LoadOn(const std::filesystem::path& path, std::uint64_t threads)
{
    QV::Host::System::ThreadTeam team(threads - 1);
    std::optional<QV::Host::System::ThreadTeam::Use> use;
    if (threads > 1)
        use.emplace(team);
    Loaded out;
    out.slices = QV::Host::Files::TiffDecodeSlices(path.string());
    QV::Host::Files::ClearFreeImageMessage();
    out.bitmap.reset(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), 0));
    out.said = QV::Host::Files::TakeFreeImageMessage();
    return out;
}

::testing::AssertionResult SameBitmaps(FIBITMAP* a, FIBITMAP* b)
{
    if (FreeImage_GetImageType(a) != FreeImage_GetImageType(b) || FreeImage_GetBPP(a) != FreeImage_GetBPP(b) ||
        FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b))
        return ::testing::AssertionFailure() << "the bitmaps differ in form";
    const unsigned line = FreeImage_GetLine(a);
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), line) != 0)
            return ::testing::AssertionFailure() << "scanline " << y << " differs";
    return ::testing::AssertionSuccess();
}

const Picture kPictures[] = {
    // As FreeImage, ImageMagick and GIMP write them: a row or a few a strip.
    {"8-bit RGB, LZW with prediction, a row a strip", 2000, 1500, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
    {"8-bit RGBA, Deflate, 7 rows a strip (the last strip short)", 1500, 1003, 8, 4, PHOTOMETRIC_RGB,
     COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 7, 0, SAMPLEFORMAT_UINT, true},
    {"16-bit RGB in separate planes, uncompressed", 1200, 1000, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE,
     PLANARCONFIG_SEPARATE, 16},
    {"16-bit RGB in tiles of 256, Deflate, ragged edges", 1100, 1300, 16, 3, PHOTOMETRIC_RGB,
     COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 0, 256},
    {"8-bit grey in tiles of 128, PackBits", 3000, 2500, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS,
     PLANARCONFIG_CONTIG, 0, 128},
    {"4-bit palette, PackBits, 5 rows a strip", 4001, 3000, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS,
     PLANARCONFIG_CONTIG, 5},
    {"1-bit fax group 4, 64 rows a strip", 8191, 4100, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
     PLANARCONFIG_CONTIG, 64},
    {"32-bit float grey, LZW with floating-point prediction", 1500, 1000, 32, 1, PHOTOMETRIC_MINISBLACK,
     COMPRESSION_LZW, PLANARCONFIG_CONTIG, 4, 0, SAMPLEFORMAT_IEEEFP},
    {"8-bit RGB, JPEG, 16 rows a strip", 2000, 1500, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, PLANARCONFIG_CONTIG,
     16},
};

TEST(TiffParallelDecode, EveryLayoutDecodedInSlicesIsTheBitmapOfOnePass)
{
    TempFolder folder;
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const auto path = folder.Path() / "picture.tif";
        Write(path, p);
        const Loaded one = LoadOn(path, 1);
        const Loaded sliced = LoadOn(path, 6);
        ASSERT_TRUE(one.bitmap) << one.said;
        ASSERT_TRUE(sliced.bitmap) << sliced.said;
        EXPECT_EQ(one.slices, 1u);
        EXPECT_GE(sliced.slices, 2u);
        EXPECT_TRUE(SameBitmaps(one.bitmap.get(), sliced.bitmap.get()));
    }
}

// Halves the byte count the directory gives strip `strip`, so that its
// code ends early.
void Cut(const std::filesystem::path& path, std::uint32_t strip)
{
    std::string bytes = ReadAll(path);
    const std::size_t field = TiffFieldAt(bytes, TIFFTAG_STRIPBYTECOUNTS);
    ASSERT_NE(field, std::string::npos);
    std::uint16_t type = 0;
    std::uint32_t array = 0;
    std::memcpy(&type, bytes.data() + field - 6, 2);
    std::memcpy(&array, bytes.data() + field, 4);
    ASSERT_TRUE(type == TIFF_LONG || type == TIFF_SHORT) << type;
    if (type == TIFF_LONG) {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + array + 4 * std::size_t(strip), 4);
        count /= 2;
        std::memcpy(bytes.data() + array + 4 * std::size_t(strip), &count, 4);
    } else {
        std::uint16_t count = 0;
        std::memcpy(&count, bytes.data() + array + 2 * std::size_t(strip), 2);
        count = std::uint16_t(count / 2);
        std::memcpy(bytes.data() + array + 2 * std::size_t(strip), &count, 2);
    }
    WriteAll(path, bytes);
}

// The file is refused in one pass and in slices with the same words, which
// hold `naming`.
void ExpectRefusedAlike(const std::filesystem::path& path, const std::string& naming)
{
    const Loaded one = LoadOn(path, 1);
    const Loaded sliced = LoadOn(path, 6);
    ASSERT_GE(sliced.slices, 2u);
    EXPECT_FALSE(one.bitmap);
    EXPECT_FALSE(sliced.bitmap);
    EXPECT_NE(one.said, "");
    EXPECT_EQ(sliced.said, one.said);
    EXPECT_NE(one.said.find(naming), std::string::npos) << one.said;
}

TEST(TiffParallelDecode, ADamagedStripIsNamedAsAOnePassDecodeNamesIt)
{
    TempFolder folder;
    const Picture p = kPictures[0];
    // One strip late in the picture, in the last slice; then one in an
    // early slice as well, which a decode in one pass meets first.
    for (const std::vector<std::uint32_t>& damaged :
         {std::vector<std::uint32_t>{1400}, std::vector<std::uint32_t>{1400, 420}}) {
        const auto path = folder.Path() / "damaged.tif";
        Write(path, p);
        for (const std::uint32_t strip : damaged)
            Cut(path, strip);
        ExpectRefusedAlike(path, std::to_string(damaged.back()));
    }
}

// A JPEG strip without bytes, or whose JPEG data hold 8 of its 16 rows (the
// codec says so only in a warning, which each slice's handle keeps for
// itself), is named as a decode in one pass names it: in a late slice, and
// in the first, which decodes through the caller's handle.
TEST(TiffParallelDecode, AMissingOrShortJpegStripIsNamedAsAOnePassDecodeNamesIt)
{
    TempFolder folder;
    const Picture p = kPictures[8];
    ASSERT_EQ(p.compression, COMPRESSION_JPEG);
    Picture eightRows = p;
    eightRows.rowsPerStrip = 8;
    const auto path = folder.Path() / "damaged.tif", eightRowsPath = folder.Path() / "eight rows.tif";
    Write(eightRowsPath, eightRows);
    const std::string eightRowsBytes = ReadAll(eightRowsPath);
    for (const bool missing : {true, false})
        for (const std::vector<std::uint32_t>& damaged :
             {std::vector<std::uint32_t>{70}, std::vector<std::uint32_t>{70, 5}}) {
            SCOPED_TRACE(missing ? "missing" : "short");
            Write(path, p);
            std::string bytes = ReadAll(path);
            for (const std::uint32_t strip : damaged) {
                if (missing) {
                    ASSERT_TRUE(SetTiffArrayEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, strip, 0));
                    continue;
                }
                // The eight-row file's strip of the same first row, appended.
                const std::uint32_t offset = TiffArrayEntry(eightRowsBytes, TIFFTAG_STRIPOFFSETS, strip * 2);
                const std::uint32_t count = TiffArrayEntry(eightRowsBytes, TIFFTAG_STRIPBYTECOUNTS, strip * 2);
                ASSERT_GT(count, 0u);
                ASSERT_TRUE(SetTiffArrayEntry(bytes, TIFFTAG_STRIPOFFSETS, strip, std::uint32_t(bytes.size())));
                ASSERT_TRUE(SetTiffArrayEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, strip, count));
                bytes += eightRowsBytes.substr(offset, count);
            }
            WriteAll(path, bytes);
            ExpectRefusedAlike(path, "strip " + std::to_string(damaged.back()) + " ");
        }
}

// A small picture, or one of a single strip, is decoded in one pass on the
// calling thread whatever the team: slices would cost more than they save.
TEST(TiffParallelDecode, SmallPicturesAndSingleStripsAreDecodedInOnePass)
{
    TempFolder folder;
    const Picture small{"small", 300, 200, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    const Picture oneStrip{"one strip", 2000, 1500, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG,
                           1500};
    for (const Picture& p : {small, oneStrip}) {
        SCOPED_TRACE(p.name);
        const auto path = folder.Path() / "picture.tif";
        Write(path, p);
        const Loaded sliced = LoadOn(path, 6);
        EXPECT_EQ(sliced.slices, 1u);
        EXPECT_TRUE(sliced.bitmap) << sliced.said;
    }
}

// With slices of a few bytes set (as the loader's fuzz target sets them), a
// small picture of four strips is decoded in two slices, to the bitmap of
// one pass.
TEST(TiffParallelDecode, SmallerSlicesSetSliceASmallPicture)
{
    TempFolder folder;
    const Picture p{"24 x 16 RGB, 4 rows a strip", 24, 16, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW,
                    PLANARCONFIG_CONTIG, 4};
    const auto path = folder.Path() / "picture.tif";
    Write(path, p);
    const Loaded one = LoadOn(path, 1);
    const std::uint64_t usual = QV::Host::Files::SetTiffSliceBitmapBytes(64);
    const Loaded sliced = LoadOn(path, 2);
    QV::Host::Files::SetTiffSliceBitmapBytes(usual);
    ASSERT_TRUE(one.bitmap) << one.said;
    ASSERT_TRUE(sliced.bitmap) << sliced.said;
    EXPECT_EQ(sliced.slices, 2u);
    EXPECT_TRUE(SameBitmaps(one.bitmap.get(), sliced.bitmap.get()));
    EXPECT_EQ(LoadOn(path, 2).slices, 1u) << "the usual slice size was not set back";
}

}  // namespace
