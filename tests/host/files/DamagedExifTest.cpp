// JPEGs whose EXIF segment (APP1 "Exif\0\0") has a structure that runs past
// the segment or loops: each loads in the viewer and passes OK's check
// alike, with the picture it holds, and is written back; FreeImage's own
// EXIF parse, which trusts that structure, never sees it. A sound segment
// still reaches FreeImage as it is.
#include <gtest/gtest.h>

#include <functional>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/FreeImageFiles.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using namespace ZintraTest;

namespace {

// A little-endian EXIF block (the TIFF structure after the signature) made
// by hand: IFD0 at 8 with a Make (a value stored apart), the EXIF and GPS
// pointers and no next directory; the EXIF directory with ExifVersion, the
// GPS directory with GPSVersionID; the Make's text; two bytes of padding
// (0xFF 0xFF). The offsets of the fields the cases damage are kept.
struct ExifBlock {
    std::string bytes;
    std::size_t ifd0Count = 8, makeOffset = 0, exifPointer = 0, gpsPointer = 0, ifd0Next = 0, exifCount = 0,
                padding = 0;

    void Put(std::size_t at, std::uint64_t value, int n) { bytes.replace(at, std::size_t(n), Le(value, n)); }
};

std::string Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& value)
{
    return Le(tag, 2) + Le(type, 2) + Le(count, 4) + value + std::string(4 - value.size(), '\0');
}

ExifBlock SoundExif()
{
    ExifBlock b;
    const std::size_t ifd0 = 8, exif = ifd0 + 2 + 3 * 12 + 4, gps = exif + 2 + 12 + 4, make = gps + 2 + 12 + 4;
    const std::string text("ZintraCam", 10);
    b.bytes = std::string("II*\0", 4) + Le(ifd0, 4);
    b.bytes += Le(3, 2);
    b.makeOffset = b.bytes.size() + 8;
    b.bytes += Entry(0x010F, 2, std::uint32_t(text.size()), Le(make, 4));
    b.exifPointer = b.bytes.size() + 8;
    b.bytes += Entry(0x8769, 4, 1, Le(exif, 4));
    b.gpsPointer = b.bytes.size() + 8;
    b.bytes += Entry(0x8825, 4, 1, Le(gps, 4));
    b.ifd0Next = b.bytes.size();
    b.bytes += Le(0, 4);
    b.exifCount = b.bytes.size();
    b.bytes += Le(1, 2) + Entry(0x9000, 7, 4, "0230") + Le(0, 4);
    b.bytes += Le(1, 2) + Entry(0x0000, 1, 4, std::string{2, 2, 0, 0}) + Le(0, 4);
    b.bytes += text;
    b.padding = b.bytes.size();
    b.bytes += "\xFF\xFF";
    return b;
}

// A JPEG of the standard fixture with `block` as an EXIF segment after its
// JFIF header.
std::string JpegWithExif(const std::filesystem::path& scratch, const std::string& block)
{
    WriteJpeg(scratch, JpegFixture{});
    std::string jpeg = ReadAll(scratch);
    const std::size_t afterJfif = 4 + ((std::size_t(static_cast<unsigned char>(jpeg[4])) << 8) |
                                       static_cast<unsigned char>(jpeg[5]));
    jpeg.insert(afterJfif, "\xFF\xE1" + Be(2 + 6 + block.size(), 2) + std::string("Exif\0\0", 6) + block);
    return jpeg;
}

// How many tags of IFD0, the EXIF and the GPS directories FreeImage's
// reader found in the file.
unsigned FreeImageExifTags(const std::filesystem::path& path)
{
    const Bitmap bitmap(QV::Host::Files::LoadBitmap(FIF_JPEG, path.string(), 0));
    if (!bitmap)
        return 0;
    return FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap.get()) +
           FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, bitmap.get()) +
           FreeImage_GetMetadataCount(FIMD_EXIF_GPS, bitmap.get());
}

}  // namespace

TEST(DamagedExif, EachLoadsInTheViewerAndTheCheckAlikeAndIsWrittenBack)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch.jpg";
    const auto plainPath = folder.Path() / "plain.jpg";
    WriteJpeg(plainPath, JpegFixture{});
    const Loaded plain = Load(plainPath);

    const std::pair<const char*, std::function<void(ExifBlock&)>> cases[] = {
        {"ifd0-count-past-the-segment", [](ExifBlock& b) { b.Put(b.ifd0Count, 40, 2); }},
        {"ifd0-count-65535", [](ExifBlock& b) { b.Put(b.ifd0Count, 65535, 2); }},
        {"value-offset-past-the-segment", [](ExifBlock& b) { b.Put(b.makeOffset, 0x7FFFFFF0, 4); }},
        {"exif-pointer-past-the-segment", [](ExifBlock& b) { b.Put(b.exifPointer, 0x00100000, 4); }},
        {"gps-pointer-past-the-segment", [](ExifBlock& b) { b.Put(b.gpsPointer, 0xFFFFFFF0, 4); }},
        {"exif-pointer-to-ifd0", [](ExifBlock& b) { b.Put(b.exifPointer, 8, 4); }},
        {"gps-pointer-to-the-exif-directory", [](ExifBlock& b) { b.Put(b.gpsPointer, b.exifCount, 4); }},
        {"exif-count-65535", [](ExifBlock& b) { b.Put(b.exifCount, 65535, 2); }},
        {"thumbnail-directory-count-past-the-segment", [](ExifBlock& b) { b.Put(b.ifd0Next, b.padding, 4); }},
        {"thumbnail-directory-past-the-segment", [](ExifBlock& b) { b.Put(b.ifd0Next, b.padding + 1, 4); }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        ExifBlock block = SoundExif();
        damage(block);
        const auto path = folder.Path() / (std::string(name) + ".jpg");
        const std::string bytes = JpegWithExif(scratch, block.bytes);
        WriteAll(path, bytes);
        watchdog.Run(name, [&] {
            EXPECT_EQ(LoadFailure(path, false), "");
            EXPECT_EQ(LoadFailure(path, true), "");
            EXPECT_EQ(CheckSays(path), "");
            const Loaded loaded = Load(path);
            EXPECT_EQ(loaded.width, plain.width);
            EXPECT_EQ(loaded.height, plain.height);
            EXPECT_TRUE(loaded.pixels == plain.pixels);
            EXPECT_NO_THROW(RenderInverted(path));
        });
    }
}

TEST(DamagedExif, ASoundSegmentStillReachesFreeImage)
{
    TempFolder folder;
    const auto path = folder.Path() / "sound.jpg";
    WriteAll(path, JpegWithExif(folder.Path() / "scratch.jpg", SoundExif().bytes));
    EXPECT_EQ(LoadFailure(path, true), "");
    EXPECT_EQ(CheckSays(path), "");
    // Make, ExifVersion and GPSVersionID.
    EXPECT_EQ(FreeImageExifTags(path), 3u);
}
