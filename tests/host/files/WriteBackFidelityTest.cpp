// A rendered picture written back over its file keeps what the file carried
// besides its pixels: EXIF (orientation, GPS, camera and author), IPTC, XMP,
// the colour profile, the quality class and the channel layout. Originals are
// made with FreeImage and Exiv2; what comes back is read with Exiv2.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <fstream>
#include <functional>
#include <iterator>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "NoteFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"
#include "host/files/FileMetadata.h"
#include "host/app/Image.h"
#include "host/files/WorkingProfile.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/PsdChannels.h"
#include "host/files/TiffReading.h"
#include "host/files/TransparentFiles.h"
#include "host/files/WriteSettings.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

const char* const kAdobeRgb = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::vector<unsigned char> FileBytes(const char* path)
{
    const std::string bytes = ReadAll(path);
    return {bytes.begin(), bytes.end()};
}

// The metadata every original carries, as far as its format holds it.
void AddMetadata(const std::filesystem::path& path, bool withThumbnail)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Image.Make"] = "Quorvel Optics";
    exif["Exif.Image.Model"] = "QX-1";
    exif["Exif.Image.Artist"] = "Bob";
    exif["Exif.Image.Copyright"] = "Bob 2026";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:05:01 10:20:30";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
    exif["Exif.GPSInfo.GPSLatitude"].setValue("48/1 51/1 2400/100");
    if (withThumbnail) {
        // A thumbnail of another picture: what the file showed before.
        Bitmap grey(FreeImage_Allocate(32, 24, 24));
        const std::string jpeg = EncodeBitmap(grey.get(), FIF_JPEG, 90);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.data()), long(jpeg.size()));
    }
    if (image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite) {
        image->iptcData()["Iptc.Application2.Caption"] = "Harbour at dawn";
        image->iptcData()["Iptc.Application2.City"] = "Kiel";
    }
    image->xmpData()["Xmp.dc.title"] = "lang=x-default Harbour";
    image->xmpData()["Xmp.xmp.Rating"] = "4";
    image->writeMetadata();
}

std::vector<unsigned char> FreeImageProfile(const std::filesystem::path& path)
{
    const Bitmap bitmap = LoadBitmap(path, FIF_LOAD_NOPIXELS);
    const FIICCPROFILE* profile = bitmap ? FreeImage_GetICCProfile(bitmap.get()) : nullptr;
    if (!profile || profile->size == 0 || !profile->data)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(profile->data);
    return {bytes, bytes + profile->size};
}

struct Carried {
    std::string orientation, make, model, artist, copyright, taken, latitude, caption, title, rating;
    std::vector<unsigned char> profile;
    long thumbnailBytes = 0;
};

Carried ReadCarried(const std::filesystem::path& path)
{
    Carried c;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    auto exif = [&](const char* key) {
        const auto found = image->exifData().findKey(Exiv2::ExifKey(key));
        return found == image->exifData().end() ? std::string() : found->toString();
    };
    c.orientation = exif("Exif.Image.Orientation");
    c.make = exif("Exif.Image.Make");
    c.model = exif("Exif.Image.Model");
    c.artist = exif("Exif.Image.Artist");
    c.copyright = exif("Exif.Image.Copyright");
    c.taken = exif("Exif.Photo.DateTimeOriginal");
    c.latitude = exif("Exif.GPSInfo.GPSLatitude");
    const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    c.caption = caption == image->iptcData().end() ? "" : caption->toString();
    const auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
    c.title = title == image->xmpData().end() ? "" : title->toString();
    const auto rating = image->xmpData().findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    c.rating = rating == image->xmpData().end() ? "" : rating->toString();
    if (image->iccProfileDefined())
        c.profile.assign(image->iccProfile()->pData_, image->iccProfile()->pData_ + image->iccProfile()->size_);
    // Exiv2 does not read a Photoshop file's profile; FreeImage does.
    if (image->imageType() == Exiv2::ImageType::psd)
        c.profile = FreeImageProfile(path);
    c.thumbnailBytes = Exiv2::ExifThumbC(image->exifData()).copy().size_;
    return c;
}

// Loads the file as the render does, changes its pixels with `effect` and
// writes it back.
void RenderWith(const std::filesystem::path& path, const std::function<void(Image&)>& effect)
{
    AppTestHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    ASSERT_FALSE(image.GetRect().Empty()) << path;
    effect(image);
    image.SaveFile();
}

// Turns every colour: a stand-in for an effect that keeps the number of
// colours.
void Invert(Image& image)
{
    ASSERT_TRUE(image.GetBits() == 8 || image.GetBits() == 16);
    for (std::int64_t y = 0; y < image.Height(); ++y) {
        unsigned char* row = image.Row(y);
        auto* row16 = reinterpret_cast<std::uint16_t*>(row);
        for (std::int64_t x = 0; x < image.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                if (image.GetBits() == 8)
                    row[x * 4 + c] = static_cast<unsigned char>(255 - row[x * 4 + c]);
                else
                    row16[x * 4 + c] = static_cast<std::uint16_t>(65535 - row16[x * 4 + c]);
            }
    }
}

void RenderInverted(const std::filesystem::path& path) { RenderWith(path, Invert); }

// What a painting effect does to a picture of few colours: 384 colours, more
// than any palette holds.
Rgb8 ShadedColour(int x, int y) { return Rgb8{x * 10, y * 15, 255 - x * 10, 255}; }

void Shade(Image& image)
{
    ASSERT_EQ(image.GetBits(), 8);
    for (int y = 0; y < int(image.Height()); ++y)
        for (int x = 0; x < int(image.Width()); ++x) {
            unsigned char* p = image.Pixel(x, y);
            const Rgb8 c = ShadedColour(x, y);
            p[0] = static_cast<unsigned char>(c.r), p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
}

// Colours of a palette fixture: red and blue first, none of them grey.
Rgb8 PaletteColour(int i)
{
    if (i < 2)
        return i == 0 ? Rgb8{255, 0, 0, 255} : Rgb8{0, 0, 255, 255};
    return Rgb8{(i * 37) & 255, 255 - i * 5, (i * 97) & 255, 255};
}

int PaletteIndex(int x, int y, int colours) { return (x / 2 + y * 3) % colours; }

// A palette picture of the fixture's size using `colours` entries of its
// 2^bpp; `alphas` gives the first entries' transparency.
Bitmap PaletteFixture(unsigned bpp, int colours, const std::vector<BYTE>& alphas = {})
{
    Bitmap b(FreeImage_Allocate(kFixtureWidth, kFixtureHeight, int(bpp)));
    RGBQUAD* palette = FreeImage_GetPalette(b.get());
    for (int i = 0; i < 1 << bpp; ++i) {
        const Rgb8 c = i < colours ? PaletteColour(i) : Rgb8{0, 0, 0, 255};
        palette[i] = RGBQUAD{BYTE(c.b), BYTE(c.g), BYTE(c.r), 0};
    }
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            BYTE index = BYTE(PaletteIndex(x, y, colours));
            FreeImage_SetPixelIndex(b.get(), unsigned(x), unsigned(kFixtureHeight - 1 - y), &index);
        }
    if (!alphas.empty()) {
        std::vector<BYTE> table(std::size_t(1) << bpp, 255);
        std::copy(alphas.begin(), alphas.end(), table.begin());
        FreeImage_SetTransparencyTable(b.get(), table.data(), int(table.size()));
    }
    return b;
}

}  // namespace

