// Valid files as other programs write them, which FreeImage's readers refuse
// as they are: bitmaps with the newer information headers (ImageMagick's
// default, GIMP with colour-space information) and WebP animations followed
// by a still copy of their first frame (ImageMagick). They open, and come
// back as they went in (a bitmap with its embedded profile) or are named
// before anything is written.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "tests/host/app/TestAppHost.h"
#include "host/app/BatchCheck.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

const char* const kAdobeRgb = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

std::uint64_t LeAt(const std::string& bytes, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

enum class Profile { None, Embedded, Linked };

// A bitmap FreeImage wrote (40-byte header, bit-field masks after it) as a
// writer with a newer header of `infoSize` bytes writes it: the masks inside
// the header, the alpha mask given, the colour space sRGB or a profile
// (embedded after the pixels, or linked by a path).
std::string WithNewerHeader(const std::string& older, std::uint32_t infoSize, std::uint32_t alphaMask,
                            Profile profile, const std::string& profileBytes)
{
    const bool bitFields = LeAt(older, 30, 4) == 3;
    const std::size_t rest = 54 + (bitFields ? 12 : 0);
    std::string info = older.substr(14, 40);
    info.replace(0, 4, Le(infoSize, 4));
    info += bitFields ? older.substr(54, 12) : std::string(12, '\0');
    info += Le(alphaMask, 4);
    const std::uint32_t colourSpace = profile == Profile::Embedded ? 0x4D424544 :  // "MBED"
                                      profile == Profile::Linked   ? 0x4C494E4B :  // "LINK"
                                                                     0x73524742;   // "sRGB"
    info += Le(colourSpace, 4) + std::string(48, '\0');  // end points and gamma
    const std::string data = older.substr(rest);
    if (infoSize == 124) {
        // Intent, then where the profile is, counted from this header.
        const std::uint64_t at = profile == Profile::None ? 0 : infoSize + data.size();
        info += Le(4, 4) + Le(at, 4) + Le(profile == Profile::None ? 0 : profileBytes.size(), 4) + Le(0, 4);
    }
    info.resize(infoSize, '\0');
    const std::uint64_t pixels = LeAt(older, 10, 4) - rest + 14 + infoSize;
    std::string file = "BM" + Le(0, 4) + Le(0, 4) + Le(pixels, 4) + info + data;
    if (infoSize == 124 && profile != Profile::None)
        file += profileBytes;
    file.replace(2, 4, Le(file.size(), 4));
    return file;
}

std::string BmpOf(const std::filesystem::path& scratch, FIBITMAP* bitmap)
{
    SaveBitmap(bitmap, FIF_BMP, scratch);
    return ReadAll(scratch);
}

struct Loaded {
    std::string pixels;  // RGBA rows, top first
    std::int64_t width = 0, height = 0;
    bool alpha = false;
    std::vector<unsigned char> profile;
};

Loaded Load(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    Loaded out;
    out.width = image.Width();
    out.height = image.Height();
    out.alpha = image.HasAlpha();
    for (std::int64_t y = 0; y < image.Height(); ++y)
        out.pixels.append(reinterpret_cast<const char*>(image.Row(y)), std::size_t(image.Width() * 4));
    out.profile = host.GetColorProfileBytes();
    return out;
}

// The host hands its profile out as Little CMS writes it.
std::vector<unsigned char> AsLittleCmsWritesIt(const std::string& profile)
{
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!opened)
        return {};
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(opened, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(opened, bytes.data(), &size);
    cmsCloseProfile(opened);
    return bytes;
}

// Loads the file as the render does, turns every colour and writes it back.
void RenderInverted(const std::filesystem::path& path)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    for (std::int64_t y = 0; y < image.Height(); ++y)
        for (std::int64_t x = 0; x < image.Width() * 4; ++x)
            if (x % 4 != 3)
                image.Row(y)[x] = static_cast<unsigned char>(255 - image.Row(y)[x]);
    image.SaveFile();
}

}  // namespace

