// TIFFs as ImageMagick, GraphicsMagick and vips write them by default, made
// by those programs at test time: Lab of every depth they write, and alpha
// as an extra sample of unspecified meaning (GraphicsMagick's every alpha).
// Each is read as those programs read it, or refused naming its layout, and
// comes back with what it carried: Lab as RGB in the working profile, alpha
// as alpha.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/app/Image.h"
#include "host/files/WorkingProfile.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// Odd sizes, so that no row fills a whole number of words.
constexpr int kWidth = 67, kHeight = 41;

// A picture running through the colour cube, with alpha of every level.
void WriteSource(const std::filesystem::path& path, bool withAlpha)
{
    QV::Host::Files::Bitmap bitmap(FreeImage_Allocate(kWidth, kHeight, withAlpha ? 32 : 24));
    ASSERT_TRUE(bitmap);
    const int step = withAlpha ? 4 : 3;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = line + x * step;
            p[FI_RGBA_RED] = BYTE(x * 255 / (kWidth - 1));
            p[FI_RGBA_GREEN] = BYTE(y * 255 / (kHeight - 1));
            p[FI_RGBA_BLUE] = BYTE((x * 7 + y * 13) % 256);
            if (withAlpha)
                p[FI_RGBA_ALPHA] = BYTE((x * 5 + y * 3) % 256);
        }
    }
    SaveBitmap(bitmap.get(), FIF_PNG, path);
}

// 8-bit RGBA samples, top row first.
using Rgba8 = std::vector<int>;

Rgba8 ReadRaw(const std::filesystem::path& raw)
{
    const std::string bytes = ReadAll(raw);
    Rgba8 out;
    for (char c : bytes)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// What ImageMagick reads, as 8-bit sRGB.
Rgba8 MagickReads(const std::filesystem::path& file)
{
    const auto raw = file.parent_path() / "magick.raw";
    std::filesystem::remove(raw);
    EXPECT_TRUE(Shell("convert '" + file.string() + "' -colorspace sRGB -depth 8 'rgba:" + raw.string() + "'"));
    return ReadRaw(raw);
}

// What vips reads, as 8-bit sRGB (through a PNG it writes).
Rgba8 VipsReads(const std::filesystem::path& file)
{
    const auto png = file.parent_path() / "vips.png";
    std::filesystem::remove(png);
    EXPECT_TRUE(Shell("vips colourspace '" + file.string() + "' '" + png.string() + "' srgb"));
    return MagickReads(png);
}

// What the viewer loads, as 8-bit RGBA.
Rgba8 ProgramReads(const std::filesystem::path& file)
{
    const Loaded loaded = Load(file);
    Rgba8 out;
    const std::size_t samples = std::size_t(loaded.width * loaded.height * 4);
    for (std::size_t i = 0; i < samples; ++i) {
        if (loaded.bits == 8) {
            out.push_back(static_cast<unsigned char>(loaded.pixels[i]));
        } else {
            std::uint16_t v;
            std::memcpy(&v, loaded.pixels.data() + i * 2, 2);
            out.push_back(int((v * 255u + 32767u) / 65535u));
        }
    }
    return out;
}

// Loaded and written back as the program renders (8 bits a sample), with
// no change to the picture.
void WriteBack(const std::filesystem::path& file)
{
    AppTestHost host;
    host.keepHighBitDepth = false;
    host.AddFile(file.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    image.SaveFile();
}

std::string LoadFailure(const std::filesystem::path& file)
{
    try {
        Load(file);
    } catch (const QV::Exception& e) {
        return e.what();
    }
    return "";
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// The tags of a written TIFF that say what its samples are.
struct WrittenTags {
    std::uint16_t photometric = 0, samples = 0;
    std::vector<std::uint16_t> extras;
    std::string profile;
};

WrittenTags TagsOf(const std::filesystem::path& file)
{
    WrittenTags tags;
    const TiffFile t(TIFFOpen(file.c_str(), "r"));
    if (!t)
        return tags;
    std::uint16_t count = 0, *extras = nullptr;
    std::uint32_t size = 0;
    void* profile = nullptr;
    TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &tags.photometric);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
    if (TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &count, &extras))
        tags.extras.assign(extras, extras + count);
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &size, &profile) && profile)
        tags.profile.assign(static_cast<const char*>(profile), size);
    return tags;
}

struct Spread {
    double mean = 0, max = 0;
};

// The differences of the colour samples of `a` and `b` (alpha left out).
Spread ColourDifference(const Rgba8& a, const Rgba8& b)
{
    Spread s;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) {
            const double d = std::abs(a[i] - b[i]);
            s.mean += d;
            s.max = std::max(s.max, d);
        }
    s.mean /= double(a.size()) * 3 / 4;
    return s;
}