TEST(WriteBackFidelity, EveryFormatKeepsProfileMetadataAndOrientation)
{
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int flags;
        bool iptc;       // the format holds IPTC
        bool thumbnail;  // the original has an EXIF thumbnail
    };
    const Case cases[] = {
        {"jpg", FIF_JPEG, 95 | JPEG_SUBSAMPLING_444, true, true},
        {"png", FIF_PNG, 0, true, false},
        {"tif", FIF_TIFF, TIFF_LZW, true, false},
        {"webp", FIF_WEBP, WEBP_LOSSLESS, false, false},
        {"psd", FIF_PSD, 0, true, false},
    };
    const std::vector<unsigned char> adobe = FileBytes(kAdobeRgb);
    ASSERT_FALSE(adobe.empty()) << kAdobeRgb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path path = folder / (std::string("photo.") + c.name);
        Bitmap original = MakeFixture(FIT_BITMAP, 24);
        FreeImage_CreateICCProfile(original.get(), const_cast<unsigned char*>(adobe.data()), long(adobe.size()));
        SaveBitmap(original.get(), c.format, path, c.flags);
        AddMetadata(path, c.thumbnail);
        const Carried before = ReadCarried(path);
        ASSERT_EQ(before.orientation, "6");
        ASSERT_EQ(before.profile, adobe);

        RenderInverted(path);
        const Carried after = ReadCarried(path);
        EXPECT_EQ(after.orientation, "6");
        EXPECT_EQ(after.make, "Quorvel Optics");
        EXPECT_EQ(after.model, "QX-1");
        EXPECT_EQ(after.artist, "Bob");
        EXPECT_EQ(after.copyright, "Bob 2026");
        EXPECT_EQ(after.taken, "2026:05:01 10:20:30");
        EXPECT_EQ(after.latitude, "48/1 51/1 2400/100");
        EXPECT_EQ(after.caption, c.iptc ? "Harbour at dawn" : "");
        EXPECT_EQ(after.title, "lang=\"x-default\" Harbour");
        EXPECT_EQ(after.rating, "4");
        EXPECT_TRUE(after.profile == before.profile) << "profile of " << after.profile.size() << " bytes";

        // The pixels are the rendered ones, stored the same way round.
        Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        const Rgb8 corner = PixelOf(saved.get(), 0, 0);
        EXPECT_LT(corner.r, 80) << "the red block, inverted";
        EXPECT_GT(corner.g, 170);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u) << "no alpha channel added";

        if (c.thumbnail) {
            // Made anew from the rendered picture: its corner is cyan now.
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
            image->readMetadata();
            const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(image->exifData()).copy();
            ASSERT_GT(thumb.size_, 0);
            FIMEMORY* memory = FreeImage_OpenMemory(thumb.pData_, DWORD(thumb.size_));
            Bitmap small(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
            FreeImage_CloseMemory(memory);
            ASSERT_TRUE(small);
            EXPECT_EQ(FreeImage_GetWidth(small.get()), unsigned(kFixtureWidth));
            const Rgb8 thumbCorner = PixelOf(small.get(), 1, 1);
            EXPECT_LT(thumbCorner.r, 100);
            EXPECT_GT(thumbCorner.g, 150);
        }
        if (c.format == FIF_JPEG) {
            const QV::Host::Files::JpegCoding coding = QV::Host::Files::ReadJpegCoding(path.string());
            EXPECT_EQ(coding.quality, 95);
            EXPECT_EQ(coding.subsampling, JPEG_SUBSAMPLING_444);
        }
        if (c.format == FIF_WEBP) {
            EXPECT_TRUE(QV::Host::Files::IsLosslessWebp(path.string()));
            EXPECT_EQ(PixelOf(saved.get(), 20, 12).b, 255 - (FixturePixel(20, 12).b >> 8)) << "lossless";
        }
    }
}

// A quality-96 4:4:4 JPEG written back without a change comes back close to
// itself, not at the library's default quality and subsampling.
TEST(WriteBackFidelity, JpegKeepsItsQualityAndSubsampling)
{
    struct Case {
        int flags, quality, subsampling;
    } cases[] = {
        {96 | JPEG_SUBSAMPLING_444, 96, JPEG_SUBSAMPLING_444},
        {80 | JPEG_SUBSAMPLING_422, 80, JPEG_SUBSAMPLING_422},
        {60 | JPEG_SUBSAMPLING_420 | JPEG_PROGRESSIVE, 60, JPEG_SUBSAMPLING_420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        TempFolder folder;
        const auto path = folder / "q.jpg";
        SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_JPEG, path, c.flags);
        const auto before = QV::Host::Files::ReadJpegCoding(path.string());
        ASSERT_TRUE(before.known);
        EXPECT_EQ(before.quality, c.quality);
        RenderInverted(path);
        const auto after = QV::Host::Files::ReadJpegCoding(path.string());
        EXPECT_EQ(after.quality, c.quality);
        EXPECT_EQ(after.subsampling, c.subsampling);
        EXPECT_EQ(after.progressive, (c.flags & JPEG_PROGRESSIVE) != 0);
    }
    // Unreadable tables: at least 90.
    EXPECT_EQ(QV::Host::Files::WriteFlags(FIF_JPEG, "/nonexistent.jpg") & 0x7F, QV::Host::Files::kUnknownQuality);
}

// Grey, bilevel, palette and CMYK TIFFs keep their layout and gain no alpha
// channel; a transparent PNG keeps its alpha.
TEST(WriteBackFidelity, ChannelLayoutIsKeptAndNoAlphaAdded)
{
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;
        unsigned bpp;
        FREE_IMAGE_COLOR_TYPE colour;
    };
    using P = const std::filesystem::path&;
    const Case cases[] = {
        {"grey.tif",
         [](P p) {
             Bitmap grey(FreeImage_ConvertToGreyscale(MakeFixture(FIT_BITMAP, 24).get()));
             SaveBitmap(grey.get(), FIF_TIFF, p);
             return true;
         },
         8, FIC_MINISBLACK},
        {"bilevel.tif",
         [](P p) {
             Bitmap grey(FreeImage_ConvertToGreyscale(MakeFixture(FIT_BITMAP, 24).get()));
             Bitmap bilevel(FreeImage_Threshold(grey.get(), 128));
             SaveBitmap(bilevel.get(), FIF_TIFF, p);
             return true;
         },
         1, FIC_MINISBLACK},
        {"palette.tif",
         [](P p) {
             Bitmap palette(FreeImage_ColorQuantizeEx(MakeFixture(FIT_BITMAP, 24).get(), FIQ_WUQUANT, 256));
             SaveBitmap(palette.get(), FIF_TIFF, p);
             return true;
         },
         8, FIC_PALETTE},
        {"cmyk.tif",
         [](P p) {
             if (!std::filesystem::exists(kCmykProfile))
                 return false;
             const auto rgb = p.parent_path() / "rgb.tif";
             SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_TIFF, rgb);
             return Shell(std::string("tificc -e -o") + kCmykProfile + " '" + rgb.string() + "' '" + p.string() +
                          "' >/dev/null 2>&1");
         },
         24, FIC_RGB},
        {"rgba.png", [](P p) { SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PNG, p); return true; }, 32,
         FIC_RGBALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / c.name;
        if (!c.make(path)) {
            std::cout << "[  NOTE    ] " << c.name << " skipped: the tools to make it are missing\n";
            continue;
        }
        RenderInverted(path);
        Bitmap saved = LoadBitmap(path, TIFF_CMYK);
        ASSERT_TRUE(saved);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), c.bpp);
        EXPECT_EQ(FreeImage_GetColorType(saved.get()), c.colour);
    }
}

// A TIFF with both EXIF and a profile: FreeImage's own reader copies the
// profile after freeing it (AddressSanitizer shows it); the loader and the
// saver read it safely and keep the profile.
TEST(WriteBackFidelity, TiffWithExifAndProfileLoadsSafelyAndKeepsTheProfile)
{
    const std::vector<unsigned char> adobe = FileBytes(kAdobeRgb);
    TempFolder folder;
    const auto path = folder / "both.tif";
    Bitmap original = MakeFixture(FIT_BITMAP, 24);
    FreeImage_CreateICCProfile(original.get(), const_cast<unsigned char*>(adobe.data()), long(adobe.size()));
    SaveBitmap(original.get(), FIF_TIFF, path, TIFF_LZW);
    AddMetadata(path, false);
    Bitmap loaded(QV::Host::Files::LoadBitmap(FIF_TIFF, path.string(), 0));
    ASSERT_TRUE(loaded);
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(loaded.get());
    ASSERT_EQ(profile->size, long(adobe.size()));
    EXPECT_EQ(std::memcmp(profile->data, adobe.data(), adobe.size()), 0);
    for (int round = 0; round < 2; ++round)
        RenderInverted(path);
    EXPECT_TRUE(ReadCarried(path).profile == adobe);
    EXPECT_EQ(QV::Host::Files::FileMetadata::Read(path.string()).Orientation(), 6);
}

