// JPEGs whose EXIF segment (APP1 "Exif\0\0") has a structure that runs past
// the segment or loops: each loads in the viewer and passes OK's check
// alike, with the picture it holds, and is written back; FreeImage's own
// EXIF parse, which trusts that structure, never sees it. JPEG and WebP
// files reach no FreeImage reader, sound or not; a Photoshop file's sound
// EXIF still reaches FreeImage's Photoshop reader as it is.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/FreeImageFiles.h"
#include "tests/host/system/TempFolder.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"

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

ExifBlock SoundExif()
{
    ExifBlock b;
    const std::size_t ifd0 = 8, exif = ifd0 + 2 + 3 * 12 + 4, gps = exif + 2 + 12 + 4, make = gps + 2 + 12 + 4;
    const std::string text("ZintraCam", 10);
    b.bytes = std::string("II*\0", 4) + Le(ifd0, 4);
    b.bytes += Le(3, 2);
    b.makeOffset = b.bytes.size() + 8;
    b.bytes += ExifEntry(0x010F, 2, std::uint32_t(text.size()), Le(make, 4));
    b.exifPointer = b.bytes.size() + 8;
    b.bytes += ExifEntry(0x8769, 4, 1, Le(exif, 4));
    b.gpsPointer = b.bytes.size() + 8;
    b.bytes += ExifEntry(0x8825, 4, 1, Le(gps, 4));
    b.ifd0Next = b.bytes.size();
    b.bytes += Le(0, 4);
    b.exifCount = b.bytes.size();
    b.bytes += Le(1, 2) + ExifEntry(0x9000, 7, 4, "0230") + Le(0, 4);
    b.bytes += Le(1, 2) + ExifEntry(0x0000, 1, 4, std::string{2, 2, 0, 0}) + Le(0, 4);
    b.bytes += text;
    b.ifd1 = b.bytes.size();
    b.bytes += Le(3, 2) + ExifEntry(0x0100, 0, 1, "") + ExifEntry(0x0201, 4, 1, Le(b.ifd1, 4));
    b.thumbnailSize = b.bytes.size() + 8;
    b.bytes += ExifEntry(0x0202, 4, 1, Le(8, 4)) + Le(0, 4);
    b.padding = b.bytes.size();
    b.bytes += "\xFF\xFF";
    return b;
}

// Damaged forms of SoundExif: directories, values and pointers past the
// block, directories reached twice, thumbnails past it.
using ExifDamage = std::pair<const char*, std::function<void(ExifBlock&)>>;
std::vector<ExifDamage> DamagedBlocks()
{
    return {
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
        // Offset and size add up, in 32 bits, to 16: FreeImage decodes
        // memory 4 GB away.
        {"thumbnail-offset-wraps",
         [](ExifBlock& b) {
             b.Put(b.ifd0Next, b.ifd1, 4);
             b.Put(b.ifd1 + 2 + 12 + 8, 0xFFFFFFF0, 4);
             b.Put(b.thumbnailSize, 0x20, 4);
         }},
        {"ifd0-at-the-end", [](ExifBlock& b) { b.Put(4, b.bytes.size(), 4); }},
        // The first directory the last in the block, two bytes of its next
        // pointer cut.
        {"ifd0-without-its-next-pointer",
         [](ExifBlock& b) {
             b.Put(4, b.ifd1, 4);
             b.bytes.resize(b.ifd1 + 2 + 12 * 3 + 2);
         }},
    };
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
std::pair<unsigned, bool> FreeImageExifThroughLoader(const std::filesystem::path& path,
                                                     FREE_IMAGE_FORMAT format = FIF_JPEG)
{
    const Bitmap bitmap(QV::Host::Files::LoadBitmap(format, path.string(), 0));
    return FreeImageExif(bitmap.get());
}

// The same read by FreeImage from the file itself.
std::pair<unsigned, bool> FreeImageExifDirect(const std::filesystem::path& path, FREE_IMAGE_FORMAT format)
{
    const Bitmap bitmap(FreeImage_Load(format, path.string().c_str(), 0));
    return FreeImageExif(bitmap.get());
}

std::string Padded(const std::string& data) { return data.size() % 2 ? data + std::string(1, '\0') : data; }

// The standard fixture as a WebP (FreeImage's writer) in an extended
// container whose VP8X header says it holds `exif` as its EXIF chunk,
// after the picture; as written when `exif` is empty.
std::string WebpWithExif(const std::filesystem::path& scratch, const std::string& exif)
{
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_WEBP, scratch);
    const std::string plain = ReadAll(scratch);
    if (exif.empty())
        return plain;
    EXPECT_EQ(plain.substr(8, 7), "WEBPVP8");  // a simple container
    const std::string body = "WEBPVP8X" + Le(10, 4) + std::string(1, '\x08') + std::string(3, '\0') +
                             Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) + plain.substr(12) + "EXIF" +
                             Le(exif.size(), 4) + Padded(exif);
    return "RIFF" + Le(body.size(), 4) + body;
}

