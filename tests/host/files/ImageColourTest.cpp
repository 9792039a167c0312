// Colour management on loading and saving: CMYK converted as Little CMS's own
// tools convert it, RGB profiles kept and written back unchanged, and
// profiles that are damaged or do not fit the pixels never stop a load.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>

#include "FileFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/Image.h"
#include "host/files/WorkingProfile.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using QV::Host::Files::WorkingProfileBytes;
using namespace ZintraTest;

namespace {

// Ghostscript's default CMYK profile. The CMYK tests skip, and the profile test drops its CMYK
// cases, when this file is absent.
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
// An RGB profile whose red is more saturated than sRGB's. The tests use it as a profile that
// describes RGB pixels and so should be kept.
const char* const kAdobeProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// True only when the CMYK profile file and both of Little CMS's command-line converters, tificc
// and jpgicc, are present. The CMYK tests make their inputs and references with them.
bool HaveTools()
{
    return std::filesystem::exists(kCmykProfile) && Shell("command -v tificc >/dev/null && command -v jpgicc >/dev/null");
}

// A 64 x 48 picture of 16 x 16 flat patches of varied colours.
Bitmap Patches()
{
    Bitmap b(FreeImage_Allocate(64, 48, 24));
    for (int y = 0; y < 48; ++y) {
        unsigned char* line = FreeImage_GetScanLine(b.get(), 47 - y);
        for (int x = 0; x < 64; ++x) {
            // The patch index runs 0 to 11, in three rows of four. Patch 6 (y 16..31, x 32..47)
            // gets red 6*53%256 = 62, green 6*97%256 = 70 and blue 255 - 6*31%256 = 69.
            const int patch = (y / 16) * 4 + x / 16;
            line[x * 3 + FI_RGBA_RED] = static_cast<unsigned char>(patch * 53 % 256);
            line[x * 3 + FI_RGBA_GREEN] = static_cast<unsigned char>(patch * 97 % 256);
            line[x * 3 + FI_RGBA_BLUE] = static_cast<unsigned char>(255 - patch * 31 % 256);
        }
    }
    return b;
}

std::string ProfileOf(FIBITMAP* bitmap)
{
    const FIICCPROFILE* p = FreeImage_GetICCProfile(bitmap);
    // Gives an empty string when the bitmap has no profile or no profile data. An untagged save is
    // checked against that empty string.
    return p && p->data ? std::string(static_cast<const char*>(p->data), p->size) : std::string();
}

void Embed(FIBITMAP* bitmap, const std::string& bytes)
{
    // FreeImage's call takes a non-const pointer, hence the cast.
    FreeImage_CreateICCProfile(bitmap, const_cast<char*>(bytes.data()), long(bytes.size()));
}

std::string WorkingProfile()
{
    // Returned as a string so it compares directly with ProfileOf and can be written to a file for
    // the shell tools.
    const auto& b = WorkingProfileBytes();
    return std::string(b.begin(), b.end());
}

std::string SavedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes that
    // many bytes. The profile is closed here, so callers hand it over and must not use it
    // afterwards.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Loads `path` through the application; the host is left with its profile.
void Load(AppTestHost& host, Image& image, const std::filesystem::path& path)
{
    host.AddFile(wxString::FromUTF8(path.string()));
    // The number passed is one more than the file count after the add. This is the same offset
    // other tests use to pick a listed file: a host's first file is loaded with 2 and its second
    // with 3.
    image.LoadFile(std::int64_t(host.FileCount()) + 1, 1.0f, true);
}

// Returns the largest absolute difference over red, green and blue between the image and the
// reference, ignoring alpha. It samples every `step`-th pixel starting at `offset`. Pixels are
// read as bytes, so the image must be 8-bit. With step 16 and offset 8 on a 64 x 48 picture, the
// samples fall at x 8, 24, 40, 56 and y 8, 24, 40: the middle of every patch.
int MaxDifference(const Image& image, FIBITMAP* reference, int step = 1, int offset = 0)
{
    int worst = 0;
    for (int y = offset; y < image.Height(); y += step)
        for (int x = offset; x < image.Width(); x += step) {
            const Rgb8 r = PixelOf(reference, x, y);
            const unsigned char* p = image.Pixel(x, y);
            worst = std::max({worst, std::abs(p[0] - r.r), std::abs(p[1] - r.g), std::abs(p[2] - r.b)});
        }
    return worst;
}

}  // namespace