// How far the colour samples of `ours` lie outside the span of the
// readers' samples.
Spread OutsideReaders(const Rgba8& ours, const std::vector<Rgba8>& readers)
{
    Spread s;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (i % 4 == 3)
            continue;
        int low = 255, high = 0;
        for (const Rgba8& r : readers)
            low = std::min(low, r[i]), high = std::max(high, r[i]);
        const double d = std::max({0, low - ours[i], ours[i] - high});
        s.mean += d;
        s.max = std::max(s.max, d);
    }
    s.mean /= double(ours.size()) * 3 / 4;
    return s;
}

int AlphaDifference(const Rgba8& a, const Rgba8& b)
{
    int worst = 0;
    for (std::size_t i = 3; i < a.size(); i += 4)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct Writer {
    std::string name;
    std::string command;  // {in} and {out} stand for the source and the TIFF
    bool alpha = false;
    bool magickReadsIt = true;  // ImageMagick 6.9 reads floating-point Lab as white throughout
};

std::string Filled(std::string command, const std::filesystem::path& in, const std::filesystem::path& out)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", "'" + in.string() + "'"},
                              std::pair<std::string, std::string>{"{out}", "'" + out.string() + "'"}})
        for (std::size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), value);
    return command;
}

// A CIELab TIFF's twin in ICCLab: the same colours, of the same white, a
// and b stored with an offset of half their range instead of signed.
void WriteIccLabTwin(const std::filesystem::path& cieLab, const std::filesystem::path& out)
{
    const TiffFile in(TIFFOpen(cieLab.c_str(), "r"));
    ASSERT_TRUE(in);
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 8, samples = 3, count = 0, *extras = nullptr;
    TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    const TiffFile t(TIFFOpen(out.c_str(), "w"));
    ASSERT_TRUE(t);
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_ICCLAB);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (TIFFGetField(in.get(), TIFFTAG_EXTRASAMPLES, &count, &extras))
        TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, count, extras);
    if (float* white = nullptr; TIFFGetField(in.get(), TIFFTAG_WHITEPOINT, &white) && white)
        TIFFSetField(t.get(), TIFFTAG_WHITEPOINT, white);
    std::vector<unsigned char> line(std::size_t(TIFFScanlineSize(in.get())));
    for (std::uint32_t y = 0; y < height; ++y) {
        ASSERT_GE(TIFFReadScanline(in.get(), line.data(), y, 0), 0);
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 1; c <= 2; ++c) {
                const std::size_t i = std::size_t(x) * samples + std::size_t(c);
                if (bits == 8) {
                    line[i] = static_cast<unsigned char>(line[i] + 128);  // two's complement to offset
                } else {
                    std::uint16_t v;
                    std::memcpy(&v, line.data() + i * 2, 2);
                    v = static_cast<std::uint16_t>(v + 32768);
                    std::memcpy(line.data() + i * 2, &v, 2);
                }
            }
        ASSERT_GE(TIFFWriteScanline(t.get(), line.data(), y, 0), 0);
    }
}

}  // namespace

