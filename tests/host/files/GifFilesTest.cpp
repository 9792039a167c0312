// GIF files as the everyday writers make them and as damage leaves them:
// grey pictures with a transparent entry, short interlaced pictures, a
// frame placed on a larger screen, many comments, LZW data that end early.
// Each is read as Pillow reads it and comes back so, with its layout, or is
// refused by the viewer and OK's check with the same sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

const char* const kPython = "/usr/bin/python3";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// RGBA pixels with the colour of fully transparent ones cleared: a
// transparent entry's colour is not seen.
std::string Cleared(std::string rgba)
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 0)
            rgba.replace(i, 4, 4, '\0');
    return rgba;
}

// The file's first frame as Pillow reads it: RGBA rows of its screen, top
// first, fully transparent pixels as 0, 0, 0, 0; empty when Pillow refuses
// it (a picture cut short included).
std::string PillowRgba(const std::filesystem::path& gif, const std::filesystem::path& folder)
{
    const auto out = folder / "pillow.rgba";
    std::filesystem::remove(out);
    const std::string read = std::string(kPython) +
                             " -c \"import sys\nfrom PIL import Image, ImageFile\nImageFile.LOAD_TRUNCATED_IMAGES = "
                             "False\nim = Image.open(sys.argv[1])\nopen(sys.argv[2], 'wb').write(im.convert('RGBA')."
                             "tobytes())\" " +
                             Quote(gif.string()) + " " + Quote(out.string()) + " 2>/dev/null";
    return Shell(read) ? Cleared(ReadAll(out)) : std::string();
}

// The file's first frame as Pillow reads it, cut from the picture it
// places it on: RGBA rows of the frame, as PillowRgba gives them.
std::string PillowFrameRgba(const std::filesystem::path& gif, const std::filesystem::path& folder, unsigned left,
                            unsigned top, unsigned width, unsigned height)
{
    const auto out = folder / "pillow.rgba";
    std::filesystem::remove(out);
    const std::string box = std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(left + width) +
                            ", " + std::to_string(top + height);
    const std::string read = std::string(kPython) +
                             " -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                             "open(sys.argv[2], 'wb').write(im.convert('RGBA').crop((" +
                             box + ")).tobytes())\" " + Quote(gif.string()) + " " + Quote(out.string()) +
                             " 2>/dev/null";
    return Shell(read) ? Cleared(ReadAll(out)) : std::string();
}

// Where two RGBA pictures first differ; empty when they are the same.
std::string FirstDifference(const std::string& got, const std::string& want)
{
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes against " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "pixel " + std::to_string(i / 4) + " sample " + std::to_string(i % 4) + ": " +
                   std::to_string(static_cast<unsigned char>(got[i])) + " against " +
                   std::to_string(static_cast<unsigned char>(want[i]));
    return "";
}

// What a GIF stores around its first frame.
struct Blocks {
    unsigned screenWidth = 0, screenHeight = 0;
    // The colour the screen's background index names in the global table
    // (0xRRGGBB); -1 when it names none.
    unsigned background = 0;
    int backgroundColour = -1;
    unsigned left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;
    int transparentColour = -1;  // of the transparent entry in the global table, as backgroundColour
    unsigned tableEntries = 0;
    std::vector<std::string> comments;  // before and after the frame, in order
};

Blocks ReadBlocks(const std::string& b)
{
    Blocks g;
    auto u8 = [&](std::size_t at) { return at < b.size() ? static_cast<unsigned char>(b[at]) : 0u; };
    if (b.size() < 13)
        return g;
    g.screenWidth = u8(6) | u8(7) << 8;
    g.screenHeight = u8(8) | u8(9) << 8;
    std::size_t at = 13;
    if (u8(10) & 0x80)
        at += 3u * (2u << (u8(10) & 7)), g.tableEntries = 2u << (u8(10) & 7);
    g.background = u8(11);
    if (const unsigned bg = u8(11); bg < g.tableEntries)
        g.backgroundColour = int(u8(13 + 3 * bg) << 16 | u8(14 + 3 * bg) << 8 | u8(15 + 3 * bg));
    bool frame = false;
    auto subBlocks = [&](std::string* into) {
        while (at < b.size() && u8(at) != 0) {
            if (into)
                into->append(b, at + 1, u8(at));
            at += 1 + u8(at);
        }
        ++at;
    };
    while (at < b.size()) {
        const unsigned kind = u8(at);
        if (kind == 0x21) {
            const unsigned label = u8(at + 1);
            at += 2;
            if (label == 0xF9 && !frame && u8(at) == 4)
                g.transparent = u8(at + 1) & 1 ? int(u8(at + 4)) : -1;
            if (const int t = g.transparent; label == 0xF9 && !frame && t >= 0 && unsigned(t) < g.tableEntries)
                g.transparentColour = int(u8(13 + 3 * t) << 16 | u8(14 + 3 * t) << 8 | u8(15 + 3 * t));
            std::string text;
            subBlocks(label == 0xFE ? &text : nullptr);
            if (label == 0xFE)
                g.comments.push_back(text);
        } else if (kind == 0x2C) {
            if (!frame) {
                g.left = u8(at + 1) | u8(at + 2) << 8;
                g.top = u8(at + 3) | u8(at + 4) << 8;
                g.width = u8(at + 5) | u8(at + 6) << 8;
                g.height = u8(at + 7) | u8(at + 8) << 8;
                g.interlaced = (u8(at + 9) & 0x40) != 0;
            }
            frame = true;
            at += 10 + ((u8(at + 9) & 0x80) ? 3u * (2u << (u8(at + 9) & 7)) : 0u) + 1;
            subBlocks(nullptr);
        } else {
            break;
        }
    }
    return g;
}

std::size_t GreyLevels(const std::string& rgba)
{
    std::set<char> levels;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] != 0)
            levels.insert(rgba[i]);
    return levels.size();
}

struct Made {
    const char* name;
    std::string command;  // {png} a grey picture with transparent pixels, {out} the GIF
};

std::string Expand(std::string command, const std::filesystem::path& png, const std::filesystem::path& out)
{
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{png}", Quote(png.string())},
                                     std::pair<std::string, std::string>{"{out}", Quote(out.string())}})
        for (std::size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), value);
    return command;
}