// An image resource of a Photoshop file: its ID, an empty name, `data`.
std::string PsdResource(std::uint16_t id, const std::string& data)
{
    return "8BIM" + Be(id, 2) + std::string(2, '\0') + Be(data.size(), 4) + Padded(data);
}

// The 28-byte header of a Photoshop thumbnail resource: its format (0 raw,
// 1 JPEG), width, height, row bytes, bits per pixel, and the size of the
// data after it.
std::string PsdThumbnailHeader(int format, std::uint64_t width, std::uint64_t height, std::uint64_t rowBytes,
                               int bits, std::size_t size)
{
    return Be(format, 4) + Be(width, 4) + Be(height, 4) + Be(rowBytes, 4) + Be(rowBytes * height, 4) + Be(size, 4) +
           Be(bits, 2) + Be(1, 2);
}

// A Photoshop file with `resources` before its own image resources.
std::string WithResources(std::string psd, const std::string& resources)
{
    auto number = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(psd[at + i]);
        return v;
    };
    const std::size_t section = 30 + std::size_t(number(26));
    psd.replace(section, 4, Be(number(section) + resources.size(), 4));
    psd.insert(section + 4, resources);
    return psd;
}

// The standard fixture as a Photoshop file (FreeImage's writer) with
// `resources` before its own image resources.
std::string PsdWithResources(const std::filesystem::path& scratch, const std::string& resources)
{
    return WithResources(MakePsd(scratch), resources);
}

// A JPEG of the standard fixture with a JFXX extension holding `thumbnail`
// (a JPEG) after its JFIF header.
std::string JpegWithJfxx(const std::filesystem::path& scratch, const std::string& thumbnail)
{
    WriteJpeg(scratch, JpegFixture{});
    std::string jpeg = ReadAll(scratch);
    const std::size_t afterJfif = 4 + ((std::size_t(static_cast<unsigned char>(jpeg[4])) << 8) |
                                       static_cast<unsigned char>(jpeg[5]));
    jpeg.insert(afterJfif, "\xFF\xE0" + Be(2 + 6 + thumbnail.size(), 2) + std::string("JFXX\0\x10", 6) + thumbnail);
    return jpeg;
}

// A JPEG holding `block` in an EXIF segment behind a marker libjpeg does not
// know (0xFF02), with a length that would pass over the segment: libjpeg
// reads no length after such a marker, and FreeImage lets it go on to the
// EXIF segment.
std::string JpegWithExifBehindUnknownMarker(const std::filesystem::path& scratch, const std::string& block)
{
    std::string jpeg = JpegWithExif(scratch, block);
    const std::size_t afterJfif = 4 + ((std::size_t(static_cast<unsigned char>(jpeg[4])) << 8) |
                                       static_cast<unsigned char>(jpeg[5]));
    jpeg.insert(afterJfif, "\xFF\x02" + Be(2 + 4 + 6 + block.size(), 2));
    return jpeg;
}

// Where a file holds an EXIF block FreeImage parses: its extension, and the
// file of the standard fixture holding `block`.
struct ExifHolder {
    const char* name;
    const char* extension;
    std::function<std::string(const std::filesystem::path& scratch, const std::string& block)> make;
};

std::vector<ExifHolder> ExifHolders()
{
    return {
        {"webp-exif-chunk", ".webp",
         [](const std::filesystem::path& scratch, const std::string& block) {
             return WebpWithExif(scratch, std::string("Exif\0\0", 6) + block);
         }},
        {"psd-exif-resource", ".psd",
         [](const std::filesystem::path& scratch, const std::string& block) {
             return PsdWithResources(scratch, PsdResource(1058, block));
         }},
        {"psd-jpeg-thumbnail", ".psd",
         [](const std::filesystem::path& scratch, const std::string& block) {
             const std::string thumbnail = JpegWithExif(scratch, block);
             return PsdWithResources(
                 scratch, PsdResource(1036, PsdThumbnailHeader(1, kFixtureWidth, kFixtureHeight, kFixtureWidth * 3,
                                                               24, thumbnail.size()) +
                                                thumbnail));
         }},
        {"jpeg-jfxx-thumbnail", ".jpg",
         [](const std::filesystem::path& scratch, const std::string& block) {
             return JpegWithJfxx(scratch, JpegWithExif(scratch, block));
         }},
        {"jpeg-behind-unknown-marker", ".jpg",
         [](const std::filesystem::path& scratch, const std::string& block) {
             return JpegWithExifBehindUnknownMarker(scratch, block);
         }},
        {"jpeg-jfxx-thumbnail-behind-unknown-marker", ".jpg",
         [](const std::filesystem::path& scratch, const std::string& block) {
             return JpegWithJfxx(scratch, JpegWithExifBehindUnknownMarker(scratch, block));
         }},
    };
}