TEST(ImageColour, CmykTiffConvertsAsTificcDoes)
{
    if (!HaveTools())
        GTEST_SKIP() << "liblcms2-utils or ghostscript's CMYK profile is not installed";
    TempFolder folder;
    const auto dir = folder.Path();
    // tificc reads the output profile from a file, so the working profile is written into the
    // folder the shell commands run in.
    WriteAll(dir / "working.icc", WorkingProfile());
    SaveBitmap(Patches().get(), FIF_TIFF, dir / "rgb.tif", TIFF_NONE);
    // A photograph-like gradient as well, so that more than a few colours
    // are compared.
    Bitmap gradient = MakeFixture(FIT_BITMAP, 24);
    SaveBitmap(gradient.get(), FIF_TIFF, dir / "gradient.tif", TIFF_NONE);
    for (const char* name : {"rgb", "gradient"})
        for (int intent : {0, 1}) {
            SCOPED_TRACE(std::string(name) + " intent " + std::to_string(intent));
            const std::string n = name;
            // The reference is made in two steps. First the RGB file is converted to CMYK with the
            // profile embedded (-e). Then that CMYK file is converted to the working profile with
            // the intent under test (-t). The application gets only the CMYK file and must match
            // the second step.
            ASSERT_TRUE(Shell("cd '" + dir.string() + "' && tificc -e -o" + kCmykProfile + " " + n + ".tif cmyk-" +
                              n + ".tif 2>/dev/null && tificc -t" + std::to_string(intent) + " -oworking.icc cmyk-" +
                              n + ".tif ref-" + n + ".tif 2>/dev/null"));
            AppTestHost host;
            // Intent 0 is ICC perceptual rendering, so the host is asked for perceptual rendering
            // exactly when the reference used it. Intent 1 runs with it off.
            host.perceptual = intent == 0;
            Image image(&host);
            Load(host, image, dir / ("cmyk-" + n + ".tif"));
            Bitmap reference = LoadBitmap(dir / ("ref-" + n + ".tif"));
            ASSERT_TRUE(reference);
            EXPECT_EQ(image.GetBits(), 8);
            // The result may differ from the tools' own conversion by at most one level of
            // rounding.
            EXPECT_LE(MaxDifference(image, reference.get()), 1);
            EXPECT_EQ(image.Pixel(3, 3)[3], 255);  // opaque
            EXPECT_EQ(host.GetColorProfileSpace(), cmsSigRgbData);
            // Converted pixels are described by the working profile, so the host holds a profile
            // of that size, not the embedded CMYK one.
            EXPECT_EQ(host.GetColorProfileBytes().size(), WorkingProfileBytes().size());
        }
}

TEST(ImageColour, CmykJpegConvertsAsJpgiccDoes)
{
    if (!HaveTools())
        GTEST_SKIP() << "liblcms2-utils or ghostscript's CMYK profile is not installed";
    TempFolder folder;
    const auto dir = folder.Path();
    WriteAll(dir / "working.icc", WorkingProfile());
    SaveBitmap(Patches().get(), FIF_JPEG, dir / "rgb.jpg", 100);
    // Both encodings use quality 100. The reference uses -t0 while the host is given no intent, so
    // the test passes only if the host's default matches perceptual rendering.
    ASSERT_TRUE(Shell("cd '" + dir.string() + "' && jpgicc -q100 -e -o" + kCmykProfile +
                      " rgb.jpg cmyk.jpg >/dev/null 2>&1 && jpgicc -q100 -t0 -oworking.icc cmyk.jpg ref.jpg "
                      ">/dev/null 2>&1"));
    AppTestHost host;
    Image image(&host);
    Load(host, image, dir / "cmyk.jpg");
    Bitmap reference = LoadBitmap(dir / "ref.jpg");
    ASSERT_TRUE(reference);
    // The reference went through one more JPEG encoding: compare the middle
    // of each flat patch, where that encoding changes nothing.
    EXPECT_LE(MaxDifference(image, reference.get(), 16, 8), 1);
    EXPECT_EQ(host.GetColorProfileSpace(), cmsSigRgbData);

    // Saved back: 24 bits (a JPEG keeps no alpha) with the working profile.
    image.SaveFile();
    Bitmap saved = LoadBitmap(dir / "cmyk.jpg");
    EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u);
    EXPECT_EQ(FreeImage_GetColorType(saved.get()), FIC_RGB);
    // The pixels are now RGB, so the file written back carries the working profile rather than the
    // CMYK profile it was loaded with.
    EXPECT_EQ(ProfileOf(saved.get()), WorkingProfile());
}

