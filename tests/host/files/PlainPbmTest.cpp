// Plain (text) PBM files read as netpbm writes them: bits with or without
// separators (pbmmake -plain and pnmtoplainpnm write none, and wrap rows
// at 70 characters), whitespace and comments between them, and written
// back in the plain form; damaged ones are refused by the viewer and OK's
// check alike, naming what is wrong.
#include <gtest/gtest.h>

#include <cstdio>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

// The bits of a plain PBM as netpbm reads them: pnmtoplainpnm's rows (its
// header of two lines dropped), '1' for black.
std::string NetpbmBits(const std::filesystem::path& path)
{
    const auto out = path.parent_path() / "netpbm.txt";
    EXPECT_TRUE(Shell("pnmtoplainpnm '" + path.string() + "' | tail -n +3 | tr -d ' \\n' > '" + out.string() + "'"));
    return ReadAll(out);
}

// The loaded picture as bits, '1' for black, after checking that every
// pixel is black or white and opaque.
std::string LoadedBits(const Loaded& l)
{
    EXPECT_EQ(l.bits, 8);
    std::string bits;
    for (std::size_t i = 0; i + 3 < l.pixels.size(); i += 4) {
        const auto level = static_cast<unsigned char>(l.pixels[i]);
        EXPECT_TRUE(level == 0 || level == 255) << "pixel " << i / 4;
        EXPECT_EQ(static_cast<unsigned char>(l.pixels[i + 1]), level);
        EXPECT_EQ(static_cast<unsigned char>(l.pixels[i + 3]), 255);
        bits += level == 0 ? '1' : '0';
    }
    return bits;
}

std::string Inverted(std::string bits)
{
    for (char& b : bits)
        b = b == '1' ? '0' : '1';
    return bits;
}

TEST(PlainPbm, BitsWithOrWithoutSeparatorsAreReadAndWrittenBackPlain)
{
    struct Case {
        const char* name;
        std::string bytes;     // empty when `command` writes the file
        const char* command;   // netpbm's, writing the file from the folder
        std::int64_t width, height;
        const char* bits;      // '1' for black, rows one after another; empty to take netpbm's reading
    };
    const Case cases[] = {
        {"no separators", "P1\n4 2\n0101\n1100\n", nullptr, 4, 2, "01011100"},
        {"rows run on", "P1 4 2 01011100", nullptr, 4, 2, "01011100"},
        {"separators between some bits", "P1\n4 2\n0 1\t0 1\r\n11 00\n", nullptr, 4, 2, "01011100"},
        {"comments in the header and between bits",
         "P1\n# made by hand\n4 # the width\n2\n01#a comment\n01\n1\n# another\n100\n", nullptr, 4, 2, "01011100"},
        {"a width no multiple of 8", "P1 9 2\n110000001\n011111110", nullptr, 9, 2, "110000001011111110"},
        {"pbmmake -plain, rows wrapped at 70 bits", "", "pbmmake -plain -gray 75 3 > in.pbm", 75, 3, ""},
        {"pnmtoplainpnm of a picture", "",
         "convert fixture.png -resize '37x11!' -monochrome pbm:- | pnmtoplainpnm > in.pbm", 37, 11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.Path() / "in.pbm";
        if (c.command) {
            SaveBitmap(MakeFixture(FIT_BITMAP, 24).get(), FIF_PNG, folder.Path() / "fixture.png");
            ASSERT_TRUE(Shell("cd '" + folder.Path().string() + "' && " + c.command));
        } else {
            WriteAll(path, c.bytes);
        }
        const std::string expected = *c.bits ? std::string(c.bits) : NetpbmBits(path);
        ASSERT_EQ(expected.size(), std::size_t(c.width * c.height));
        EXPECT_EQ(LoadFailure(path, false), "");
        EXPECT_EQ(CheckSays(path), "");
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(path));
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.height, c.height);
        EXPECT_EQ(LoadedBits(loaded), expected);

        // Inverted by the render, written back plain, and read so by netpbm
        // and by the program itself.
        ASSERT_NO_THROW(RenderInverted(path));
        EXPECT_EQ(ReadAll(path).substr(0, 2), "P1");
        EXPECT_EQ(NetpbmBits(path), Inverted(expected));
        EXPECT_EQ(LoadedBits(Load(path)), Inverted(expected));
    }
}

TEST(PlainPbm, DamagedFilesAreRefusedAlikeNamingWhatIsWrong)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"cut short", "P1\n4 2\n0101\n110", "its plain PBM bits end after 7 of its 4 x 2 pixels"},
        {"a byte that is no bit", "P1\n4 2\n0101\n1200\n", "byte 13 is no bit"},
        {"no height", "P1\n4\n", "its height is missing"},
        {"a width of 0", "P1\n0 2\n", "its width is 0"},
        {"a width past an int", "P1\n" + std::string(12, '9') + " 2\n0101", "larger than the reader takes"},
        {"letters for a size", "P1\nfour 2\n0101", "its width is no number"},
        {"more pixels than bytes", "P1\n30000 30000\n0101", "30000 x 30000 pixels, more bits than its"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Path() / (std::string(c.name) + ".pbm");
        WriteAll(path, c.bytes);
        const std::string shown = LoadFailure(path, true);
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
        EXPECT_EQ(LoadFailure(path, false), shown);
        EXPECT_EQ(CheckSays(path), shown);
        EXPECT_ANY_THROW(RenderInverted(path));
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}

}  // namespace