// Loads as the picture of `plain` in the viewer (with its pixels and
// without) and passes the check before a batch.
void ExpectLoadsAs(const std::filesystem::path& path, const Loaded& plain)
{
    EXPECT_EQ(LoadFailure(path, false), "");
    EXPECT_EQ(LoadFailure(path, true), "");
    EXPECT_EQ(CheckSays(path), "");
    Loaded loaded;
    ASSERT_NO_THROW(loaded = Load(path));
    EXPECT_EQ(loaded.width, plain.width);
    EXPECT_EQ(loaded.height, plain.height);
    EXPECT_TRUE(loaded.pixels == plain.pixels);
}

// The check before a batch over every file in one process passes them all.
void ExpectBatchPasses(const std::vector<std::filesystem::path>& paths)
{
    AppTestHost host;
    for (const auto& path : paths)
        host.AddFile(path.string());
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), paths.size());
    for (const auto& check : checks)
        EXPECT_EQ(check.problem, "") << check.path;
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

    const auto cases = DamagedBlocks();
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

// A sound segment no longer reaches FreeImage either: JPEG files are read
// through libjpeg, and their metadata through Exiv2 alone.
TEST(DamagedExif, ASoundSegmentReachesNoFreeImageReader)
{
    TempFolder folder;
    const auto path = folder.Path() / "sound.jpg";
    WriteAll(path, JpegWithExif(folder.Path() / "scratch.jpg", SoundExif().bytes));
    EXPECT_EQ(LoadFailure(path, true), "");
    EXPECT_EQ(CheckSays(path), "");
    // FreeImage's own reader finds Make, ExifVersion, GPSVersionID and the
    // raw segment; the loader's bitmap holds none of them.
    EXPECT_EQ(FreeImageExifDirect(path, FIF_JPEG), std::make_pair(4u, false));
    EXPECT_EQ(FreeImageExifThroughLoader(path), std::make_pair(0u, false));
}

// Other writers' EXIF segments, which FreeImage's own reader parses, load
// and pass the check without reaching it.
TEST(DamagedExif, OtherWritersSegmentsLoadWithoutReachingFreeImage)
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
        EXPECT_EQ(LoadFailure(path, true), "");
        EXPECT_EQ(CheckSays(path), "");
        EXPECT_EQ(FreeImageExifThroughLoader(path), std::make_pair(0u, false));
    }
    // ImageMagick's copy of exiftool's.
    const auto magick = folder.Path() / "magick.jpg";
    ASSERT_TRUE(
        Shell("convert '" + (folder.Path() / "exiftool.jpg").string() + "' -resize 50% '" + magick.string() + "'"));
    const Bitmap direct(FreeImage_Load(FIF_JPEG, magick.string().c_str(), 0));
    EXPECT_TRUE(FreeImageExif(direct.get()).second);
    EXPECT_EQ(LoadFailure(magick, true), "");
    EXPECT_EQ(FreeImageExifThroughLoader(magick), std::make_pair(0u, false));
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
        EXPECT_FALSE(FreeImageExifThroughLoader(path).second);
    }
}

// EXIF blocks elsewhere than in a JPEG's own segments, which FreeImage's
// readers parsed all the same: a WebP's EXIF chunk, a Photoshop file's EXIF
// resource and its JPEG thumbnail, a JPEG's JFXX thumbnail. Each damaged
// block reaches no FreeImage reader: the file loads in the viewer and the
// check alike (one by one and in one batch), with its picture.
TEST(DamagedExif, ElsewhereEachLoadsInTheViewerAndTheCheckAlike)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch";
    std::vector<std::filesystem::path> all;
    for (const ExifHolder& holder : ExifHolders()) {
        const auto plainPath = folder.Path() / (std::string(holder.name) + "-plain" + holder.extension);
        WriteAll(plainPath, holder.make(scratch, SoundExif().bytes));
        const Loaded plain = Load(plainPath);
        for (const auto& [name, damage] : DamagedBlocks()) {
            const std::string what = std::string(holder.name) + "-" + name;
            SCOPED_TRACE(what);
            ExifBlock block = SoundExif();
            damage(block);
            const auto path = folder.Path() / (what + holder.extension);
            WriteAll(path, holder.make(scratch, block.bytes));
            all.push_back(path);
            watchdog.Run(what, [&] { ExpectLoadsAs(path, plain); });
        }
    }
    watchdog.Run("the batch", [&] { ExpectBatchPasses(all); });
}