// Read as ImageMagick and vips read them (both convert from a D65 white),
// within the span of the two or no further from it than they lie apart
// (some 60 levels on saturated 8-bit colours), and written back as RGB in
// the working profile, alpha kept; an ICCLab twin reads as its CIELab
// original. The differences measured are printed.
TEST(TiffFromWriters, LabIsReadAsImageMagickAndVipsReadItAndComesBackAsRgb)
{
    ASSERT_TRUE(Shell("command -v convert >/dev/null && command -v vips >/dev/null"))
        << "ImageMagick and vips (imagemagick, libvips-tools) make this test's files";
    TempFolder folder;
    const auto opaque = folder.Path() / "opaque.png", transparent = folder.Path() / "transparent.png";
    WriteSource(opaque, false);
    WriteSource(transparent, true);
    const std::vector<Writer> writers = {
        {"ImageMagick 8-bit", "convert {in} -colorspace Lab -depth 8 {out}", false},
        {"ImageMagick 16-bit", "convert {in} -colorspace Lab -depth 16 {out}", false},
        {"ImageMagick 8-bit with alpha", "convert {in} -colorspace Lab -depth 8 {out}", true},
        {"ImageMagick 16-bit with alpha", "convert {in} -colorspace Lab -depth 16 {out}", true},
        {"vips floating point", "vips colourspace {in} {out} lab", false, false},
        {"vips signed 16-bit", "vips colourspace {in} {out} labs", false},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const auto file = folder.Path() / "lab.tif", icc = folder.Path() / "icclab.tif";
        ASSERT_TRUE(Shell(Filled(w.command, w.alpha ? transparent : opaque, file)));
        std::vector<Rgba8> readers = {VipsReads(file)};
        if (w.magickReadsIt)
            readers.push_back(MagickReads(file));
        const Rgba8 ours = ProgramReads(file);
        ASSERT_EQ(ours.size(), std::size_t(kWidth * kHeight * 4));
        for (const Rgba8& r : readers)
            ASSERT_EQ(r.size(), ours.size());
        const Spread vips = ColourDifference(ours, readers[0]);
        std::printf("%s: from vips mean %.2f max %.0f", w.name.c_str(), vips.mean, vips.max);
        if (w.magickReadsIt) {
            const Spread magick = ColourDifference(ours, readers[1]), apart = ColourDifference(readers[0], readers[1]);
            std::printf(", from ImageMagick mean %.2f max %.0f; the two apart mean %.2f max %.0f", magick.mean,
                        magick.max, apart.mean, apart.max);
        }
        std::printf("\n");
        // Within the span of the readers, but where they themselves lie
        // further apart (8-bit Lab near the gamut's edge, where a unit of a
        // or b moves a sample by tens of levels and each rounds its own way).
        const Spread outside = OutsideReaders(ours, readers);
        std::printf("%s: outside the readers mean %.2f max %.0f\n", w.name.c_str(), outside.mean, outside.max);
        const double apart = readers.size() > 1 ? ColourDifference(readers[0], readers[1]).max : 0.0;
        EXPECT_LE(outside.max, std::max(3.0, apart));
        EXPECT_LE(outside.mean, 1.0);
        // vips misreads the alpha of 8-bit Lab; ImageMagick reads it as stored.
        if (w.alpha) {
            EXPECT_EQ(AlphaDifference(ours, readers.back()), 0);
        }

        if (w.command.find("convert") == 0) {
            WriteIccLabTwin(file, icc);
            EXPECT_EQ(ProgramReads(icc), ours);
        }

        WriteBack(file);
        const WrittenTags tags = TagsOf(file);
        EXPECT_EQ(tags.photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(tags.samples, w.alpha ? 4 : 3);
        if (w.alpha) {
            EXPECT_EQ(tags.extras, std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA});
        }
        const std::vector<unsigned char>& working = QV::Host::Files::WorkingProfileBytes();
        EXPECT_EQ(tags.profile, std::string(working.begin(), working.end()));
        const Rgba8 written = MagickReads(file);
        ASSERT_EQ(written.size(), ours.size());
        EXPECT_LE(ColourDifference(written, ours).max, 1.0);
        EXPECT_EQ(AlphaDifference(written, ours), 0);
    }
}

// vips writes the alpha of signed and floating-point Lab from 0 to 255,
// which ImageMagick reads as a fraction of the type's range: refused.
TEST(TiffFromWriters, LabWhoseAlphaHasNoAgreedScaleIsRefusedNamingIt)
{
    ASSERT_TRUE(Shell("command -v vips >/dev/null")) << "vips (libvips-tools) makes this test's files";
    TempFolder folder;
    const auto source = folder.Path() / "transparent.png";
    WriteSource(source, true);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"labs", "a 16-bit signed-integer CIELab TIFF with extra channels"},
        {"lab", "a 32-bit floating-point CIELab TIFF with extra channels"},
    };
    for (const auto& [space, layout] : cases) {
        SCOPED_TRACE(space);
        const auto file = folder.Path() / (space + ".tif");
        ASSERT_TRUE(Shell("vips colourspace '" + source.string() + "' '" + file.string() + "' " + space));
        const std::string says = "The picture \"" + file.string() + "\" could not be loaded: it is " + layout +
                                 ", which this program does not read.";
        EXPECT_EQ(LoadFailure(file), says);
        EXPECT_EQ(CheckSays(file), says);
    }
}