TEST(ImageColour, RgbProfileStaysAndIsWrittenBackUnchanged)
{
    if (!std::filesystem::exists(kAdobeProfile))
        GTEST_SKIP() << "icc-profiles-free is not installed";
    // The profile is read once as bytes so that the saved file's profile can be compared with it
    // exactly.
    const std::string adobe = ReadAll(kAdobeProfile);
    // (FreeImage does not read the profile of a PNG back, so PNG is not here.)
    for (FREE_IMAGE_FORMAT format : {FIF_JPEG, FIF_TIFF}) {
        SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
        TempFolder folder;
        const auto path = folder.Path() / "adobe.pic";
        Bitmap fixture = MakeFixture(FIT_BITMAP, 24);
        Embed(fixture.get(), adobe);
        SaveBitmap(fixture.get(), format, path, format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
        Bitmap original = LoadBitmap(path);

        AppTestHost host;
        Image image(&host);
        Load(host, image, path);
        // The comparison is against FreeImage's own read of the same file, so JPEG decoding itself
        // adds no difference. Any difference here would come from a colour conversion.
        EXPECT_EQ(MaxDifference(image, original.get()), 0);  // unconverted
        EXPECT_EQ(host.GetColorProfileSpace(), cmsSigRgbData);
        // The host holds the file's own profile, told apart from the working one by its size.
        EXPECT_NE(host.GetColorProfileBytes().size(), WorkingProfileBytes().size());

        image.SaveFile();
        Bitmap saved = LoadBitmap(path);
        EXPECT_EQ(ProfileOf(saved.get()), adobe);
        // A JPEG is encoded again on save and its pixels may shift, so only the TIFF must match
        // exactly.
        if (format != FIF_JPEG) {
            EXPECT_EQ(MaxDifference(image, saved.get()), 0);
        }

        // A file without a profile leaves the host with none.
        const auto plain = folder.Path() / "plain.png";
        SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, plain);
        // The same host is reused. This also checks that loading an untagged file clears the
        // profile left by the previous load.
        Image other(&host);
        Load(host, other, plain);
        EXPECT_FALSE(host.HasColorProfile());
    }
}

TEST(ImageColour, UnfitOrDamagedProfilesLoadUnconvertedAsSRGB)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // A grey profile and a Lab profile do not describe three-channel RGB samples. The damaged and
    // cut copies of the working profile are broken. Each profile is embedded in a picture whose
    // load must neither throw nor convert.
    const std::string grey = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    const std::string lab = SavedProfile(cmsCreateLab4Profile(nullptr));
    std::string damaged = WorkingProfile();
    damaged.replace(36, 4, "xxxx");  // the 'acsp' signature
    std::string cut = WorkingProfile().substr(0, 200);
    // Empty when Ghostscript's profile is missing. Cases with an empty profile are skipped below.
    const std::string cmyk = std::filesystem::exists(kCmykProfile) ? ReadAll(kCmykProfile) : std::string();

    struct Case {
        const char* name;
        std::string profile;
        FREE_IMAGE_TYPE type;
        unsigned bpp;
        FREE_IMAGE_FORMAT format;
    } cases[] = {
        {"grey profile on RGB", grey, FIT_BITMAP, 24, FIF_TIFF},
        {"Lab profile on RGB", lab, FIT_BITMAP, 24, FIF_JPEG},
        {"damaged profile", damaged, FIT_BITMAP, 24, FIF_TIFF},
        {"cut profile", cut, FIT_BITMAP, 32, FIF_TIFF},
        {"CMYK profile on RGB", cmyk, FIT_BITMAP, 24, FIF_TIFF},
        {"damaged profile on float", damaged, FIT_RGBF, 96, FIF_TIFF},
        {"grey profile on float", grey, FIT_RGBAF, 128, FIF_TIFF},
        {"CMYK profile on 16-bit", cmyk, FIT_RGB16, 48, FIF_TIFF},
    };
    for (const Case& c : cases) {
        if (c.profile.empty())
            continue;
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.Path() / "odd profile";
        Bitmap fixture = MakeFixture(c.type, c.bpp);
        Embed(fixture.get(), c.profile);
        SaveBitmap(fixture.get(), c.format, path);
        // The expected samples are the file as FreeImage reads it, with no colour conversion.
        Bitmap original = LoadBitmap(path);

        AppTestHost host;
        Image image(&host);
        ASSERT_NO_THROW(Load(host, image, path));
        // 8-bit pictures stay 8-bit and 16-bit RGB stays 16-bit. Both float types load as 32-bit.
        EXPECT_EQ(image.GetBits(), c.type == FIT_BITMAP ? 8 : c.type == FIT_RGB16 ? 16 : 32);
        // Unconverted: the 8-bit view of the samples is the file's.
        Image bytes(&host);
        // MaxDifference reads bytes, so the loaded picture is first resampled at scale 1 into a
        // second Image.
        bytes.Resample(image, image.GetRect(), 1.0f);
        // The JPEG case is 8-bit throughout and must match exactly. Deeper samples brought down to
        // bytes may round one level apart.
        EXPECT_LE(MaxDifference(bytes, original.get()), c.format == FIF_JPEG ? 0 : 1);
        EXPECT_EQ(host.GetColorProfileSpace(), cmsSigRgbData);
        // With the file's profile rejected, the host is left with a profile the size of the
        // working one.
        EXPECT_EQ(host.GetColorProfileBytes().size(), WorkingProfileBytes().size());
        EXPECT_TRUE(host.GetDisplayTransform());

        // Saved with the profile that describes its samples: sRGB.
        ASSERT_NO_THROW(image.SaveFile());
        EXPECT_EQ(ProfileOf(LoadBitmap(path).get()), WorkingProfile());
    }
}

