// Bitmaps whose pixels FreeImage reads wrong or not at all: bit fields with
// any masks (16-bit 4-4-4 with or without alpha, 1-5-5-5, bytes in another
// order, 10-bit channels, alpha bit fields), 32-bit pixels whose fourth byte
// is no alpha, run-length codes that carry a run past the end of a row, and
// the run-length palette bitmaps ImageMagick and GraphicsMagick write.
// Each is read as ImageMagick reads it (its channels scaled to the full
// range, where ImageMagick 6.9 shifts some), or refused saying why; what is
// read comes back so that other readers see what the program showed, opaque
// where it was opaque to them.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Sanitized.h"

using namespace ZintraTest;

namespace {

// The viewer (with the pixels and without) and OK's check refuse the file
// at `path`, saying `says`, and leave its `bytes` as they were.
void ExpectRefusedAlike(const std::filesystem::path& path, const std::string& says, const std::string& bytes)
{
    for (bool withPixels : {false, true}) {
        const std::string said = LoadFailure(path, withPixels);
        EXPECT_NE(said.find(says), std::string::npos) << said;
    }
    EXPECT_NE(CheckSays(path).find(says), std::string::npos) << CheckSays(path);
    EXPECT_EQ(ReadAll(path), bytes);
}

constexpr int kWidth = 7, kHeight = 5;

std::uint64_t LeAt(const std::string& bytes, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A bitmap of kWidth x kHeight of `bpp` bits a pixel holding `words` (top
// row first) behind an information header of `infoSize` bytes, which holds
// the masks from 52 bytes on (the alpha mask from 56); behind the 40-byte
// header, bit fields are followed by three masks, alpha bit fields by four.
std::string BitmapOf(unsigned bpp, unsigned compression, unsigned infoSize, const Masks& m,
                     const std::vector<std::uint32_t>& words, bool topFirst)
{
    const std::size_t stride = (kWidth * bpp + 31) / 32 * 4;
    std::string data;
    for (int row = 0; row < kHeight; ++row) {
        const int y = topFirst ? row : kHeight - 1 - row;
        std::string line;
        for (int x = 0; x < kWidth; ++x)
            line += Le(words[std::size_t(y * kWidth + x)], int(bpp / 8));
        line.resize(stride, '\0');
        data += line;
    }
    const std::uint64_t height = topFirst ? std::uint32_t(-kHeight) : std::uint32_t(kHeight);
    std::string info = Le(infoSize, 4) + Le(kWidth, 4) + Le(height, 4) + Le(1, 2) + Le(bpp, 2) + Le(compression, 4) +
                       Le(data.size(), 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
    const std::string masks = Le(m.red, 4) + Le(m.green, 4) + Le(m.blue, 4);
    if (infoSize == 40 && compression == 3)
        info += masks;
    else if (infoSize == 40 && compression == 6)
        info += masks + Le(m.alpha, 4);
    if (infoSize >= 52)
        info += masks;
    if (infoSize >= 56)
        info += Le(m.alpha, 4);
    if (infoSize >= 108)
        info += Le(0x73524742, 4) + std::string(48, '\0');  // sRGB, no end points or gamma
    if (infoSize == 124)
        info += Le(4, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4);
    const std::uint64_t offset = 14 + info.size();
    return "BM" + Le(offset + data.size(), 4) + Le(0, 4) + Le(offset, 4) + info + data;
}

// A channel through its mask, scaled to 8 bits from the mask's bits;
// `absent` without bits.
int Channel(std::uint32_t word, std::uint32_t mask, int absent)
{
    if (mask == 0)
        return absent;
    const unsigned shift = unsigned(std::countr_zero(mask));
    const double most = double(mask >> shift);
    return int(std::lround(double((word & mask) >> shift) * 255.0 / most));
}

// Whether ImageMagick reads a bitmap with alpha: 32 or 16 bits as bit
// fields with an alpha mask, or 32 bits uncompressed behind the 40-byte
// header when any pixel's fourth byte is not zero. (Pillow reads alpha from
// bit fields alone.)
bool OthersSeeAlpha(const std::string& b)
{
    const std::uint64_t info = LeAt(b, 14, 4), bpp = LeAt(b, 28, 2), compression = LeAt(b, 30, 4);
    if (compression == 3)
        return info >= 56 && LeAt(b, 14 + 52, 4) != 0;
    if (compression != 0 || bpp != 32 || info != 40)
        return false;
    const std::size_t pixels = std::size_t(LeAt(b, 10, 4));
    for (std::size_t at = pixels + 3; at < b.size(); at += 4)
        if (b[at] != 0)
            return true;
    return false;
}


}  // namespace

TEST(BitmapFiles, BitFieldsAreReadThroughTheirOwnMasksAndComeBackAsOtherReadersSawThem)
{
    const Masks bgra{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    struct Case {
        const char* name;
        unsigned bpp, compression, infoSize;
        Masks masks;
        bool alpha;               // as ImageMagick reads it
        unsigned writtenInfo;     // the header the alpha comes back in; 40 for plain 32 bits
        std::uint32_t keep = ~0u;  // the bits of each word the file holds
        bool topFirst = false;
    };
    const Case cases[] = {
        {"16 bits 4-4-4 without alpha, V5 (as GIMP exports it)", 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0}, false, 0},
        {"16 bits 4-4-4-4, V5", 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, true, 124},
        {"16 bits 4-4-4 behind the 40-byte header", 16, 3, 40, {0x0F00, 0x00F0, 0x000F, 0}, false, 0},
        {"16 bits 1-5-5-5, V4", 16, 3, 108, {0x7C00, 0x03E0, 0x001F, 0x8000}, true, 108},
        {"32 bits, red in the high byte and alpha in the low one, V5", 32, 3, 124,
         {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, true, 124},
        {"32 bits 2-10-10-10, V5", 32, 3, 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, true, 124},
        {"32 bits without green, stored top row first", 32, 3, 124, {0x00FF0000, 0, 0x000000FF, 0xFF000000},
         true, 124, ~0u, true},
        {"alpha bit fields behind the 40-byte header", 32, 6, 40, bgra, true, 108},
        {"bit fields behind the 40-byte header, which holds no alpha mask", 32, 3, 40, {bgra.red, bgra.green, bgra.blue, 0},
         false, 0},
        {"bit fields with an empty alpha mask, V5", 32, 3, 124, {bgra.red, bgra.green, bgra.blue, 0}, false, 0},
        // For uncompressed pixels a newer header's masks do not apply.
        {"uncompressed behind a V5 header with an alpha mask", 32, 0, 124, bgra, false, 0},
        {"uncompressed, every fourth byte zero", 32, 0, 40, bgra, false, 0, 0x00FFFFFFu},
        {"uncompressed, fourth bytes in use", 32, 0, 40, bgra, true, 40},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < std::uint32_t(kWidth * kHeight); ++i) {
            // Every bit of the word varies over the picture, the extremes included.
            std::uint32_t word = i == 0 ? 0u : i == 1 ? ~0u : (i * 2654435761u) ^ (i << 7) ^ (i * 40503u << 16);
            if (c.bpp == 16)
                word &= 0xFFFF;
            words.push_back(word & c.keep);
        }
        const std::string bytes = BitmapOf(c.bpp, c.compression, c.infoSize, c.masks, words, c.topFirst);
        if (c.compression != 6) {  // which ImageMagick does not read
            EXPECT_EQ(OthersSeeAlpha(bytes), c.alpha) << "the case's own premise";
        }
        std::vector<std::array<int, 4>> expected;
        for (const std::uint32_t word : words)
            expected.push_back({Channel(word, c.masks.red, 0), Channel(word, c.masks.green, 0),
                                Channel(word, c.masks.blue, 0), c.alpha ? Channel(word, c.masks.alpha, 255) : 255});

        const auto path = folder / "fields.bmp";
        WriteAll(path, bytes);
        EXPECT_EQ(LoadFailure(path, false), "") << "the header alone";
        EXPECT_EQ(CheckSays(path), "");
        Loaded before;
        ASSERT_NO_THROW(before = Load(path));
        ASSERT_EQ(before.width, kWidth);
        ASSERT_EQ(before.height, kHeight);
        EXPECT_EQ(before.alpha, c.alpha);
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                wrong += static_cast<unsigned char>(before.pixels[4 * i + std::size_t(k)]) != expected[i][std::size_t(k)];
        EXPECT_EQ(wrong, 0) << "samples read wrong";

        ASSERT_NO_THROW(RenderInverted(path));
        const std::string written = ReadAll(path);
        ASSERT_GE(written.size(), 54u);
        EXPECT_EQ(OthersSeeAlpha(written), c.alpha);
        EXPECT_EQ(LeAt(written, 28, 2), c.alpha ? 32u : 24u) << "bits a pixel";
        if (c.alpha) {
            EXPECT_EQ(LeAt(written, 14, 4), c.writtenInfo) << "header";
        }
        if (c.alpha && c.writtenInfo > 40) {
            EXPECT_EQ(LeAt(written, 30, 4), 3u);
            EXPECT_EQ(LeAt(written, 14 + 40, 4), bgra.red);
            EXPECT_EQ(LeAt(written, 14 + 44, 4), bgra.green);
            EXPECT_EQ(LeAt(written, 14 + 48, 4), bgra.blue);
            EXPECT_EQ(LeAt(written, 14 + 52, 4), bgra.alpha);
        }
        Loaded again;
        ASSERT_NO_THROW(again = Load(path));
        EXPECT_EQ(again.alpha, c.alpha);
        wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                wrong += static_cast<unsigned char>(again.pixels[4 * i + std::size_t(k)]) !=
                         (k == 3 ? expected[i][3] : 255 - expected[i][std::size_t(k)]);
        EXPECT_EQ(wrong, 0) << "samples written wrong";
    }
}

TEST(BitmapFiles, MasksThatAreNoChannelsAreRefusedNamingThem)
{
    const struct {
        const char* name;
        unsigned bpp;
        Masks masks;
        const char* says;
    } cases[] = {
        {"bits apart", 16, {0x0F0F, 0x00F0, 0, 0},
         "its bit-field masks (red 0xF0F, green 0xF0, blue 0x0, alpha 0x0) hold a mask whose bits are not one run"},
        {"shared bits", 32, {0x00FF0000, 0x00FFFF00, 0x000000FF, 0}, "hold masks that share bits"},
        {"past 16 bits", 16, {0x001F0000, 0x07E0, 0x001F, 0}, "hold a mask reaching past its pixels' bits"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "masks.bmp";
        const std::string bytes =
            BitmapOf(c.bpp, 3, 124, c.masks, std::vector<std::uint32_t>(kWidth * kHeight, 0x1234), false);
        WriteAll(path, bytes);
        ExpectRefusedAlike(path, c.says, bytes);
    }
}

namespace {

// A run-length bitmap of `width` x `height`, by default 4 x 4 (RLE8) or
// 3 x 2 (RLE4), holding `codes`, its table entry i of red 10 i, green 20 i
// and blue 30 i.
std::string RunsOf(int bpp, const std::vector<int>& codes, int width = 0, int height = 0)
{
    if (width == 0) {
        width = bpp == 8 ? 4 : 3;
        height = bpp == 8 ? 4 : 2;
    }
    std::string table, data;
    for (int i = 0; i < 16; ++i)
        table += std::string{char(30 * i), char(20 * i), char(10 * i), 0};
    for (int c : codes)
        data += char(c);
    const std::uint64_t offset = 14 + 40 + table.size();
    return "BM" + Le(offset + data.size(), 4) + Le(0, 4) + Le(offset, 4) + Le(40, 4) + Le(width, 4) +
           Le(height, 4) + Le(1, 2) + Le(bpp, 2) + Le(bpp == 8 ? 1 : 2, 4) + Le(data.size(), 4) + Le(2835, 4) +
           Le(2835, 4) + Le(16, 4) + Le(0, 4) + table + data;
}

}  // namespace

// Codes as ImageMagick and Pillow place them where the two agree: an
// absolute run or a delta passing its row's end carries on into the rows
// after it. After such a carry, an end of line or a run of one colour is
// placed differently by the two, and the file is refused saying so. Runs of
// one colour reaching past their row's end are cut there, and so is a run
// from the end of a row filled exactly when an end of line follows it, as
// ImageMagick and GraphicsMagick pad their rows: ImageMagick carries them on
// into the next rows, which agrees only where the codes after the end of
// line paint them again; where they do not, the file is refused saying so.
// Codes that fill each row exactly without end-of-line codes go on in the
// next row, as ImageMagick reads them (Pillow refuses such a file). What is
// read comes back so that it reads the same.
TEST(BitmapFiles, RunsCarriedPastTheirRowAreReadAsOtherReadersReadThem)
{
    const struct {
        const char* name;
        int bpp;
        std::vector<int> codes;
        std::vector<std::vector<int>> entries;  // top row first; empty when refused
        const char* says = "after a run carried past the end of its row, its run-length codes go on";
        int width = 0, height = 0;              // RunsOf's default when 0
    } cases[] = {
        {"an absolute run into the next row, then the end", 8, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 6, 0, 0}, {1, 2, 3, 4}}},
        {"absolute runs carried on and on", 8, {0, 6, 1, 2, 3, 4, 5, 6, 0, 3, 7, 8, 9, 0, 0, 1},
         {{0, 0, 0, 0}, {9, 0, 0, 0}, {5, 6, 7, 8}, {1, 2, 3, 4}}},
        {"a delta into the next row, then a run", 8, {2, 1, 0, 2, 3, 0, 2, 2, 0, 1},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 2, 0}, {1, 1, 0, 0}}},
        {"a delta into the next row, then an absolute run", 8, {2, 1, 0, 2, 3, 0, 0, 3, 2, 3, 4, 0, 0, 1},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 3, 4}, {1, 1, 0, 0}}},
        {"a run of one colour cut at its row's end", 8, {2, 1, 0, 2, 1, 1, 2, 2, 0, 0, 4, 3, 0, 1},
         {{0, 0, 0, 0}, {3, 3, 3, 3}, {0, 0, 0, 2}, {1, 1, 0, 0}}},
        {"an RLE4 absolute run into the next row", 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {{4, 5, 0}, {1, 2, 3}}},
        {"an end of line after an absolute run carried on", 8, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 4, 7, 0, 1}, {}},
        {"a run of one colour after an absolute run carried on", 8, {0, 6, 1, 2, 3, 4, 5, 6, 2, 7, 0, 1}, {}},
        {"an end of line after a delta carried on", 8, {2, 1, 0, 2, 3, 0, 2, 2, 0, 0, 4, 3, 0, 1}, {}},
        {"a run of one colour past the row a delta carried to", 8, {2, 1, 0, 2, 3, 0, 4, 3, 0, 1}, {}},
        {"runs filling each row exactly, without end-of-line codes", 8,
         {4, 1, 2, 2, 2, 3, 4, 4, 1, 5, 3, 6, 0, 1},
         {{5, 6, 6, 6}, {4, 4, 4, 4}, {2, 2, 3, 3}, {1, 1, 1, 1}}},
        {"absolute runs and runs filling each row exactly, no end of the bitmap either", 8,
         {0, 4, 1, 2, 3, 4, 4, 5, 0, 3, 6, 7, 8, 0, 1, 9, 4, 2},
         {{2, 2, 2, 2}, {6, 7, 8, 9}, {5, 5, 5, 5}, {1, 2, 3, 4}}},
        {"RLE4 runs filling each row exactly, without end-of-line codes", 4, {3, 0x12, 3, 0x34, 0, 1},
         {{3, 4, 3}, {1, 2, 1}}},
        {"a run of one colour straight after one cut at its row's end, then an end of line", 8,
         {6, 1, 2, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 0, 4, 5, 0, 0, 0, 1},
         {{5, 5, 5, 5}, {4, 4, 4, 4}, {3, 3, 3, 3}, {1, 1, 1, 1}}},
        {"a run from the end of a row filled exactly, then an end of line", 8,
         {4, 1, 4, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 0, 4, 5, 0, 0, 0, 1},
         {{5, 5, 5, 5}, {4, 4, 4, 4}, {3, 3, 3, 3}, {1, 1, 1, 1}}},
        // Each row's pixels, then runs to its 4-byte boundary (the second row
        // ends in one passing its row's end), then an end of line, as
        // ImageMagick and GraphicsMagick write them.
        {"rows padded as ImageMagick pads them", 8,
         {2, 1, 3, 2, 3, 0, 0, 0, 1, 3, 4, 4, 3, 0, 0, 0, 5, 5, 3, 0, 0, 0, 0, 1},
         {{5, 5, 5, 5, 5}, {3, 4, 4, 4, 4}, {1, 1, 2, 2, 2}}, "", 5, 3},
        {"RLE4 rows padded to their 4-byte boundary", 4, {4, 0x12, 1, 0x30, 3, 0x00, 0, 0, 2, 0x45, 6, 0x66, 0, 0, 0, 1},
         {{4, 5, 6, 6, 6}, {1, 2, 1, 2, 3}}, "", 5, 2},
        {"a run passing its row's end and one after it, then an end of line", 8,
         {4, 1, 2, 2, 1, 2, 0, 0, 5, 3, 0, 0, 2, 4, 3, 5, 0, 0, 0, 1},
         {{4, 4, 5, 5, 5}, {3, 3, 3, 3, 3}, {1, 1, 1, 1, 2}}, "", 5, 3},
        {"runs from the end of a row filled exactly, then an end of line", 8,
         {4, 1, 1, 2, 2, 3, 0, 0, 4, 3, 0, 0, 4, 4, 0, 0, 4, 5, 0, 0, 0, 1},
         {{5, 5, 5, 5}, {4, 4, 4, 4}, {3, 3, 3, 3}, {1, 1, 1, 1}}},
        {"rows run on to the picture's end, then a run past it", 8, {4, 1, 4, 2, 5, 3, 0, 1}, {{2, 2, 2, 2}, {1, 1, 1, 1}},
         "", 4, 2},
        {"an end of line after rows run on without one", 8,
         {4, 1, 4, 2, 0, 3, 5, 6, 7, 0, 0, 0, 4, 4, 0, 0, 4, 5, 0, 0, 0, 1}, {}},
        {"a run of one colour past the end of a row run on to", 8, {4, 1, 6, 2, 0, 1}, {}},
        // ImageMagick leaves the rest where the next row's codes stop short.
        {"a run's rest past its row that the next row does not paint again", 8,
         {4, 1, 4, 2, 0, 0, 2, 3, 0, 0, 5, 4, 0, 0, 0, 1}, {}, "a run of one colour reaches past the end of its row",
         5, 3},
        {"padding that the next row does not paint again", 8, {5, 1, 3, 9, 0, 0, 2, 3, 0, 0, 5, 4, 0, 0, 0, 1}, {},
         "a run of one colour reaches past the end of its row", 5, 3},
        // ImageMagick stops once a rest reaches the picture's end, keeping it
        // in the rows after.
        {"padding that reaches the picture's end", 8, {2, 1, 2, 9, 0, 0, 2, 2, 0, 0, 0, 1}, {},
         "a run of one colour reaches past the end of its row", 2, 2},
        {"RLE4 padding that reaches the picture's end", 4, {3, 0x12, 5, 0x00, 0, 0, 3, 0x34, 5, 0, 0, 0, 0, 1}, {},
         "a run of one colour reaches past the end of its row", 3, 2},
        // ImageMagick places it after the rest, Pillow from the row's end.
        {"an absolute run straight after a run cut at its row's end", 8,
         {4, 1, 3, 2, 0, 3, 7, 7, 7, 0, 0, 0, 5, 3, 0, 0, 5, 4, 0, 0, 0, 1}, {},
         "a run of one colour reaches past the end of its row", 5, 3},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "runs.bmp";
        const std::string bytes = RunsOf(c.bpp, c.codes, c.width, c.height);
        WriteAll(path, bytes);
        if (c.entries.empty()) {
            ExpectRefusedAlike(path, c.says, bytes);
            continue;
        }
        EXPECT_EQ(CheckSays(path), "");
        Loaded loaded;
        ASSERT_NO_THROW(loaded = Load(path));
        std::string expected;
        for (const auto& row : c.entries)
            for (int entry : row)
                expected += std::string{char(10 * entry), char(20 * entry), char(30 * entry), char(255)};
        EXPECT_TRUE(loaded.pixels == expected) << "the pixels differ from ImageMagick's";

        ASSERT_NO_THROW(RenderInverted(path));
        Loaded again;
        ASSERT_NO_THROW(again = Load(path));
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3)
                expected[i] = char(255 - static_cast<unsigned char>(expected[i]));
        EXPECT_TRUE(again.pixels == expected) << "the write-back reads otherwise";
    }
}

