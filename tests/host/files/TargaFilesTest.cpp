// Targa files made byte by byte: every image type (colour-mapped,
// true-colour and grey; raw and run-length), depths of 8, 15, 16, 24 and 32
// bits, colour maps of 15-, 16-, 24- and 32-bit entries from a first-entry
// index, both origins and rows right to left, an image ID, a TGA 2.0 footer
// with its extension area and postage stamp, each read to the pixels it
// holds, under two heap fillings alike; and the files FreeImage's reader
// wrote past its bitmap for, decoded stale memory for or freed twice, each
// refused by the viewer and OK's check alike, naming what is wrong. A batch
// of all of them is checked in one process.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"

using namespace ZintraTest;

namespace {

struct TgaHeader {
    int mapType = 0, imageType = 2;
    int mapFirst = 0, mapLength = 0, mapBits = 0;
    int width = 3, height = 2, bits = 24, descriptor = 0;
    std::string id;
};

std::string HeaderBytes(const TgaHeader& h)
{
    return std::string(1, char(h.id.size())) + char(h.mapType) + char(h.imageType) + Le(std::uint64_t(h.mapFirst), 2) +
           Le(std::uint64_t(h.mapLength), 2) + char(h.mapBits) + Le(0, 2) + Le(0, 2) + Le(std::uint64_t(h.width), 2) +
           Le(std::uint64_t(h.height), 2) + char(h.bits) + char(h.descriptor) + h.id;
}

// Pixel values (as the file stores them, least significant byte first)
// in the file's order: rows bottom first unless the descriptor says top
// first, right to left when it says so. `picture` is top row first, left to
// right.
std::vector<std::uint32_t> FileOrder(const TgaHeader& h, const std::vector<std::uint32_t>& picture)
{
    std::vector<std::uint32_t> out;
    for (int r = 0; r < h.height; ++r) {
        const int y = h.descriptor & 0x20 ? r : h.height - 1 - r;
        for (int c = 0; c < h.width; ++c) {
            const int x = h.descriptor & 0x10 ? h.width - 1 - c : c;
            out.push_back(picture[std::size_t(y * h.width + x)]);
        }
    }
    return out;
}

// The pixels coded raw, or in run-length packets as writers make them: a
// run of one value where it repeats, carried on from one row into the next,
// else a packet of values as they are.
std::string PixelData(const TgaHeader& h, const std::vector<std::uint32_t>& picture)
{
    const int bytes = (h.bits + 7) / 8;
    const std::vector<std::uint32_t> v = FileOrder(h, picture);
    std::string out;
    if (h.imageType < 9) {
        for (std::uint32_t p : v)
            out += Le(p, bytes);
        return out;
    }
    for (std::size_t i = 0; i < v.size();) {
        std::size_t run = 1;
        while (i + run < v.size() && run < 128 && v[i + run] == v[i])
            ++run;
        if (run > 1) {
            out += char(0x80 | (run - 1));
            out += Le(v[i], bytes);
            i += run;
            continue;
        }
        std::size_t n = 1;
        while (i + n < v.size() && n < 128 && v[i + n] != v[i + n - 1] &&
               (i + n + 1 >= v.size() || v[i + n + 1] != v[i + n]))
            ++n;
        out += char(n - 1);
        for (std::size_t k = 0; k < n; ++k)
            out += Le(v[i + k], bytes);
        i += n;
    }
    return out;
}

using Rgba = std::array<int, 4>;

int Five(std::uint32_t v) { return int((v & 0x1F) * 255 / 31); }

Rgba FromBgra(std::uint32_t v, bool alpha)
{
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), alpha ? int(v >> 24) : 255};
}

Rgba From555(std::uint32_t v) { return {Five(v >> 10), Five(v >> 5), Five(v), 255}; }

// A TGA 2.0 extension area of 495 bytes, a postage stamp and the footer,
// to follow the picture data that ends at `end`. The stamp lies last, as
// FreeImage's reader takes it to: the bytes up to the footer.
std::string Tga2Tail(std::size_t end, const std::string& stamp)
{
    const std::size_t extensionAt = end, stampAt = end + 495;
    std::string extension = Le(495, 2) + std::string(493, '\0');
    extension.replace(486, 4, Le(stampAt, 4));  // postage stamp offset
    extension[494] = 3;                         // attributes: useful alpha
    return extension + stamp + Le(extensionAt, 4) + Le(0, 4) + "TRUEVISION-XFILE." + '\0';
}