// GraphicsMagick 1.3 writes every alpha as an extra sample of unspecified
// meaning (grey + alpha as a palette with it, unless told grey), and
// ImageMagick so when told: read as alpha, as both (and vips) read it, and
// written back as unassociated alpha, which they read the same.
TEST(TiffFromWriters, AlphaOfUnspecifiedMeaningIsReadAsAlphaAndComesBackAsAlpha)
{
    ASSERT_TRUE(Shell("command -v convert >/dev/null && command -v gm >/dev/null"))
        << "ImageMagick and GraphicsMagick (imagemagick, graphicsmagick) make this test's files";
    TempFolder folder;
    const auto rgba = folder.Path() / "rgba.png", greyAlpha = folder.Path() / "grey-alpha.png";
    WriteSource(rgba, true);
    WriteGreyAlphaPng(greyAlpha);
    struct Case {
        std::string name, command;
        bool grey;
        std::uint16_t photometric;  // as the writer stores it
        int tolerance;              // CMYK through FreeImage's conversion, truncated
    };
    const std::vector<Case> cases = {
        {"GraphicsMagick RGBA", "gm convert {in} {out}", false, PHOTOMETRIC_RGB, 1},
        {"GraphicsMagick 16-bit RGBA", "gm convert {in} -depth 16 {out}", false, PHOTOMETRIC_RGB, 1},
        {"GraphicsMagick CMYK + alpha", "gm convert {in} -colorspace CMYK {out}", false, PHOTOMETRIC_SEPARATED, 2},
        {"GraphicsMagick grey + alpha", "gm convert {in} {out}", true, PHOTOMETRIC_PALETTE, 1},
        {"GraphicsMagick grey + alpha as grey", "gm convert {in} -type GrayscaleMatte {out}", true,
         PHOTOMETRIC_MINISBLACK, 1},
        {"ImageMagick RGBA, tiff:alpha=unspecified", "convert {in} -define tiff:alpha=unspecified {out}", false,
         PHOTOMETRIC_RGB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.Path() / "unspecified.tif";
        ASSERT_TRUE(Shell(Filled(c.command, c.grey ? greyAlpha : rgba, file)));
        const WrittenTags made = TagsOf(file);
        ASSERT_EQ(made.photometric, c.photometric);
        ASSERT_EQ(made.extras, std::vector<std::uint16_t>{EXTRASAMPLE_UNSPECIFIED});
        const Rgba8 magick = MagickReads(file), ours = ProgramReads(file);
        ASSERT_EQ(ours.size(), magick.size());
        EXPECT_EQ(AlphaDifference(ours, magick), 0);
        EXPECT_LE(ColourDifference(ours, magick).max, c.tolerance);
        EXPECT_EQ(CheckSays(file), "");

        WriteBack(file);
        const WrittenTags tags = TagsOf(file);
        EXPECT_EQ(tags.extras, std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA});
        EXPECT_EQ(tags.photometric, c.photometric == PHOTOMETRIC_MINISBLACK ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        const Rgba8 written = MagickReads(file);
        ASSERT_EQ(written.size(), ours.size());
        EXPECT_EQ(AlphaDifference(written, ours), 0);
        EXPECT_LE(ColourDifference(written, ours).max, 1.0);
    }
}

// With more than one extra sample, ImageMagick, GraphicsMagick and vips
// take the first for alpha whatever ExtraSamples says of it; where it is of
// unspecified meaning and a later one is marked alpha, the tags and those
// readers disagree, and the file is refused.
TEST(TiffFromWriters, OfSeveralExtraSamplesTheFirstIsAlphaUnlessALaterOneIsMarkedSo)
{
    TempFolder folder;
    const auto file = folder.Path() / "extras.tif";
    auto first = [](int x, int y) { return (x * 37 + y * 11) % 256; };
    struct Case {
        std::vector<std::uint16_t> types;
        bool refused;
    };
    const std::vector<Case> cases = {
        {{EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED}, false},
        {{EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, false},
        {{EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA}, true},
        {{EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_ASSOCALPHA}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.types));
        {
            const TiffFile t(TIFFOpen(file.c_str(), "w"));
            ASSERT_TRUE(t);
            const int samples = 3 + int(c.types.size());
            TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
            TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
            TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t(c.types.size()), c.types.data());
            std::vector<unsigned char> line(std::size_t(kWidth * samples));
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    unsigned char* p = line.data() + x * samples;
                    p[0] = static_cast<unsigned char>(x * 3), p[1] = static_cast<unsigned char>(y * 5), p[2] = 90;
                    p[3] = static_cast<unsigned char>(first(x, y));
                    p[4] = static_cast<unsigned char>(255 - first(x, y));
                }
                ASSERT_GE(TIFFWriteScanline(t.get(), line.data(), std::uint32_t(y), 0), 0);
            }
        }
        if (c.refused) {
            const std::string says = "The picture \"" + file.string() +
                                     "\" could not be loaded: it is an RGB TIFF whose first extra channel is of "
                                     "unspecified meaning and a later one alpha, which this program does not read.";
            EXPECT_EQ(LoadFailure(file), says);
            EXPECT_EQ(CheckSays(file), says);
            continue;
        }
        const Rgba8 ours = ProgramReads(file);
        ASSERT_EQ(ours.size(), std::size_t(kWidth * kHeight * 4));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(ours[std::size_t((y * kWidth + x) * 4 + 3)], first(x, y)) << x << ", " << y;
    }
}
