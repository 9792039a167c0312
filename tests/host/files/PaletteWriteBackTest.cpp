// Palette pictures as ImageMagick and Pillow write them, written back: a GIF
// with a transparent entry keeps exactly its colours and that entry, and a
// still GIF stays still; a PNG's background colour (bKGD) names the same
// colour after a write-back and after a render, where the written palette
// is rebuilt from the pixels; a TIFF palette of the grey ramp stays a
// palette.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/files/TiffReading.h"
#include "host/system/Exception.h"
#include "tests/host/system/TempFolder.h"

using QV::Host::Files::Bitmap;
using namespace ZintraTest;

namespace {

const char* const kPython = "/usr/bin/python3";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// ImageMagick's built-in photograph (a rose, 70 x 46) as a PNG in `folder`.
std::string Photo(const std::filesystem::path& folder)
{
    const std::string path = (folder / "rose.png").string();
    EXPECT_TRUE(Shell("convert rose: " + Quote(path))) << "ImageMagick wrote no photograph";
    return path;
}

// What a GIF says before its first picture: whether it loops (a NETSCAPE2.0
// or ANIMEXTS1.0 block), and its first graphic control extension.
struct GifBlocks {
    bool loops = false;
    bool control = false;
    int delay = -1, disposal = -1;
};

GifBlocks ReadGifBlocks(const std::string& b)
{
    GifBlocks g;
    auto u8 = [&](std::size_t at) { return at < b.size() ? static_cast<unsigned char>(b[at]) : 0u; };
    std::size_t at = 13;
    if (b.size() < 13)
        return g;
    if (u8(10) & 0x80)
        at += 3u * (2u << (u8(10) & 7));
    while (at < b.size() && u8(at) == 0x21) {
        const unsigned label = u8(at + 1);
        at += 2;
        if (label == 0xFF && u8(at) == 11 &&
            (b.compare(at + 1, 11, "NETSCAPE2.0") == 0 || b.compare(at + 1, 11, "ANIMEXTS1.0") == 0))
            g.loops = true;
        if (label == 0xF9 && u8(at) == 4 && !g.control) {
            g.control = true;
            g.disposal = int((u8(at + 1) >> 2) & 7);
            g.delay = int(u8(at + 2) | u8(at + 3) << 8);
        }
        while (at < b.size() && u8(at) != 0)
            at += 1 + u8(at);
        ++at;
    }
    return g;
}

// The palette entries a palette file's pixels use, as FreeImage reads
// them: red, green, blue and whether the entry is transparent; the colour
// of its transparent entry when a pixel uses it.
struct UsedEntries {
    std::set<std::uint32_t> entries;
    bool transparent = false;
    std::uint32_t transparentColour = 0;
};

UsedEntries ReadUsedEntries(const std::filesystem::path& path)
{
    UsedEntries u;
    const Bitmap b = LoadBitmap(path);
    EXPECT_TRUE(b && FreeImage_GetBPP(b.get()) <= 8) << path;
    if (!b || FreeImage_GetBPP(b.get()) > 8)
        return u;
    const RGBQUAD* palette = FreeImage_GetPalette(b.get());
    const BYTE* table = FreeImage_IsTransparent(b.get()) ? FreeImage_GetTransparencyTable(b.get()) : nullptr;
    const unsigned tableSize = table ? FreeImage_GetTransparencyCount(b.get()) : 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(b.get()); ++y)
        for (unsigned x = 0; x < FreeImage_GetWidth(b.get()); ++x) {
            BYTE i = 0;
            FreeImage_GetPixelIndex(b.get(), x, y, &i);
            const std::uint32_t colour = std::uint32_t(palette[i].rgbRed) << 16 |
                                         std::uint32_t(palette[i].rgbGreen) << 8 | palette[i].rgbBlue;
            const bool clear = i < tableSize && table[i] == 0;
            u.entries.insert(colour | (clear ? 1u << 24 : 0u));
            if (clear)
                u.transparent = true, u.transparentColour = colour;
        }
    return u;
}

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}