struct Valid {
    const char* name;
    TgaHeader header;
    std::string map;                     // the colour map's bytes
    std::vector<std::uint32_t> picture;  // pixel values, top row first
    std::function<Rgba(std::uint32_t)> colour;
    bool tga2 = false;  // a TGA 2.0 extension area, postage stamp and footer follow
    std::string stamp = {};
};

std::string Bytes(const Valid& v)
{
    std::string file = HeaderBytes(v.header) + v.map + PixelData(v.header, v.picture);
    if (v.tga2)
        file += Tga2Tail(file.size(), v.stamp);
    return file;
}

TgaHeader With(TgaHeader h, int imageType, int bits, int descriptor = 0)
{
    h.imageType = imageType;
    h.bits = bits;
    h.descriptor = descriptor;
    return h;
}

TgaHeader Mapped(int imageType, int first, int length, int mapBits, int descriptor = 0)
{
    TgaHeader h;
    h.mapType = 1;
    h.imageType = imageType;
    h.mapFirst = first;
    h.mapLength = length;
    h.mapBits = mapBits;
    h.bits = 8;
    h.descriptor = descriptor;
    return h;
}

// Colours of 24 bits (0xRRGGBB) and of 32 (0xAARRGGBB): the two in the
// middle repeat, across the rows' boundary when read bottom first.
const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x102030, 0x102030, 0x0000FF, 0xFFFFFF};
const std::vector<std::uint32_t> kAlphas = {0x80FF0000, 0xFF00FF00, 0x40102030, 0x40102030, 0x000000FF, 0xFFFFFFFF};
// 5-5-5 words, two with their attribute bit set.
const std::vector<std::uint32_t> kWords = {0x7C00, 0x83E0, 0x4210, 0x4210, 0x001F, 0xFFFF};
const std::vector<std::uint32_t> kLevels = {0, 50, 150, 150, 200, 255};
const std::vector<std::uint32_t> kLevelsAlpha = {0xFF00, 0x8032, 0x0096, 0x0096, 0x40C8, 0xFFFF};

// A colour map of `bits` entries for entries 2 to 5, and their colours.
std::string MapBytes(int bits)
{
    const std::uint32_t colours[4] = {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFF102030};
    std::string map;
    for (std::uint32_t c : colours) {
        if (bits == 15 || bits == 16) {
            const std::uint32_t r = (c >> 16 & 0xFF) * 31 / 255, g = (c >> 8 & 0xFF) * 31 / 255, b = (c & 0xFF) * 31 / 255;
            map += Le(0x8000 | r << 10 | g << 5 | b, 2);
        } else {
            map += Le(c, bits / 8);
        }
    }
    return map;
}

Rgba MapColour(std::uint32_t index, int bits)
{
    const std::uint32_t colours[4] = {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFF102030};
    const std::uint32_t c = colours[index - 2];
    if (bits == 15 || bits == 16) {
        const std::uint32_t r = (c >> 16 & 0xFF) * 31 / 255, g = (c >> 8 & 0xFF) * 31 / 255, b = (c & 0xFF) * 31 / 255;
        return {Five(r), Five(g), Five(b), 255};
    }
    return FromBgra(c, bits == 32);
}

const std::vector<std::uint32_t> kIndices = {2, 3, 5, 5, 4, 2};