// FreeImage does not hand back a PNG's profile; the loader reads it, so the
// picture is shown and written back in its own colours.
TEST(WriteBackFidelity, PngProfileReachesTheHost)
{
    const std::vector<unsigned char> adobe = FileBytes(kAdobeRgb);
    TempFolder folder;
    const auto path = folder / "adobe.png";
    Bitmap original = MakeFixture(FIT_BITMAP, 24);
    FreeImage_CreateICCProfile(original.get(), const_cast<unsigned char*>(adobe.data()), long(adobe.size()));
    SaveBitmap(original.get(), FIF_PNG, path);
    AppTestHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    ASSERT_TRUE(host.HasColorProfile());
    // The host hands its profile out as Little CMS writes it.
    cmsHPROFILE opened = cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size()));
    ASSERT_TRUE(opened);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(opened, nullptr, &size);
    std::vector<unsigned char> expected(size);
    cmsSaveProfileToMem(opened, expected.data(), &size);
    cmsCloseProfile(opened);
    EXPECT_TRUE(host.GetColorProfileBytes() == expected) << host.GetColorProfileBytes().size() << " bytes";
}

// Photoshop files keep their profile at every depth they are written with,
// and grey pictures their grey profile. FreeImage writes a Photoshop file
// below 24 bits that no reader opens: a grey or bitmap one comes back as a
// greyscale document, readable, in its own grey levels.
TEST(WriteBackFidelity, PhotoshopAndGreyFilesKeepTheirProfileAndStayReadable)
{
    const char* const kGreyProfile = "/usr/share/color/icc/ghostscript/sgray.icc";
    const std::vector<unsigned char> adobe = FileBytes(kAdobeRgb);
    const std::vector<unsigned char> grey = FileBytes(kGreyProfile);
    const std::vector<unsigned char> none;
    ASSERT_FALSE(adobe.empty()) << kAdobeRgb;
    ASSERT_FALSE(grey.empty()) << kGreyProfile;
    using P = const std::filesystem::path&;
    auto fixture = [&](FREE_IMAGE_TYPE type, unsigned bpp, FREE_IMAGE_FORMAT format) {
        return [=, &adobe](P p) {
            Bitmap b = MakeFixture(type, bpp);
            FreeImage_CreateICCProfile(b.get(), const_cast<unsigned char*>(adobe.data()), long(adobe.size()));
            SaveBitmap(b.get(), format, p);
        };
    };
    auto greyFile = [&](FREE_IMAGE_FORMAT format, bool deep = false) {
        return [=, &grey](P p) {
            Bitmap b(deep ? MakeFixture(FIT_UINT16, 16).release()
                          : FreeImage_ConvertToGreyscale(MakeFixture(FIT_BITMAP, 24).get()));
            FreeImage_CreateICCProfile(b.get(), const_cast<unsigned char*>(grey.data()), long(grey.size()));
            SaveBitmap(b.get(), format, p);
        };
    };
    struct Case {
        const char* name;
        std::function<void(P)> make;
        unsigned bpp;
        FREE_IMAGE_COLOR_TYPE colour;
        const std::vector<unsigned char>& profile;
    };
    const Case cases[] = {
        {"rgb.psd", fixture(FIT_BITMAP, 24, FIF_PSD), 24, FIC_RGB, adobe},
        {"rgba.psd", fixture(FIT_BITMAP, 32, FIF_PSD), 32, FIC_RGBALPHA, adobe},
        {"rgb16.psd", fixture(FIT_RGB16, 48, FIF_PSD), 48, FIC_RGB, adobe},
        {"rgba16.psd", fixture(FIT_RGBA16, 64, FIF_PSD), 64, FIC_RGBALPHA, adobe},
        {"grey.psd", [&](P p) { WritePsd(p, PsdMode::Greyscale, grey); }, 8, FIC_MINISBLACK, grey},
        {"bitmap.psd", [&](P p) { WritePsd(p, PsdMode::Bitmap, none); }, 8, FIC_MINISBLACK, none},
        {"grey.tif", greyFile(FIF_TIFF), 8, FIC_MINISBLACK, grey},
        {"grey.png", greyFile(FIF_PNG), 8, FIC_MINISBLACK, grey},
        {"grey16.psd", greyFile(FIF_PSD, true), 16, FIC_MINISBLACK, grey},
        {"grey16.tif", greyFile(FIF_TIFF, true), 16, FIC_MINISBLACK, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / c.name;
        c.make(path);
        const Bitmap before = LoadBitmap(path);
        ASSERT_TRUE(before);
        const Rgb8 pixel = PixelOf(before.get(), 20, 12);
        ASSERT_TRUE(ReadCarried(path).profile == c.profile);

        RenderInverted(path);
        const Bitmap after = LoadBitmap(path);
        if (!after) {
            ADD_FAILURE() << "written back as a file that cannot be read";
            continue;
        }
        EXPECT_EQ(FreeImage_GetBPP(after.get()), c.bpp);
        EXPECT_EQ(FreeImage_GetColorType(after.get()), c.colour);
        EXPECT_TRUE(ReadCarried(path).profile == c.profile) << "profile of " << ReadCarried(path).profile.size()
                                                            << " bytes";
        const Rgb8 inverted = PixelOf(after.get(), 20, 12);
        EXPECT_NEAR(inverted.r, 255 - pixel.r, 1);
        EXPECT_NEAR(inverted.g, 255 - pixel.g, 1);
        EXPECT_NEAR(inverted.b, 255 - pixel.b, 1);
        EXPECT_EQ(inverted.a, pixel.a);
    }
}

// FreeImage reads an indexed-colour Photoshop file's indices as grey levels;
// the loader gives the picture its colour table, so it is shown and
// rendered in its colours and written back in RGB (the batch's check says
// so beforehand).
TEST(WriteBackFidelity, IndexedPhotoshopFileKeepsItsColours)
{
    TempFolder folder;
    const auto path = folder / "indexed.psd";
    WritePsd(path, PsdMode::Indexed, {});
    AppTestHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    {
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        ASSERT_EQ(image.GetBits(), 8);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{23, 15}}) {
            const Rgb8 colour = PsdTableColour(PsdSample(x, y));
            const unsigned char* p = image.Pixel(x, y);
            EXPECT_EQ(p[0], colour.r) << x << "," << y;
            EXPECT_EQ(p[1], colour.g);
            EXPECT_EQ(p[2], colour.b);
        }
    }
    RenderInverted(path);
    const Bitmap after = LoadBitmap(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(FreeImage_GetBPP(after.get()), 24u);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{23, 15}}) {
        const Rgb8 colour = PsdTableColour(PsdSample(x, y));
        const Rgb8 written = PixelOf(after.get(), x, y);
        EXPECT_EQ(written.r, 255 - colour.r) << x << "," << y;
        EXPECT_EQ(written.g, 255 - colour.g);
        EXPECT_EQ(written.b, 255 - colour.b);
    }
}

namespace {

// A JPEG's JFIF density as "unit x y", read from its bytes; "none" without
// a JFIF header.
std::string JfifDensity(const std::filesystem::path& path)
{
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 18 || bytes.compare(2, 2, "\xFF\xE0") != 0 || bytes.compare(6, 5, std::string("JFIF\0", 5)) != 0)
        return "none";
    auto u8 = [&](std::size_t at) { return int(static_cast<unsigned char>(bytes[at])); };
    return std::to_string(u8(13)) + " " + std::to_string(u8(14) << 8 | u8(15)) + " " +
           std::to_string(u8(16) << 8 | u8(17));
}

// The JPEG with its JFIF header patched to `unit` and densities.
void SetJfifDensity(const std::filesystem::path& path, int unit, int x, int y)
{
    std::string bytes = ReadAll(path);
    ASSERT_NE(JfifDensity(path), "none");
    bytes[13] = char(unit);
    bytes[14] = char(x >> 8), bytes[15] = char(x);
    bytes[16] = char(y >> 8), bytes[17] = char(y);
    WriteAll(path, bytes);
}

void SaveJpegAt(const std::filesystem::path& path, unsigned dotsPerMetreX, unsigned dotsPerMetreY)
{
    Bitmap b = MakeFixture(FIT_BITMAP, 24);
    FreeImage_SetDotsPerMeterX(b.get(), dotsPerMetreX);
    FreeImage_SetDotsPerMeterY(b.get(), dotsPerMetreY);
    SaveBitmap(b.get(), FIF_JPEG, path, 90);
}

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0, double e = 0, double f = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
    return text;
}

std::string PngTexts(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    std::string all;
    for (int i = 0; i < count; ++i)
        if (std::string_view(texts[i].key) != "XML:com.adobe.xmp" &&
            std::string_view(texts[i].key).substr(0, 17) != "Raw profile type ")  // Exiv2's own
            all += std::string(texts[i].key) + "[" + std::to_string(texts[i].compression) + "," +
               (texts[i].lang ? texts[i].lang : "") + "]=" + texts[i].text + ";";
    return all.empty() ? "none" : all;
}

