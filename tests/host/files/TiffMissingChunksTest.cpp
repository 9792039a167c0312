// TIFFs that libtiff's RGBA reader decodes (JPEG in YCbCr as tiffcp writes
// it, LogLuv in SGILog), read a strip or tile at a time: whole files give the
// picture libtiff reads whole, rows as stored; a strip or tile without bytes,
// or JPEG data of fewer rows than the strip holds, is refused by the viewer
// and OK's check alike, naming it, and a write-back leaves the file as it
// was.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

// Edge strips and tiles are partial: 16-row strips and 16 x 16 tiles.
constexpr std::uint32_t kWidth = 56, kHeight = 40, kChunk = 16;

std::uint8_t Sample(std::uint32_t x, std::uint32_t y, int c)
{
    return std::uint8_t(c == 0 ? x * 4 : c == 1 ? y * 6 : (x + y) * 2 + 20);
}

void SetLayout(TIFF* t, std::uint32_t rowsPerStrip, bool tiled)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, kChunk);
        TIFFSetField(t, TIFFTAG_TILELENGTH, kChunk);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
}

// Writes the picture a row at a time, or a tile at a time, as `sample`
// gives each of its `n` samples of type T.
template <typename T>
bool WriteSamples(TIFF* t, bool tiled, int n, const std::function<T(std::uint32_t, std::uint32_t, int)>& sample)
{
    if (!tiled) {
        std::vector<T> row(std::size_t(kWidth) * std::size_t(n));
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < n; ++c)
                    row[x * std::size_t(n) + std::size_t(c)] = sample(x, y, c);
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                return false;
        }
        return true;
    }
    std::vector<T> tile(std::size_t(kChunk) * kChunk * std::size_t(n));
    for (std::uint32_t top = 0; top < kHeight; top += kChunk)
        for (std::uint32_t left = 0; left < kWidth; left += kChunk) {
            for (std::uint32_t y = 0; y < kChunk; ++y)
                for (std::uint32_t x = 0; x < kChunk; ++x)
                    for (int c = 0; c < n; ++c)
                        tile[(y * kChunk + x) * std::size_t(n) + std::size_t(c)] =
                            sample(std::min(left + x, kWidth - 1), std::min(top + y, kHeight - 1), c);
            if (TIFFWriteTile(t, tile.data(), left, top, 0, 0) < 0)
                return false;
        }
    return true;
}

// The picture as 8-bit RGB, uncompressed, in one strip.
void WritePlainRgb(const std::filesystem::path& path, std::uint16_t orientation = ORIENTATION_TOPLEFT)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    SetLayout(t, kHeight, false);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    const bool written = WriteSamples<std::uint8_t>(t, false, 3, Sample);
    TIFFClose(t);
    ASSERT_TRUE(written);
}

// tiffcp's JPEG: YCbCr, 2 x 2 subsampled, in strips of `rows` or tiles.
std::string TiffcpJpeg(const std::filesystem::path& path, std::uint32_t rows, bool tiled,
                       std::uint16_t orientation = ORIENTATION_TOPLEFT)
{
    const auto plain = path.parent_path() / "plain.tif";
    WritePlainRgb(plain, orientation);
    const std::string layout = tiled ? "-t -w " + std::to_string(kChunk) + " -l " + std::to_string(kChunk)
                                     : "-r " + std::to_string(rows);
    if (!Shell("tiffcp -c jpeg " + layout + " '" + plain.string() + "' '" + path.string() + "'"))
        return "";
    return ReadAll(path);
}

// JPEG of photometric RGB, as libtiff writes it asked for no YCbCr.
std::string LibTiffRgbJpeg(const std::filesystem::path& path, std::uint32_t rows, bool tiled)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    SetLayout(t, rows, tiled);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    const bool written = WriteSamples<std::uint8_t>(t, tiled, 3, Sample);
    TIFFClose(t);
    return written ? ReadAll(path) : "";
}

// LogLuv coded with SGILog from CIE XYZ floats.
std::string LibTiffLogLuv(const std::filesystem::path& path, bool tiled)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    SetLayout(t, kChunk, tiled);
    SetLogLuvTags(t);
    const bool written = WriteSamples<float>(
        t, tiled, 3, [](std::uint32_t x, std::uint32_t y, int c) { return float(Sample(x, y, c) + 1) / 300.0f; });
    TIFFClose(t);
    return written ? ReadAll(path) : "";
}

struct Fixture {
    const char* name;
    bool tiled;
    std::function<std::string(const std::filesystem::path&)> make;
};

const Fixture kFixtures[] = {
    {"tiffcp JPEG, YCbCr strips", false, [](const auto& p) { return TiffcpJpeg(p, kChunk, false); }},
    {"tiffcp JPEG, YCbCr tiles", true, [](const auto& p) { return TiffcpJpeg(p, kChunk, true); }},
    {"LogLuv strips", false, [](const auto& p) { return LibTiffLogLuv(p, false); }},
    {"LogLuv tiles", true, [](const auto& p) { return LibTiffLogLuv(p, true); }},
    {"JPEG, RGB strips", false, [](const auto& p) { return LibTiffRgbJpeg(p, kChunk, false); }},
    {"JPEG, RGB tiles", true, [](const auto& p) { return LibTiffRgbJpeg(p, kChunk, true); }},
};