// Pillow writing a palette picture of `levels` grey levels (of 0 to 254,
// spread) on the grey ramp of 256 entries, its transparent entry the unused
// level 255, unoptimised: a GIF as GIMP's default export makes one of a
// grey picture with alpha.
std::string GimpLike(int levels)
{
    return std::string(kPython) +
           " -c \"from PIL import Image\nimport sys\nw, h = 61, 23\np = Image.new('P', (w, h))\n"
           "p.putpalette([v for i in range(256) for v in (i, i, i)])\n"
           "p.putdata([255 if (x + 2 * y) % 7 == 3 else ((x * 5 + y * 3) % " +
           std::to_string(levels) + ") * 254 // " + std::to_string(levels - 1) +
           " for y in range(h) for x in range(w)])\n"
           "p.save(sys.argv[1], transparency=255, optimize=False)\" {out}";
}

}  // namespace

// A grey GIF with a transparent entry, as GIMP, GraphicsMagick and Pillow
// write one, comes back with every grey level and its transparent pixels,
// as Pillow reads both.
TEST(GifFiles, GreyWithTransparencyComesBackWithEveryLevel)
{
    const std::string pillowL = std::string(kPython) +
                                " -c \"from PIL import Image\nimport sys\nw, h = 53, 17\ng = Image.new('L', (w, h))\n"
                                "g.putdata([((x * 7 + y * 3) % 35) * 7 + 8 if (x + y) % 6 else 0 "
                                "for y in range(h) for x in range(w)])\n"
                                "g.save(sys.argv[1], transparency=0)\" {out}";
    const Made cases[] = {
        {"GIMP's default export, 33 levels", GimpLike(33)},
        {"GIMP's default export, 255 levels", GimpLike(255)},
        {"GraphicsMagick's default", "gm convert {png} {out}"},
        {"GraphicsMagick with -transparent", "gm convert {png} +matte -transparent white {out}"},
        {"Pillow's L picture with transparency=", pillowL},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Some 30 grey levels of a photograph, and transparent pixels.
        const auto png = folder / "grey.png";
        ASSERT_TRUE(Shell("convert rose: -colorspace Gray -posterize 31 -alpha set -channel A -fx "
                          "'(i + 2 * j) % 7 == 3 ? 0 : 1' +channel " +
                          Quote(png.string())));
        const auto file = folder / "made.gif";
        const std::string command = Expand(c.command, png, file);
        ASSERT_TRUE(Shell(command)) << command;
        const Blocks made = ReadBlocks(ReadAll(file));
        ASSERT_GE(made.transparent, 0) << "the writer made no transparent entry";
        const std::string pillow = PillowRgba(file, folder.Path());
        const Loaded before = Load(file);
        ASSERT_TRUE(before.alpha);
        ASSERT_EQ(FirstDifference(Cleared(before.pixels), pillow), "") << "read otherwise than Pillow reads it";
        ASSERT_GE(GreyLevels(pillow), 20u);

        WriteBackUnrendered(file);
        const std::string back = PillowRgba(file, folder.Path());
        EXPECT_EQ(GreyLevels(back), GreyLevels(pillow));
        EXPECT_EQ(FirstDifference(back, pillow), "") << "Pillow reads the written file otherwise";
        EXPECT_EQ(FirstDifference(Load(file).pixels, before.pixels), "") << "the viewer reads it otherwise";
        EXPECT_GE(ReadBlocks(ReadAll(file)).transparent, 0) << "no transparent entry";
    }
}

