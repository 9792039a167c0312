// Pictures through the application's loader and saver and back, each saved
// file read again with FreeImage directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "FileFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/Image.h"
#include "host/files/WorkingProfile.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// The CMYK profile used by the jpeg cmyk case. That case is skipped when this profile or jpgicc is
// missing.
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Describes one format and depth taken through load and save. The fields after `make` give the
// expectations for the loaded Image and for the file written back.
struct RoundTripCase {
    std::string name, extension;
    // Writes the original; false: the case cannot run here (skipped).
    std::function<bool(const std::filesystem::path&)> make;
    int bits;         // of the loaded image
    bool alpha;       // of the loaded image
    // The FreeImage type and bits per pixel of the file written back, as FreeImage reads it.
    FREE_IMAGE_TYPE savedType;
    unsigned savedBpp;
    int tolerance;    // per channel, against the fixture, on both ends
    bool exactGround; // the ground colour survives within tolerance (not after CMYK)
    bool grey = false; // a grey original: the block is dark, not red
};

// Always returns true, so it fits `make`, whose false is left for cases whose tools may be
// missing.
bool Write(const std::filesystem::path& path, FREE_IMAGE_TYPE type, unsigned bpp, FREE_IMAGE_FORMAT format,
           int flags = 0)
{
    Bitmap b = MakeFixture(type, bpp);
    SaveBitmap(b.get(), format, path, flags);
    return true;
}

std::vector<RoundTripCase> Cases()
{
    using P = const std::filesystem::path&;
    // Tolerances are 0 for lossless 8-bit files, 1 where 16-bit or float samples are compared as
    // bytes, and larger for WebP and GIF. The 255 entries come with exactGround false, so their
    // tolerance is never used. Both grey cases load with alpha, the grey TIFF's alpha being opaque
    // (see the grey TIFF test).
    return {
        {"png rgb", "png", [](P p) { return Write(p, FIT_BITMAP, 24, FIF_PNG); }, 8, false, FIT_BITMAP, 24, 0, true},
        {"png rgba", "png", [](P p) { return Write(p, FIT_BITMAP, 32, FIF_PNG); }, 8, true, FIT_BITMAP, 32, 0, true},
        {"png 16 rgb", "png", [](P p) { return Write(p, FIT_RGB16, 48, FIF_PNG); }, 16, false, FIT_RGB16, 48, 1,
         true},
        {"png 16 rgba", "png", [](P p) { return Write(p, FIT_RGBA16, 64, FIF_PNG); }, 16, true, FIT_RGBA16, 64, 1,
         true},
        {"tiff 16 grey", "tif", [](P p) { return Write(p, FIT_UINT16, 16, FIF_TIFF); }, 16, true, FIT_UINT16, 16,
         1, false, true},
        {"tiff float", "tif", [](P p) { return Write(p, FIT_RGBF, 96, FIF_TIFF); }, 32, false, FIT_RGBF, 96, 1,
         true},
        {"bmp", "bmp", [](P p) { return Write(p, FIT_BITMAP, 24, FIF_BMP); }, 8, false, FIT_BITMAP, 24, 0, true},
        {"tga", "tga", [](P p) { return Write(p, FIT_BITMAP, 32, FIF_TARGA); }, 8, true, FIT_BITMAP, 32, 0, true},
        {"psd", "psd", [](P p) { return Write(p, FIT_BITMAP, 24, FIF_PSD); }, 8, false, FIT_BITMAP, 24, 0, true},
        {"webp", "webp", [](P p) { return Write(p, FIT_BITMAP, 24, FIF_WEBP); }, 8, false, FIT_BITMAP, 24, 48,
         false},
        {"gif", "gif",
         [](P p) {
             Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
             // A GIF holds at most 256 palette entries, so the RGB fixture is quantised first. The
             // file written back is 8-bit.
             Bitmap palette(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 256));
             SaveBitmap(palette.get(), FIF_GIF, p);
             return true;
         },
         8, true, FIT_BITMAP, 8, 16, true},
        {"jpeg grey", "jpg",
         [](P p) {
             Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
             Bitmap grey(FreeImage_ConvertToGreyscale(rgb.get()));
             SaveBitmap(grey.get(), FIF_JPEG, p, JPEG_QUALITYSUPERB);
             return true;
         },
         8, true, FIT_BITMAP, 8, 255, false, true},
        {"jpeg cmyk", "jpg",
         [](P p) {
             // Returns false, and the case is skipped, when the CMYK profile or jpgicc is missing.
             if (!std::filesystem::exists(kCmykProfile) || !Shell("command -v jpgicc >/dev/null"))
                 return false;
             // An RGB JPEG is written beside the target and converted into it as CMYK with the
             // profile embedded (-e). The file written back is expected as 24-bit RGB.
             const auto rgb = p.parent_path() / "rgb source.jpg";
             Write(rgb, FIT_BITMAP, 24, FIF_JPEG, JPEG_QUALITYSUPERB);
             return Shell(std::string("jpgicc -q95 -e -o") + kCmykProfile + " '" + rgb.string() + "' '" +
                          p.string() + "' >/dev/null 2>&1");
         },
         8, true, FIT_BITMAP, 24, 255, false},
    };
}