std::string PngBackground(png_structp png, png_infop info)
{
    png_color_16p background = nullptr;
    if (!png_get_bKGD(png, info, &background))
        return "none";
    return png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY
               ? "grey " + std::to_string(background->gray)
               : Format("%g %g %g", background->red, background->green, background->blue);
}

}  // namespace

// Print resolution, text and colour notes come back as the original had
// them, unit and all: FreeImage's writers put 72 dots per inch and drop the
// rest. Each row makes an original, reads one property, writes the file
// back and reads the property again.
TEST(WriteBackFidelity, PrintResolutionTextAndColourNotesAreKept)
{
    using P = const std::filesystem::path&;
    auto pngWith = [](int colourType, int depth, std::function<void(png_structp, png_infop)> chunks) {
        return [=](P p) { WritePng(p, colourType, depth, chunks); };
    };
    auto rgbPng = [&](std::function<void(png_structp, png_infop)> chunks) {
        return pngWith(PNG_COLOR_TYPE_RGB, 8, std::move(chunks));
    };
    auto png = [](std::function<std::string(png_structp, png_infop)> describe) {
        return [=](P p) { return DescribePng(p, describe); };
    };
    auto tiff = [](std::function<std::string(TIFF*)> describe) {
        return [=](P p) { return DescribeTiff(p, describe); };
    };
    auto physical = png([](png_structp s, png_infop i) {
        png_uint_32 x = 0, y = 0;
        int unit = -1;
        return png_get_pHYs(s, i, &x, &y, &unit) ? Format("%g %g unit %g", x, y, unit) : std::string("none");
    });
    auto tiffResolution = tiff([](TIFF* t) {
        float x = 0, y = 0;
        std::uint16_t unit = 0;
        if (!TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(t, TIFFTAG_YRESOLUTION, &y))
            return std::string("none");
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        return Format("%.4f %.4f unit %g", x, y, unit);
    });
    auto psdResolution = [](P p) {
        const Bitmap b = LoadBitmap(p, FIF_LOAD_NOPIXELS);
        return b ? Format("%g %g", FreeImage_GetDotsPerMeterX(b.get()), FreeImage_GetDotsPerMeterY(b.get()))
                 : std::string("unreadable");
    };

    struct Case {
        const char* name;
        const char* file;
        std::function<void(P)> make;
        std::function<std::string(P)> read;
        std::string expected = {};  // after the write-back; empty: as before
    };
    const Case cases[] = {
        {"JPEG density in dots per inch", "inch.jpg", [](P p) { SaveJpegAt(p, 11811, 5906); }, JfifDensity},
        {"JPEG density in dots per centimetre", "cm.jpg",
         [](P p) {
             SaveJpegAt(p, 11811, 11811);
             SetJfifDensity(p, 2, 118, 59);
         },
         JfifDensity},
        {"JPEG aspect ratio without a density", "aspect.jpg",
         [](P p) {
             SaveJpegAt(p, 11811, 11811);
             SetJfifDensity(p, 0, 1, 2);
         },
         JfifDensity},
        {"JPEG without JFIF whose EXIF says 300 dpi", "exif.jpg",
         [](P p) {
             SaveJpegAt(p, 2835, 2835);
             std::string bytes = ReadAll(p);
             // The APP0 segment: its marker and its length, which counts itself.
             const std::size_t app0 = 2 + (std::size_t(static_cast<unsigned char>(bytes[4])) << 8 |
                                           static_cast<unsigned char>(bytes[5]));
             WriteAll(p, bytes.erase(2, app0));
             Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(p.string());
             image->readMetadata();
             image->exifData()["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
             image->exifData()["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
             image->exifData()["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
             image->writeMetadata();
         },
         JfifDensity, "1 300 300"},
        {"JPEG comment", "comment.jpg",
         [](P p) {
             SaveJpegAt(p, 2835, 2835);
             Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(p.string());
             image->readMetadata();
             image->setComment("Harbour at dawn, from the pier");
             image->writeMetadata();
         },
         [](P p) {
             Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(p.string());
             image->readMetadata();
             return image->comment().empty() ? std::string("none") : image->comment();
         }},
        {"PNG physical size in dots per metre", "metre.png",
         rgbPng([](png_structp s, png_infop i) { png_set_pHYs(s, i, 11811, 5906, PNG_RESOLUTION_METER); }),
         physical},
        {"PNG aspect ratio without a unit", "aspect.png",
         rgbPng([](png_structp s, png_infop i) { png_set_pHYs(s, i, 2, 1, PNG_RESOLUTION_UNKNOWN); }), physical},
        {"PNG without a physical size", "nophys.png", rgbPng([](png_structp, png_infop) {}), physical},
        {"PNG text, plain, compressed and international", "text.png",
         rgbPng([](png_structp s, png_infop i) {
             png_text texts[4] = {};
             const char* keys[] = {"Title", "Author", "Description", "Comment"};
             const char* values[] = {"Harbour", "Bob", "The harbour at dawn", "Kept as written"};
             const int kinds[] = {PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_zTXt, PNG_ITXT_COMPRESSION_NONE,
                                  PNG_ITXT_COMPRESSION_zTXt};
             for (int k = 0; k < 4; ++k) {
                 texts[k].compression = kinds[k];
                 texts[k].key = const_cast<char*>(keys[k]);
                 texts[k].text = const_cast<char*>(values[k]);
                 texts[k].lang = const_cast<char*>(k >= 2 ? "en" : "");
             }
             png_set_text(s, i, texts, 4);
         }),
         png(PngTexts)},
        {"PNG time of last change", "time.png",
         rgbPng([](png_structp s, png_infop i) {
             png_time time{2024, 2, 3, 4, 5, 6};
             png_set_tIME(s, i, &time);
         }),
         png([](png_structp s, png_infop i) {
             png_timep time = nullptr;
             return png_get_tIME(s, i, &time) ? Format("%g-%g-%g %g:%g:%g", time->year, time->month, time->day,
                                                       time->hour, time->minute, time->second)
                                              : std::string("none");
         })},
        {"PNG chromaticities", "chrm.png",
         rgbPng([](png_structp s, png_infop i) {
             png_set_cHRM_fixed(s, i, 34567, 35850, 64000, 33000, 21000, 71000, 15000, 6000);
         }),
         png([](png_structp s, png_infop i) {
             png_fixed_point v[8] = {};
             return png_get_cHRM_fixed(s, i, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7])
                        ? Format("%g %g %g %g %g %g", v[0], v[1], v[2], v[3], v[4], v[5]) + Format(" %g %g", v[6], v[7])
                        : std::string("none");
         })},
        {"PNG background, 8-bit colour", "bkgd.png",
         rgbPng([](png_structp s, png_infop i) {
             png_color_16 background{0, 10, 200, 30, 0};
             png_set_bKGD(s, i, &background);
         }),
         png(PngBackground)},
        {"PNG background, 16-bit colour", "bkgd16.png",
         pngWith(PNG_COLOR_TYPE_RGB, 16,
                 [](png_structp s, png_infop i) {
                     png_color_16 background{0, 1000, 50000, 65535, 0};
                     png_set_bKGD(s, i, &background);
                 }),
         png(PngBackground)},
        {"PNG background, grey", "bkgdgrey.png",
         pngWith(PNG_COLOR_TYPE_GRAY, 8,
                 [](png_structp s, png_infop i) {
                     png_color_16 background{0, 0, 0, 0, 77};
                     png_set_bKGD(s, i, &background);
                 }),
         png(PngBackground)},
        {"TIFF resolution in dots per inch", "inch.tif",
         [](P p) {
             WriteTiff(p, [](TIFF* t) {
                 TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
                 TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0);
                 TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
             });
         },
         tiffResolution},
        {"TIFF resolution in dots per centimetre", "cm.tif",
         [](P p) {
             WriteTiff(p, [](TIFF* t) {
                 TIFFSetField(t, TIFFTAG_XRESOLUTION, 118.11);
                 TIFFSetField(t, TIFFTAG_YRESOLUTION, 59.055);
                 TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
             });
         },
         tiffResolution},
        {"TIFF without a resolution", "nores.tif", [](P p) { WriteTiff(p, [](TIFF*) {}); }, tiffResolution},
        {"TIFF white point and primaries", "chroma.tif",
         [](P p) {
             WriteTiff(p, [](TIFF* t) {
                 float white[2] = {0.3457f, 0.3585f};
                 float primaries[6] = {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f};
                 TIFFSetField(t, TIFFTAG_WHITEPOINT, white);
                 TIFFSetField(t, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
             });
         },
         tiff([](TIFF* t) {
             float* white = nullptr;
             float* primaries = nullptr;
             if (!TIFFGetField(t, TIFFTAG_WHITEPOINT, &white) || !TIFFGetField(t, TIFFTAG_PRIMARYCHROMATICITIES, &primaries))
                 return std::string("none");
             return Format("%.4f %.4f", white[0], white[1]) +
                    Format(" %.4f %.4f %.4f %.4f %.4f %.4f", primaries[0], primaries[1], primaries[2], primaries[3],
                           primaries[4], primaries[5]);
         })},
        {"Photoshop resolution", "res.psd",
         [](P p) {
             Bitmap b = MakeFixture(FIT_BITMAP, 24);
             FreeImage_SetDotsPerMeterX(b.get(), 11811);
             FreeImage_SetDotsPerMeterY(b.get(), 5906);
             SaveBitmap(b.get(), FIF_PSD, p);
         },
         psdResolution},
    };
    // Plain, and with the metadata Exiv2 writes besides.
    for (const bool withMetadata : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withMetadata ? ", with metadata" : ""));
            TempFolder folder;
            const auto path = folder / c.file;
            c.make(path);
            if (withMetadata)
                AddMetadata(path, false);
            const std::string before = c.read(path);
            ASSERT_NE(before, "unreadable");
            RenderInverted(path);
            EXPECT_EQ(c.read(path), c.expected.empty() ? before : c.expected) << "before: " << before;
        }
    }
}

