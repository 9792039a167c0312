// Metadata at or past the bound of the block a format keeps it in, written
// back: a JPEG's XMP too large for one segment (exiftool's extended XMP), and
// an EXIF block near its 64 KB bound (a large maker note beside the
// thumbnail the write-back makes anew) or past it.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/PngChunks.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using namespace ZintraTest;

namespace {

// The two ways back to a file: rendered (every colour turned) and as loaded.
const std::pair<const char*, std::function<void(const std::filesystem::path&)>> kWriteBacks[] = {
    {"rendered", [](const std::filesystem::path& path) { RenderInverted(path); }},
    {"unrendered", WriteBackUnrendered},
};

// What exiftool reads of the file's XMP, its EXIF artist and its comment,
// tag by tag, with any warning; lists joined by '|', whole (past its
// default of 1000 items).
std::string ExiftoolSays(const std::filesystem::path& path)
{
    const auto said = path.parent_path() / "said.txt";
    EXPECT_TRUE(Shell("exiftool -m -s -sep '|' -XMP:all -EXIF:Artist -File:Comment -Warning '" + path.string() +
                      "' > '" + said.string() + "'"));
    return ReadAll(said);
}

// Each line of what exiftool said cut to 80 characters, with its length.
std::string Outline(const std::string& said)
{
    std::string outline;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = std::min(said.find('\n', at), said.size());
        outline += said.substr(at, std::min<std::size_t>(end - at, 80)) + " (" + std::to_string(end - at) + ")\n";
        at = end + 1;
    }
    return outline;
}

// A picture of noise, whose thumbnail no encoder makes small: 480 x 320.
Bitmap NoisyPicture()
{
    Bitmap picture(FreeImage_Allocate(480, 320, 24));
    std::uint32_t state = 12345;
    for (unsigned y = 0; y < 320; ++y) {
        BYTE* row = FreeImage_GetScanLine(picture.get(), int(y));
        for (unsigned x = 0; x < 480 * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = BYTE(state >> 24);
        }
    }
    return picture;
}

// `size` bytes of a maker note of a maker no reader knows, each place
// telling its own.
std::string MakerNote(std::size_t size)
{
    std::string note;
    for (std::size_t i = 0; note.size() < size; ++i)
        note += "ZintraCam note " + std::to_string(i) + ";";
    note.resize(size);
    return note;
}

// The maker note Exiv2 reads from the file; empty when it has none.
std::string MakerNoteOf(const std::filesystem::path& path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (found == exif.end())
        return {};
    std::string note(std::size_t(found->size()), '\0');
    found->copy(reinterpret_cast<Exiv2::byte*>(note.data()), Exiv2::littleEndian);
    return note;
}

// The EXIF thumbnail Exiv2 reads from the file; empty when it has none.
std::string ThumbnailOf(const std::filesystem::path& path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(image->exifData()).copy();
    return std::string(reinterpret_cast<const char*>(thumbnail.pData_), std::size_t(thumbnail.size_));
}

// A small JPEG of one grey, as a camera's thumbnail of another picture.
std::string GreyThumbnail()
{
    Bitmap grey(FreeImage_Allocate(16, 12, 24));
    return EncodeBitmap(grey.get(), FIF_JPEG, 50);
}

// The noisy picture in `format`, with an EXIF block holding the Make, an
// artist and a maker note of `noteSize` bytes, and in a JPEG `thumbnail`,
// as Exiv2 writes them.
void WriteWithMakerNote(const std::filesystem::path& path, FREE_IMAGE_FORMAT format, std::size_t noteSize,
                        const std::string& thumbnail = {})
{
    SaveBitmap(NoisyPicture().get(), format, path, format == FIF_JPEG ? 90 : 0);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "ZintraCam";
    exif["Exif.Image.Artist"] = "Bob";
    const std::string note = MakerNote(noteSize);
    Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(note.data()), long(note.size()),
                           Exiv2::invalidByteOrder, Exiv2::undefined);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    if (!thumbnail.empty())
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
                                                long(thumbnail.size()));
    image->writeMetadata();
}

}  // namespace

// exiftool writes XMP over 64 KB as a main packet naming a GUID and
// segments of the extended packet. Written back, rendered or not, exiftool
// reads the same XMP (a 66 KB description and 8,000 keywords in their
// order), the EXIF artist and the comment from the file as before, with
// no warning.
TEST(LargeMetadata, ExtendedXmpComesBackWhole)
{
    TempFolder folder;
    const auto description = folder.Path() / "description.txt";
    const auto keywords = folder.Path() / "keywords.txt";
    std::string text, list;
    for (int i = 0; text.size() < 66000; ++i)
        text += (i ? " The harbour at dawn, line " : "The harbour at dawn, line ") + std::to_string(i) + ".";
    for (int i = 0; i < 8000; ++i)
        list += (i ? "|keyword-" : "keyword-") + std::to_string(100000 + i);
    WriteAll(description, text);
    WriteAll(keywords, list);
    for (const auto& [name, writeBack] : kWriteBacks) {
        SCOPED_TRACE(name);
        const auto path = folder.Path() / (std::string(name) + ".jpg");
        SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_JPEG, path, 90);
        ASSERT_TRUE(Shell("exiftool -q -overwrite_original -sep '|' '-XMP-dc:Description<=" + description.string() +
                          "' '-XMP-dc:Subject<=" + keywords.string() + "' -EXIF:Artist=Bob -Comment=Harbour '" +
                          path.string() + "'"));
        const std::string before = ExiftoolSays(path);
        ASSERT_NE(before.find("HasExtendedXMP"), std::string::npos);
        ASSERT_NE(before.find(text), std::string::npos);
        ASSERT_NE(before.find(list), std::string::npos);
        EXPECT_EQ(CheckSays(path), "");
        ASSERT_NO_THROW(writeBack(path));
        const std::string after = ExiftoolSays(path);
        EXPECT_TRUE(after == before) << Outline(after);
    }
}

