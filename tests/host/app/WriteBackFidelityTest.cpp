// A rendered picture written back over its file keeps what the file carried
// besides its pixels: EXIF (orientation, GPS, camera and author), IPTC, XMP,
// the colour profile, the quality class and the channel layout. Originals are
// made with FreeImage and Exiv2; what comes back is read with Exiv2.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <functional>

#include "FileFixtures.h"
#include "TestAppHost.h"
#include "host/app/FileMetadata.h"
#include "host/app/Image.h"
#include "host/app/WriteSettings.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::App::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// The profiles are read from the system colour folder, and what comes back is compared with these
// bytes exactly. The CMYK one is needed only by the CMYK TIFF case, which skips itself when the
// file is absent.
const char* const kAdobeRgb = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Returns the file's bytes as unsigned chars, so they can be handed to FreeImage_CreateICCProfile
// and compared with the profiles Exiv2 or FreeImage read back. Callers assert the result is
// non-empty before relying on it.
std::vector<unsigned char> FileBytes(const char* path)
{
    const std::string bytes = ReadAll(path);
    return {bytes.begin(), bytes.end()};
}

// The metadata every original carries, as far as its format holds it.
void AddMetadata(const std::filesystem::path& path, bool withThumbnail)
{
    // Runs after FreeImage has saved the pixels and the profile, and rewrites the same file in
    // place. The original then holds FreeImage's pixels and profile together with the tags set
    // below.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    // Orientation 6 is checked both before and after the write-back. The write must carry the tag
    // rather than turn the pixels, and the corner-pixel checks confirm that the pixels did not
    // turn.
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Image.Make"] = "Quorvel Optics";
    exif["Exif.Image.Model"] = "QX-1";
    exif["Exif.Image.Artist"] = "Bob";
    exif["Exif.Image.Copyright"] = "Bob 2026";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:05:01 10:20:30";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // The value is made an unsigned rational first, so setValue parses the string as three
    // rationals. Its toString then gives the same string back, and that string is what the checks
    // compare.
    exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
    exif["Exif.GPSInfo.GPSLatitude"].setValue("48/1 51/1 2400/100");
    if (withThumbnail) {
        // A thumbnail of another picture: what the file showed before.
        Bitmap grey(FreeImage_Allocate(32, 24, 24));
        // The JPEG is encoded into a FreeImage memory stream. The buffer that
        // FreeImage_AcquireMemory hands out belongs to that stream, so the stream is closed only
        // after the thumbnail has been set from it.
        FIMEMORY* memory = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_JPEG, grey.get(), memory, 90);
        BYTE* bytes = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &bytes, &size);
        Exiv2::ExifThumb(exif).setJpegThumbnail(bytes, long(size));
        FreeImage_CloseMemory(memory);
    }
    // IPTC is written only where Exiv2 can write it for the format. The case table's iptc flag
    // mirrors this: WebP is false and expects an empty caption after the write-back.
    if (image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite) {
        image->iptcData()["Iptc.Application2.Caption"] = "Harbour at dawn";
        image->iptcData()["Iptc.Application2.City"] = "Kiel";
    }
    // A language alternative is given as "lang=x-default Harbour". Exiv2 reads it back with the
    // language quoted, which is why the check after the write-back compares against
    // lang="x-default".
    image->xmpData()["Xmp.dc.title"] = "lang=x-default Harbour";
    image->xmpData()["Xmp.xmp.Rating"] = "4";
    // Without this call the tags stay only in Exiv2's memory and the file on disk keeps none of
    // them.
    image->writeMetadata();
}

// Loads only the header (FIF_LOAD_NOPIXELS) and copies the profile out. It returns empty when the
// load fails, when there is no profile, or when the profile is zero-sized, so a lost profile
// compares unequal to the Adobe RGB bytes.
std::vector<unsigned char> FreeImageProfile(const std::filesystem::path& path)
{
    const Bitmap bitmap = LoadBitmap(path, FIF_LOAD_NOPIXELS);
    const FIICCPROFILE* profile = bitmap ? FreeImage_GetICCProfile(bitmap.get()) : nullptr;
    if (!profile || profile->size == 0 || !profile->data)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(profile->data);
    return {bytes, bytes + profile->size};
}

// Every text field is Exiv2's toString of a tag, or empty when the key is absent. A lost tag
// therefore shows up as a mismatch with "" rather than as an exception.
struct Carried {
    std::string orientation, make, model, artist, copyright, taken, latitude, caption, title, rating;
    std::vector<unsigned char> profile;
    long thumbnailBytes = 0;
};

// Opens the file anew on each call, so it reports what is on disk after a write-back.
Carried ReadCarried(const std::filesystem::path& path)
{
    Carried c;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    // Looks the key up with findKey instead of operator[], because operator[] would add an empty
    // entry for a missing key.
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
    // thumbnailBytes is 0 when the file has no EXIF thumbnail.
    c.thumbnailBytes = Exiv2::ExifThumbC(image->exifData()).copy().size_;
    return c;
}