// Setting a TIFF's notes leaves no stale copy of its first directory, with
// the profile in it, in the file.
TEST(WriteBackFidelity, TiffNotesLeaveNoStaleDirectoryBehind)
{
    const std::vector<unsigned char> srgb = FileBytes("/usr/share/color/icc/sRGB.icc");
    ASSERT_GT(srgb.size(), 4000u);
    TempFolder folder;
    const auto path = folder / "profile.tif";
    Bitmap original = MakeFixture(FIT_BITMAP, 24);
    FreeImage_SetDotsPerMeterX(original.get(), 11811);
    FreeImage_SetDotsPerMeterY(original.get(), 11811);
    FreeImage_CreateICCProfile(original.get(), const_cast<unsigned char*>(srgb.data()), long(srgb.size()));
    SaveBitmap(original.get(), FIF_TIFF, path, TIFF_LZW);
    const auto before = std::filesystem::file_size(path);
    RenderInverted(path);
    EXPECT_EQ(ReadCarried(path).profile, srgb);
    EXPECT_LT(std::filesystem::file_size(path), before + srgb.size() / 2) << "bytes before: " << before;
}

// A palette TIFF as some writers make it, without the samples-per-pixel tag
// (one sample, as TIFF says): FreeImage makes up a transparency table.
void WritePaletteTiffWithoutSampleCount(const std::filesystem::path& path, int colours)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kFixtureWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kFixtureHeight));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(kFixtureHeight));
    std::uint16_t r[256] = {}, g[256] = {}, b[256] = {};
    for (int i = 0; i < colours; ++i) {
        const Rgb8 c = PaletteColour(i);
        r[i] = std::uint16_t(c.r * 257), g[i] = std::uint16_t(c.g * 257), b[i] = std::uint16_t(c.b * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
    for (int y = 0; y < kFixtureHeight; ++y) {
        unsigned char row[kFixtureWidth];
        for (int x = 0; x < kFixtureWidth; ++x)
            row[x] = static_cast<unsigned char>(PaletteIndex(x, y, colours));
        TIFFWriteScanline(t, row, std::uint32_t(y), 0);
    }
    TIFFClose(t);
}

// Palette pictures of 1 and 4 bits come back in their colours: in their own
// depth while the rendered colours fit, else as an 8-bit palette (as 8-bit
// palettes do), never in grey levels.
TEST(WriteBackFidelity, LowDepthPalettesKeepTheirColours)
{
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        unsigned bpp;
        int colours;
        bool shaded;  // rendered with more colours than 2^bpp
        unsigned writtenBpp;
    };
    const Case cases[] = {
        {"red-blue.png", FIF_PNG, 1, 2, false, 1},     {"red-blue.bmp", FIF_BMP, 1, 2, false, 1},
        {"red-blue.tif", FIF_TIFF, 1, 2, false, 1},    {"sixteen.png", FIF_PNG, 4, 16, false, 4},
        {"sixteen.bmp", FIF_BMP, 4, 16, false, 4},     {"sixteen.tif", FIF_TIFF, 4, 16, false, 4},
        {"five.png", FIF_PNG, 4, 5, false, 4},         {"red-blue-shaded.png", FIF_PNG, 1, 2, true, 8},
        {"red-blue-shaded.bmp", FIF_BMP, 1, 2, true, 8}, {"sixteen-shaded.tif", FIF_TIFF, 4, 16, true, 8},
        {"eight-bit.png", FIF_PNG, 8, 40, false, 8},
        {"no-sample-count.tif", FIF_TIFF, 8, 40, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / c.name;
        if (std::string(c.name) == "no-sample-count.tif")
            WritePaletteTiffWithoutSampleCount(path, c.colours);
        else
            SaveBitmap(PaletteFixture(c.bpp, c.colours).get(), c.format, path);
        {
            const Bitmap before = LoadBitmap(path);
            ASSERT_EQ(FreeImage_GetBPP(before.get()), c.bpp);
            ASSERT_EQ(FreeImage_GetColorType(before.get()), FIC_PALETTE);
        }
        RenderWith(path, c.shaded ? Shade : Invert);
        const Bitmap after = LoadBitmap(path);
        ASSERT_TRUE(after);
        EXPECT_EQ(FreeImage_GetBPP(after.get()), c.writtenBpp);
        EXPECT_EQ(FreeImage_GetColorType(after.get()), FIC_PALETTE);
        int wrong = 0;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x) {
                const Rgb8 got = PixelOf(after.get(), x, y);
                if (c.shaded) {
                    // Quantised to 256 colours: near, not grey.
                    const Rgb8 want = ShadedColour(x, y);
                    wrong += std::abs(got.r - want.r) > 24 || std::abs(got.g - want.g) > 24 ||
                             std::abs(got.b - want.b) > 24;
                } else {
                    const Rgb8 colour = PaletteColour(PaletteIndex(x, y, c.colours));
                    wrong += got.r != 255 - colour.r || got.g != 255 - colour.g || got.b != 255 - colour.b ||
                             got.a != 255;
                }
            }
        EXPECT_EQ(wrong, 0) << "pixels not in their rendered colours";
    }
}

// A CMYK Photoshop file is converted with its profile (or read through
// FreeImage's own conversion without one) like a CMYK JPEG or TIFF: opaque,
// its black plate no alpha, and written back as RGB in the working profile.
TEST(WriteBackFidelity, CmykPhotoshopFileIsConvertedAndOpaque)
{
    const std::vector<unsigned char> cmyk = FileBytes(kCmykProfile);
    ASSERT_FALSE(cmyk.empty()) << kCmykProfile;
    for (const bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "with a profile" : "without a profile");
        TempFolder folder;
        const auto path = folder / "cmyk.psd";
        WritePsd(path, PsdMode::Cmyk, withProfile ? cmyk : std::vector<unsigned char>{});
        {
            AppTestHost host;
            host.AddFile(wxString::FromUTF8(path.string()));
            Image image(&host);
            image.LoadFile(1, 1.0f, true);
            ASSERT_EQ(image.GetBits(), 8);
            int seeThrough = 0;
            for (int y = 0; y < kFixtureHeight; ++y)
                for (int x = 0; x < kFixtureWidth; ++x)
                    seeThrough += image.Pixel(x, y)[3] != 255;
            EXPECT_EQ(seeThrough, 0);
            const unsigned char* paper = image.Pixel(2, 5);
            const unsigned char* cyan = image.Pixel(15, 5);
            const unsigned char* black = image.Pixel(20, 5);
            EXPECT_GT(std::min({paper[0], paper[1], paper[2]}), 230) << "no ink is white";
            EXPECT_LT(cyan[0], 100) << "full cyan has little red";
            EXPECT_GT(cyan[2], 150) << "and much blue";
            EXPECT_LT(std::max({black[0], black[1], black[2]}), 80) << "full black is dark";
            EXPECT_EQ(host.HasColorProfile(), withProfile);
        }
        RenderInverted(path);
        const Bitmap after = LoadBitmap(path, PSD_CMYK);
        ASSERT_TRUE(after);
        EXPECT_EQ(FreeImage_GetBPP(after.get()), 24u) << "RGB without a fourth channel";
        EXPECT_EQ(QV::Host::Files::PsdColourMode(path.string()), 3);
        EXPECT_LT(PixelOf(after.get(), 2, 5).r, 25) << "white inverted";
        EXPECT_GT(PixelOf(after.get(), 20, 5).g, 175) << "black inverted";
        EXPECT_TRUE(ReadCarried(path).profile == (withProfile ? QV::Host::Files::WorkingProfileBytes()
                                                                : std::vector<unsigned char>{}));
    }
}