TEST(ImageColour, CmykJpegWithADamagedProfileLoadsThroughTheFormatsOwnConversion)
{
    if (!HaveTools())
        GTEST_SKIP() << "liblcms2-utils or ghostscript's CMYK profile is not installed";
    TempFolder folder;
    const auto dir = folder.Path();
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_JPEG, dir / "rgb.jpg", JPEG_QUALITYSUPERB);
    // The RGB JPEG is converted to CMYK with Ghostscript's profile embedded, so the file holds an
    // ICC profile whose header contains the 'acsp' signature.
    ASSERT_TRUE(Shell("cd '" + dir.string() + "' && jpgicc -q95 -e -o" + kCmykProfile +
                      " rgb.jpg cmyk.jpg >/dev/null 2>&1"));
    std::string bytes = ReadAll(dir / "cmyk.jpg");
    // The first occurrence of 'acsp' is taken as that signature. Overwriting it leaves a CMYK JPEG
    // whose profile is broken, so the red checks below show whether the inks still became RGB.
    const auto at = bytes.find("acsp");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, "xxxx");
    WriteAll(dir / "cmyk.jpg", bytes);

    AppTestHost host;
    Image image(&host);
    ASSERT_NO_THROW(Load(host, image, dir / "cmyk.jpg"));
    EXPECT_GT(image.Pixel(0, 0)[0], 150);  // still red, not raw ink values
    EXPECT_LT(image.Pixel(0, 0)[1], 100);
    EXPECT_EQ(host.GetColorProfileSpace(), cmsSigRgbData);
}

TEST(ImageColour, FloatPicturesAreConvertedAndSavedWithTheWorkingProfile)
{
    if (!std::filesystem::exists(kAdobeProfile))
        GTEST_SKIP() << "icc-profiles-free is not installed";
    TempFolder folder;
    const auto tagged = folder.Path() / "tagged.tif";
    // A float RGB picture tagged with the Adobe RGB profile. The untagged copy below checks that a
    // save adds no profile where the load found none.
    Bitmap fixture = MakeFixture(FIT_RGBF, 96);
    Embed(fixture.get(), ReadAll(kAdobeProfile));
    SaveBitmap(fixture.get(), FIF_TIFF, tagged);
    const auto plain = folder.Path() / "plain.tif";
    SaveBitmap(MakeFixture(FIT_RGBF, 96).get(), FIF_TIFF, plain);

    AppTestHost host;
    Image image(&host);
    Load(host, image, tagged);
    EXPECT_EQ(image.GetBits(), 32);
    EXPECT_EQ(host.GetColorProfileBytes().size(), WorkingProfileBytes().size());
    // Adobe RGB's red is more saturated than sRGB's: converted, it leaves
    // the sRGB gamut (a green below zero or a red above one).
    float red[4];
    // The loaded float picture holds four floats per pixel, 16 bytes in all: red, green, blue and
    // alpha.
    std::memcpy(red, image.Pixel(0, 0), 16);
    EXPECT_TRUE(red[0] > 1.0f || red[1] < 0.0f) << red[0] << " " << red[1];
    EXPECT_EQ(red[3], 1.0f);
    image.SaveFile();
    // After conversion the samples are in the working space, so the file is written back with the
    // working profile instead of Adobe's.
    EXPECT_EQ(ProfileOf(LoadBitmap(tagged).get()), WorkingProfile());

    Image untagged(&host);
    Load(host, untagged, plain);
    untagged.SaveFile();
    // An untagged float picture is saved with no profile at all.
    EXPECT_EQ(ProfileOf(LoadBitmap(plain).get()), "");
}