// APP0 and APP1 segments too short for the signatures FreeImage compares
// them with, in the file or in a JFXX thumbnail: FreeImage read past them
// into the heap (a report under AddressSanitizer), and took stale bytes that
// spelled "Exif" for an EXIF segment of a length below zero. Each is passed
// over, and the file loads as its picture.
TEST(DamagedExif, SegmentsTooShortForTheirSignatureAreHidden)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch.jpg";
    WriteJpeg(scratch, JpegFixture{});
    const std::string plainJpeg = ReadAll(scratch);
    const auto plainPath = folder.Path() / "plain.jpg";
    WriteAll(plainPath, plainJpeg);
    const Loaded plain = Load(plainPath);
    const auto withSegment = [&](const std::string& segment) {
        std::string jpeg = plainJpeg;
        const std::size_t afterJfif = 4 + ((std::size_t(static_cast<unsigned char>(jpeg[4])) << 8) |
                                           static_cast<unsigned char>(jpeg[5]));
        jpeg.insert(afterJfif, segment);
        return jpeg;
    };
    const std::pair<const char*, std::string> segments[] = {
        {"app1-of-three-bytes", "\xFF\xE1" + Be(5, 2) + "Exi"},
        {"app1-empty", "\xFF\xE1" + Be(2, 2)},
        {"app1-signature-without-header", "\xFF\xE1" + Be(2 + 8, 2) + std::string("Exif\0\0MM", 8)},
        {"app0-of-two-bytes", "\xFF\xE0" + Be(4, 2) + "JF"},
    };
    std::vector<std::filesystem::path> all;
    for (const auto& [name, segment] : segments)
        for (const bool inThumbnail : {false, true}) {
            const std::string what = std::string(name) + (inThumbnail ? "-in-jfxx-thumbnail" : "");
            SCOPED_TRACE(what);
            const auto path = folder.Path() / (what + ".jpg");
            const std::string bytes =
                inThumbnail ? JpegWithJfxx(scratch, withSegment(segment)) : withSegment(segment);
            WriteAll(path, bytes);
            all.push_back(path);
            watchdog.Run(what, [&] {
                ExpectLoadsAs(path, plain);
                // FreeImage is shown nothing of the file.
                EXPECT_EQ(FreeImageExifThroughLoader(path), std::make_pair(0u, false));
            });
        }
    watchdog.Run("the batch", [&] { ExpectBatchPasses(all); });
}

namespace {

// How many IPTC, EXIF and XMP tags FreeImage's reader found in the Photoshop
// file through the program's loader, and whether it read a thumbnail.
std::pair<unsigned, bool> FreeImageMetadataThroughLoader(const std::filesystem::path& path)
{
    const Bitmap bitmap(QV::Host::Files::LoadBitmap(FIF_PSD, path.string(), 0));
    if (!bitmap)
        return {0, false};
    unsigned tags = FreeImageExif(bitmap.get()).first;
    for (const FREE_IMAGE_MDMODEL model : {FIMD_IPTC, FIMD_XMP})
        tags += FreeImage_GetMetadataCount(model, bitmap.get());
    return {tags, FreeImage_GetThumbnail(bitmap.get()) != nullptr};
}

}  // namespace