// Loads the file as the render does: its pixels as the program sees them.
struct Loaded {
    std::vector<Rgb8> pixels;
    Rgb8 At(int x, int y) const { return pixels[std::size_t(y * kFixtureWidth + x)]; }
};

Loaded LoadAsRendered(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    Loaded loaded;
    if (image.GetBits() != 8 || image.Width() != kFixtureWidth || image.Height() != kFixtureHeight) {
        ADD_FAILURE() << "not loaded as an 8-bit picture of the fixture's size";
        return loaded;
    }
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const unsigned char* p = image.Pixel(x, y);
            loaded.pixels.push_back(Rgb8{p[0], p[1], p[2], p[3]});
        }
    return loaded;
}

// Channel layouts come back as the file had them: an opaque RGBA PNG keeps
// its alpha channel; grey + alpha PNG, TIFF and Photoshop files (the last
// with the layer that marks its alpha as transparency) stay grey with their
// alpha; a grey PNG with a transparent level keeps it, a palette PNG its
// transparent entries. Each is read as the program reads it before and after
// the write-back: the same alpha, the colours inverted.
TEST(WriteBackFidelity, TransparencyKeepsItsForm)
{
    using P = const std::filesystem::path&;
    struct Case {
        const char* name;
        std::function<void(P)> make;
        std::function<bool(P)> sameForm;  // the written file's layout
    };
    auto pngForm = [](int colourType, int depth, bool transparency) {
        return [=](P p) {
            const QV::Host::Files::PngForm form = QV::Host::Files::ReadPngForm(p.string());
            EXPECT_EQ(form.colourType, colourType);
            EXPECT_EQ(form.depth, depth);
            EXPECT_EQ(form.transparency, transparency);
            return form.colourType == colourType && form.depth == depth && form.transparency == transparency;
        };
    };
    const Case cases[] = {
        {"opaque-rgba.png", WriteOpaqueRgbaPng, pngForm(6, 8, false)},
        {"grey-alpha.png", WriteGreyAlphaPng, pngForm(4, 8, false)},
        {"grey-transparent-level.png", WriteGreyPngWithTransparentLevel, pngForm(0, 8, true)},
        {"palette-transparent.png",
         [](P p) { SaveBitmap(PaletteFixture(4, 12, {0, 128, 255, 0}).get(), FIF_PNG, p); }, pngForm(3, 4, true)},
        {"palette8-transparent.png",
         [](P p) { SaveBitmap(PaletteFixture(8, 40, {0, 128}).get(), FIF_PNG, p); }, pngForm(3, 8, true)},
        {"grey-alpha.tif", WriteGreyAlphaTiff,
         [](P p) { return QV::Host::Files::IsGreyAlphaTiff(QV::Host::Files::ReadTiffLayout(p.string())); }},
        {"grey-alpha.psd", [](P p) { WritePsd(p, PsdMode::Greyscale, {}, PsdExtra::Transparency); },
         [](P p) {
             return QV::Host::Files::PsdColourMode(p.string()) == QV::Host::Files::kPsdGreyscale &&
                    QV::Host::Files::PsdChannelCount(p.string()) == 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / c.name;
        c.make(path);
        const Loaded before = LoadAsRendered(path);
        if (std::string(c.name).find("grey-alpha") == 0) {
            // Read right in the first place: the alpha channel as stored.
            const bool psd = path.extension() == ".psd";
            int misread = 0;
            for (int y = 0; y < kFixtureHeight && !before.pixels.empty(); ++y)
                for (int x = 0; x < kFixtureWidth; ++x)
                    misread += before.At(x, y).a != (psd ? PsdAlpha(x, y) : GreyAlpha(x, y)) ||
                               before.At(x, y).r != (psd ? PsdSample(x, y) : GreyLevel(x, y));
            EXPECT_EQ(misread, 0) << "pixels whose grey level or alpha was read wrong";
        }
        RenderInverted(path);
        EXPECT_TRUE(c.sameForm(path)) << "written in another form";
        const Loaded after = LoadAsRendered(path);
        if (before.pixels.empty() || after.pixels.empty())
            continue;
        int wrong = 0;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x) {
                const Rgb8 was = before.At(x, y), now = after.At(x, y);
                // A fully transparent pixel's colour is not kept.
                wrong += now.a != was.a ||
                         (was.a > 0 && (now.r != 255 - was.r || now.g != 255 - was.g || now.b != 255 - was.b));
            }
        EXPECT_EQ(wrong, 0) << "pixels whose colour or alpha changed";
    }
}

// Grey levels of 2 and 4 bits come back grey, with their grey profile
// (FreeImage reads 4 bits as a palette of greys, and would write them so):
// in their own depth while the rendered levels fit there, else in 8 bits. A
// min-is-white TIFF comes back min-is-black, as 8-bit ones do (ImageMagick
// 6.9 reads a 4-bit min-is-white TIFF as min-is-black).
TEST(WriteBackFidelity, LowDepthGreyStaysGrey)
{
    const std::vector<unsigned char> grey = FileBytes("/usr/share/color/icc/ghostscript/sgray.icc");
    ASSERT_FALSE(grey.empty());
    using P = const std::filesystem::path&;
    auto level = [](int x, int y, int depth) { return unsigned(x + 3 * y) & ((1u << depth) - 1u); };
    // Each pixel's level, or its complement as a min-is-white file stores it.
    auto samples = [&](int depth, bool complement) {
        std::vector<unsigned> s;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x)
                s.push_back(complement ? (1u << depth) - 1u - level(x, y, depth) : level(x, y, depth));
        return s;
    };
    auto png = [&](int depth) {
        return [=, &grey](P p) {
            PngPicture picture{kFixtureWidth, kFixtureHeight, 0, depth, samples(depth, false), {}, {}, -1, grey};
            WritePngPicture(p, picture);
        };
    };
    auto tiff = [&](int photometric) {
        return [=, &grey](P p) {
            WriteGreyTiffSamples(p, kFixtureWidth, kFixtureHeight, 4, photometric,
                                 samples(4, photometric == PHOTOMETRIC_MINISWHITE), grey);
        };
    };
    struct Case {
        const char* name;
        int depth;
        std::function<void(P)> make;
    };
    const Case cases[] = {
        {"grey4.png", 4, png(4)},
        {"grey2.png", 2, png(2)},
        {"grey4.tif", 4, tiff(PHOTOMETRIC_MINISBLACK)},
        {"grey4-min-is-white.tif", 4, tiff(PHOTOMETRIC_MINISWHITE)},
    };
    // The bits of the written file's grey samples; 0 when it holds anything
    // but grey levels alone (min-is-black in a TIFF).
    auto greyBits = [](P p) {
        if (p.extension() == ".png") {
            const QV::Host::Files::PngForm form = QV::Host::Files::ReadPngForm(p.string());
            return form.colourType == 0 && !form.transparency ? form.depth : 0;
        }
        TIFF* t = TIFFOpen(p.c_str(), "r");
        std::uint16_t samples = 0, photometric = 0, bits = 0;
        const bool read = t && TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples) &&
                          TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) &&
                          TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
        if (t)
            TIFFClose(t);
        return read && samples == 1 && photometric == PHOTOMETRIC_MINISBLACK ? int(bits) : 0;
    };
    // Levels that no 2 or 4 bits hold.
    auto halve = [](Image& image) {
        for (std::int64_t y = 0; y < image.Height(); ++y)
            for (std::int64_t x = 0; x < image.Width() * 4; ++x)
                if (x % 4 != 3)
                    image.Row(y)[x] = static_cast<unsigned char>(image.Row(y)[x] / 2);
    };
    for (const Case& c : cases)
        for (const bool halved : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (halved ? ", halved" : ", inverted"));
            TempFolder folder;
            const auto path = folder / c.name;
            c.make(path);
            const unsigned step = 255u / ((1u << c.depth) - 1u);
            auto expect = [&](const Loaded& loaded, const std::function<int(int)>& rendered, const char* what) {
                int wrong = 0;
                for (int y = 0; y < kFixtureHeight && !loaded.pixels.empty(); ++y)
                    for (int x = 0; x < kFixtureWidth; ++x) {
                        const int want = rendered(int(level(x, y, c.depth) * step));
                        const Rgb8 got = loaded.At(x, y);
                        wrong += got.r != want || got.g != want || got.b != want || got.a != 255;
                    }
                EXPECT_EQ(wrong, 0) << what;
            };
            expect(LoadAsRendered(path), [](int v) { return v; }, "pixels read otherwise than stored");

            RenderWith(path, halved ? std::function<void(Image&)>(halve) : Invert);
            EXPECT_EQ(greyBits(path), halved ? 8 : c.depth) << "bits of the grey samples written";
            EXPECT_TRUE(ReadCarried(path).profile == grey) << "profile of " << ReadCarried(path).profile.size()
                                                           << " bytes";
            expect(LoadAsRendered(path), [&](int v) { return halved ? v / 2 : 255 - v; },
                   "pixels written otherwise than rendered");
        }
}