std::vector<Valid> ValidFiles()
{
    const TgaHeader base;
    const auto bgr = [](std::uint32_t v) { return FromBgra(v, false); };
    const auto bgra = [](std::uint32_t v) { return FromBgra(v, true); };
    const auto grey = [](std::uint32_t v) { return Rgba{int(v & 0xFF), int(v & 0xFF), int(v & 0xFF), 255}; };
    const auto greyAlpha = [](std::uint32_t v) { return Rgba{int(v & 0xFF), int(v & 0xFF), int(v & 0xFF), int(v >> 8)}; };
    const auto mapped = [](int bits) { return [bits](std::uint32_t v) { return MapColour(v, bits); }; };
    TgaHeader withId = With(base, 11, 8);
    withId.id = "made by hand";
    TgaHeader unusedMap = With(base, 2, 24, 0x20);
    unusedMap.mapType = 1;
    unusedMap.mapLength = 4;
    unusedMap.mapBits = 24;
    // Eight pixels across, a hundred rows down, of seven runs: 14 bytes of
    // data, fewer than the rows (FreeImage's read cache came out empty).
    TgaHeader narrow = With(base, 11, 8);
    narrow.width = 8;
    narrow.height = 100;
    std::vector<std::uint32_t> bands;
    for (int i = 0; i < 800; ++i)
        bands.push_back(std::uint32_t(i / 128 * 40));
    const std::string stamp = std::string(1, char(2)) + char(1) + Le(0x00FF00, 3) + Le(0x0000FF, 3);
    return {
        {"true colour, 24 bits", With(base, 2, 24), "", kColours, bgr},
        {"true colour, 24 bits, top first, run-length", With(base, 10, 24, 0x20), "", kColours, bgr},
        {"true colour, 32 bits, right to left", With(base, 2, 32, 0x18), "", kAlphas, bgra},
        {"true colour, 32 bits, run-length, top first, right to left", With(base, 10, 32, 0x38), "", kAlphas, bgra},
        {"true colour, 16 bits", With(base, 2, 16, 0x01), "", kWords, From555},
        {"true colour, 16 bits, run-length", With(base, 10, 16), "", kWords, From555},
        {"true colour, 15 bits, run-length, top first", With(base, 10, 15, 0x20), "", kWords, From555},
        {"true colour with a colour map it does not use", unusedMap, MapBytes(24), kColours, bgr},
        {"grey, 8 bits", With(base, 3, 8), "", kLevels, grey},
        {"grey, run-length, with an image ID", withId, "", kLevels, grey},
        {"grey with alpha, 16 bits", With(base, 3, 16, 0x08), "", kLevelsAlpha, greyAlpha},
        {"grey with alpha, run-length, top first", With(base, 11, 16, 0x28), "", kLevelsAlpha, greyAlpha},
        {"grey, run-length data of fewer bytes than rows", narrow, "", bands, grey},
        {"colour-mapped, 24-bit entries from entry 2", Mapped(1, 2, 4, 24), MapBytes(24), kIndices, mapped(24)},
        {"colour-mapped, run-length, 16-bit entries", Mapped(9, 2, 4, 16, 0x20), MapBytes(16), kIndices, mapped(16)},
        {"colour-mapped, 15-bit entries, right to left", Mapped(1, 2, 4, 15, 0x10), MapBytes(15), kIndices,
         mapped(15)},
        {"colour-mapped, run-length, 32-bit entries", Mapped(9, 2, 4, 32), MapBytes(32), kIndices, mapped(32)},
        {"TGA 2.0 footer, extension area and postage stamp", With(base, 2, 24), "", kColours, bgr, true, stamp},
        // FreeImage copied 255 rows of 1020 bytes out of its two bytes.
        {"TGA 2.0 postage stamp claiming 255 x 255 pixels in 4 bytes", With(base, 10, 32, 0x08), "", kAlphas, bgra,
         true, std::string(1, char(255)) + char(255) + "ab"},
    };
}

// The viewer's picture, top row first, as 8-bit RGBA.
std::vector<Rgba> Shown(const Loaded& l)
{
    std::vector<Rgba> out;
    for (std::int64_t i = 0; i < l.width * l.height; ++i) {
        Rgba p{};
        for (std::size_t c = 0; c < 4; ++c)
            p[c] = static_cast<unsigned char>(l.pixels[std::size_t(i * 4) + c]);
        out.push_back(p);
    }
    return out;
}

// Where `got` first differs from `want`, "" nowhere; the colour of a pixel
// wholly transparent in `want` does not count.
std::string FirstDifference(const std::vector<Rgba>& got, const std::vector<Rgba>& want, std::size_t width)
{
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t c = want[i][3] == 0 ? 3 : 0; c < 4; ++c)
            if (got[i][c] != want[i][c])
                return "pixel " + std::to_string(i % width) + ", " + std::to_string(i / width) + " sample " +
                       std::to_string(c) + ": " + std::to_string(got[i][c]) + " for " + std::to_string(want[i][c]);
    return "";
}

// Loads the file with freed memory filled with `fill` (0: not filled).
Loaded LoadWithHeapFilling(const std::filesystem::path& path, int fill)
{
    mallopt(M_PERTURB, fill);
    Loaded l;
    try {
        l = Load(path);
    } catch (...) {
        mallopt(M_PERTURB, 0);
        throw;
    }
    mallopt(M_PERTURB, 0);
    return l;
}

struct Refusal {
    const char* name;
    std::string bytes;
    const char* says;
};