void ExpectNear(const Rgb8& got, const Rgba16& want, int tolerance, bool alpha, const std::string& where)
{
    // `want` holds 16-bit channels. Shifting by 8 keeps the high byte, so 0xC8FF is compared as
    // 200.
    EXPECT_NEAR(got.r, want.r >> 8, tolerance) << where;
    EXPECT_NEAR(got.g, want.g >> 8, tolerance) << where;
    EXPECT_NEAR(got.b, want.b >> 8, tolerance) << where;
    // Alpha is compared only when the caller knows both sides carry it.
    if (alpha) {
        EXPECT_NEAR(got.a, want.a >> 8, tolerance) << where;
    }
}

// The loaded image's pixel as bytes, whatever its depth.
Rgb8 LoadedPixel(const Image& image, int x, int y)
{
    // Every pixel is read as four channels at the image's depth: bytes, 16-bit samples or floats.
    const unsigned char* p = image.Pixel(x, y);
    int v[4];
    for (int c = 0; c < 4; ++c) {
        if (image.GetBits() == 8) {
            v[c] = p[c];
        } else if (image.GetBits() == 16) {
            std::uint16_t s;
            std::memcpy(&s, p + c * 2, 2);
            // Only the high byte is kept: 65535 becomes 255, and 257 becomes 1.
            v[c] = s >> 8;
        } else {
            float f;
            std::memcpy(&f, p + c * 4, 4);
            // Rounded to nearest: 0.5 gives 127.5 + 0.5 = 128.
            v[c] = int(f * 255.0f + 0.5f);
        }
    }
    return {v[0], v[1], v[2], v[3]};
}

// The fixture quantised to a palette whose entry under the bottom-left pixel
// (the ground) is transparent, saved as `format`.
void SavePaletteWithClearGround(FREE_IMAGE_FORMAT format, const std::filesystem::path& path)
{
    Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
    Bitmap palette(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 256));
    // Rows are stored bottom-up, so the first byte of the bits is the bottom-left pixel's palette
    // index.
    const BYTE cornerIndex = FreeImage_GetBits(palette.get())[0];  // bottom-left: ground
    BYTE table[256];
    // Every entry is opaque except the ground's. Every pixel sharing that index becomes
    // transparent, not only the corner.
    std::fill(std::begin(table), std::end(table), BYTE(255));
    table[cornerIndex] = 0;
    FreeImage_SetTransparencyTable(palette.get(), table, 256);
    SaveBitmap(palette.get(), format, path);
}

}  // namespace