// An interlaced GIF of any height, as ImageMagick and GraphicsMagick write
// one, is read as Pillow reads it and written back interlaced and whole.
TEST(GifFiles, InterlacedPicturesOfFewRowsAreReadAndWrittenWhole)
{
    const std::pair<const char*, const char*> writers[] = {{"convert", "-interlace GIF"},
                                                           {"gm convert", "-interlace Line"}};
    for (const auto& [writer, option] : writers)
        for (int height = 1; height <= 9; ++height) {
            SCOPED_TRACE(std::string(writer) + ", " + std::to_string(height) + " rows");
            TempFolder folder;
            const auto file = folder / "made.gif";
            const std::string make = std::string(writer) + " rose: -crop 13x" + std::to_string(height) +
                                     "+20+20 +repage -colors 64 " + option + " " + Quote(file.string());
            ASSERT_TRUE(Shell(make)) << make;
            const bool interlaced = ReadBlocks(ReadAll(file)).interlaced;
            ASSERT_TRUE(interlaced || height == 1);
            const std::string pillow = PillowRgba(file, folder.Path());
            ASSERT_EQ(pillow.size(), std::size_t(13 * height * 4));
            EXPECT_EQ(FirstDifference(Cleared(Load(file).pixels), pillow), "") << "read otherwise than Pillow reads it";

            WriteBackUnrendered(file);
            EXPECT_EQ(FirstDifference(PillowRgba(file, folder.Path()), pillow), "")
                << "Pillow reads the written file otherwise";
            const std::string identify = (folder / "identify.txt").string();
            EXPECT_TRUE(Shell("convert " + Quote(file.string()) + " rgba:/dev/null 2> " + Quote(identify)));
            EXPECT_EQ(ReadAll(identify), "") << "ImageMagick calls the written file damaged";
            EXPECT_EQ(ReadBlocks(ReadAll(file)).interlaced, interlaced);
        }
}

namespace {

// The GIF that `command` makes in `folder` ({png}: a picture of 61 x 47
// pixels and 100 colours, {out}: the GIF); empty when a program fails.
std::filesystem::path MadeFromSource(const std::filesystem::path& folder, const std::string& command)
{
    const auto png = folder / "source.png", gif = folder / "made.gif";
    if (!Shell("convert rose: -resize '61x47!' -colors 100 " + Quote(png.string())) ||
        !Shell(Expand(command, png, gif)))
        return {};
    return gif;
}

}  // namespace