// A JPEG's EXIF block holds at most 65,527 bytes. With a maker note that
// leaves less room than the thumbnail made anew at its usual size and
// quality would take, the thumbnail is made smaller and coarser, or left
// out: the note comes back byte for byte, rendered or not, and the check
// passes the file. The thumbnail, where there is one, is a new picture of
// the written one (the original's was another picture).
TEST(LargeMetadata, AMakerNoteComesBackBesideTheNewThumbnail)
{
    TempFolder folder;
    // A camera's thumbnail of another picture, and one of a few bytes that
    // leaves the most room for the note.
    const std::string grey = GreyThumbnail(), stub("\xFF\xD8\xFF\xD9", 4);
    const struct {
        std::size_t note;
        const std::string& old;
        bool thumbnail;
    } cases[] = {{40000, grey, true},
                 {60 * 1024, grey, true},
                 {62 * 1024, grey, true},
                 {64700, grey, true},
                 {65300, stub, false}};
    for (const auto& c : cases)
        for (const auto& [name, writeBack] : kWriteBacks) {
            SCOPED_TRACE(std::to_string(c.note) + " " + name);
            const auto path = folder.Path() / (std::to_string(c.note) + name + ".jpg");
            WriteWithMakerNote(path, FIF_JPEG, c.note, c.old);
            ASSERT_EQ(MakerNoteOf(path), MakerNote(c.note));
            ASSERT_EQ(ThumbnailOf(path), c.old);
            EXPECT_EQ(CheckSays(path), "");
            ASSERT_NO_THROW(writeBack(path));
            EXPECT_EQ(MakerNoteOf(path), MakerNote(c.note));
            const std::string thumbnail = ThumbnailOf(path);
            EXPECT_EQ(!thumbnail.empty(), c.thumbnail);
            if (thumbnail.empty())
                continue;
            EXPECT_NE(thumbnail, c.old);
            FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(thumbnail.data())),
                                                    DWORD(thumbnail.size()));
            Bitmap small(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
            FreeImage_CloseMemory(memory);
            ASSERT_TRUE(small);
            // The picture's shape, 3 by 2, at most 160 pixels wide.
            EXPECT_LE(FreeImage_GetWidth(small.get()), 160u);
            EXPECT_NEAR(double(FreeImage_GetWidth(small.get())) / FreeImage_GetHeight(small.get()), 1.5, 0.05);
        }
}

// A PNG's eXIf chunk has no bound of its own, but its block is encoded as
// a JPEG's is, within 65,527 bytes, which a 70 KB maker note passes: the
// check names the file, and the write-back refuses it and leaves it as it
// was. A TIFF keeps its EXIF in its own directories, without that bound:
// the same note comes back.
TEST(LargeMetadata, AnExifBlockPastItsBoundIsNamedBeforeAnythingIsWritten)
{
    TempFolder folder;
    const std::string note = MakerNote(70000);
    const auto png = folder.Path() / "note.png";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, png);
    std::string bytes = ReadAll(png);
    for (const QV::Host::Files::PngChunk& chunk : QV::Host::Files::ListPngChunks(bytes))
        if (chunk.type == "IDAT") {
            bytes.insert(chunk.at, PngChunk("eXIf" + ExifWithMakerNote("ZintraCam", note, 0)));
            break;
        }
    WriteAll(png, bytes);
    ASSERT_EQ(MakerNoteOf(png), note);
    const std::string said = CheckSays(png);
    EXPECT_NE(said.find(png.string()), std::string::npos) << said;
    EXPECT_NE(said.find("EXIF block (with the camera maker's note)"), std::string::npos) << said;
    EXPECT_ANY_THROW(RenderInverted(png));
    EXPECT_EQ(ReadAll(png), bytes);

    const auto tiff = folder.Path() / "note.tif";
    WriteWithMakerNote(tiff, FIF_TIFF, note.size());
    ASSERT_EQ(MakerNoteOf(tiff), note);
    EXPECT_EQ(CheckSays(tiff), "");
    ASSERT_NO_THROW(RenderInverted(tiff));
    EXPECT_EQ(MakerNoteOf(tiff), note);
}