// FreeImage's Photoshop reader is shown only the image resources the
// picture needs; every other one is hidden, sound or not, among them those
// it mishandles: a second EXIF resource (1059) without the first (an
// assertion in the reader), raw thumbnails whose width, bits and row bytes
// disagree (rows copied out of a smaller buffer) or that are shorter than
// their header (read from the resources after), an IPTC resource whose last
// entry is a record version of one byte, of which the reader reads two
// (past the resource, into the heap: a report under AddressSanitizer); and
// sound thumbnails, IPTC, EXIF and XMP. Each file loads as its picture, in
// the viewer and the check alike (one by one and in one batch), with no
// metadata or thumbnail read by FreeImage.
TEST(DamagedExif, PhotoshopResourcesThePictureDoesNotNeedAreHidden)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch.psd";
    const auto plainPath = folder.Path() / "plain.psd";
    WriteAll(plainPath, MakePsd(scratch));
    const Loaded plain = Load(plainPath);
    const std::string jpeg = JpegWithExif(folder.Path() / "scratch.jpg", SoundExif().bytes);
    const auto claimingMore = [](std::uint16_t id) {
        return "8BIM" + Be(id, 2) + std::string(2, '\0') + Be(0x62626262, 4) + std::string(16, 'b');
    };
    // An IPTC entry: 0x1C, its record and dataset, a 2-byte length, data.
    const auto iptc = [](int record, int dataset, const std::string& data) {
        return std::string{'\x1C', char(record), char(dataset)} + Be(data.size(), 2) + data;
    };
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                            "22-rdf-syntax-ns#\"><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "dc:format=\"image/vnd.adobe.photoshop\"/></rdf:RDF></x:xmpmeta>";
    const std::pair<const char*, std::string> cases[] = {
        {"exif-3-alone", PsdResource(1059, SoundExif().bytes)},
        {"raw-thumbnail-rows-wider-than-their-bytes",
         PsdResource(1036, PsdThumbnailHeader(0, 10'000'000, 1, 4, 24, 4) + std::string(4, '\x7F'))},
        {"raw-old-thumbnail-rows-wider-than-their-bytes",
         PsdResource(1033, PsdThumbnailHeader(0, 10'000'000, 1, 4, 24, 4) + std::string(4, '\x7F'))},
        {"raw-thumbnail-shorter-than-its-header", PsdResource(1036, Be(0, 4) + Be(64, 4))},
        {"raw-thumbnail-of-no-known-bits", PsdResource(1036, PsdThumbnailHeader(0, 4, 4, 12, 7, 48) +
                                                                 std::string(48, '\x7F'))},
        // Sound, and hidden all the same: FreeImage's thumbnails serve no one.
        {"sound-jpeg-thumbnail",
         PsdResource(1036, PsdThumbnailHeader(1, kFixtureWidth, kFixtureHeight, kFixtureWidth * 3, 24, jpeg.size()) +
                               jpeg)},
        {"sound-exif-then-exif-3", PsdResource(1058, SoundExif().bytes) + PsdResource(1059, SoundExif().bytes)},
        // A few bytes claiming 1.6 GB, which the reader allocated before it
        // found the section too short.
        {"profile-claiming-more-than-its-section", claimingMore(1039)},
        {"iptc-claiming-more-than-its-section", claimingMore(1028)},
        {"xmp-claiming-more-than-its-section", claimingMore(1060)},
        {"iptc-ending-in-a-record-version-entry", PsdResource(1028, iptc(2, 0, std::string(1, '\x04')))},
        {"iptc-ending-in-a-record-version-entry-after-keywords",
         PsdResource(1028, iptc(2, 25, "tree") + iptc(2, 0, std::string(1, '\x04')))},
        {"sound-iptc", PsdResource(1028, iptc(2, 0, Be(4, 2)) + iptc(2, 25, "tree") + iptc(2, 90, "Paris"))},
        {"sound-exif", PsdResource(1058, SoundExif().bytes)},
        {"sound-xmp", PsdResource(1060, xmp)},
    };
    std::vector<std::filesystem::path> all;
    for (const auto& [name, resources] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / (std::string(name) + ".psd");
        WriteAll(path, PsdWithResources(scratch, resources));
        all.push_back(path);
        watchdog.Run(name, [&] {
            ExpectLoadsAs(path, plain);
            EXPECT_EQ(FreeImageMetadataThroughLoader(path), std::make_pair(0u, false));
        });
    }
    watchdog.Run("the batch", [&] { ExpectBatchPasses(all); });
}