// A frame placed on its screen comes back in its place on that screen as
// stored, though it reach past the screen: ImageMagick's crop keeps its page
// (a frame of 20 x 15 at (10, 5) on a screen of 61 x 47), ImageMagick's
// -page puts a picture partly off its screen, and GraphicsMagick's crop
// leaves the frame where it was cut from on a screen of the frame's size.
// Pillow, which grows its picture to hold such a frame, finds it in its
// place, as the viewer shows it, in the original and the written file, and
// fills the rest alike (with the colour table's first entry).
TEST(GifFiles, FrameComesBackInItsPlaceOnItsScreenAsStored)
{
    // The screen's width and height, the frame's left, top, width and height.
    using Place = std::array<unsigned, 6>;
    const auto placeOf = [](const Blocks& b) {
        return Place{b.screenWidth, b.screenHeight, b.left, b.top, b.width, b.height};
    };
    struct Case {
        const char* name;
        std::string command;  // {png} the 61 x 47 source, {out} the GIF
        Place place;
    };
    const Case cases[] = {
        {"ImageMagick's crop", "convert {png} -crop 20x15+10+5 {out}", {61, 47, 10, 5, 20, 15}},
        {"ImageMagick's page past the screen", "convert {png} -crop 20x20+0+0 +repage -page 30x30+15+15 {out}",
         {30, 30, 15, 15, 20, 20}},
        {"GraphicsMagick's crop past the screen", "gm convert {png} -crop 20x20+0+0 -crop 20x10+5+5 {out}",
         {15, 10, 5, 5, 15, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = MadeFromSource(folder.Path(), c.command);
        ASSERT_FALSE(file.empty()) << c.command;
        ASSERT_EQ(placeOf(ReadBlocks(ReadAll(file))), c.place);
        const auto [screenWidth, screenHeight, left, top, width, height] = c.place;
        const Loaded before = Load(file);
        ASSERT_EQ(before.width, width);
        ASSERT_EQ(before.height, height);
        const std::string pillow = PillowRgba(file, folder.Path());
        ASSERT_FALSE(pillow.empty());
        ASSERT_EQ(FirstDifference(Cleared(before.pixels), PillowFrameRgba(file, folder.Path(), left, top, width,
                                                                            height)),
                  "")
            << "Pillow places it otherwise";

        WriteBackUnrendered(file);
        EXPECT_EQ(placeOf(ReadBlocks(ReadAll(file))), c.place) << "the screen or the frame's place";
        EXPECT_EQ(FirstDifference(Load(file).pixels, before.pixels), "");
        EXPECT_EQ(FirstDifference(PillowFrameRgba(file, folder.Path(), left, top, width, height),
                                  Cleared(before.pixels)),
                  "")
            << "Pillow places it otherwise";
        EXPECT_EQ(FirstDifference(PillowRgba(file, folder.Path()), pillow), "")
            << "Pillow reads the screen around the frame otherwise";
    }
}

// A render keeps a GIF's transparent entry in the colour it had, which a
// reader that drops the transparency shows (GIMP's white), and a screen
// whose background was that entry names it still: Pillow's default for a
// palette saved with transparency=0, and GIMP's indexed export with a
// white transparent entry; rendered into as many colours as they had (each
// turned) and into more than a palette holds.
TEST(GifFiles, RenderKeepsTheTransparentEntryInItsColourAndAsTheBackground)
{
    const std::string pillow = std::string(kPython) + " -c \"from PIL import Image\nimport sys\n"
                                                      "p = Image.open(sys.argv[1]).convert('RGB').quantize(";
    const std::string transparentFirst = "p.save(sys.argv[2], transparency=0)\" {png} {out}";
    const std::string whiteLast =
        "p.putpalette(p.getpalette()[:93] + [255, 255, 255])\n"
        "for y in range(6):\n    for x in range(8): p.putpixel((x, y), 31)\n"
        "p.save(sys.argv[2], transparency=31, optimize=False)\" {png} {out}";
    struct Case {
        const char* name;
        std::string command;  // {png} a 40 x 30 photograph, {out} the GIF
    };
    const Case cases[] = {
        {"Pillow, 2 colours, entry 0 transparent", pillow + "2)\n" + transparentFirst},
        {"Pillow, 16 colours, entry 0 transparent", pillow + "16)\n" + transparentFirst},
        {"Pillow, 256 colours, entry 0 transparent", pillow + "256)\n" + transparentFirst},
        {"GIMP-like, 31 colours and a white transparent entry", pillow + "31)\n" + whiteLast},
    };
    const std::pair<const char*, void (*)(const std::filesystem::path&)> renders[] = {
        {"turned", [](const std::filesystem::path& f) { RenderInverted(f); }},
        {"shaded into more colours than a palette holds", RenderShaded},
    };
    for (const Case& c : cases)
        for (const auto& [how, render] : renders) {
            SCOPED_TRACE(std::string(c.name) + ", " + how);
            TempFolder folder;
            const auto png = folder / "photo.png", file = folder / "made.gif";
            ASSERT_TRUE(Shell("convert rose: -resize '40x30!' " + Quote(png.string())));
            const std::string command = Expand(c.command, png, file);
            ASSERT_TRUE(Shell(command)) << command;
            const Blocks made = ReadBlocks(ReadAll(file));
            ASSERT_GE(made.transparentColour, 0) << "the writer made no transparent entry";
            const bool backgroundTransparent = made.background == unsigned(made.transparent);

            render(file);
            const Blocks back = ReadBlocks(ReadAll(file));
            ASSERT_GE(back.transparent, 0) << "no transparent entry";
            EXPECT_EQ(back.transparentColour, made.transparentColour) << "the transparent entry's colour";
            EXPECT_EQ(back.backgroundColour, made.backgroundColour) << "the background's colour";
            EXPECT_EQ(back.background == unsigned(back.transparent), backgroundTransparent)
                << "the background is " << (backgroundTransparent ? "no longer" : "now") << " the transparent entry";
        }
}

namespace {

// A 4 x 4 GIF of two colours whose LZW data code its first `pixels`
// pixels (of 16) in codes of 3 bits (code size 2: clear 4, end 5), a clear
// code before every second pixel so that the codes keep their width, packed
// as GIF packs them in one sub-block; then the end code, when `ended`.
std::string FourByFour(int pixels, bool ended)
{
    std::vector<int> codes;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            codes.push_back(4);
        codes.push_back(i % 3 == 0 ? 1 : 0);
    }
    if (ended)
        codes.push_back(5);
    std::string data;
    unsigned buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= unsigned(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(buffer & 0xFF);
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        data += char(buffer & 0xFF);
    return "GIF89a" + Le16(4) + Le16(4) + std::string{char(0x80), 0, 0} + std::string{0, 0, 0, char(255), 0, 0} +
           "\x2C" + Le16(0) + Le16(0) + Le16(4) + Le16(4) + std::string{0, 2} + char(data.size()) + data + '\0' +
           ";";
}

}  // namespace

// LZW data that end before the picture does are refused by the viewer and
// OK's check alike, naming it; the whole picture of the same codes loads.
TEST(GifFiles, LzwDataEndingEarlyAreRefusedByViewerAndCheckAlike)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // empty: it loads
    };
    const Case cases[] = {
        {"whole", FourByFour(16, true), ""},
        {"an end code after 2 of 16 pixels", FourByFour(2, true), "its LZW data end after 0 of its 4 rows"},
        {"an end code after 5 of 16 pixels", FourByFour(5, true), "its LZW data end after 1 of its 4 rows"},
        {"an end code after 15 of 16 pixels", FourByFour(15, true), "its LZW data end after 3 of its 4 rows"},
        {"data blocks that end after 6 pixels", FourByFour(6, false), "its LZW data break off after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / "made.gif";
        WriteAll(file, c.bytes);
        std::string failure;
        try {
            Load(file);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (*c.says == '\0') {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(CheckSays(file), "");
            continue;
        }
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        EXPECT_EQ(CheckSays(file), failure) << "the check and the viewer differ";
    }
}

namespace {

// A GIF of ImageMagick's with `before` comments inserted before its frame
// and `after` after it.
std::string WithComments(const std::string& gif, const std::vector<std::string>& before,
                         const std::vector<std::string>& after)
{
    auto block = [](const std::string& text) {
        std::string b = "\x21\xFE";
        for (std::size_t at = 0; at < text.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, text.size() - at);
            b += char(n);
            b += text.substr(at, n);
        }
        return b + '\0';
    };
    const unsigned char flags = static_cast<unsigned char>(gif[10]);
    const std::size_t start = 13 + (flags & 0x80 ? 3u * (2u << (flags & 7)) : 0u);
    std::string out = gif.substr(0, start);
    for (const std::string& c : before)
        out += block(c);
    out += gif.substr(start, gif.size() - 1 - start);  // up to the trailer
    for (const std::string& c : after)
        out += block(c);
    return out + ";";
}

}  // namespace

// Comments come back, every one in its order, before and after the frame.
TEST(GifFiles, EveryCommentComesBackInItsOrder)
{
    TempFolder folder;
    const auto file = folder / "comments.gif";
    ASSERT_TRUE(Shell("convert rose: -crop 16x8+20+20 +repage -colors 32 " + Quote(file.string())));
    std::vector<std::string> before, after;
    for (int i = 0; i < 300; ++i)
        before.push_back("comment " + std::to_string(i) + std::string(std::size_t(i % 7) * 60, 'x'));
    for (int i = 0; i < 3; ++i)
        after.push_back("after " + std::to_string(i));
    WriteAll(file, WithComments(ReadAll(file), before, after));
    std::vector<std::string> all = before;
    all.insert(all.end(), after.begin(), after.end());
    ASSERT_EQ(ReadBlocks(ReadAll(file)).comments, all);
    const Loaded was = Load(file);

    WriteBackUnrendered(file);
    EXPECT_EQ(ReadBlocks(ReadAll(file)).comments, all);
    EXPECT_EQ(FirstDifference(Load(file).pixels, was.pixels), "");
}