// Loads the file as the render does, turns every colour (a stand-in for an
// effect) and writes it back.
void RenderInverted(const std::filesystem::path& path)
{
    // The Image reads through its host, so the host's file list must hold the path before LoadFile
    // is called.
    AppTestHost host;
    host.AddFile(wxString::FromUTF8(path.string()));
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    // An ASSERT in a void helper returns only from the helper. The calling test goes on, and its
    // later reads report whatever was not written.
    ASSERT_FALSE(image.GetRect().Empty()) << path;
    ASSERT_TRUE(image.GetBits() == 8 || image.GetBits() == 16);
    // Each pixel is four samples (x * 4 + c). Only samples 0 to 2 are turned, so sample 3 keeps
    // its value. At 16 bits the same row is read as uint16 samples: for example, 8-bit 200 becomes
    // 55 and 16-bit 1000 becomes 64535.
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
    // Writes over the file the host loaded; this is the write-back under test.
    image.SaveFile();
}

}  // namespace

// Every format writes the same 24-bit fixture with the Adobe RGB profile and then receives the
// metadata. The "before" assertions prove the original really carried it all, so a tag missing
// afterwards was lost by the write-back.
TEST(WriteBackFidelity, EveryFormatKeepsProfileMetadataAndOrientation)
{
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int flags;
        bool iptc;       // the format holds IPTC
        bool thumbnail;  // the original has an EXIF thumbnail
    };
    // The flags are FreeImage save flags: JPEG at quality 95 with 4:4:4 subsampling,
    // LZW-compressed TIFF and lossless WebP. The JPEG and WebP checks at the end read these
    // settings back from the written file.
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
        // ASSERT stops the test here, because without the tag and the profile in the original the
        // comparisons below would prove nothing.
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
        // Compared with "before" rather than with the Adobe bytes, since for PSD both readings
        // come from FreeImage.
        EXPECT_TRUE(after.profile == before.profile) << "profile of " << after.profile.size() << " bytes";

        // The pixels are the rendered ones, stored the same way round.
        Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        // The fixture's top-left corner is red, so after inversion it has low red and high green.
        // The wide thresholds leave room for JPEG loss, and a turned picture would put another
        // region in this corner.
        const Rgb8 corner = PixelOf(saved.get(), 0, 0);
        EXPECT_LT(corner.r, 80) << "the red block, inverted";
        EXPECT_GT(corner.g, 170);
        // Image holds four samples a pixel, yet a 24-bit original must come back at 24 bits.
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u) << "no alpha channel added";

        // Only the JPEG case has a thumbnail. A width of kFixtureWidth shows it was made from the
        // rendered picture, not kept from the 32 x 24 original.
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
            // The thresholds are looser than for the picture because the thumbnail is a
            // recompressed JPEG.
            const Rgb8 thumbCorner = PixelOf(small.get(), 1, 1);
            EXPECT_LT(thumbCorner.r, 100);
            EXPECT_GT(thumbCorner.g, 150);
        }
        if (c.format == FIF_JPEG) {
            // The quality and subsampling are read back from the written file's own coding, so
            // they show how the file was actually saved.
            const QV::Host::App::JpegCoding coding = QV::Host::App::ReadJpegCoding(path.string());
            EXPECT_EQ(coding.quality, 95);
            EXPECT_EQ(coding.subsampling, JPEG_SUBSAMPLING_444);
        }
        if (c.format == FIF_WEBP) {
            EXPECT_TRUE(QV::Host::App::IsLosslessWebp(path.string()));
            // Exact equality holds only for lossless coding. FixturePixel's blue is shifted down
            // by 8 to an 8-bit sample: 51200 >> 8 = 200, so the expected value is 55.
            EXPECT_EQ(PixelOf(saved.get(), 20, 12).b, 255 - (FixturePixel(20, 12).b >> 8)) << "lossless";
        }
    }
}

// A quality-96 4:4:4 JPEG written back without a change comes back close to
// itself, not at the library's default quality and subsampling.
TEST(WriteBackFidelity, JpegKeepsItsQualityAndSubsampling)
{
    // Three quality and subsampling pairs, the last one progressive. An inverted write-back must
    // keep the quality, the subsampling and the progressive flag of each.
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
        const auto before = QV::Host::App::ReadJpegCoding(path.string());
        // If known were false, the tables could not be read and comparing the qualities would
        // prove nothing.
        ASSERT_TRUE(before.known);
        EXPECT_EQ(before.quality, c.quality);
        RenderInverted(path);
        const auto after = QV::Host::App::ReadJpegCoding(path.string());
        EXPECT_EQ(after.quality, c.quality);
        EXPECT_EQ(after.subsampling, c.subsampling);
        // JPEG_PROGRESSIVE is set only in the third case, so only that one must come back
        // progressive.
        EXPECT_EQ(after.progressive, (c.flags & JPEG_PROGRESSIVE) != 0);
    }
    // Unreadable tables: at least 90.
    EXPECT_EQ(QV::Host::App::WriteFlags(FIF_JPEG, "/nonexistent.jpg") & 0x7F, QV::Host::App::kUnknownQuality);
}