// A photograph with a transparent corner (24 x 16) or alpha falling across
// it, as the writers make GIFs of it.
struct GifCase {
    const char* name;
    std::string command;  // {in} the photograph, {out} the GIF
};

std::string Expand(std::string command, const std::string& photo, const std::filesystem::path& out)
{
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", Quote(photo)},
                                     std::pair<std::string, std::string>{"{out}", Quote(out.string())}})
        for (std::size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), value);
    return command;
}

std::vector<GifCase> GifCases()
{
    const std::string crop = "convert {in} ";
    std::string pillowCrop = kPython;
    pillowCrop += " -c \"from PIL import Image\nimport sys\nim = Image.open(sys.argv[1])\n";
    const std::string corner = "for y in range(16):\n    for x in range(24): ";
    return {
        {"ImageMagick, a transparent corner", crop + "-alpha set -region 24x16+0+0 -alpha transparent +region {out}"},
        {"ImageMagick, RGBA with alpha falling across",
         crop + "\\( -size 70x46 gradient:white-black \\) -alpha off -compose CopyOpacity -composite {out}"},
        {"Pillow, RGBA with a transparent corner",
         pillowCrop + "im = im.convert('RGBA')\n" + corner + "im.putpixel((x, y), (0, 0, 0, 0))\n" +
             "im.save(sys.argv[2])\" {in} {out}"},
        {"Pillow, indexed with its last entry transparent",
         pillowCrop + "p = im.convert('RGB').quantize(255)\n" + "p.putpalette(p.getpalette()[:765] + [0, 255, 0])\n" +
             corner + "p.putpixel((x, y), 255)\n" + "p.save(sys.argv[2], transparency=255)\" {in} {out}"},
    };
}

std::string Inverted(std::string pixels)
{
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3)
            pixels[i] = char(255 - static_cast<unsigned char>(pixels[i]));
    return pixels;
}

}  // namespace

// A GIF with a transparent entry comes back with exactly its colours and
// that entry, with no render and after one that keeps the number of
// colours, and a still GIF comes back still: no looping block, its own
// frame delay and disposal.
TEST(PaletteWriteBack, GifWithTransparencyKeepsItsColoursAndStaysStill)
{
    for (const GifCase& c : GifCases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / "made.gif";
        const std::string command = Expand(c.command, Photo(folder.Path()), file);
        ASSERT_TRUE(Shell(command)) << command;
        const Loaded before = Load(file);
        ASSERT_TRUE(before.alpha);
        ASSERT_EQ(before.bits, 8);
        const UsedEntries entries = ReadUsedEntries(file);
        ASSERT_TRUE(entries.transparent);
        const GifBlocks blocks = ReadGifBlocks(ReadAll(file));
        ASSERT_FALSE(blocks.loops) << "the writer made a looping GIF";

        const auto copy = folder / "back.gif";
        std::filesystem::copy_file(file, copy);
        WriteBackUnrendered(copy);
        const Loaded after = Load(copy);
        EXPECT_TRUE(after.pixels == before.pixels) << "the pixels or alpha changed";
        const UsedEntries written = ReadUsedEntries(copy);
        EXPECT_EQ(written.entries.size(), entries.entries.size());
        EXPECT_TRUE(written.entries == entries.entries) << "the palette's entries changed";
        EXPECT_TRUE(written.transparent);
        EXPECT_EQ(Hex(written.transparentColour), Hex(entries.transparentColour)) << "the transparent entry's colour";
        const GifBlocks back = ReadGifBlocks(ReadAll(copy));
        EXPECT_FALSE(back.loops) << "a still GIF came back looping";
        EXPECT_EQ(back.delay, blocks.control ? blocks.delay : 0) << "frame delay";
        if (blocks.control) {
            EXPECT_EQ(back.disposal, blocks.disposal) << "disposal";
        }

        // A render that turns every colour keeps their number; the
        // transparent pixels keep their entry's colour.
        RenderInverted(copy);
        std::string inverted = Inverted(before.pixels);
        for (std::size_t i = 3; i < inverted.size(); i += 4)
            if (inverted[i] == 0)
                inverted.replace(i - 3, 3, before.pixels, i - 3, 3);
        EXPECT_TRUE(Load(copy).pixels == inverted) << "the rendered colours changed";
    }
}