// A run-length grey (or 16-bit true-colour) picture of `width` x `height`
// whose one packet, a run of 128 pixels, covers it and runs on past its
// last pixel: the bytes of the packet's pixels fit the bitmap, the padded
// rows they land in do not.
std::string PastTheLastRow(int width, int height, int bits)
{
    TgaHeader h = With(TgaHeader{}, bits == 8 ? 11 : 10, bits);
    h.width = width;
    h.height = height;
    return HeaderBytes(h) + char(0xFF) + Le(0x4A52, bits / 8);
}

std::vector<Refusal> RefusedFiles()
{
    const TgaHeader base;
    std::vector<Refusal> cases = {
        {"packets past the last row, width 1", PastTheLastRow(1, 32, 8), "a run-length packet runs past the end"},
        {"packets past the last row, width 2", PastTheLastRow(2, 32, 8), "a run-length packet runs past the end"},
        {"packets past the last row, width 3", PastTheLastRow(3, 32, 8), "a run-length packet runs past the end"},
        {"packets past the last row, 16 bits, width 1", PastTheLastRow(1, 64, 16),
         "a run-length packet runs past the end"},
        {"packets past the last row, 16 bits, width 3", PastTheLastRow(3, 32, 16),
         "a run-length packet runs past the end"},
    };
    // Rows of 24 bits whose padding the packets overrun, after rows that
    // hold what they should.
    {
        TgaHeader h = With(base, 10, 24);
        h.width = 5;
        h.height = 40;
        std::string data;
        for (int row = 0; row < 38; ++row)
            data += char(0x84) + Le(std::uint64_t(row) * 0x010203, 3);
        cases.push_back({"packets past the last row, 24 bits, width 5",
                         HeaderBytes(h) + data + char(0xFF) + Le(0x112233, 3), "a run-length packet runs past the end"});
    }
    {
        TgaHeader h = With(base, 11, 8);
        h.width = 8;
        h.height = 100;
        cases.push_back({"run-length data ending before the picture", HeaderBytes(h) + char(0xFF) + char(7),
                         "its run-length picture data is cut short"});
    }
    {
        TgaHeader h = With(base, 2, 24);
        cases.push_back({"raw data ending before the picture", HeaderBytes(h) + std::string(17, '\x40'),
                         "its picture data is incomplete"});
    }
    // A colour-map type other than 0 and 1, over a map FreeImage read from
    // the pixels.
    {
        TgaHeader h = With(base, 3, 8);
        h.mapType = 0x21;
        h.mapLength = 256;
        h.mapBits = 24;
        cases.push_back({"colour-map type 0x21", HeaderBytes(h) + std::string(6 + 768, '\x10'),
                         "its colour-map type is 33"});
    }
    // 29 bytes: a 16-bit run-length picture under a colour map claimed past
    // the end of the file; FreeImage freed its bitmap and returned it.
    {
        TgaHeader h = With(base, 10, 16);
        h.mapType = 2;
        h.mapLength = 1000;
        h.mapBits = 16;
        h.width = h.height = 2;
        std::string file = HeaderBytes(h) + char(0x83) + Le(0x7FFF, 2) + std::string(8, '\0');
        cases.push_back({"the 29-byte file", file, "its colour-map type is 2"});
        h.mapType = 1;
        cases.push_back({"colour map past the end, run-length", HeaderBytes(h) + char(0x83) + Le(0x7FFF, 2),
                         "its colour map (1000 entries of 16 bits) runs past the end of the file"});
        h.imageType = 2;
        h.mapType = 2;
        cases.push_back({"colour map of type 2 past the end, raw", HeaderBytes(h) + Le(0x7FFF, 2) + Le(0x001F, 2),
                         "its colour-map type is 2"});
        h.mapType = 1;
        cases.push_back({"colour map past the end, raw", HeaderBytes(h) + std::string(64, '\x11'),
                         "its colour map (1000 entries of 16 bits) runs past the end of the file"});
    }
    {
        TgaHeader h = Mapped(1, 0, 2, 20);
        cases.push_back({"colour map of 20-bit entries", HeaderBytes(h) + std::string(6 + 6, '\0'),
                         "its colour map has entries of 20 bits"});
        h = Mapped(1, 0, 2, 24);
        h.bits = 16;
        cases.push_back({"colour-mapped pixels of 16 bits", HeaderBytes(h) + std::string(6 + 12, '\0'),
                         "its colour-mapped pixels are of 16 bits"});
    }
    cases.push_back({"true-colour pixels of 8 bits", HeaderBytes(With(base, 2, 8)) + std::string(6, '\0'),
                     "its true-colour pixels are of 8 bits"});
    cases.push_back({"grey pixels of 24 bits", HeaderBytes(With(base, 3, 24)) + std::string(18, '\0'),
                     "its grey pixels are of 24 bits"});
    cases.push_back({"image type 32", HeaderBytes(With(base, 32, 8)) + std::string(6, '\0'),
                     "its Targa image type is 32"});
    cases.push_back({"image type 0", HeaderBytes(With(base, 0, 24)), "holds no picture"});
    {
        TgaHeader h = With(base, 2, 24);
        h.width = 0;
        cases.push_back({"no pixels", HeaderBytes(h) + std::string(18, '\0'), "claims a picture of 0 x 2 pixels"});
    }
    cases.push_back({"header cut short", HeaderBytes(base).substr(0, 12), "its Targa header is cut short"});
    return cases;
}

