// Camera raw files in TIFF form are refused as raw files, told from their
// own tags (read by libtiff) rather than by LibRaw, which parses a file's
// directories, EXIF and maker notes and is never handed a file's bytes. A
// raw file read as a TIFF would show its small first picture (a thumbnail)
// and, after a render, be written over with it. Ordinary TIFFs with a
// camera's tags and reduced copies in sub-directories are still TIFFs.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/FreeImageFiles.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

constexpr std::uint16_t kLinearRaw = 34892;

// One directory: RGB of 8 bits, or a single 16-bit sample of `photometric`.
void WriteDirectory(TIFF* t, std::uint32_t width, std::uint32_t height, std::uint16_t photometric)
{
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, rgb ? 8 : 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> strip(std::size_t(width) * height * (rgb ? 3 : 2));
    for (std::size_t i = 0; i < strip.size(); ++i)
        strip[i] = static_cast<unsigned char>(i * 7);
    TIFFWriteEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size()));
}

// A TIFF whose first directory is an RGB picture of 64 x 48; `extra` sets
// more of its tags and writes the directories after it.
void WriteTiff(const std::filesystem::path& path, const std::function<void(TIFF*)>& tags,
               const std::function<void(TIFF*)>& after = {})
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    tags(t);
    WriteDirectory(t, 64, 48, PHOTOMETRIC_RGB);
    ASSERT_TRUE(TIFFWriteDirectory(t));
    if (after)
        after(t);
    TIFFClose(t);
}

// A first directory holding sub-directories, which libtiff writes next.
void WithSubDirectory(TIFF* t)
{
    std::uint64_t offsets[1] = {0};
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_SUBIFD, 1, offsets);
}

void SubDirectory(TIFF* t, std::uint16_t photometric)
{
    WriteDirectory(t, 128, 96, photometric);
    TIFFWriteDirectory(t);
}

// The offset of the second directory of a little-endian TIFF's bytes.
std::uint32_t SecondDirectory(const std::string& bytes)
{
    const auto number = [&bytes](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes.at(at + std::size_t(i)));
        return v;
    };
    const std::uint32_t first = number(4, 4);
    return number(first + 2 + 12 * std::size_t(number(first, 2)), 4);
}

// Canon's CR2 mark over bytes 8 to 15 (a first strip's): "CR", version 2.0,
// and the offset of its sensor data's directory.
void MarkCr2(std::string& bytes, std::uint32_t directory)
{
    const unsigned char mark[8] = {'C', 'R', 2, 0, static_cast<unsigned char>(directory),
                                   static_cast<unsigned char>(directory >> 8),
                                   static_cast<unsigned char>(directory >> 16),
                                   static_cast<unsigned char>(directory >> 24)};
    bytes.replace(8, sizeof mark, reinterpret_cast<const char*>(mark), sizeof mark);
}

// A second directory holding a plain grey picture, as a CR2's sensor data
// is to libtiff.
void GreyDirectory(TIFF* t)
{
    WriteDirectory(t, 128, 96, PHOTOMETRIC_MINISBLACK);
    TIFFWriteDirectory(t);
}

struct Case {
    const char* name;
    std::function<void(TIFF*)> tags, after;
    std::function<void(std::string&)> edit;
    bool raw;
    const char* file = "picture.tif";
};

std::vector<Case> Cases()
{
    const auto none = [](TIFF*) {};
    return {
        {"DNG (its version tag)",
         [](TIFF* t) {
             const std::uint8_t version[4] = {1, 4, 0, 0};
             TIFFSetField(t, TIFFTAG_DNGVERSION, version);
         },
         {}, {}, true},
        {"Nikon and Sony: a thumbnail first, the sensor's colour filter array in a sub-directory", WithSubDirectory,
         [](TIFF* t) { SubDirectory(t, PHOTOMETRIC_CFA); }, {}, true},
        {"linear raw samples in the second directory", none,
         [](TIFF* t) {
             WriteDirectory(t, 128, 96, kLinearRaw);
             TIFFWriteDirectory(t);
         },
         {}, true},
        {"Canon CR2 (its mark after the header, naming its second directory)", none, GreyDirectory,
         [](std::string& bytes) { MarkCr2(bytes, SecondDirectory(bytes)); }, true},
        // A first strip that starts like the mark is a plain TIFF's picture.
        {"a CR2 mark naming no directory", none, GreyDirectory, [](std::string& bytes) { MarkCr2(bytes, 16); },
         false},
        {"a CR2 mark of another version", none, GreyDirectory,
         [](std::string& bytes) {
             MarkCr2(bytes, SecondDirectory(bytes));
             bytes[10] = 3;
         },
         false},
        {"the mark's two letters alone", none, {},
         [](std::string& bytes) {
             bytes[8] = 'C';
             bytes[9] = 'R';
         },
         false},
        {"a TIFF named as a Nikon raw file", none, {}, {}, true, "picture.NEF"},
        {"a camera's own TIFF, with its make and model", [](TIFF* t) {
             TIFFSetField(t, TIFFTAG_MAKE, "NIKON CORPORATION");
             TIFFSetField(t, TIFFTAG_MODEL, "NIKON D850");
         },
         {}, {}, false},
        {"a reduced copy in a sub-directory, as vips writes a pyramid",
         [](TIFF* t) {
             std::uint64_t offsets[1] = {0};
             TIFFSetField(t, TIFFTAG_SUBIFD, 1, offsets);
         },
         [](TIFF* t) {
             TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
             SubDirectory(t, PHOTOMETRIC_RGB);
         },
         {}, false},
    };
}