TEST(ImageRoundTrip, EveryFormatComesBackTheRightWayRound)
{
    for (const RoundTripCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Spaces and a non-ASCII character in the path: the narrow functions
        // take UTF-8 as it is.
        const std::filesystem::path path = folder.Path() / ("Bild ü " + c.name + "." + c.extension);
        if (!c.make(path)) {
            std::cout << "[  NOTE    ] " << c.name << " skipped: the tools to make it are missing\n";
            continue;
        }
        AppTestHost host;
        host.AddFile(wxString::FromUTF8(path.string()));
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        // ASSERT rather than EXPECT: the checks below read fixed coordinates and need the
        // full-size picture.
        ASSERT_EQ(image.GetRect(), (QV::Host::App::Rect{0, 0, kFixtureWidth, kFixtureHeight}));
        EXPECT_EQ(image.GetBits(), c.bits);
        EXPECT_EQ(image.HasAlpha(), c.alpha);
        // The load also gives the host the picture's size.
        EXPECT_EQ(host.GetImageRect(), (QV::Host::App::Rect{0, 0, kFixtureWidth, kFixtureHeight}));

        // The block is red (or, from a grey original, darker than the ground
        // and grey) and stays in the top-left corner.
        auto expectBlock = [&c](const Rgb8& block, const Rgb8& ground, const char* where) {
            if (c.grey) {
                EXPECT_EQ(block.r, block.g) << where;
                EXPECT_EQ(block.g, block.b) << where;
                EXPECT_LT(block.g + 20, ground.g) << where;
            } else {
                EXPECT_GT(block.r, 180) << where;
                EXPECT_LT(block.g, 90) << where;
                EXPECT_LT(block.b, 90) << where;
                EXPECT_LT(ground.r, 150) << where;
            }
        };
        // (20, 12) is taken as the ground and the top-left pixel as inside the block. The block is
        // compared with the ground there and also at the top-right and bottom-left corners, so a
        // picture flipped or mirrored on load fails.
        const Rgb8 ground = LoadedPixel(image, 20, 12);
        expectBlock(LoadedPixel(image, 0, 0), ground, "loaded");
        expectBlock(LoadedPixel(image, 0, 0), LoadedPixel(image, kFixtureWidth - 1, 0), "loaded, right");
        expectBlock(LoadedPixel(image, 0, 0), LoadedPixel(image, 0, kFixtureHeight - 1), "loaded, bottom");
        if (c.exactGround) {
            // (7, 7) lies inside the block. Both pixels must be within the case's tolerance of the
            // fixture.
            ExpectNear(ground, FixturePixel(20, 12), c.tolerance, false, "loaded ground");
            ExpectNear(LoadedPixel(image, 7, 7), FixturePixel(7, 7), c.tolerance, false, "loaded corner");
        }

        ASSERT_NO_THROW(image.SaveFile());
        Bitmap saved = LoadBitmap(path);
        ASSERT_TRUE(saved);
        EXPECT_EQ(FreeImage_GetImageType(saved.get()), c.savedType);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), c.savedBpp);
        // The saved file is checked the same way but read by FreeImage alone, so a flip made on
        // save shows up.
        const Rgb8 savedCorner = PixelOf(saved.get(), 0, 0);
        expectBlock(savedCorner, PixelOf(saved.get(), 20, 12), "saved");
        expectBlock(savedCorner, PixelOf(saved.get(), kFixtureWidth - 1, 0), "saved, right");
        expectBlock(savedCorner, PixelOf(saved.get(), 0, kFixtureHeight - 1), "saved, bottom");
        if (c.exactGround) {
            // Alpha is compared only for pictures with alpha saved at a depth that keeps it. 24
            // and 48 bits have no alpha channel, and the 8-bit files are palettes or grey.
            ExpectNear(PixelOf(saved.get(), 20, 12), FixturePixel(20, 12), c.tolerance,
                       c.alpha && c.savedBpp != 24 && c.savedBpp != 48 && c.savedBpp != 8, "saved ground");
        }
        if (c.extension == "tif") {
            // TIFFs are expected to be written with compression code 5, LZW.
            EXPECT_EQ(TiffCompression(path), 5) << "LZW";
        }
    }
}

TEST(ImageRoundTrip, PalettisedPngKeepsItsTransparency)
{
    TempFolder folder;
    const auto path = folder.Path() / "palette.png";
    SavePaletteWithClearGround(FIF_PNG, path);

    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    EXPECT_EQ(image.GetBits(), 8);
    EXPECT_TRUE(image.HasAlpha());
    // Pixel rows run top-down: the last row's first pixel is the transparent ground, and the
    // top-left pixel is the opaque block.
    EXPECT_EQ(image.Pixel(0, kFixtureHeight - 1)[3], 0);
    EXPECT_EQ(image.Pixel(0, 0)[3], 255);
    image.SaveFile();
    Bitmap saved = LoadBitmap(path);
    EXPECT_EQ(PixelOf(saved.get(), 0, kFixtureHeight - 1).a, 0);
    // The block must come back at full red after the save, not only with its alpha.
    EXPECT_EQ(PixelOf(saved.get(), 0, 0).r, 255);
}

TEST(ImageRoundTrip, GifKeepsItsTransparency)
{
    // A GIF holds one palette: its transparent entry must survive the
    // quantisation of the written picture.
    TempFolder folder;
    const auto path = folder.Path() / "cut out.gif";
    SavePaletteWithClearGround(FIF_GIF, path);

    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    ASSERT_TRUE(image.HasAlpha());
    ASSERT_EQ(image.Pixel(0, kFixtureHeight - 1)[3], 0);
    image.SaveFile();
    Bitmap saved = LoadBitmap(path);
    ASSERT_EQ(FreeImage_GetBPP(saved.get()), 8u);
    EXPECT_TRUE(FreeImage_IsTransparent(saved.get()));
    // Alpha must match exactly everywhere. Colour is compared only on opaque pixels, within 16 for
    // the new quantisation, since a transparent pixel's colour is not seen.
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgb8 want{image.Pixel(x, y)[0], image.Pixel(x, y)[1], image.Pixel(x, y)[2], image.Pixel(x, y)[3]};
            const Rgb8 got = PixelOf(saved.get(), x, y);
            ASSERT_EQ(got.a, want.a) << x << ", " << y;
            if (want.a == 255) {
                EXPECT_NEAR(got.r, want.r, 16) << x << ", " << y;
                EXPECT_NEAR(got.g, want.g, 16) << x << ", " << y;
                EXPECT_NEAR(got.b, want.b, 16) << x << ", " << y;
            }
        }
}

