// A Targa file comes back coded as it was: run-length when the original's
// pixels were run-length coded, uncompressed when they were not. Each
// original is written by a program that makes such files; what comes back is
// read by the loader and by Pillow.
#include <gtest/gtest.h>

#include <string>

#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

// A Targa's image type (header byte 2): 1 to 3 uncompressed, 9 to 11
// run-length (colour-mapped, true colour, grey).
int TargaImageType(const std::filesystem::path& path)
{
    const std::string bytes = ReadAll(path);
    return bytes.size() > 2 ? static_cast<unsigned char>(bytes[2]) : -1;
}

bool RunLength(int imageType) { return imageType >= 9 && imageType <= 11; }

// The file's picture as Pillow (Debian's python3-pil) reads it: RGBA rows,
// top first; empty when it cannot be read.
std::string PillowRgba(const std::filesystem::path& path)
{
    const auto read = path.parent_path() / "read.rgba";
    std::filesystem::remove(read);
    if (!Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
               path.string() + "' '" + read.string() + "'"))
        return {};
    return ReadAll(read);
}

}  // namespace

TEST(TargaWriteBack, KeepsItsRunLengthCoding)
{
    const std::string pillow = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "im = Image.open(sys.argv[1]).resize((97, 5)); ";
    const struct {
        const char* name;
        std::string make;  // writes the file named last
    } cases[] = {
        {"ImageMagick, run-length", "convert rose: -resize '97x5!' -compress RLE"},
        {"ImageMagick, run-length with alpha",
         "convert rose: -resize '97x5!' -alpha set -channel A -fx 'i/w' +channel -compress RLE"},
        {"ImageMagick, run-length grey", "convert rose: -resize '97x5!' -colorspace Gray -compress RLE"},
        {"ImageMagick, uncompressed", "convert rose: -resize '97x5!'"},
        {"GraphicsMagick, asked for run-length (it writes none)", "gm convert rose: -resize '101x3!' -compress RLE"},
        {"Pillow, run-length", pillow + "im.save(sys.argv[2], compression='tga_rle')\" rose.png"},
        {"Pillow, run-length with alpha",
         pillow + "im.putalpha(128); im.save(sys.argv[2], compression='tga_rle')\" rose.png"},
        {"Pillow, run-length palette", pillow + "im.convert('P').save(sys.argv[2], compression='tga_rle')\" rose.png"},
        {"Pillow, uncompressed palette", pillow + "im.convert('P').save(sys.argv[2])\" rose.png"},
    };
    TempFolder folder;
    ASSERT_TRUE(Shell("convert rose: '" + (folder / "rose.png").string() + "'"));
    const auto path = folder / "picture.tga";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        ASSERT_TRUE(Shell("cd '" + folder.Path().string() + "' && " + c.make + " '" + path.string() + "'"));
        const int type = TargaImageType(path);
        ASSERT_TRUE(type >= 1 && type <= 11) << "the fixture's image type " << type;
        Loaded before;
        ASSERT_NO_THROW(before = Load(path));

        ASSERT_NO_THROW(RenderInverted(path));
        const int written = TargaImageType(path);
        EXPECT_EQ(RunLength(written), RunLength(type)) << "image type " << type << " came back as " << written;
        Loaded after;
        ASSERT_NO_THROW(after = Load(path));
        ASSERT_EQ(after.pixels.size(), before.pixels.size());
        std::string inverted = before.pixels;
        for (std::size_t i = 0; i < inverted.size(); ++i)
            if (i % 4 != 3)
                inverted[i] = char(255 - static_cast<unsigned char>(inverted[i]));
        EXPECT_TRUE(after.pixels == inverted) << "the written picture is not the one rendered";
        EXPECT_TRUE(PillowRgba(path) == after.pixels) << "Pillow reads the written file otherwise";
    }
}
