// Everyday TIFFs whose bytes FreeImage's TIFF reader reads past its buffers
// on: 8-bit grey levels and palettes without a SamplesPerPixel tag (Pillow
// writes none for one sample), which it takes down its path for 8 bits with
// alpha, reading a byte past every strip and making up a transparency table
// (and failing on tiles); and IPTC (tag 33723), which it reads as so many
// 4-byte units as libtiff gives bytes. The first are read here through
// libtiff, the second hidden from it (the program reads metadata through
// Exiv2): read as written, and written back with their IPTC.
#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/app/Image.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

constexpr int kWidth = 45, kHeight = 33, kTile = 16;

int Level(int x, int y) { return (x * 11 + y * 5 + x * y) & 0xFF; }

// A palette entry's 8-bit colour.
std::array<int, 3> Entry(int i) { return {i, 255 - i, (i * 3 + 17) & 0xFF}; }

enum class Kind { MinIsBlack, MinIsWhite, Palette };

// An 8-bit TIFF of Level samples without a SamplesPerPixel tag, in strips
// of 8 rows or 16 x 16 tiles, its colour map's entries stored as libtiff
// writes them (the 8-bit value times 257).
std::string WithoutSamplesTag(Kind kind, bool tiled)
{
    const int chunkWidth = tiled ? kTile : kWidth, chunkHeight = tiled ? kTile : 8;
    std::string data;
    std::vector<std::uint64_t> offsets, counts;
    for (int top = 0; top < kHeight; top += chunkHeight)
        for (int left = 0; left < kWidth; left += chunkWidth) {
            offsets.push_back(8 + data.size());
            const int rows = tiled ? chunkHeight : std::min(chunkHeight, kHeight - top);
            for (int y = top; y < top + rows; ++y)
                for (int x = left; x < left + chunkWidth; ++x) {
                    const int v = x < kWidth && y < kHeight ? Level(x, y) : 0;
                    data += char(kind == Kind::MinIsWhite ? 255 - v : v);
                }
            counts.push_back(std::uint64_t(rows) * std::uint64_t(chunkWidth));
        }
    std::vector<TiffEntry> entries = {
        {256, 4, {kWidth}},
        {257, 4, {kHeight}},
        {258, 3, {8}},
        {259, 3, {COMPRESSION_NONE}},
        {262, 3,
         {std::uint64_t(kind == Kind::Palette      ? PHOTOMETRIC_PALETTE
                        : kind == Kind::MinIsWhite ? PHOTOMETRIC_MINISWHITE
                                                   : PHOTOMETRIC_MINISBLACK)}},
    };
    if (tiled) {
        entries.push_back({322, 4, {kTile}});
        entries.push_back({323, 4, {kTile}});
        entries.push_back({324, 4, offsets});
        entries.push_back({325, 4, counts});
    } else {
        entries.push_back({273, 4, offsets});
        entries.push_back({278, 4, {8}});
        entries.push_back({279, 4, counts});
    }
    if (kind == Kind::Palette) {
        TiffEntry map{320, 3, {}};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                map.values.push_back(std::uint64_t(Entry(i)[std::size_t(c)] * 257));
        entries.push_back(map);
    }
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return TiffByHand(entries, data);
}

// Pillow's TIFF of Level samples: grey ("L") or the palette of Entry ("P").
bool WriteWithPillow(const std::filesystem::path& path, bool palette)
{
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new('L', (" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "))\n"
        "im.putdata([(x * 11 + y * 5 + x * y) & 255 for y in range(" + std::to_string(kHeight) +
        ") for x in range(" + std::to_string(kWidth) + ")])\n" +
        (palette ? "im = im.convert('P')\n"
                   "im.putpalette(sum([[i, 255 - i, (i * 3 + 17) & 255] for i in range(256)], []))\n"
                 : "") +
        "im.save('" + path.string() + "')\n";
    return Shell("/usr/bin/python3 -c \"" + script + "\"");
}