TEST(ImageRoundTrip, GreyTiffLoadsAsEqualChannelsAndOpaqueAlpha)
{
    TempFolder folder;
    const auto path = folder.Path() / "grey.tif";
    Write(path, FIT_UINT16, 16, FIF_TIFF);
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    ASSERT_EQ(image.GetBits(), 16);
    // Four 16-bit channels, 8 bytes per pixel: the grey is spread over red, green and blue, with
    // alpha at full 65535.
    std::uint16_t px[4];
    std::memcpy(px, image.Pixel(20, 12), 8);
    // The grey sample equals the fixture's green channel at full 16-bit precision.
    EXPECT_EQ(px[0], FixturePixel(20, 12).g);
    EXPECT_EQ(px[1], px[0]);
    EXPECT_EQ(px[2], px[0]);
    EXPECT_EQ(px[3], 65535);
}

TEST(ImageRoundTrip, ScaleAndDepthFollowTheHost)
{
    TempFolder folder;
    const auto path = folder.Path() / "deep.png";
    Write(path, FIT_RGBA16, 64, FIF_PNG);
    AppTestHost host;
    host.AddFile(path.string());
    host.AddFile("other.png");
    Image image(&host);

    image.LoadFile(2, 0.5f, true);  // 2: the first file of the list
    EXPECT_EQ(image.GetBits(), 8);
    // At scale 0.5 the loaded rectangle is half the fixture's size in each direction, and bounds
    // and rectangle coincide.
    EXPECT_EQ(image.GetRect(), (QV::Host::App::Rect{0, 0, kFixtureWidth / 2, kFixtureHeight / 2}));
    EXPECT_EQ(image.GetBounds(), image.GetRect());
    EXPECT_EQ(image.GetScale(), 0.5f);
    EXPECT_TRUE(image.HasAlpha());
    EXPECT_GT(image.Pixel(0, 0)[0], 200);

    host.SetPreviewMode(true);  // previews are 8-bit even at full size
    image.LoadFile(1, 1.0f, true);
    EXPECT_EQ(image.GetBits(), 8);
    host.SetPreviewMode(false);
    // When high bit depths are not kept, the 16-bit file loads as 8-bit; keeping them restores 16.
    host.keepHighBitDepth = false;
    image.LoadFile(1, 1.0f, true);
    EXPECT_EQ(image.GetBits(), 8);
    host.keepHighBitDepth = true;
    image.LoadFile(1, 1.0f, true);
    EXPECT_EQ(image.GetBits(), 16);

    Image header(&host);
    // With the last argument false, only the size and depth come back. Origin is null, so no
    // pixels were loaded.
    header.LoadFile(1, 1.0f, false);
    EXPECT_EQ(header.GetRect(), (QV::Host::App::Rect{0, 0, kFixtureWidth, kFixtureHeight}));
    EXPECT_EQ(header.Origin(), nullptr);
    EXPECT_EQ(header.GetBits(), 16);
}

TEST(ImageRoundTrip, HeaderReadGivesTheHostItsRectangle)
{
    TempFolder folder;
    const auto path = folder.Path() / "rect.bmp";
    Write(path, FIT_BITMAP, 24, FIF_BMP);
    AppTestHost host;
    host.AddFile("missing.png");
    host.AddFile(path.string());
    host.InitParameterSets();
    // The first listed file does not exist. After InitParameterSets the host's rectangle is empty,
    // and selecting the second file gives the fixture's size.
    EXPECT_EQ(host.GetImageRect(), QV::Host::App::Rect{});  // unreadable: empty, no exception
    host.SelectFile(1);
    EXPECT_EQ(host.GetImageRect(), (QV::Host::App::Rect{0, 0, kFixtureWidth, kFixtureHeight}));
}