// What the picture needs still reaches FreeImage's Photoshop reader as the
// file holds it: the resolution, the ICC profile and an indexed document's
// colour count (without which it gives the document a grey palette), among
// hidden IPTC and XMP.
TEST(DamagedExif, PhotoshopResourcesThePictureNeedsStillReachFreeImage)
{
    TempFolder folder;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number bytes = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &bytes));
    std::vector<unsigned char> profile(bytes);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, profile.data(), &bytes));
    cmsCloseProfile(srgb);
    const auto written = folder.Path() / "written.psd";
    WritePsd(written, PsdMode::Indexed, profile);
    // 300 by 150 pixels an inch, in 16.16 fixed point, each shown in inches.
    const std::string resolution = Be(300 << 16, 4) + Be(0x00010001, 4) + Be(150 << 16, 4) + Be(0x00010001, 4);
    const auto path = folder.Path() / "needed.psd";
    WriteAll(path, WithResources(ReadAll(written), PsdResource(1028, std::string("\x1C\x02\x19\x00\x04tree", 9)) +
                                                       PsdResource(1005, resolution) + PsdResource(1046, Be(256, 2)) +
                                                       PsdResource(1060, "<x:xmpmeta/>")));
    const Bitmap direct(FreeImage_Load(FIF_PSD, path.string().c_str(), 0));
    const Bitmap loaded(QV::Host::Files::LoadBitmap(FIF_PSD, path.string(), 0));
    ASSERT_TRUE(direct && loaded);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(direct.get()), 11811u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(direct.get()), 5906u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(loaded.get()), FreeImage_GetDotsPerMeterX(direct.get()));
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(loaded.get()), FreeImage_GetDotsPerMeterY(direct.get()));
    const FIICCPROFILE* directProfile = FreeImage_GetICCProfile(direct.get());
    const FIICCPROFILE* loadedProfile = FreeImage_GetICCProfile(loaded.get());
    ASSERT_EQ(directProfile->size, long(profile.size()));
    ASSERT_EQ(loadedProfile->size, directProfile->size);
    EXPECT_EQ(std::memcmp(loadedProfile->data, profile.data(), profile.size()), 0);
    ASSERT_EQ(FreeImage_GetColorsUsed(direct.get()), 256u);
    ASSERT_EQ(FreeImage_GetColorsUsed(loaded.get()), 256u);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD d = FreeImage_GetPalette(direct.get())[i], l = FreeImage_GetPalette(loaded.get())[i];
        const Rgb8 c = PsdTableColour(i);
        EXPECT_EQ(std::make_tuple(int(d.rgbRed), int(d.rgbGreen), int(d.rgbBlue)), std::make_tuple(c.r, c.g, c.b));
        EXPECT_EQ(std::make_tuple(int(l.rgbRed), int(l.rgbGreen), int(l.rgbBlue)), std::make_tuple(c.r, c.g, c.b));
    }
    // FreeImage read the IPTC and XMP from the file itself.
    EXPECT_GT(FreeImage_GetMetadataCount(FIMD_IPTC, direct.get()), 0u);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_IPTC, loaded.get()), 0u);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_XMP, loaded.get()), 0u);
}

// A sound block reaches no FreeImage reader: a WebP's EXIF chunk, a JPEG's
// JFXX thumbnail (which FreeImage's own JPEG reader decoded as its
// thumbnail). (A Photoshop file's is hidden, sound or not:
// PhotoshopResourcesThePictureDoesNotNeedAreHidden.)
TEST(DamagedExif, ASoundBlockElsewhereReachesNoFreeImageReader)
{
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch";
    const std::pair<std::string, FREE_IMAGE_FORMAT> files[] = {
        {WebpWithExif(scratch, std::string("Exif\0\0", 6) + SoundExif().bytes), FIF_WEBP},
        {JpegWithJfxx(scratch, JpegWithExif(scratch, SoundExif().bytes)), FIF_JPEG},
    };
    for (const auto& [bytes, format] : files) {
        SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
        const auto path = folder.Path() / (std::string("sound.") + FreeImage_GetFormatFromFIF(format));
        WriteAll(path, bytes);
        EXPECT_EQ(LoadFailure(path, true), "");
        EXPECT_EQ(CheckSays(path), "");
        const auto direct = FreeImageExifDirect(path, format);
        // Make, ExifVersion, GPSVersionID and the raw block; the JFXX
        // thumbnail's own EXIF stays with it.
        EXPECT_EQ(direct, format == FIF_JPEG ? std::make_pair(0u, true) : std::make_pair(4u, false));
        EXPECT_EQ(FreeImageExifThroughLoader(path, format), std::make_pair(0u, false));
    }
}