TEST(OtherWritersFiles, BitmapsWithNewerHeadersOpenAsTheirOlderTwinAndComeBackAsBitmaps)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch.bmp";
    const Bitmap rgb = MakeFixture(FIT_BITMAP, 24);
    const Bitmap rgba = MakeFixture(FIT_BITMAP, 32);
    const Bitmap palette(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 256));
    const Bitmap nibbles(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, 16));
    const Bitmap fourBits(FreeImage_ConvertTo4Bits(nibbles.get()));
    const Bitmap rgb565(FreeImage_ConvertTo16Bits565(rgb.get()));
    const std::string adobe = ReadAll(kAdobeRgb);
    ASSERT_FALSE(adobe.empty());

    struct Case {
        const char* name;
        std::string older;  // what FreeImage writes and reads
        std::uint32_t infoSize, alphaMask;
        Profile profile;
        bool writtenBack = true;
    };
    // FreeImage writes 32 bits a pixel plainly; ImageMagick writes them as
    // bit fields with an alpha mask.
    std::string rgbaFields = BmpOf(scratch, rgba.get());
    rgbaFields = rgbaFields.substr(0, 30) + Le(3, 4) + rgbaFields.substr(34, 20) + Le(0x00FF0000, 4) +
                 Le(0x0000FF00, 4) + Le(0x000000FF, 4) + rgbaFields.substr(54);
    rgbaFields.replace(10, 4, Le(LeAt(rgbaFields, 10, 4) + 12, 4));
    const Case cases[] = {
        {"24 bits, V4", BmpOf(scratch, rgb.get()), 108, 0, Profile::None},
        {"24 bits, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::None},
        {"24 bits, 56 bytes", BmpOf(scratch, rgb.get()), 56, 0, Profile::None},
        {"32 bits with alpha as bit fields, V5", rgbaFields, 124, 0xFF000000, Profile::None},
        {"16 bits 5-6-5, V5", BmpOf(scratch, rgb565.get()), 124, 0, Profile::None},
        {"16 bits 5-6-5, V4", BmpOf(scratch, rgb565.get()), 108, 0, Profile::None},
        {"8-bit palette, V5", BmpOf(scratch, palette.get()), 124, 0, Profile::None},
        // (Low-bit palettes come back in their own way: read only here.)
        {"4-bit palette, V5", BmpOf(scratch, fourBits.get()), 124, 0, Profile::None, false},
        {"embedded profile, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::Embedded},
        // The path is never opened: the picture is read as one without.
        {"linked profile, V5", BmpOf(scratch, rgb.get()), 124, 0, Profile::Linked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto older = folder / "older.bmp";
        WriteAll(older, c.older);
        const Loaded expected = Load(older);
        ASSERT_EQ(expected.width, kFixtureWidth);

        const auto newer = folder / "newer.bmp";
        const std::string linked = std::string(kAdobeRgb) + '\0';
        const std::string bytes = WithNewerHeader(c.older, c.infoSize, c.alphaMask, c.profile,
                                                  c.profile == Profile::Linked ? linked : adobe);
        WriteAll(newer, bytes);
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(newer));
        EXPECT_EQ(loaded.width, expected.width);
        EXPECT_EQ(loaded.height, expected.height);
        EXPECT_EQ(loaded.alpha, expected.alpha);
        EXPECT_TRUE(loaded.pixels == expected.pixels) << "the pixels differ from the older header's";
        if (c.profile == Profile::Embedded)
            EXPECT_TRUE(loaded.profile == AsLittleCmsWritesIt(adobe)) << loaded.profile.size() << " bytes";
        else
            EXPECT_TRUE(loaded.profile.empty());

        // The header alone, as the viewer and the check before a batch read it.
        AppTestHost host;
        host.AddFile(newer.string());
        Image info(&host);
        ASSERT_NO_THROW(info.LoadFile(1, 1.0f, false));
        EXPECT_EQ(info.Width(), kFixtureWidth);
        EXPECT_EQ(QV::Host::App::WriteBackProblem(newer.string(), 8), "");
        if (!c.writtenBack)
            continue;

        // What FreeImage writes back opens again, with the rendered pixels.
        ASSERT_NO_THROW(RenderInverted(newer));
        EXPECT_EQ(ReadAll(newer).substr(0, 2), "BM");
        Loaded again;
        ASSERT_NO_THROW(again = Load(newer));
        ASSERT_EQ(again.pixels.size(), expected.pixels.size());
        // An embedded profile comes back with it, in a V5 header.
        EXPECT_TRUE(again.profile == loaded.profile) << again.profile.size() << " bytes";
        if (c.profile == Profile::Embedded) {
            EXPECT_EQ(LeAt(ReadAll(newer), 14, 4), 124u);
        }
        std::size_t inverted = 0;
        for (std::size_t i = 0; i < again.pixels.size(); ++i)
            if (i % 4 != 3 && static_cast<unsigned char>(again.pixels[i]) ==
                                  255 - static_cast<unsigned char>(expected.pixels[i]))
                ++inverted;
        // A palette may come back quantised; most samples are exact.
        EXPECT_GT(inverted, again.pixels.size() * 3 / 4 * 9 / 10);
    }
}

TEST(OtherWritersFiles, AnAnimatedWebpIsNamedForItsFramesAsAnAnimatedPngIs)
{
    TempFolder folder;
    const std::filesystem::path scratch = folder / "scratch";
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_WEBP, scratch, WEBP_LOSSLESS);
    const std::string still = ReadAll(scratch);
    SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, scratch);
    const std::string png = ReadAll(scratch);

    // Two frames of the still picture's bitstream, then, as ImageMagick
    // writes it, a still copy after the container.
    std::string frames;
    for (int i = 0; i < 2; ++i) {
        const std::string frame = Le(0, 3) + Le(0, 3) + Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) +
                                  Le(100, 3) + std::string(1, '\0') + still.substr(12);
        frames += "ANMF" + Le(frame.size(), 4) + frame + (frame.size() % 2 ? std::string(1, '\0') : "");
    }
    const std::string body = "WEBP" + ("VP8X" + Le(10, 4) + std::string{0x02, 0, 0, 0} +
                                       Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3)) +
                             ("ANIM" + Le(6, 4) + Le(0xFFFFFFFF, 4) + Le(0, 2)) + frames;
    const std::string animation = "RIFF" + Le(body.size(), 4) + body;
    const std::string apng = png.substr(0, 33) + PngChunk("acTL" + Be(2, 4) + Be(0, 4)) + png.substr(33);

    const std::pair<const char*, std::string> cases[] = {
        {"animation.webp", animation + still},
        {"animation.png", apng},
    };
    std::vector<std::string> said;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        WriteAll(path, bytes);
        // Its first frame is shown.
        Loaded first;
        ASSERT_NO_THROW(first = Load(path));
        EXPECT_EQ(first.width, kFixtureWidth);
        // OK names it before anything is written.
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].problem.find("it holds 2 pages, frames or layers"), std::string::npos)
            << checks[0].problem;
        said.push_back(checks[0].problem.substr(checks[0].problem.find(name) + std::strlen(name)));
    }
    EXPECT_EQ(said[0], said[1]);
}