// Grey, bilevel, palette and CMYK TIFFs keep their layout and gain no alpha
// channel; a transparent PNG keeps its alpha.
TEST(WriteBackFidelity, ChannelLayoutIsKeptAndNoAlphaAdded)
{
    // make returns false when the file cannot be produced; that case is then skipped with a note
    // instead of failing.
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
             // Greyscale conversion of the 24-bit fixture gives 8-bit MINISBLACK. Thresholding
             // that grey at 128 gives the 1-bit bilevel file.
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
             // Wu quantisation to 256 colours gives an 8-bit palette TIFF.
             Bitmap palette(FreeImage_ColorQuantizeEx(MakeFixture(FIT_BITMAP, 24).get(), FIQ_WUQUANT, 256));
             SaveBitmap(palette.get(), FIF_TIFF, p);
             return true;
         },
         8, FIC_PALETTE},
        {"cmyk.tif",
         [](P p) {
             // The CMYK TIFF is made with tificc from an RGB TIFF. It is expected back as 24-bit
             // RGB with no alpha.
             if (!std::filesystem::exists(kCmykProfile))
                 return false;
             const auto rgb = p.parent_path() / "rgb.tif";
             SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_TIFF, rgb);
             // Shell's result is returned, so a tificc that is missing or fails skips the case as
             // well. The paths are single-quoted for the shell.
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
        // With TIFF_CMYK, a file still holding CMYK loads as four samples. Such a file would then
        // fail both the 24-bit and the FIC_RGB checks.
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
    // Loads through the program's own loader rather than FreeImage_Load. The profile must arrive
    // with exactly the bytes and the size of the original.
    Bitmap loaded(QV::Host::App::LoadBitmap(FIF_TIFF, path.string(), 0));
    ASSERT_TRUE(loaded);
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(loaded.get());
    ASSERT_EQ(profile->size, long(adobe.size()));
    EXPECT_EQ(std::memcmp(profile->data, adobe.data(), adobe.size()), 0);
    // In the second round the write-back reads the file the first round wrote. The profile and the
    // orientation must therefore survive being written back twice.
    for (int round = 0; round < 2; ++round)
        RenderInverted(path);
    EXPECT_TRUE(ReadCarried(path).profile == adobe);
    EXPECT_EQ(QV::Host::App::FileMetadata::Read(path.string()).Orientation(), 6);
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
    // Shows that the loader passed the PNG's profile on to the host during LoadFile.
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
    // Builds a maker for one case. It captures adobe by reference, which stays valid because adobe
    // lives until the end of the test.
    auto fixture = [&](FREE_IMAGE_TYPE type, unsigned bpp, FREE_IMAGE_FORMAT format) {
        return [=, &adobe](P p) {
            Bitmap b = MakeFixture(type, bpp);
            FreeImage_CreateICCProfile(b.get(), const_cast<unsigned char*>(adobe.data()), long(adobe.size()));
            SaveBitmap(b.get(), format, p);
        };
    };
    // With deep set, the 16-bit UINT16 fixture is used; release hands that bitmap's ownership to
    // b. Otherwise the 24-bit fixture is converted to 8-bit grey, and either way the grey profile
    // is attached.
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
        // A reference to one of the vectors above, all of which outlive the cases. The bitmap PSD
        // carries none, the empty vector, which is also what ReadCarried returns when no profile
        // is found.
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
        // The pixel is read before the render so the inverted one can be checked against it. A
        // tolerance of 1 covers rounding in the grey and 16-bit paths, and alpha must be unchanged
        // because RenderInverted never touches sample 3.
        const Rgb8 pixel = PixelOf(before.get(), 20, 12);
        ASSERT_TRUE(ReadCarried(path).profile == c.profile);

        RenderInverted(path);
        const Bitmap after = LoadBitmap(path);
        // ADD_FAILURE with continue, rather than an ASSERT, lets the remaining cases still run.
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
        // Eight bits here means the loader expanded the indices through the colour table into RGB
        // samples. The three points include both corners.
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
    // 24 bits means the file was written back as RGB, not as indices.
    EXPECT_EQ(FreeImage_GetBPP(after.get()), 24u);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{23, 15}}) {
        const Rgb8 colour = PsdTableColour(PsdSample(x, y));
        const Rgb8 written = PixelOf(after.get(), x, y);
        EXPECT_EQ(written.r, 255 - colour.r) << x << "," << y;
        EXPECT_EQ(written.g, 255 - colour.g);
        EXPECT_EQ(written.b, 255 - colour.b);
    }
}