namespace {

// The segments of a JPEG up to its first scan, as (marker, payload).
std::vector<std::pair<int, std::string>> HeaderSegments(const std::string& jpeg)
{
    std::vector<std::pair<int, std::string>> segments;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    for (std::size_t at = 2; at + 4 <= jpeg.size() && byte(at) == 0xFF && byte(at + 1) != 0xDA;) {
        const std::size_t length = std::size_t(byte(at + 2)) << 8 | byte(at + 3);
        segments.emplace_back(byte(at + 1), jpeg.substr(at + 4, length - 2));
        at += 2 + length;
    }
    return segments;
}

std::vector<std::string> Comments(const std::string& jpeg)
{
    std::vector<std::string> comments;
    for (const auto& [marker, payload] : HeaderSegments(jpeg))
        if (marker == 0xFE)
            comments.push_back(payload);
    return comments;
}

// The number of components of each scan: a marker byte 0xFF in coded data
// is always followed by 0 or a restart number, so each 0xFF 0xDA starts a
// scan (the fixtures hold no thumbnail).
std::vector<int> ScanComponents(const std::string& jpeg)
{
    std::vector<int> scans;
    for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos && at + 4 < jpeg.size();
         at = jpeg.find("\xFF\xDA", at + 2))
        scans.push_back(static_cast<unsigned char>(jpeg[at + 4]));
    return scans;
}

}  // namespace

// A JPEG's comment segments come back byte for byte: none gains a closing
// zero byte, one that has it keeps it, bytes beyond ASCII stay, and so does
// every comment of a file with several.
TEST(WriteBackFidelity, JpegCommentsComeBackByteForByte)
{
    using Texts = std::vector<std::string>;
    const std::pair<const char*, Texts> cases[] = {
        {"plain text", {"hello comment"}},
        {"ending in a zero byte", {std::string("hello comment\0", 14)}},
        {"bytes beyond ASCII", {"Caf\xE9 \xC3\xA9 \x01\x7F\xFF\x80"}},
        {"two comments", {"first", "second one"}},
        {"an empty comment", {""}},
        {"none", {}},
    };
    for (const auto& [name, comments] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const auto path = folder / "comment.jpg";
        JpegFixture fixture;
        fixture.comments = comments;
        WriteJpeg(path, fixture);
        ASSERT_EQ(Comments(ReadAll(path)), comments);
        RenderInverted(path);
        const std::string written = ReadAll(path);
        EXPECT_EQ(Comments(written), comments);
        const Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        EXPECT_LT(PixelOf(saved.get(), 1, 1).r, 60) << "the red block, inverted";
    }
}

namespace {

// Every comment of a JPEG, in order, with the scans before it: the walk goes
// past each scan's coded data, which ends at a marker byte followed by
// neither a zero nor a restart marker.
std::vector<std::pair<std::string, int>> CommentsThroughScans(const std::string& jpeg)
{
    std::vector<std::pair<std::string, int>> comments;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    int scans = 0;
    for (std::size_t at = 2; at + 4 <= jpeg.size() && byte(at) == 0xFF && byte(at + 1) != 0xD9;) {
        const std::size_t length = std::size_t(byte(at + 2)) << 8 | byte(at + 3);
        if (byte(at + 1) == 0xFE)
            comments.emplace_back(jpeg.substr(at + 4, length - 2), scans);
        at += 2 + length;
        if (byte(at - 2 - length + 1) != 0xDA)
            continue;
        ++scans;
        while (at + 1 < jpeg.size() &&
               !(byte(at) == 0xFF && byte(at + 1) != 0 && (byte(at + 1) < 0xD0 || byte(at + 1) > 0xD7)))
            ++at;
    }
    return comments;
}

// The JPEG with comment segments put before the start of scan `scan`
// (counted from 0), or before the end of the picture for -1.
std::string WithCommentsAt(std::string jpeg, int scan, const std::vector<std::string>& comments)
{
    std::string segments;
    for (const std::string& comment : comments)
        segments += "\xFF\xFE" + Be(comment.size() + 2, 2) + comment;
    std::size_t at = jpeg.size() - 2;  // the end of the picture
    if (scan >= 0) {
        at = jpeg.find("\xFF\xDA");
        for (int k = 0; k < scan; ++k)
            at = jpeg.find("\xFF\xDA", at + 2);
    }
    return jpeg.insert(at, segments);
}

}  // namespace