// The picture as libtiff's RGBA reader gives it read whole, rows as stored,
// top first, as 8-bit RGBA.
std::string WholeThroughLibTiff(const std::filesystem::path& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return "";
    std::vector<std::uint32_t> raster(std::size_t(kWidth) * kHeight);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    const bool read = TIFFReadRGBAImageOriented(t, kWidth, kHeight, raster.data(), orientation, 1);
    TIFFClose(t);
    std::string pixels;
    for (const std::uint32_t p : raster)
        pixels += {char(TIFFGetR(p)), char(TIFFGetG(p)), char(TIFFGetB(p)), char(255)};
    return read ? pixels : "";
}

// What OK's check and a write-back say of the file, and the file after.
struct Refusals {
    std::string viewer, check, writeBack;
};

Refusals RefusalsOf(const std::filesystem::path& path)
{
    Refusals r;
    r.viewer = LoadFailure(path, true);
    r.check = CheckSays(path);
    try {
        WriteBackUnrendered(path);
    } catch (const QV::Exception& e) {
        r.writeBack = e.what();
    }
    return r;
}

void ExpectRefusedNaming(const std::filesystem::path& path, const std::string& bytes, const std::string& words)
{
    const Refusals r = RefusalsOf(path);
    EXPECT_NE(r.viewer.find(words), std::string::npos) << r.viewer;
    EXPECT_NE(r.check.find(words), std::string::npos) << r.check;
    EXPECT_NE(r.writeBack.find(words), std::string::npos) << r.writeBack;
    EXPECT_EQ(ReadAll(path), bytes);
}

}  // namespace

TEST(TiffMissingChunks, WholeFilesGiveThePictureLibTiffReadsWhole)
{
    TempFolder folder;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const auto path = folder.Path() / "whole.tif";
        ASSERT_FALSE(f.make(path).empty());
        const Loaded loaded = Load(path);
        ASSERT_EQ(loaded.bits, 8);
        ASSERT_EQ(loaded.width, std::int64_t(kWidth));
        const std::string whole = WholeThroughLibTiff(path);
        ASSERT_FALSE(whole.empty());
        EXPECT_TRUE(loaded.pixels == whole);
    }
}

// The rows come as stored, as for every other TIFF: the orientation tag is
// the viewer's to apply, and is written back with them.
TEST(TiffMissingChunks, AnOrientedJpegTiffKeepsItsRowsAsStored)
{
    TempFolder folder;
    const auto upright = folder.Path() / "upright.tif", turned = folder.Path() / "turned.tif";
    ASSERT_FALSE(TiffcpJpeg(upright, kChunk, false).empty());
    ASSERT_FALSE(TiffcpJpeg(turned, kChunk, false, ORIENTATION_BOTRIGHT).empty());
    EXPECT_TRUE(Load(turned).pixels == Load(upright).pixels);
}

TEST(TiffMissingChunks, AStripOrTileWithoutBytesIsRefusedNamingIt)
{
    TempFolder folder;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const auto path = folder.Path() / "missing.tif";
        std::string bytes = f.make(path);
        ASSERT_FALSE(bytes.empty());
        // The second strip, or the second row's second tile.
        const std::size_t missing = f.tiled ? (kWidth + kChunk - 1) / kChunk + 1 : 1;
        ASSERT_TRUE(SetTiffArrayEntry(bytes, f.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, missing, 0));
        WriteAll(path, bytes);
        ExpectRefusedNaming(path, bytes, (f.tiled ? "tile " : "strip ") + std::to_string(missing) + " ");
    }
}

// libtiff's JPEG codec decodes the rows a strip's JPEG data hold (8 where
// RowsPerStrip says 16; 16 of YCbCr halved down where it says 32), leaves
// the others black and says so only in a warning.
TEST(TiffMissingChunks, JpegStripsOfFewerRowsThanTheirTagsSayAreRefusedNamingThem)
{
    TempFolder folder;
    const std::tuple<const char*, std::uint32_t, std::function<std::string(const std::filesystem::path&)>> cases[] = {
        {"RGB", 8, [](const auto& p) { return LibTiffRgbJpeg(p, 8, false); }},
        {"YCbCr", 16, [](const auto& p) { return TiffcpJpeg(p, 16, false); }},
    };
    for (const auto& [name, rows, make] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / "short.tif";
        std::string bytes = make(path);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(TiffArrayEntry(bytes, TIFFTAG_ROWSPERSTRIP, 0), rows);
        ASSERT_TRUE(SetTiffArrayEntry(bytes, TIFFTAG_ROWSPERSTRIP, 0, rows * 2));
        WriteAll(path, bytes);
        ExpectRefusedNaming(path, bytes, "strip 0 holds less than its rows");
    }
}