TEST(CameraRawFiles, RawFilesInTiffFormAreRefusedAsRawAndTiffsWithCameraTagsAreRead)
{
    TempFolder folder;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / c.file;
        WriteTiff(path, c.tags, c.after);
        if (c.edit) {
            std::string bytes = ReadAll(path);
            c.edit(bytes);
            WriteAll(path, bytes);
        }
        std::string refusal;
        const FREE_IMAGE_FORMAT format = QV::Host::Files::AcceptedFormat(path.string(), refusal);
        EXPECT_EQ(QV::Host::Files::DetectFormat(path.string()), c.raw ? FIF_RAW : FIF_TIFF);
        if (!c.raw) {
            EXPECT_EQ(format, FIF_TIFF) << refusal;
            const Loaded loaded = Load(path);
            EXPECT_EQ(loaded.width, 64);
            EXPECT_EQ(loaded.height, 48);
            // (A pyramid is refused for write-back, naming its pages.)
            EXPECT_EQ(CheckSays(path).find("RAW"), std::string::npos) << CheckSays(path);
            continue;
        }
        EXPECT_EQ(format, FIF_UNKNOWN);
        EXPECT_NE(refusal.find("RAW format"), std::string::npos) << refusal;
        // The viewer and OK's check refuse it alike, and nothing is written.
        const std::string before = ReadAll(path);
        EXPECT_THROW(Load(path), QV::Exception);
        EXPECT_NE(CheckSays(path).find("RAW format"), std::string::npos) << CheckSays(path);
        EXPECT_EQ(ReadAll(path), before);
    }
}

}  // namespace

namespace {

// Plain TIFFs as vips and tiffcp write them, their first strip at byte 8:
// pictures whose first bytes read "CR" (a first pixel of red 67 and green
// 82; a first 16-bit sample of 0x5243, with the rest of a CR2's mark after
// it) load as the pictures they are.
TEST(CameraRawFiles, PlainTiffsWhoseFirstStripStartsWithCanonsLettersLoad)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    // vips from a 1 x 1 binary PPM of (67, 82, 200).
    WriteAll(folder.Path() / "pixel.ppm", std::string("P6\n1 1\n255\n") + char(67) + char(82) + char(200));
    ASSERT_TRUE(Shell("cd '" + dir + "' && vips copy pixel.ppm vips.tif"));
    // tiffcp from a 16-bit grey row of 0x5243, 2, 16 and 0.
    {
        TIFF* t = TIFFOpen((folder.Path() / "row.tif").c_str(), "w");
        ASSERT_TRUE(t);
        const std::uint16_t samples[4] = {0x5243, 2, 16, 0};
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        TIFFWriteEncodedStrip(t, 0, const_cast<std::uint16_t*>(samples), sizeof samples);
        TIFFClose(t);
    }
    ASSERT_TRUE(Shell("cd '" + dir + "' && tiffcp -c none row.tif tiffcp.tif"));
    struct Case {
        const char* file;
        std::int64_t width;
        std::vector<unsigned> first;  // the first pixel's red, green and blue
    };
    const Case cases[] = {{"vips.tif", 1, {67, 82, 200}}, {"tiffcp.tif", 4, {0x5243, 0x5243, 0x5243}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = folder.Path() / c.file;
        const std::string bytes = ReadAll(path);
        ASSERT_EQ(bytes.substr(8, 2), "CR");  // as the writer laid it out
        std::string refusal;
        EXPECT_EQ(QV::Host::Files::AcceptedFormat(path.string(), refusal), FIF_TIFF) << refusal;
        const Loaded loaded = Load(path);
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.height, 1);
        const std::size_t sample = std::size_t(loaded.bits / 8);
        for (std::size_t k = 0; k < 3; ++k) {
            unsigned v = 0;
            for (std::size_t b = 0; b < sample; ++b)
                v |= unsigned(static_cast<unsigned char>(loaded.pixels.at(k * sample + b))) << (8 * b);
            EXPECT_EQ(v, c.first[k]) << "sample " << k;
        }
        EXPECT_EQ(CheckSays(path), "");
        // Written back as the same picture.
        WriteBackUnrendered(path);
        EXPECT_EQ(Load(path).pixels, loaded.pixels);
    }
}

}  // namespace