// Comments after the first scan come back too, in their order: those after
// the last scan again before the end of the picture, those between two scans
// (whose scans the writer does not keep) before the first, after the ones
// that were there.
TEST(WriteBackFidelity, JpegCommentsAfterTheFirstScanComeBackInOrder)
{
    struct Case {
        const char* name;
        bool progressive;
        std::vector<std::pair<int, std::vector<std::string>>> placed;  // before scan k, -1 the end
        std::vector<std::pair<std::string, bool>> written;  // each comment, and whether after the last scan
    };
    const Case cases[] = {
        {"between the scans of a progressive picture",
         true,
         {{0, {"first"}}, {1, {"after one scan"}}, {4, {"after four"}}, {-1, {"last"}}},
         {{"first", false}, {"after one scan", false}, {"after four", false}, {"last", true}}},
        {"before the end of a sequential picture", false, {{-1, {"end one", "end two"}}},
         {{"end one", true}, {"end two", true}}},
        {"between scans alone", true, {{2, {std::string("zero\0", 5)}}}, {{std::string("zero\0", 5), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "comments.jpg";
        JpegFixture fixture;
        fixture.progressive = c.progressive;
        WriteJpeg(path, fixture);
        std::string jpeg = ReadAll(path);
        // Placed from the last, so that the scans before each stay where they were.
        for (auto it = c.placed.rbegin(); it != c.placed.rend(); ++it)
            jpeg = WithCommentsAt(jpeg, it->first, it->second);
        WriteAll(path, jpeg);
        ASSERT_EQ(CommentsThroughScans(jpeg).size(), c.written.size());
        RenderInverted(path);
        const std::string written = ReadAll(path);
        const auto comments = CommentsThroughScans(written);
        const int scans = int(ScanComponents(written).size());
        ASSERT_EQ(comments.size(), c.written.size());
        for (std::size_t i = 0; i < comments.size(); ++i) {
            EXPECT_EQ(comments[i].first, c.written[i].first);
            EXPECT_EQ(comments[i].second, c.written[i].second ? scans : 0) << c.written[i].first;
        }
        const Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        EXPECT_LT(PixelOf(saved.get(), 1, 1).r, 60) << "the red block, inverted";
    }
}

// A JPEG keeps its chroma sampling factors, whatever they are, not only the
// four FreeImage's writer knows. Factors whose blocks do not fit one
// interleaved scan (luma 3 x 3 or 4 x 4 against chroma 1 x 1, read from
// files with one scan per component) are written with one scan per
// component again.
TEST(WriteBackFidelity, JpegKeepsAnySamplingFactors)
{
    struct Case {
        const char* name;
        int horizontal[3], vertical[3];
        bool progressive = false, scanPerComponent = false;
    };
    const Case cases[] = {
        {"4:4:0", {1, 1, 1}, {2, 1, 1}},
        {"luma 2 x 2, red chroma 1 x 2", {2, 1, 1}, {2, 1, 2}},
        {"4:2:2", {2, 1, 1}, {1, 1, 1}},
        {"4:1:1", {4, 1, 1}, {1, 1, 1}},
        {"luma 4 x 2, ten blocks in one scan", {4, 1, 1}, {2, 1, 1}},
        {"luma 4 x 4, one scan per component", {4, 1, 1}, {4, 1, 1}, false, true},
        {"luma 4 x 4, progressive", {4, 1, 1}, {4, 1, 1}, true, true},
        {"luma 3 x 3, one scan per component", {3, 1, 1}, {3, 1, 1}, false, true},
        {"every component 2 x 2, twelve blocks", {2, 2, 2}, {2, 2, 2}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "sampled.jpg";
        JpegFixture fixture;
        for (int k = 0; k < 3; ++k)
            fixture.horizontal[k] = c.horizontal[k], fixture.vertical[k] = c.vertical[k];
        fixture.progressive = c.progressive;
        fixture.scanPerComponent = c.scanPerComponent;
        WriteJpeg(path, fixture);
        ASSERT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
        ASSERT_NO_THROW(RenderInverted(path));
        const QV::Host::Files::JpegCoding after = QV::Host::Files::ReadJpegCoding(path.string());
        ASSERT_TRUE(after.known);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(after.horizontal[k], c.horizontal[k]) << "component " << k;
            EXPECT_EQ(after.vertical[k], c.vertical[k]) << "component " << k;
        }
        EXPECT_EQ(after.progressive, c.progressive);
        const std::vector<int> scans = ScanComponents(ReadAll(path));
        ASSERT_FALSE(scans.empty());
        if (c.scanPerComponent) {
            EXPECT_EQ(*std::max_element(scans.begin(), scans.end()), 1) << "components in a scan";
        }
        EXPECT_EQ(after.quality, 92);
        const Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        const Rgb8 corner = PixelOf(saved.get(), 1, 1);
        EXPECT_LT(corner.r, 60) << "the red block, inverted";
        EXPECT_GT(corner.g, 190);
    }
}

namespace {

// Each component's horizontal and vertical sampling factors, as libjpeg
// reads them from the file's frame header.
std::vector<std::pair<int, int>> ComponentSampling(const std::filesystem::path& path)
{
    std::vector<std::pair<int, int>> factors;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return factors;
    jpeg_decompress_struct reader{};
    jpeg_error_mgr errors{};
    reader.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&reader);
    jpeg_stdio_src(&reader, f);
    if (jpeg_read_header(&reader, TRUE) == JPEG_HEADER_OK)
        for (int c = 0; c < reader.num_components; ++c)
            factors.emplace_back(reader.comp_info[c].h_samp_factor, reader.comp_info[c].v_samp_factor);
    jpeg_destroy_decompress(&reader);
    std::fclose(f);
    return factors;
}

}  // namespace

// A JPEG of another colour space than YCbCr, written back as YCbCr, keeps
// chroma no coarser than its finest component: every plate of a CMYK
// picture carries colour, and so does a YCCK picture's luma once it is
// converted, so one subsampled in some components (ImageMagick's 2x2, YCCK
// with its luma at full resolution, or the black sampled as the cyan) comes
// back with no chroma subsampled, as does a grey one rendered into colour.
TEST(WriteBackFidelity, JpegOfAnotherColourSpaceKeepsItsFinestChroma)
{
    using Factors = std::vector<std::pair<int, int>>;
    const Factors all1x1 = {{1, 1}, {1, 1}, {1, 1}};
    struct Case {
        const char* name;
        const char* magick;  // ImageMagick's options from the standard fixture; else written with libjpeg
        int inkHorizontal[4], inkVertical[4];
        bool ycck;
        bool grey;  // a grey picture, rendered into colour
        Factors written;
    };
    const Case cases[] = {
        {"ImageMagick CMYK 1x1", "-colorspace CMYK -sampling-factor 1x1", {}, {}, false, false, all1x1},
        {"ImageMagick CMYK 2x2,1x1,1x1,2x2", "-colorspace CMYK -sampling-factor 2x2,1x1,1x1,2x2", {}, {}, false,
         false, all1x1},
        {"ImageMagick CMYK 2x2", "-colorspace CMYK -sampling-factor 2x2", {}, {}, false, false, all1x1},
        {"ImageMagick CMYK, magenta finest", "-colorspace CMYK -sampling-factor 1x1,2x2,1x1,1x1", {}, {}, false,
         false, all1x1},
        {"ImageMagick grey", "-colorspace Gray", {}, {}, false, true, all1x1},
        {"libjpeg CMYK 1x1", nullptr, {1, 1, 1, 1}, {1, 1, 1, 1}, false, false, all1x1},
        {"libjpeg CMYK 2x2,1x1,1x1,2x2", nullptr, {2, 1, 1, 2}, {2, 1, 1, 2}, false, false, all1x1},
        {"libjpeg CMYK, magenta 2x1, cyan 1x2", nullptr, {1, 2, 1, 1}, {2, 1, 1, 1}, false, false, all1x1},
        {"libjpeg YCCK 2x2,1x1,1x1,2x2", nullptr, {2, 1, 1, 2}, {2, 1, 1, 2}, true, false, all1x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "other.jpg";
        if (c.magick) {
            const auto source = folder / "fixture.png";
            SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, source);
            ASSERT_TRUE(Shell("convert '" + source.string() + "' " + c.magick + " -quality 92 '" + path.string() + "'"));
        } else {
            JpegFixture fixture;
            fixture.cmyk = true;
            fixture.ycck = c.ycck;
            for (int k = 0; k < 4; ++k)
                fixture.inkHorizontal[k] = c.inkHorizontal[k], fixture.inkVertical[k] = c.inkVertical[k];
            WriteJpeg(path, fixture);
        }
        ASSERT_EQ(ComponentSampling(path).size(), c.grey ? 1u : 4u);
        ASSERT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
        ASSERT_NO_THROW(RenderWith(path, c.grey ? std::function<void(Image&)>(Shade) : [](Image&) {}));
        EXPECT_EQ(ComponentSampling(path), c.written);
        const Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), unsigned(kFixtureWidth));
    }
}

// A PNM comes back in its own form, plain (text) or binary, and reads as it
// did: a bitmap's set bits stay black. FreeImage names every form FIF_PBM,
// writes the binary ones unless told, stores a 1-bit bitmap's indices as
// they are, so a bitmap thresholded to black 0 and white 1 came back
// inverted, and writes a plain bitmap's rows with every bit of their bytes. Unchanged and inverted by the render, each is read back by
// ImageMagick against its own reading of the original.
TEST(WriteBackFidelity, PnmComesBackInItsOwnFormReadingTheSame)
{
    const struct {
        const char* name;
        const char* options;
        const char* magic;
    } cases[] = {
        {"a.pbm", "-monochrome -compress none", "P1"}, {"b.pgm", "-colorspace Gray -compress none", "P2"},
        {"c.ppm", "-compress none", "P3"},             {"d.pbm", "-monochrome", "P4"},
        {"e.pgm", "-colorspace Gray", "P5"},           {"f.ppm", "", "P6"},
    };
    auto magickPixels = [](const std::filesystem::path& path, bool invert) {
        const auto out = path.parent_path() / "pixels.gray";
        EXPECT_TRUE(Shell("convert '" + path.string() + "' " + (invert ? "-negate " : "") + "-depth 8 gray:'" +
                          out.string() + "'"));
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases)
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (invert ? ", inverted" : ""));
            TempFolder folder;
            const auto source = folder / "fixture.png", path = folder / c.name;
            SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, source);
            // A width that is no multiple of 8 leaves bits over in a row of
            // a bitmap's bytes.
            ASSERT_TRUE(Shell("convert '" + source.string() + "' -resize '97x13!' " + c.options + " '" +
                              path.string() + "'"));
            const std::string before = magickPixels(path, invert);
            ASSERT_EQ(QV::Host::App::WriteBackProblem(path.string(), 8), "");
            ASSERT_NO_THROW(RenderWith(path, invert ? std::function<void(Image&)>(Invert) : [](Image&) {}));
            std::ifstream written(path, std::ios::binary);
            char magic[2] = {0, 0};
            written.read(magic, 2);
            EXPECT_EQ(std::string(magic, 2), c.magic);
            EXPECT_TRUE(magickPixels(path, false) == before) << "ImageMagick reads the written file otherwise";
        }
}
