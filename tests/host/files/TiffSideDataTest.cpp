// TIFFs whose picture is sound and whose side data a reader of the whole
// file would parse: a Photoshop tag (34377) holding a thumbnail of claimed
// sizes, sub-directories (SubIFDs, 330) of layouts no check looks at, a
// DateTime (306) shorter than its 20 characters. FreeImage's TIFF reader
// decoded the thumbnails and the first sub-directory and copied 20 bytes of
// the date, ending the program, reading past its buffers or taking
// gigabytes. Each loads as its picture, with its pixels and without, in the
// viewer and in OK's check alike, and nothing but its picture is decoded.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <functional>
#include <map>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "host/files/FreeImageFiles.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using namespace ZintraTest;

namespace {

constexpr int kWidth = 24, kHeight = 16;
// Where the data after the picture's samples start in a file of TiffWith.
constexpr std::uint64_t kAfterPicture = 8 + std::uint64_t(kWidth) * kHeight * 3;

// An 8-bit RGB picture, uncompressed in one strip, with `extra` entries in
// its directory and `after` behind its samples (at kAfterPicture).
std::string TiffWith(const std::vector<TiffEntry>& extra, const std::string& after)
{
    std::string data;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            data += {char(x * 10), char(y * 15), char((x * y) & 0xFF)};
    std::vector<TiffEntry> entries = {
        {256, 4, {kWidth}},         {257, 4, {kHeight}},      {258, 3, {8, 8, 8}},
        {259, 3, {1}},              {262, 3, {2}},            {273, 4, {8}},
        {277, 3, {3}},              {278, 4, {kHeight}},      {279, 4, {std::uint64_t(kWidth) * kHeight * 3}},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return TiffByHand(entries, data + after);
}

TiffEntry Bytes(std::uint16_t tag, std::uint16_t type, const std::string& bytes)
{
    TiffEntry e{tag, type, {}};
    for (const char c : bytes)
        e.values.push_back(static_cast<unsigned char>(c));
    return e;
}

// An image resource as Photoshop stores it: its ID, an empty name, `data`.
std::string Resource(std::uint16_t id, const std::string& data)
{
    return "8BIM" + Be(id, 2) + std::string(2, '\0') + Be(data.size(), 4) + data + std::string(data.size() & 1, '\0');
}

// A thumbnail resource (1036): its 28-byte header, a format (0 raw, 1
// JPEG), claimed sizes, then `data`.
std::string Thumbnail(int format, std::uint32_t width, std::uint32_t height, std::uint32_t rowBytes, int bits,
                      const std::string& data)
{
    return Resource(1036, Be(std::uint64_t(format), 4) + Be(width, 4) + Be(height, 4) + Be(rowBytes, 4) +
                              Be(data.size(), 4) + Be(data.size(), 4) + Be(std::uint64_t(bits), 2) + Be(1, 2) + data);
}

TiffEntry Photoshop(const std::string& resources) { return Bytes(34377, 1, resources); }

// A small JPEG whose frame header claims `width` x `height`.
std::string JpegClaiming(const std::filesystem::path& scratch, std::uint32_t width, std::uint32_t height)
{
    WriteJpeg(scratch, JpegFixture{});
    std::string jpeg = ReadAll(scratch);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    jpeg.replace(frame + 5, 4, Be(height, 2) + Be(width, 2));
    return jpeg;
}

// A sub-directory of `entries` with `data` before it, behind the picture's
// samples: the SubIFDs entry pointing to it and the bytes to put there.
// `entries` give their data's offsets counted from the data's start.
struct Sub {
    std::vector<TiffEntry> entries;
    std::string data;
};

std::string TiffWithSubDirectory(Sub sub)
{
    for (TiffEntry& e : sub.entries)
        if (e.tag == 273 || e.tag == 324)
            for (std::uint64_t& offset : e.values)
                offset += kAfterPicture;
    std::sort(sub.entries.begin(), sub.entries.end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    const std::string data = sub.data + std::string(sub.data.size() & 1, '\0');
    const std::uint64_t at = kAfterPicture + data.size();
    return TiffWith({{330, 4, {at}}}, data + TiffDirectory(sub.entries, at));
}

// A grey sub-picture of `bits` bits in tiles `tileWidth` pixels wide and
// 16 high, uncompressed.
Sub GreyTiles(int bits, std::uint32_t width, std::uint32_t tileWidth)
{
    const std::uint64_t tileBytes = (std::uint64_t(tileWidth) * std::uint64_t(bits) + 7) / 8 * 16;
    Sub s;
    TiffEntry offsets{324, 4, {}}, counts{325, 4, {}};
    for (std::uint32_t left = 0; left < width; left += tileWidth) {
        offsets.values.push_back(s.data.size());
        counts.values.push_back(tileBytes);
        s.data += std::string(std::size_t(tileBytes), char(0x5A + left));
    }
    s.entries = {{256, 4, {width}}, {257, 4, {16}}, {258, 3, {std::uint64_t(bits)}}, {259, 3, {1}}, {262, 3, {1}},
                 {277, 3, {1}},     {322, 4, {tileWidth}}, {323, 4, {16}}, offsets, counts};
    return s;
}

// A grey sub-picture in one strip of `bytes` bytes (all of it or fewer),
// with `more` entries.
Sub GreyStrip(int bits, std::uint32_t width, std::uint32_t height, std::uint64_t bytes,
              const std::vector<TiffEntry>& more, std::uint16_t compression = 1)
{
    Sub s;
    s.data = std::string(std::size_t(bytes), '\x33');
    s.entries = {{256, 4, {width}},   {257, 4, {height}}, {258, 3, {std::uint64_t(bits)}}, {259, 3, {compression}},
                 {262, 3, {1}},       {273, 4, {0}},      {278, 4, {height}},              {279, 4, {bytes}}};
    s.entries.insert(s.entries.end(), more.begin(), more.end());
    return s;
}

struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path& scratch)> make;
    // OK's check names a TIFF with pictures in sub-directories, as a pyramid
    // is, for the pictures write-back would lose.
    bool subPicture = false;
};

constexpr const char* kTwoPictures = "it holds 2 pages, frames or layers";

std::vector<Case> Cases()
{
    const TiffEntry oneSample{277, 3, {1}};
    return {
        // A raw thumbnail whose bitmap cannot be made: its rows were copied
        // to where the missing bitmap's would be (the program ended).
        {"thumbnail claiming a height of 0xFFFFFFFF",
         [](auto&) { return TiffWith({Photoshop(Thumbnail(0, 4, 0xFFFFFFFF, 12, 24, std::string(12, 'r')))}, ""); }},
        {"thumbnail claiming a width of 0x7FFFFFFF",
         [](auto&) { return TiffWith({Photoshop(Thumbnail(0, 0x7FFFFFFF, 4, 12, 24, std::string(48, 'r')))}, ""); }},
        // Rows of 8192 pixels in 4 bytes each: 24 KB read past a 4-byte row.
        {"thumbnail rows wider than their bytes",
         [](auto&) { return TiffWith({Photoshop(Thumbnail(0, 8192, 1, 4, 24, std::string(4, 'r')))}, ""); }},
        // 20000 x 20000 of a few bytes: the bitmap allocated and filled.
        {"raw thumbnail of 20000 x 20000",
         [](auto&) { return TiffWith({Photoshop(Thumbnail(0, 20000, 20000, 60000, 24, std::string(4, 'r')))}, ""); }},
        // The file was refused over its thumbnail's missing data.
        {"JPEG thumbnail claiming 20000 x 20000",
         [](const auto& scratch) {
             const std::string jpeg = JpegClaiming(scratch, 20000, 20000);
             return TiffWith({Photoshop(Resource(1005, std::string(16, '\0')) +
                                        Thumbnail(1, 20000, 20000, 60000, 24, jpeg))},
                             "");
         }},
        // The first sub-directory was read as a thumbnail, past every check
        // of the first directory's layout: tiles whose rows of 1 or 4 bits
        // do not end on a byte were written past the bitmap's rows.
        {"SubIFD of 1-bit tiles 1 pixel wide", [](auto&) { return TiffWithSubDirectory(GreyTiles(1, 40, 1)); }, true},
        {"SubIFD of 1-bit tiles 3 pixels wide", [](auto&) { return TiffWithSubDirectory(GreyTiles(1, 40, 3)); }, true},
        {"SubIFD of 4-bit tiles 3 pixels wide", [](auto&) { return TiffWithSubDirectory(GreyTiles(4, 40, 3)); }, true},
        {"SubIFD of 4-bit tiles 5 pixels wide", [](auto&) { return TiffWithSubDirectory(GreyTiles(4, 40, 5)); }, true},
        // A failed assertion on samples below 8 bits in separate planes.
        {"SubIFD of 1 bit in separate planes",
         [=](auto&) { return TiffWithSubDirectory(GreyStrip(1, 40, 16, 5 * 16, {oneSample, {284, 3, {2}}})); }, true},
        // Taken for grey and alpha: a byte read past every strip.
        {"SubIFD of 8-bit grey without SamplesPerPixel",
         [](auto&) { return TiffWithSubDirectory(GreyStrip(8, 40, 16, 40 * 16, {})); }, true},
        // A tile of 4 GB allocated for a sub-picture of 64 x 64.
        {"SubIFD of 64 x 64 in a tile of 65536 x 65536",
         [=](auto&) {
             Sub s = GreyStrip(8, 64, 64, 100, {oneSample});
             s.entries = {{256, 4, {64}},    {257, 4, {64}},    {258, 3, {8}},   {259, 3, {8}},
                          {262, 3, {1}},     {277, 3, {1}},     {322, 4, {65536}}, {323, 4, {65536}},
                          {324, 4, {0}},     {325, 4, {100}}};
             return TiffWithSubDirectory(s);
         },
         true},
        // 20000 x 20000 in 100 bytes: its strips and bitmap allocated
        // before the file was refused.
        {"SubIFD of 20000 x 20000 in 100 bytes",
         [=](auto&) { return TiffWithSubDirectory(GreyStrip(8, 20000, 20000, 100, {oneSample})); }, true},
        {"SubIFD of 20000 x 20000 in 100 bytes of Deflate",
         [=](auto&) { return TiffWithSubDirectory(GreyStrip(8, 20000, 20000, 100, {oneSample}, 8)); }, true},
        // 20 bytes copied whatever the text's length.
        {"DateTime of 10 characters", [](auto&) { return TiffWith({Bytes(306, 2, std::string("2024:05:06", 11))}, ""); }},
        {"empty DateTime", [](auto&) { return TiffWith({Bytes(306, 2, std::string(1, '\0'))}, ""); }},
    };
}

// The loader's bitmap, with its pixels or without, holds the picture alone:
// no thumbnail and no tags of FreeImage's reading.
void ExpectPictureAlone(const std::filesystem::path& path)
{
    for (const int flags : {0, int(FIF_LOAD_NOPIXELS | TIFF_CMYK)}) {
        SCOPED_TRACE(flags ? "header only" : "with pixels");
        const Bitmap bitmap(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), flags));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(FreeImage_GetThumbnail(bitmap.get()), nullptr) << "a thumbnail was decoded";
        for (const FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_IPTC, FIMD_XMP})
            EXPECT_EQ(FreeImage_GetMetadataCount(model, bitmap.get()), 0u) << "side data was parsed";
    }
}

}  // namespace