// FreeImage's encoder pads an absolute run of odd length with a byte left as
// its buffer held it; the written file holds zero there, so that it is the
// same whatever the heap held, and is still run-length coded.
TEST(BitmapFiles, WrittenAbsoluteRunsOfOddLengthArePaddedWithZero)
{
    TempFolder folder;
    const auto path = folder / "odd.bmp";
    // Rows of 1,111 pixels, of a run of 1,100 pixels of one entry, then 11
    // different ones: an absolute run of 11, as ImageMagick writes such a
    // row. (Wide enough that the encoder's buffer is a block the heap fills.)
    std::vector<int> codes;
    for (int row = 0; row < 3; ++row) {
        codes.insert(codes.end(), {255, row, 255, row, 255, row, 255, row, 80, row, 0, 11});
        for (int i = 0; i < 11; ++i)
            codes.push_back((row + i) % 15 + 1);
        codes.insert(codes.end(), {0, 0, 0});
    }
    codes.insert(codes.end(), {0, 1});
    WriteAll(path, RunsOf(8, codes, 1111, 3));
    ASSERT_EQ(CheckSays(path), "");
    EXPECT_TRUE(SameFileWrittenUnderTwoHeapFillings(path, [](const std::filesystem::path& p) {
        WriteBackUnrendered(p);
    }));
    ASSERT_NO_THROW(WriteBackUnrendered(path));
    const std::string written = ReadAll(path);
    ASSERT_GE(written.size(), 54u);
    EXPECT_EQ(written[30], 1) << "not written in RLE8";
}

