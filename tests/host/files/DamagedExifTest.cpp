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
// GPS directory with GPSVersionID; the Make's text; a thumbnail directory
// that nothing points to, with an entry of no type before the thumbnail's
// offset and size (FreeImage reads them all the same); two bytes of
// padding (0xFF 0xFF). The offsets of the fields the cases damage are kept.
struct ExifBlock {
    std::string bytes;
    std::size_t ifd0Count = 8, makeOffset = 0, exifPointer = 0, gpsPointer = 0, ifd0Next = 0, exifCount = 0,
                ifd1 = 0, thumbnailSize = 0, padding = 0;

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
    b.ifd1 = b.bytes.size();
    b.bytes += Le(3, 2) + Entry(0x0100, 0, 1, "") + Entry(0x0201, 4, 1, Le(b.ifd1, 4));
    b.thumbnailSize = b.bytes.size() + 8;
    b.bytes += Entry(0x0202, 4, 1, Le(8, 4)) + Le(0, 4);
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

// How many EXIF tags (IFD0's, the EXIF, GPS and interoperability
// directories', the raw segment) FreeImage's reader found in `bitmap`, and
// whether it read the thumbnail.
std::pair<unsigned, bool> FreeImageExif(FIBITMAP* bitmap)
{
    unsigned tags = 0;
    if (!bitmap)
        return {0, false};
    for (const FREE_IMAGE_MDMODEL model :
         {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS, FIMD_EXIF_INTEROP, FIMD_EXIF_RAW})
        tags += FreeImage_GetMetadataCount(model, bitmap);
    return {tags, FreeImage_GetThumbnail(bitmap) != nullptr};
}

// The same through the program's loader.
std::pair<unsigned, bool> FreeImageExifThroughLoader(const std::filesystem::path& path)
{
    const Bitmap bitmap(QV::Host::Files::LoadBitmap(FIF_JPEG, path.string(), 0));
    return FreeImageExif(bitmap.get());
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
        // Offset and size add up, in 32 bits, to a few bytes.
        {"thumbnail-size-past-the-segment",
         [](ExifBlock& b) {
             b.Put(b.ifd0Next, b.ifd1, 4);
             b.Put(b.thumbnailSize, 0x100000004 - b.ifd1, 4);
         }},
    };
    // Other segments (a profile, XMP) may come before the EXIF one, more
    // than a megabyte of them.
    std::string others;
    for (int i = 0; i < 20; ++i)
        others += "\xFF\xE2" + Be(65535, 2) + std::string(65533, char('a' + i));
    for (const auto& [name, damage] : cases)
        for (const bool afterOthers : {false, true}) {
            SCOPED_TRACE(std::string(name) + (afterOthers ? ", after a megabyte of other segments" : ""));
            ExifBlock block = SoundExif();
            damage(block);
            const auto path = folder.Path() / (std::string(name) + ".jpg");
            std::string bytes = JpegWithExif(scratch, block.bytes);
            if (afterOthers)
                bytes.insert(2, others);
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
    // Make, ExifVersion, GPSVersionID and the raw segment.
    EXPECT_EQ(FreeImageExifThroughLoader(path), std::make_pair(4u, false));
}

TEST(DamagedExif, OtherWritersSegmentsReachFreeImageAsTheyAre)
{
    TempFolder folder;
    const auto base = folder.Path() / "base.jpg", thumb = folder.Path() / "thumb.jpg";
    WriteJpeg(base, JpegFixture{});
    WriteJpeg(thumb, JpegFixture{});
    const std::string tags = " -Make=Cam -Orientation#=6 -DateTimeOriginal='2020:01:01 10:00:00' -ExposureTime=0.01"
                             " -GPSLatitude=48.1 -GPSLatitudeRef=N -InteropIndex=R98 '-ThumbnailImage<=" +
                             thumb.string() + "' ";
    const std::pair<const char*, std::string> writers[] = {
        {"exiftool.jpg", "exiftool -q -o '%s'" + tags + "'" + base.string() + "'"},
        {"exiftool-mm.jpg", "exiftool -q -o '%s' -ExifByteOrder=MM" + tags + "'" + base.string() + "'"},
        {"pillow.jpg", "/usr/bin/python3 -c \"import sys; from PIL import Image; e = Image.Exif(); e[0x10F] = 'Cam';"
                       " e.get_ifd(0x8769)[0x9003] = '2020:01:01 10:00:00'; e.get_ifd(0x8825)[1] = 'N';"
                       " Image.open(sys.argv[1]).save(sys.argv[2], exif=e)\" '" + base.string() + "' '%s'"},
    };
    for (const auto& [name, command] : writers) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / name;
        std::string line = command;
        line.replace(line.find("%s"), 2, path.string());
        ASSERT_TRUE(Shell(line));
        const Bitmap direct(FreeImage_Load(FIF_JPEG, path.string().c_str(), 0));
        const auto read = FreeImageExif(direct.get());
        EXPECT_GE(read.first, 2u);
        EXPECT_EQ(FreeImageExifThroughLoader(path), read);
    }
    // ImageMagick's copy of exiftool's.
    const auto magick = folder.Path() / "magick.jpg";
    ASSERT_TRUE(
        Shell("convert '" + (folder.Path() / "exiftool.jpg").string() + "' -resize 50% '" + magick.string() + "'"));
    const Bitmap direct(FreeImage_Load(FIF_JPEG, magick.string().c_str(), 0));
    EXPECT_TRUE(FreeImageExif(direct.get()).second);
    EXPECT_EQ(FreeImageExifThroughLoader(magick), FreeImageExif(direct.get()));
}

TEST(DamagedExif, AThumbnailClaimingMoreThanItsBytesCanHoldIsNotDecoded)
{
    TempFolder folder;
    const auto thumbPath = folder.Path() / "thumb.jpg";
    WriteJpeg(thumbPath, JpegFixture{});
    // Its size as written, then 4096 x 4096: 16 megapixels from a kilobyte
    // or two.
    for (const int claim : {0, 4096}) {
        SCOPED_TRACE(claim);
        std::string thumb = ReadAll(thumbPath);
        if (claim)
            thumb.replace(thumb.find("\xFF\xC0") + 5, 4, Be(std::uint64_t(claim), 2) + Be(std::uint64_t(claim), 2));
        ExifBlock block = SoundExif();
        const std::size_t at = block.bytes.size();
        block.bytes += thumb;
        block.Put(block.ifd0Next, block.ifd1, 4);
        block.Put(block.ifd1 + 2 + 12 + 8, at, 4);
        block.Put(block.thumbnailSize, thumb.size(), 4);
        const auto path = folder.Path() / "with-thumbnail.jpg";
        WriteAll(path, JpegWithExif(folder.Path() / "scratch.jpg", block.bytes));
        EXPECT_EQ(LoadFailure(path, true), "");
        EXPECT_EQ(CheckSays(path), "");
        EXPECT_EQ(FreeImageExifThroughLoader(path).second, claim == 0);
    }
}