TEST(TiffSideData, EachLoadsAsItsPictureInTheViewerAndTheCheckAlike)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto plainPath = folder.Path() / "plain.tif";
    WriteAll(plainPath, TiffWith({}, ""));
    const Loaded plain = Load(plainPath);
    ASSERT_EQ(plain.width, kWidth);
    ASSERT_EQ(plain.height, kHeight);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / (std::string(c.name) + ".tif");
        WriteAll(path, c.make(folder.Path() / "scratch.jpg"));
        watchdog.Run(c.name, [&] {
            EXPECT_EQ(LoadFailure(path, false), "");
            EXPECT_EQ(LoadFailure(path, true), "");
            const std::string says = CheckSays(path);
            if (c.subPicture)
                EXPECT_NE(says.find(kTwoPictures), std::string::npos) << says;
            else
                EXPECT_EQ(says, "");
            Loaded loaded;
            ASSERT_NO_THROW(loaded = Load(path));
            EXPECT_EQ(loaded.width, plain.width);
            EXPECT_EQ(loaded.height, plain.height);
            EXPECT_TRUE(loaded.pixels == plain.pixels) << "not the picture of the file without its side data";
            ExpectPictureAlone(path);
            EXPECT_TRUE(SamePictureUnderTwoHeapFillings(path));
        });
    }
}

