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
        {"Canon CR2 (its mark after the header)", none, {},
         [](std::string& bytes) {
             bytes[8] = 'C';
             bytes[9] = 'R';
         },
         true},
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