// WebP, Photoshop and JPEG files with the metadata exiftool adds (EXIF with
// GPS and a thumbnail, IPTC, XMP, an ICC profile), and WebP files with
// metadata from Pillow, ImageMagick and FreeImage's writer (which alone
// keeps the "Exif\0\0" that FreeImage reads): each loads as the picture it
// held before, passes the check and is written back; the Photoshop file
// reaches FreeImage's reader with the same EXIF (its thumbnail aside), the
// JPEG and WebP files reach no FreeImage reader.
TEST(DamagedExif, OtherWritersMetadataElsewhereLoadsAsItIs)
{
    TempFolder folder;
    const auto thumb = folder.Path() / "thumb.jpg", icc = folder.Path() / "srgb.icc";
    WriteJpeg(thumb, JpegFixture{});
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, icc.string().c_str()));
    cmsCloseProfile(srgb);
    const std::string tags = " -Make=Cam -Orientation#=1 -DateTimeOriginal='2020:01:01 10:00:00' -ExposureTime=0.01"
                             " -GPSLatitude=48.1 -GPSLatitudeRef=N -InteropIndex=R98 -IPTC:Keywords=tree"
                             " -XMP:Title=Tree '-ICC_Profile<=" + icc.string() + "' '-ThumbnailImage<=" +
                             thumb.string() + "' ";
    const auto tagged = folder.Path() / "tagged.jpg";
    WriteJpeg(folder.Path() / "base.jpg", JpegFixture{});
    ASSERT_TRUE(Shell("exiftool -q -o '" + tagged.string() + "'" + tags + "'" + (folder.Path() / "base.jpg").string() +
                      "'"));
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        std::string command;  // makes %s (from %b, the fixture in the format)
        bool samePicture;     // as the fixture's
    };
    const Case cases[] = {
        {"exiftool.jpg", FIF_JPEG, "exiftool -q -o '%s'" + tags + "'%b'", true},
        {"exiftool.psd", FIF_PSD, "exiftool -q -o '%s'" + tags + "'%b'", true},
        {"pillow.webp", FIF_WEBP,
         "/usr/bin/python3 -c \"import sys; from PIL import Image; e = Image.Exif(); e[0x10F] = 'Cam';"
         " e.get_ifd(0x8825)[1] = 'N'; Image.open(sys.argv[1]).save(sys.argv[2], lossless=True, exif=e,"
         " icc_profile=open(sys.argv[3], 'rb').read(), xmp=b'<x:xmpmeta xmlns:x=\\\"adobe:ns:meta/\\\"/>')\""
         " '%b' '%s' '" + icc.string() + "'",
         true},
        {"magick.webp", FIF_WEBP, "convert '" + tagged.string() + "' '%s'", false},
        {"freeimage.webp", FIF_WEBP, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto base = folder.Path() / (std::string("base.") + FreeImage_GetFormatFromFIF(c.format));
        const auto path = folder.Path() / c.name;
        if (c.format == FIF_JPEG)
            WriteJpeg(base, JpegFixture{});
        else
            SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), c.format, base);
        if (c.command.empty()) {
            // FreeImage's own reading of the tagged JPEG, written as a WebP.
            const Bitmap read(FreeImage_Load(FIF_JPEG, tagged.string().c_str(), 0));
            const Bitmap fixture(MakeFixture(FIT_BITMAP, 24));
            ASSERT_TRUE(read && fixture);
            FreeImage_CloneMetadata(fixture.get(), read.get());
            SaveBitmap(fixture.get(), FIF_WEBP, path);
        } else {
            std::string line = c.command;
            if (line.find("%b") != std::string::npos)
                line.replace(line.find("%b"), 2, base.string());
            line.replace(line.find("%s"), 2, path.string());
            ASSERT_TRUE(Shell(line));
        }
        const auto direct = FreeImageExifDirect(path, c.format);
        // No reader of FreeImage's is shown an EXIF block, a Photoshop
        // file's EXIF and thumbnails included.
        EXPECT_EQ(FreeImageExifThroughLoader(path, c.format), std::make_pair(0u, false));
        // FreeImage reads the EXIF of all but the WebP files whose chunk
        // holds the TIFF structure bare; exiftool's thumbnail is in it.
        const bool exifRead = c.format != FIF_WEBP || c.command.empty();
        EXPECT_EQ(direct.first >= 5u, exifRead);
        EXPECT_EQ(direct.second, exifRead);
        if (c.samePicture) {
            ExpectLoadsAs(path, Load(base));
        } else {
            EXPECT_EQ(LoadFailure(path, true), "");
            EXPECT_EQ(CheckSays(path), "");
        }
        EXPECT_NO_THROW(RenderInverted(path));
    }
}

namespace {

// Maker notes as FreeImage's EXIF reader takes them apart, each maker's
// by its signature or the Make, with what it reads past the block.
struct MakerNoteCase {
    const char* name;
    std::string make, note;
    std::size_t filler;
};

std::vector<MakerNoteCase> DamagedMakerNotes()
{
    // A Fujifilm note's directory offset counts from the note, and is only
    // compared with the block's length: just under it, the directory lies
    // about a block's length past the block's end (a 40 KB block).
    const std::size_t fujiFiller = 40000;
    const std::size_t fujiBlock = 8 + 30 + 18 + std::string("FUJIFILM").size() + 1 + fujiFiller + 12;
    return {
        {"fujifilm-directory-past-the-block", "FUJIFILM", "FUJIFILM" + Le(fujiBlock - 1, 4), fujiFiller},
        // Shorter than the signatures compared with it (up to 22 bytes).
        {"note-of-five-bytes", "ZintraCam", "KYOCE", 0},
        // A Sony note's directory of one entry, two bytes of it past the
        // block: the bound takes the entries and forgets their count.
        {"sony-directory-two-bytes-short", "SONY",
         std::string("SONY DSC \0\0\0", 12) + Le(1, 2) + ExifEntry(0x0102, 3, 1, Le(1, 2)).substr(0, 10), 0},
        // Only a header: the directory's count is read past the block.
        {"nikon-type-3-header-only", "NIKON CORPORATION", std::string("Nikon\0\x02\0\0\0MM\0*\0\0\0\x08", 18), 0},
        {"olympus-header-only", "OLYMPUS", std::string("OLYMP\0\x01\0", 8), 0},
        {"sony-header-only", "SONY", std::string("SONY DSC \0\0\0", 12), 0},
        {"panasonic-header-only", "Panasonic", std::string("Panasonic\0\0\0", 12), 0},
    };
}

}  // namespace