// OK's check reads them one after another in one process, each between two
// whole files: every one passes, or is named for its sub-pictures alone.
TEST(TiffSideData, OKsCheckOfABatchOfThemAllInOneProcessPassesEach)
{
    Watchdog watchdog(std::chrono::seconds(300));
    TempFolder folder;
    const auto plainPath = folder.Path() / "plain.tif";
    WriteAll(plainPath, TiffWith({}, ""));
    AppTestHost host;
    std::map<std::string, bool> subPictures;
    for (const Case& c : Cases()) {
        const auto path = folder.Path() / (std::string(c.name) + ".tif");
        WriteAll(path, c.make(folder.Path() / "scratch.jpg"));
        host.AddFile(path.string());
        host.AddFile(plainPath.string());
        subPictures[path.string()] = c.subPicture;
    }
    std::vector<QV::Host::App::BatchFileCheck> checks;
    watchdog.Run("OK's check of the batch", [&] { checks = QV::Host::App::CheckBatchFiles(host); });
    // The whole file listed again is checked once.
    ASSERT_EQ(checks.size(), subPictures.size() + 1);
    for (const auto& check : checks) {
        SCOPED_TRACE(check.path);
        if (subPictures[check.path])
            EXPECT_NE(check.problem.find(kTwoPictures), std::string::npos) << check.problem;
        else
            EXPECT_EQ(check.problem, "");
    }
}