// Run-length bitmaps (ImageMagick's -compress RLE), which FreeImage refuses
// as damaged: every pixel reads as its table entry (entry 0 where only a
// delta passes), the check before a batch passes them, and they come back as
// bitmaps with a colour table: 8 bits run-length coded again, with the
// sizes in the header that the coding gives; 4 bits uncompressed (FreeImage
// runs no 4-bit bitmap).
TEST(OtherWritersFiles, RunLengthBitmapsOpenAndComeBackWithTheirColours)
{
    TempFolder folder;
    struct Case {
        const char* name;
        RunLengthBmp bmp;
    };
    std::vector<Case> cases = {{"RLE8", MakeRunLengthBmp(8)}, {"RLE4", MakeRunLengthBmp(4)}};
    for (int bpp : {8, 4}) {
        // Without the end-of-bitmap code after the last row's runs.
        RunLengthBmp open = MakeRunLengthBmp(bpp);
        open.bytes.erase(open.endOfBitmap);
        open.bytes.replace(2, 4, Le(open.bytes.size(), 4));
        cases.push_back({bpp == 8 ? "RLE8 without an end code" : "RLE4 without an end code", open});
    }
    RunLengthBmp newer = MakeRunLengthBmp(8);
    newer.bytes = WithNewerHeader(newer.bytes, 124, 0, Profile::None, "");
    cases.push_back({"RLE8, V5 header", newer});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "runs.bmp";
        WriteAll(path, c.bmp.bytes);
        const int bpp = int(LeAt(c.bmp.bytes, 28, 2));
        auto expected = [&](bool inverted) {
            std::string pixels;
            for (const auto& row : c.bmp.entries)
                for (int entry : row)
                    for (int k = 0; k < 4; ++k) {
                        const int v = k == 3 ? 255 : c.bmp.colours[std::size_t(entry)][std::size_t(k)];
                        pixels += char(inverted && k < 3 ? 255 - v : v);
                    }
            return pixels;
        };
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(path));
        EXPECT_EQ(loaded.width, c.bmp.width);
        EXPECT_EQ(loaded.height, c.bmp.height);
        EXPECT_TRUE(loaded.pixels == expected(false)) << "the pixels differ from their table entries";

        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].problem, "");

        ASSERT_NO_THROW(RenderInverted(path));
        const std::string written = ReadAll(path);
        ASSERT_EQ(written.substr(0, 2), "BM");
        EXPECT_EQ(LeAt(written, 14, 4), 40u);
        EXPECT_EQ(LeAt(written, 28, 2), std::uint64_t(bpp)) << "bits a pixel";
        EXPECT_EQ(LeAt(written, 30, 4), bpp == 8 ? 1u : 0u) << "compression";
        EXPECT_EQ(LeAt(written, 2, 4), written.size()) << "the file size its header gives";
        if (bpp == 8) {
            EXPECT_EQ(LeAt(written, 34, 4), written.size() - LeAt(written, 10, 4)) << "the coded data's size";
        }
        // Every colour of the picture is an entry of the written table.
        const std::uint64_t used = LeAt(written, 46, 4), entries = used ? used : 1u << bpp;
        for (const auto& colour : c.bmp.colours) {
            bool found = false;
            for (std::uint64_t i = 0; i < entries; ++i) {
                const std::size_t at = std::size_t(54 + 4 * i);
                found = found || (static_cast<unsigned char>(written[at + 2]) == 255 - colour[0] &&
                                  static_cast<unsigned char>(written[at + 1]) == 255 - colour[1] &&
                                  static_cast<unsigned char>(written[at]) == 255 - colour[2]);
            }
            EXPECT_TRUE(found) << "colour " << colour[0] << " " << colour[1] << " " << colour[2];
        }
        Loaded again;
        ASSERT_NO_THROW(again = Load(path));
        EXPECT_TRUE(again.pixels == expected(true)) << "the written pixels differ";
    }
}