// JPEG and WebP files whose EXIF holds a camera maker's note that
// FreeImage's EXIF reader read past its block (a Fujifilm directory a block
// away ended the program; the others are over-reads under valgrind and
// AddressSanitizer): FreeImage's readers see no byte of such a file. Each
// loads as its picture in the viewer and the check alike, and the check
// over all of them in one process, after a 1 x 1 JPEG, passes them all.
TEST(DamagedExif, MakerNotesReachNoReaderButExiv2)
{
    Watchdog watchdog(std::chrono::seconds(120));
    TempFolder folder;
    const auto scratch = folder.Path() / "scratch";
    const auto tiny = folder.Path() / "tiny.jpg";
    ASSERT_TRUE(Shell("convert -size 1x1 xc:red '" + tiny.string() + "'"));
    std::vector<std::filesystem::path> all{tiny};
    const std::pair<const char*, std::function<std::string(const std::string&)>> holders[] = {
        {".jpg", [&](const std::string& block) { return JpegWithExif(scratch, block); }},
        {".webp", [&](const std::string& block) { return WebpWithExif(scratch, std::string("Exif\0\0", 6) + block); }},
    };
    for (const auto& [extension, make] : holders) {
        const auto plainPath = folder.Path() / (std::string("plain") + extension);
        WriteAll(plainPath, make(SoundExif().bytes));
        const Loaded plain = Load(plainPath);
        for (const MakerNoteCase& c : DamagedMakerNotes()) {
            const std::string what = std::string(c.name) + extension;
            SCOPED_TRACE(what);
            const auto path = folder.Path() / what;
            WriteAll(path, make(ExifWithMakerNote(c.make, c.note, c.filler)));
            all.push_back(path);
            watchdog.Run(what, [&] {
                ExpectLoadsAs(path, plain);
                // FreeImage's EXIF reader never saw the block.
                EXPECT_EQ(FreeImageExifThroughLoader(path, extension == std::string(".jpg") ? FIF_JPEG : FIF_WEBP),
                          std::make_pair(0u, false));
            });
        }
    }
    watchdog.Run("the batch", [&] { ExpectBatchPasses(all); });
}

// A JPEG with a camera maker's note, written back over itself, keeps the
// note as Exiv2 keeps it: exiftool reads the maker's tags from the written
// file as from the original. The note is Nikon's (type 3), with a TIFF
// header of its own.
TEST(DamagedExif, AMakerNoteIsKeptWhenTheJpegIsWrittenBack)
{
    TempFolder folder;
    const std::string ifd = Le(2, 2) + ExifEntry(0x0001, 7, 4, "0210") + ExifEntry(0x0004, 2, 5, Le(38, 4)) + Le(0, 4);
    const std::string note = std::string("Nikon\0\x02\x10\0\0II*\0", 14) + Le(8, 4) + ifd + std::string("FINE\0", 5);
    const auto path = folder.Path() / "nikon.jpg";
    WriteAll(path, JpegWithExif(folder.Path() / "scratch.jpg", ExifWithMakerNote("NIKON CORPORATION", note, 0)));
    const auto quality = [&folder](const std::filesystem::path& file) {
        const auto said = folder.Path() / "said.txt";
        EXPECT_TRUE(Shell("exiftool -s3 -Nikon:MakerNoteVersion -Nikon:Quality '" + file.string() + "' > '" +
                          said.string() + "'"));
        return ReadAll(said);
    };
    ASSERT_EQ(quality(path), "2.10\nFine\n");
    EXPECT_EQ(CheckSays(path), "");
    ASSERT_NO_THROW(RenderInverted(path));
    EXPECT_EQ(quality(path), "2.10\nFine\n");
}