// The picture the viewer shows is the samples' colours, opaque (a palette
// entry stored as its 8-bit value times `stored`, 256 by Pillow, and read
// as ImageMagick reads it); OK's check passes it; it comes back in its own
// layout with the same picture.
void ExpectReadAsWritten(const std::filesystem::path& file, bool palette, int stored,
                         const std::filesystem::path& folder)
{
    // No transparency table made up for it, whatever the heap held.
    const QV::Host::Files::Bitmap bitmap = LoadBitmap(file);
    ASSERT_TRUE(bitmap);
    EXPECT_FALSE(FreeImage_IsTransparent(bitmap.get()));
    EXPECT_EQ(FreeImage_GetBPP(bitmap.get()), 8u);
    EXPECT_EQ(CheckSays(file), "");
    const Loaded shown = Load(file);
    ASSERT_EQ(shown.bits, 8);
    ASSERT_EQ(shown.pixels.size(), std::size_t(kWidth) * kHeight * 4);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(shown.pixels.data()) + (std::size_t(y) * kWidth + x) * 4;
            const int v = Level(x, y);
            std::array<int, 3> meant = palette ? Entry(v) : std::array<int, 3>{v, v, v};
            if (palette)
                for (int& c : meant)
                    c = c * stored * 255 / 65535;
            wrong += p[0] != meant[0] || p[1] != meant[1] || p[2] != meant[2] || p[3] != 255;
        }
    EXPECT_EQ(wrong, 0) << "pixels not as written";

    const auto copy = folder / "copy.tif";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    {
        AppTestHost host;
        host.AddFile(copy.string());
        QV::Host::App::Image image(&host);
        image.LoadFile(1, 1.0f, true);
        image.SaveFile();
    }
    TIFF* t = TIFFOpen(copy.c_str(), "r");
    ASSERT_TRUE(t);
    std::uint16_t photometric = 0, samples = 0, bits = 0;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(t);
    if (palette)
        EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    else
        EXPECT_TRUE(photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) << photometric;
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bits, 8);
    EXPECT_TRUE(Load(copy).pixels == shown.pixels) << "written back as another picture";
}

}  // namespace

// FreeImage read a byte past each strip's buffer of these (and its
// transparency table came from it), and refused them in tiles.
TEST(TiffKeptFromFreeImage, EightBitGreyAndPalettesWithoutSamplesPerPixelAreReadAsWrittenAndComeBack)
{
    TempFolder folder;
    const auto file = folder.Path() / "eight.tif";
    for (bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "Pillow's palette" : "Pillow's grey");
        ASSERT_TRUE(WriteWithPillow(file, palette));
        ExpectReadAsWritten(file, palette, 256, folder.Path());
    }
    for (Kind kind : {Kind::MinIsBlack, Kind::MinIsWhite, Kind::Palette})
        for (bool tiled : {false, true}) {
            SCOPED_TRACE(std::string(kind == Kind::Palette ? "palette" : kind == Kind::MinIsWhite ? "min-is-white"
                                                                                                  : "min-is-black") +
                         (tiled ? ", tiles" : ", strips"));
            WriteAll(file, WithoutSamplesTag(kind, tiled));
            ExpectReadAsWritten(file, kind == Kind::Palette, 257, folder.Path());
        }
}

// FreeImage read up to three times the IPTC's length past its buffer, on
// files its own reader reads (RGB) and on those read here (Pillow's grey).
// The caption still comes back, through Exiv2.
TEST(TiffKeptFromFreeImage, IptcIsHiddenFromFreeImageAndComesBackOnWriteBack)
{
    TempFolder folder;
    const auto grey = folder.Path() / "grey.tif", rgb = folder.Path() / "rgb.tif";
    ASSERT_TRUE(WriteWithPillow(grey, false));
    ASSERT_TRUE(Shell("convert -size 45x33 gradient:red-blue -depth 8 -compress lzw '" + rgb.string() + "'"));
    for (const auto& file : {grey, rgb}) {
        SCOPED_TRACE(file.filename().string());
        ASSERT_TRUE(Shell("exiftool -q -overwrite_original -IPTC:Caption-Abstract='Harbour at dawn' "
                          "-IPTC:City=Kiel '" +
                          file.string() + "'"));
        for (int flags : {0, int(FIF_LOAD_NOPIXELS)}) {
            const QV::Host::Files::Bitmap bitmap = LoadBitmap(file, flags);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_IPTC, bitmap.get()), 0u) << "FreeImage read the IPTC";
        }
        EXPECT_EQ(CheckSays(file), "");
        RenderInverted(file, false);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        ASSERT_TRUE(caption != image->iptcData().end());
        EXPECT_EQ(caption->toString(), "Harbour at dawn");
    }
}