// The viewer (with the pixels and without) and OK's check refuse the file
// at `path` with the same sentence, which says `says`, and leave it as it
// was.
void ExpectRefusedAlike(const std::filesystem::path& path, const std::string& says, const std::string& bytes)
{
    const std::string shown = LoadFailure(path, true), header = LoadFailure(path, false), checked = CheckSays(path);
    EXPECT_NE(shown.find(says), std::string::npos) << shown;
    EXPECT_EQ(header, shown);
    EXPECT_EQ(checked, shown);
    EXPECT_EQ(ReadAll(path), bytes);
}

}  // namespace

TEST(TargaFiles, EveryImageTypeIsReadToThePixelsItHoldsUnderAnyHeapFilling)
{
    TempFolder folder;
    int n = 0;
    for (const Valid& v : ValidFiles()) {
        SCOPED_TRACE(v.name);
        const auto path = folder / ("valid " + std::to_string(n++) + ".tga");
        const std::string bytes = Bytes(v);
        WriteAll(path, bytes);
        std::vector<Rgba> want;
        for (std::uint32_t p : v.picture)
            want.push_back(v.colour(p));
        for (int fill : {0xA5, 0x5A}) {
            Loaded l;
            std::string failure;
            try {
                l = LoadWithHeapFilling(path, fill);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            EXPECT_EQ(failure, "");
            if (!failure.empty())
                break;
            EXPECT_EQ(l.width, v.header.width);
            EXPECT_EQ(l.height, v.header.height);
            EXPECT_EQ(l.bits, 8);
            if (l.width != v.header.width || l.height != v.header.height || l.bits != 8)
                break;
            EXPECT_EQ(FirstDifference(Shown(l), want, std::size_t(l.width)), "") << "heap filled with " << fill;
        }
        EXPECT_EQ(CheckSays(path), "");
        EXPECT_EQ(ReadAll(path), bytes);
    }
}

TEST(TargaFiles, PacketsPastThePictureDataCutShortAndMapsPastTheEndAreRefusedAlike)
{
    TempFolder folder;
    int n = 0;
    for (const Refusal& r : RefusedFiles()) {
        SCOPED_TRACE(r.name);
        const auto path = folder / ("refused " + std::to_string(n++) + ".tga");
        WriteAll(path, r.bytes);
        ExpectRefusedAlike(path, r.says, r.bytes);
    }
}

TEST(TargaFiles, TheCheckOfABatchOfThemAllEndsAndNamesEach)
{
    TempFolder folder;
    AppTestHost host;
    std::vector<std::pair<std::string, std::string>> expected;  // path, what the check says
    int n = 0;
    for (const Valid& v : ValidFiles()) {
        const auto path = folder / ("valid " + std::to_string(n++) + ".tga");
        WriteAll(path, Bytes(v));
        host.AddFile(path.string());
        expected.emplace_back(path.string(), "");
    }
    for (const Refusal& r : RefusedFiles()) {
        const auto path = folder / ("refused " + std::to_string(n++) + ".tga");
        WriteAll(path, r.bytes);
        host.AddFile(path.string());
        expected.emplace_back(path.string(), r.says);
    }
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(checks[i].path, expected[i].first);
        if (expected[i].second.empty())
            EXPECT_EQ(checks[i].problem, "");
        else
            EXPECT_NE(checks[i].problem.find(expected[i].second), std::string::npos) << checks[i].problem;
    }
}