namespace {

// The picture `program` (ImageMagick's convert or GraphicsMagick's) reads
// from `path`: 8-bit RGB, top row first; empty when it fails.
std::string MagickRgb(const std::filesystem::path& path, const std::string& program = "convert")
{
    const auto read = path.parent_path() / "read.rgb";
    std::filesystem::remove(read);
    if (!Shell(program + " '" + path.string() + "' -depth 8 'rgb:" + read.string() + "'"))
        return {};
    return ReadAll(read);
}

// An uncompressed 4-bit bitmap (40-byte header, bottom row first) with its
// rows coded in RLE4 as ImageMagick and GraphicsMagick code their RLE8
// rows: runs of one colour of up to 255 over the pixels the row stores, out
// to its 4-byte boundary, each row closed by an end of line and the last by
// an end of the bitmap. (Neither writes RLE4 itself.)
std::string AsRle4(const std::string& bmp)
{
    const std::size_t pixelsAt = std::size_t(LeAt(bmp, 10, 4));
    const std::uint64_t width = LeAt(bmp, 18, 4), height = LeAt(bmp, 22, 4), stride = (width * 4 + 31) / 32 * 4;
    std::string data;
    for (std::uint64_t y = 0; y < height; ++y) {
        std::vector<int> row;
        for (std::uint64_t i = 0; i < stride; ++i) {
            const auto b = static_cast<unsigned char>(bmp[pixelsAt + std::size_t(y * stride + i)]);
            row.push_back(b >> 4);
            row.push_back(b & 0x0F);
        }
        for (std::size_t x = 0; x < row.size();) {
            std::size_t n = 1;
            while (x + n < row.size() && n < 255 && row[x + n] == row[x])
                ++n;
            data += std::string{char(n), char(row[x] * 0x11)};
            x += n;
        }
        data += std::string(2, '\0');
    }
    data.back() = 1;
    std::string rle = bmp.substr(0, pixelsAt) + data;
    rle.replace(2, 4, Le(rle.size(), 4));
    rle.replace(30, 4, Le(2, 4));
    rle.replace(34, 4, Le(data.size(), 4));
    return rle;
}

}  // namespace