// A few bytes of runs that end the bitmap early claim a picture of any size:
// one whose runs leave more pixels unpainted than they paint, and more than
// 2048 x 2048 of them, is refused from its codes, before anything of its
// size is allocated; a sprite-like picture up to that size still opens.
TEST(OtherWritersFiles, RunLengthBitmapsThatPaintTooLittleOfTheirSizeAreRefused)
{
    TempFolder folder;
    const RunLengthBmp rle8 = MakeRunLengthBmp(8), rle4 = MakeRunLengthBmp(4);
    auto resized = [](std::string bytes, std::uint32_t width, std::uint32_t height) {
        for (int i = 0; i < 4; ++i) {
            bytes[std::size_t(18 + i)] = char((width >> (8 * i)) & 0xFF);
            bytes[std::size_t(22 + i)] = char((height >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"RLE8 claiming 30000 x 30000", resized(rle8.bytes, 30000, 30000), true},
        {"RLE4 claiming 30000 x 30000", resized(rle4.bytes, 30000, 30000), true},
        {"RLE8 claiming 2049 x 2048", resized(rle8.bytes, 2049, 2048), true},
        {"RLE8 claiming 2048 x 2048", resized(rle8.bytes, 2048, 2048), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "sparse.bmp";
        WriteAll(path, c.bytes);
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        if (!c.refused) {
            EXPECT_EQ(checks[0].problem, "");
            EXPECT_NO_THROW(Load(path));
            continue;
        }
        EXPECT_NE(checks[0].problem.find("but its runs paint only"), std::string::npos) << checks[0].problem;
        try {
            Load(path);
            ADD_FAILURE() << "loaded";
        } catch (const QV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("but its runs paint only"), std::string::npos) << e.what();
        }
    }
}

// A run-length bitmap whose runs stop before its last row, or whose colour
// table is cut short, is refused saying so, in the viewer and by the check
// before a batch.
TEST(OtherWritersFiles, RunLengthBitmapsCutShortAreRefused)
{
    TempFolder folder;
    const RunLengthBmp rle8 = MakeRunLengthBmp(8), rle4 = MakeRunLengthBmp(4);
    const std::pair<const char*, std::string> cases[] = {
        {"RLE8 cut inside the last row's run", rle8.bytes.substr(0, rle8.lastRow + 1)},
        {"RLE8 without its last row", rle8.bytes.substr(0, rle8.lastRow)},
        {"RLE4 without its last row", rle4.bytes.substr(0, rle4.lastRow)},
        {"RLE4 cut inside an absolute run", rle4.bytes.substr(0, rle4.bytes.size() - 10)},
        {"colour table cut short", rle8.bytes.substr(0, 14 + 40 + 10)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = folder / "cut.bmp";
        WriteAll(path, bytes);
        try {
            Load(path);
            ADD_FAILURE() << "loaded";
        } catch (const QV::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
        }
        AppTestHost host;
        host.AddFile(path.string());
        const auto checks = QV::Host::App::CheckBatchFiles(host);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].problem.find("cut short"), std::string::npos) << checks[0].problem;
    }
}