// A single-frame GIF that says it loops keeps saying so, and an animated
// GIF is still named by the check and left as it was.
TEST(PaletteWriteBack, LoopingAndAnimatedGifsAreHandledAsBefore)
{
    TempFolder folder;
    const std::string photo = Photo(folder.Path());
    const auto looping = folder / "looping.gif";
    std::string make = kPython;
    make += " -c \"from PIL import Image\nimport sys\n"
            "im = Image.open(sys.argv[1]).crop((0, 0, 32, 16)).convert('P')\n"
            "im.save(sys.argv[2], loop=3, duration=400)\" ";
    make += Quote(photo) + " " + Quote(looping.string());
    ASSERT_TRUE(Shell(make)) << make;
    const GifBlocks was = ReadGifBlocks(ReadAll(looping));
    ASSERT_TRUE(was.loops);
    WriteBackUnrendered(looping);
    const GifBlocks is = ReadGifBlocks(ReadAll(looping));
    EXPECT_TRUE(is.loops);
    EXPECT_EQ(is.delay, was.delay);

    const auto animated = folder / "animated.gif";
    const std::string frames = "convert -delay 20 \\( " + Quote(photo) + " -crop 16x8+0+0 +repage \\) \\( " +
                               Quote(photo) + " -crop 16x8+30+20 +repage \\) -loop 0 " + Quote(animated.string());
    ASSERT_TRUE(Shell(frames)) << frames;
    const std::string original = ReadAll(animated);
    EXPECT_NE(CheckSays(animated).find("holds 2"), std::string::npos) << CheckSays(animated);
    EXPECT_THROW(WriteBackUnrendered(animated), QV::Exception);
    EXPECT_EQ(ReadAll(animated), original);
}

namespace {

// A PNG's background as the colour it names, "r g b" in 8 bits (through
// the palette for a palette file); "none" without one.
std::string BackgroundColour(const std::filesystem::path& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "unreadable";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string said = "unreadable";
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_color_16p background = nullptr;
        const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        auto level = [&](unsigned v) { return std::to_string(v * 255 / ((1u << depth) - 1)); };
        if (!png_get_bKGD(png, info, &background)) {
            said = "none";
        } else if (type == PNG_COLOR_TYPE_PALETTE) {
            png_colorp palette = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &palette, &count);
            const int i = background->index;
            said = i < count ? std::to_string(palette[i].red) + " " + std::to_string(palette[i].green) + " " +
                                   std::to_string(palette[i].blue)
                             : "past the palette";
        } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            said = level(background->gray) + " " + level(background->gray) + " " + level(background->gray);
        } else {
            said = level(background->red) + " " + level(background->green) + " " + level(background->blue);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return said;
}

int PngColourType(const std::filesystem::path& path)
{
    const std::string b = ReadAll(path);
    return b.size() > 25 ? static_cast<unsigned char>(b[25]) : -1;
}

}  // namespace