// Palette bitmaps as ImageMagick and GraphicsMagick write them, run-length
// coded: each row's codes end in runs out to the row's 4-byte boundary and
// an end of line. The two and Pillow read them alike, and so do the viewer
// and OK's check, except where a row's padding reaches the picture's end
// (rows of 1 or 2 pixels at 8 bits, up to 3 at 4 bits): ImageMagick and
// GraphicsMagick stop there and lose the rows after it, Pillow does not,
// and such a file is refused saying so. What is read comes back so that both programs read it the
// same: 8-bit run-length coded again, 4-bit uncompressed. Neither program
// writes RLE4; its rows are coded here from the 4-bit bitmap ImageMagick
// writes, as they code RLE8 rows.
TEST(BitmapFiles, PaletteBitmapsOfImageMagickAndGraphicsMagickAreReadAsTheyReadThem)
{
    const struct {
        const char* writer;
        int bpp, width, height;
        bool read;
    } cases[] = {
        {"convert", 8, 1, 1, true},     {"convert", 8, 1, 3, false},   {"convert", 8, 2, 1, true},
        {"convert", 8, 2, 3, false},    {"convert", 8, 3, 1, true},    {"convert", 8, 3, 4, true},
        {"convert", 8, 5, 3, true},     {"convert", 8, 97, 2, true},   {"convert", 8, 98, 3, true},
        {"convert", 8, 99, 1, true},    {"convert", 8, 100, 2, true},  {"convert", 8, 101, 5, true},
        // GraphicsMagick codes runs only past 16 colours.
        {"gm convert", 8, 1, 20, false}, {"gm convert", 8, 2, 20, false}, {"gm convert", 8, 3, 20, true},
        {"gm convert", 8, 5, 20, true},  {"gm convert", 8, 97, 3, true},  {"gm convert", 8, 98, 2, true},
        {"gm convert", 8, 99, 5, true},  {"gm convert", 8, 100, 1, true}, {"gm convert", 8, 101, 2, true},
        {"convert", 4, 1, 5, false},    {"convert", 4, 2, 3, false},   {"convert", 4, 3, 1, true},
        {"convert", 4, 3, 2, false},    {"convert", 4, 5, 3, true},    {"convert", 4, 97, 2, true},
        {"convert", 4, 98, 3, true},    {"convert", 4, 99, 1, true},   {"convert", 4, 100, 2, true},
        {"convert", 4, 101, 3, true},   {"gm convert", 4, 7, 2, true}, {"gm convert", 4, 99, 3, true},
    };
    TempFolder folder;
    const auto path = folder / "runs.bmp", coded = folder / "coded.bmp";
    const std::size_t step = kSanitized ? 5 : 1;  // a stride of the table under the sanitizers
    for (std::size_t i = 0; i < std::size(cases); i += step) {
        const auto& c = cases[i];
        const std::string name = std::string(c.writer) + " RLE" + std::to_string(c.bpp) + " " +
                                 std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(name);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height) + "!";
        const std::string make = std::string(c.writer) + " rose: -resize " + size +
                                 (c.bpp == 4 ? " -colors 16" : "") + " -type Palette -compress ";
        // The picture coded, uncompressed.
        ASSERT_TRUE(Shell(make + "None 'BMP3:" + coded.string() + "'"));
        if (c.bpp == 8) {
            ASSERT_TRUE(Shell(make + "RLE 'BMP3:" + path.string() + "'"));
        } else {
            const std::string bmp = ReadAll(coded);
            ASSERT_EQ(LeAt(bmp, 28, 2), 4u) << "the coded picture's bits a pixel";
            WriteAll(path, AsRle4(bmp));
        }
        const std::string bytes = ReadAll(path);
        ASSERT_EQ(LeAt(bytes, 28, 2), unsigned(c.bpp)) << "the fixture's bits a pixel";
        ASSERT_EQ(LeAt(bytes, 30, 4), c.bpp == 8 ? 1u : 2u) << "the fixture's run-length coding";
        const std::string magick = MagickRgb(path);
        ASSERT_EQ(magick.size(), std::size_t(3 * c.width * c.height));
        EXPECT_EQ(MagickRgb(path, "gm convert"), magick) << "GraphicsMagick reads it otherwise";
        // Where the file is refused, ImageMagick loses rows of the picture coded.
        EXPECT_EQ(magick == MagickRgb(coded), c.read) << "ImageMagick's reading of it, against the picture coded";
        if (!c.read) {
            ExpectRefusedAlike(path, "a run of one colour reaches past the end of its row", bytes);
            continue;
        }
        EXPECT_EQ(LoadFailure(path, false), "") << "the header alone";
        EXPECT_EQ(CheckSays(path), "");
        Loaded loaded;
        EXPECT_NO_THROW(loaded = Load(path));
        if (loaded.pixels.empty())
            continue;
        std::string rgb;
        for (std::size_t i = 0; i < loaded.pixels.size(); ++i)
            if (i % 4 != 3)
                rgb += loaded.pixels[i];
        EXPECT_TRUE(rgb == magick) << "the pixels differ from ImageMagick's";

        EXPECT_NO_THROW(RenderInverted(path));
        const std::string written = ReadAll(path);
        if (written == bytes)
            continue;
        EXPECT_EQ(LeAt(written, 28, 2), unsigned(c.bpp)) << "the written bits a pixel";
        EXPECT_EQ(LeAt(written, 30, 4), c.bpp == 8 ? 1u : 0u) << "the written coding";
        std::string inverted = magick;
        for (char& v : inverted)
            v = char(255 - static_cast<unsigned char>(v));
        EXPECT_TRUE(MagickRgb(path) == inverted) << "ImageMagick reads the written file otherwise";
        EXPECT_TRUE(MagickRgb(path, "gm convert") == inverted) << "GraphicsMagick reads the written file otherwise";
    }
}