TEST(ImageRoundTrip, LettingThePictureGoWhileSavingWritesTheSameFile)
{
    // The final render lets its picture go once the file's copy is made: the
    // file must be the one SaveFile writes, a palette with a transparent
    // entry included (its quantisation reads the picture after the copy).
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"jpeg.jpg", [](const auto& p) { SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_JPEG, p); }},
        {"png with alpha.png", [](const auto& p) { SaveBitmap(MakeFixture(FIT_BITMAP, 32).get(), FIF_PNG, p); }},
        {"16-bit.tif", [](const auto& p) { SaveBitmap(MakeFixture(FIT_RGB16, 48).get(), FIF_TIFF, p); }},
        {"cut out.gif", [](const auto& p) { SavePaletteWithClearGround(FIF_GIF, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto kept = folder.Path() / ("kept " + std::string(c.name));
        const auto released = folder.Path() / ("released " + std::string(c.name));
        c.make(kept);
        c.make(released);
        // Both copies are made the same way and checked equal first, so any later difference comes
        // from the two ways of saving.
        ASSERT_EQ(ReadAll(kept), ReadAll(released));
        AppTestHost host;
        host.AddFile(kept.string());
        host.AddFile(released.string());
        Image keeping(&host);
        // Load numbers 2 and 3 pick the first and second listed files. SelectFile makes the same
        // file current before each save.
        keeping.LoadFile(2, 1.0f, true);
        host.SelectFile(0);
        keeping.SaveFile();
        EXPECT_FALSE(keeping.GetRect().Empty());
        Image letting(&host);
        letting.LoadFile(3, 1.0f, true);
        host.SelectFile(1);
        // SaveFileAndRelease writes the file and gives the picture up: afterwards the rectangle is
        // empty and no pixel origin is left.
        letting.SaveFileAndRelease();
        EXPECT_TRUE(letting.GetRect().Empty());
        EXPECT_EQ(letting.Origin(), nullptr);
        // Both files must be byte-for-byte the same.
        EXPECT_EQ(ReadAll(kept), ReadAll(released));
    }
}

// A grey picture of 16-bit or floating-point samples saved unchanged, where
// the host keeps such depths, comes back sample for sample: FreeImage's
// own conversion to grey weighs the three channels in floating point and
// takes some levels one lower.
TEST(ImageRoundTrip, DeepGreyComesBackSampleForSample)
{
    constexpr int kWidth = 64, kHeight = 32;
    for (const FREE_IMAGE_TYPE type : {FIT_UINT16, FIT_FLOAT}) {
        const bool floating = type == FIT_FLOAT;
        SCOPED_TRACE(floating ? "floating point" : "16 bits");
        TempFolder folder;
        const auto path = folder.Path() / "deep grey.tif";
        {
            // The bits per pixel must match the type: 16 for FIT_UINT16 and 32 for FIT_FLOAT.
            Bitmap grey(FreeImage_AllocateT(type, kWidth, kHeight, floating ? 32 : 16));
            ASSERT_TRUE(grey);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // A ramp over the 2048 samples. The 16-bit values i*31+7 run from 7 to
                    // 2047*31+7 = 63464, below 65535. The floats run from 0 to 1 as i/2047.
                    const int i = y * kWidth + x;
                    unsigned char* line = FreeImage_GetScanLine(grey.get(), y);
                    if (floating)
                        reinterpret_cast<float*>(line)[x] = float(i) / float(kWidth * kHeight - 1);
                    else
                        reinterpret_cast<std::uint16_t*>(line)[x] = std::uint16_t(i * 31 + 7);
                }
            SaveBitmap(grey.get(), FIF_TIFF, path);
        }
        // The expected samples are FreeImage's own read of the file, so only the application's
        // load and save are under test.
        Bitmap before = LoadBitmap(path);

        AppTestHost host;
        host.AddFile(path.string());
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        ASSERT_EQ(image.GetBits(), floating ? 32 : 16);
        ASSERT_NO_THROW(image.SaveFile());
        Bitmap after = LoadBitmap(path);
        ASSERT_TRUE(after);
        ASSERT_EQ(FreeImage_GetImageType(after.get()), type);
        int wrong = 0;
        // Only bytes*kWidth bytes of each row are compared: the samples themselves, not any
        // padding at the end of a scan line.
        const std::size_t bytes = floating ? 4 : 2;
        for (int y = 0; y < kHeight; ++y)
            wrong += std::memcmp(FreeImage_GetScanLine(before.get(), y), FreeImage_GetScanLine(after.get(), y),
                                 bytes * kWidth) != 0;
        EXPECT_EQ(wrong, 0) << "rows whose samples changed";
    }
}