// ImageMagick's default PNG of a small picture is a palette whose
// background (white) is an entry no pixel uses; with alpha, a palette with
// transparency. The background names the same colour after a write-back
// and after a render, whatever colour type is written.
TEST(PaletteWriteBack, PngBackgroundNamesItsColourAfterWriteBackAndRender)
{
    struct Case {
        const char* name;
        std::string options;  // of convert, after the photograph
        std::string prefix;   // of the output's name
        bool shaded = false;  // rendered into more colours than a palette holds
    };
    const Case cases[] = {
        {"a 1 x 1 crop", "-crop 1x1+30+20", ""},
        {"a 3 x 3 crop", "-crop 3x3+30+20", ""},
        {"a 3 x 3 crop with alpha", "-crop 3x3+30+20 +repage -alpha set -channel A -fx '(i+j)/4' +channel", ""},
        {"a 5 x 4 palette with a transparent entry",
         "-crop 5x4+30+20 +repage -alpha set -channel A -fx 'i/4' +channel", "PNG8:"},
        {"seven colours rendered into 384", "-crop 24x16+20+10 +repage -colors 7", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / "made.png";
        const std::string command = "convert " + Quote(Photo(folder.Path())) + " " + c.options + " +repage -background white " +
                                    Quote(c.prefix + file.string());
        ASSERT_TRUE(Shell(command)) << command;
        ASSERT_EQ(PngColourType(file), 3) << "not a palette";
        const std::string background = BackgroundColour(file);
        ASSERT_EQ(background, "255 255 255");

        WriteBackUnrendered(file);
        EXPECT_EQ(BackgroundColour(file), background) << "after a write-back, colour type " << PngColourType(file);
        if (c.shaded)
            RenderShaded(file);
        else
            RenderInverted(file);
        EXPECT_EQ(BackgroundColour(file), background) << "after a render, colour type " << PngColourType(file);
    }
}

// A palette of 256 colours that a render changes has no room for the
// background: bKGD names the nearest of them.
TEST(PaletteWriteBack, PngBackgroundWithoutRoomNamesTheNearestColour)
{
    TempFolder folder;
    const auto file = folder / "full.png";
    // 16 x 16 pixels, each its own entry i = (i, 7i, 13i), the background
    // entry 0 (black).
    std::string make = kPython;
    make += " -c \"from PIL import Image, PngImagePlugin\nimport sys\n"
            "im = Image.new('P', (16, 16))\n"
            "im.putpalette([v for i in range(256) for v in (i, i * 7 % 256, i * 13 % 256)])\n"
            "im.putdata(list(range(256)))\n"
            "info = PngImagePlugin.PngInfo()\ninfo.add(b'bKGD', bytes([0]))\n"
            "im.save(sys.argv[1], pnginfo=info)\" ";
    make += Quote(file.string());
    ASSERT_TRUE(Shell(make)) << make;
    ASSERT_EQ(PngColourType(file), 3);
    ASSERT_EQ(BackgroundColour(file), "0 0 0");
    WriteBackUnrendered(file);
    EXPECT_EQ(BackgroundColour(file), "0 0 0");

    RenderInverted(file);
    ASSERT_EQ(PngColourType(file), 3);
    int best = 1 << 30;
    std::string nearest;
    for (int i = 0; i < 256; ++i) {
        const int c[3] = {255 - i, 255 - i * 7 % 256, 255 - i * 13 % 256};
        const int d = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (d < best)
            best = d, nearest = std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    }
    EXPECT_EQ(BackgroundColour(file), nearest);
}

// GraphicsMagick writes a grey picture as a palette TIFF whose entries are
// the grey ramp (each level times 257): it comes back as such a palette,
// with the same pixels, with no render and after one that keeps it grey.
TEST(PaletteWriteBack, GreyRampPaletteTiffComesBackAsAPalette)
{
    const char* const levels[] = {"-posterize 31", ""};
    for (const char* posterize : levels) {
        SCOPED_TRACE(*posterize ? "31 levels" : "every level");
        TempFolder folder;
        const auto grey = folder / "grey.png";
        ASSERT_TRUE(Shell("convert " + Quote(Photo(folder.Path())) + " -colorspace Gray " + posterize +
                          " -type Grayscale " + Quote(grey.string())));
        const auto file = folder / "made.tif";
        ASSERT_TRUE(Shell("gm convert " + Quote(grey.string()) + " " + Quote(file.string())));
        ASSERT_EQ(QV::Host::Files::ReadTiffLayout(file.string()).photometric, 3) << "GraphicsMagick wrote no palette";
        const Loaded before = Load(file);

        WriteBackUnrendered(file);
        EXPECT_EQ(QV::Host::Files::ReadTiffLayout(file.string()).photometric, 3) << "no palette came back";
        EXPECT_TRUE(Load(file).pixels == before.pixels);

        RenderInverted(file);
        EXPECT_EQ(QV::Host::Files::ReadTiffLayout(file.string()).photometric, 3) << "no palette after a render";
        EXPECT_TRUE(Load(file).pixels == Inverted(before.pixels));
    }
}
