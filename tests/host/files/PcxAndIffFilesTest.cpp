// PCX and IFF files made byte by byte, in every layout the readers take:
// PCX of one to four 1-bit planes at widths that are not whole bytes, of
// one plane of 2, 4 or 8 bits, of three and four 8-bit planes (the last
// alpha), raw and run-length; IFF pictures of planes with and without a
// mask plane, in Extra-Half-Brite and hold-and-modify modes, of 24 planes,
// and PBM bytes. Each is read to the pixels its layout and mode say; the
// layouts and modes the program does not read, and damaged files, are
// refused by the viewer and OK's check alike, naming what is wrong, and a
// batch of all of them is checked in one process.
#include <gtest/gtest.h>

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

using Rgba = std::array<int, 4>;

struct Valid {
    std::string name;  // with the file's extension
    std::string bytes;
    std::vector<Rgba> picture;  // top row first
    int width = 0, height = 0;
};

struct Refusal {
    std::string name;
    std::string bytes;
    const char* says;
};

// ---------------------------------------------------------------------------
// PCX

struct PcxHeader {
    int encoding = 1, bits = 8, planes = 1;
    int width = 3, height = 2;
    int bytesPerLine = 0;  // 0: the least that holds a row, rounded up to even
    int paletteInfo = 1;
    std::vector<Rgba> colours;  // the header's 16-colour palette
};

int LineBytes(const PcxHeader& h)
{
    return h.bytesPerLine > 0 ? h.bytesPerLine : (h.width * h.bits + 15) / 16 * 2;
}

std::string PcxHeaderBytes(const PcxHeader& h)
{
    std::string b(128, '\0');
    b[0] = 0x0A, b[1] = 5, b[2] = char(h.encoding), b[3] = char(h.bits);
    b.replace(4, 8, Le(0, 2) + Le(0, 2) + Le(std::uint64_t(h.width - 1), 2) + Le(std::uint64_t(h.height - 1), 2));
    b.replace(12, 4, Le(150, 2) + Le(150, 2));
    for (std::size_t i = 0; i < h.colours.size() && i < 16; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            b[16 + 3 * i + c] = char(h.colours[i][c]);
    b[65] = char(h.planes);
    b.replace(66, 4, Le(std::uint64_t(LineBytes(h)), 2) + Le(std::uint64_t(h.paletteInfo), 2));
    return b;
}

// Rows of every plane's line, from each pixel's value per plane (`sample`),
// coded raw or in runs as writers code them: a run where a byte repeats or
// has its two top bits set, the byte itself otherwise, starting afresh at
// each row; the padding bits and bytes are set, as no reader may show them.
std::string PcxRows(const PcxHeader& h, const std::function<unsigned(int x, int y, int plane)>& sample)
{
    const int line = LineBytes(h);
    std::string out;
    for (int y = 0; y < h.height; ++y) {
        std::string row;
        for (int p = 0; p < h.planes; ++p) {
            std::string bytes(std::size_t(line), char(0xFF));
            for (int x = 0; x < h.width; ++x) {
                const int bit = x * h.bits;
                unsigned char& b = reinterpret_cast<unsigned char&>(bytes[std::size_t(bit / 8)]);
                const int shift = 8 - h.bits - bit % 8;
                const unsigned mask = ((1u << h.bits) - 1) << shift;
                b = static_cast<unsigned char>((b & ~mask) | ((sample(x, y, p) << shift) & mask));
            }
            row += bytes;
        }
        if (h.encoding == 0) {
            out += row;
            continue;
        }
        for (std::size_t i = 0; i < row.size();) {
            std::size_t n = 1;
            while (i + n < row.size() && n < 63 && row[i + n] == row[i])
                ++n;
            if (n > 1 || (static_cast<unsigned char>(row[i]) & 0xC0) == 0xC0)
                out += char(0xC0 | n);
            out += row[i];
            i += n;
        }
    }
    return out;
}

// A 256-colour palette at the end of the file: entry i of (i, 255 - i, i / 2).
std::string Palette256()
{
    std::string p(1, char(0x0C));
    for (int i = 0; i < 256; ++i)
        p += std::string{char(i), char(255 - i), char(i / 2)};
    return p;
}

const std::vector<Rgba> kSixteen = {
    {0, 0, 0, 255},     {200, 0, 0, 255},   {0, 200, 0, 255},   {200, 200, 0, 255},
    {0, 0, 200, 255},   {200, 0, 200, 255}, {0, 200, 200, 255}, {200, 200, 200, 255},
    {90, 90, 90, 255},  {255, 60, 60, 255}, {60, 255, 60, 255}, {255, 255, 60, 255},
    {60, 60, 255, 255}, {255, 60, 255, 255}, {60, 255, 255, 255}, {255, 255, 255, 255}};

unsigned Index(int x, int y) { return unsigned(x * 7 + y * 5 + 3) % 16; }

// A picture of `bits` and `planes` whose pixels take palette entries that
// use every plane, the last column included.
Valid Indexed(const std::string& name, int width, int height, int bits, int planes, int encoding)
{
    PcxHeader h;
    h.encoding = encoding, h.bits = bits, h.planes = planes, h.width = width, h.height = height;
    h.colours = kSixteen;
    const unsigned levels = 1u << (bits * planes);
    const auto value = [levels](int x, int y) { return Index(x, y) % levels; };
    Valid v{name, PcxHeaderBytes(h), {}, width, height};
    v.bytes += PcxRows(h, [&](int x, int y, int p) { return (value(x, y) >> (p * bits)) & ((1u << bits) - 1); });
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v.picture.push_back(kSixteen[value(x, y)]);
    return v;
}

Rgba Colour(int x, int y) { return {(x * 40 + y) & 0xFF, (y * 60 + 7) & 0xFF, (x * y * 13 + 200) & 0xFF, 255}; }

int Alpha(int x, int y) { return (x * 90 + y * 30) & 0xFF; }

Valid TrueColour(const std::string& name, int width, int height, int planes, int encoding)
{
    PcxHeader h;
    h.encoding = encoding, h.bits = 8, h.planes = planes, h.width = width, h.height = height;
    Valid v{name, PcxHeaderBytes(h), {}, width, height};
    v.bytes += PcxRows(h, [](int x, int y, int p) { return unsigned(p == 3 ? Alpha(x, y) : Colour(x, y)[p]); });
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba c = Colour(x, y);
            c[3] = planes == 4 ? Alpha(x, y) : 255;
            v.picture.push_back(c);
        }
    return v;
}

std::vector<Valid> ValidPcx()
{
    std::vector<Valid> files = {
        // Rows of 4 planes whose width is no multiple of 8: FreeImage left
        // the last pixel of an odd row out.
        Indexed("16 colours, 4 planes, 13 wide.pcx", 13, 3, 1, 4, 1),
        Indexed("16 colours, 4 planes, 1 wide.pcx", 1, 4, 1, 4, 1),
        Indexed("16 colours, 4 planes, 10 wide.pcx", 10, 2, 1, 4, 1),
        Indexed("16 colours, 4 planes, uncompressed, 11 wide.pcx", 11, 3, 1, 4, 0),
        Indexed("4 colours, 2 planes.pcx", 9, 3, 1, 2, 1),
        Indexed("8 colours, 3 planes.pcx", 5, 2, 1, 3, 1),
        Indexed("4 colours, 1 plane of 2 bits.pcx", 7, 3, 2, 1, 1),
        Indexed("16 colours, 1 plane of 4 bits.pcx", 5, 3, 4, 1, 0),
        TrueColour("rgb.pcx", 5, 3, 3, 1),
        TrueColour("rgb, uncompressed.pcx", 4, 2, 3, 0),
        // As ImageMagick and GraphicsMagick write a picture with alpha:
        // FreeImage refused them ("DIB allocation failed").
        TrueColour("rgba.pcx", 7, 3, 4, 1),
        TrueColour("rgba, uncompressed.pcx", 3, 5, 4, 0),
        TrueColour("rgba, 1 wide.pcx", 1, 3, 4, 1),
    };
    // One bit a pixel: black and white, whatever the header's palette.
    {
        PcxHeader h;
        h.bits = 1, h.width = 11, h.height = 2, h.colours = {{10, 20, 30, 255}, {40, 50, 60, 255}};
        Valid v{"bilevel.pcx", PcxHeaderBytes(h), {}, h.width, h.height};
        v.bytes += PcxRows(h, [](int x, int y, int) { return unsigned(x + y) % 3 == 0 ? 1u : 0u; });
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x)
                v.picture.push_back((x + y) % 3 == 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
        files.push_back(v);
    }
    // 8 bits a pixel, with the palette at the end, and without one: grey.
    for (const bool palette : {true, false}) {
        PcxHeader h;
        h.width = 6, h.height = 3;
        Valid v{palette ? "256 colours.pcx" : "256 levels without a palette.pcx", PcxHeaderBytes(h), {}, 6, 3};
        v.bytes += PcxRows(h, [](int x, int y, int) { return unsigned(x * 41 + y * 77) & 0xFF; });
        if (palette)
            v.bytes += Palette256();
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x) {
                const int i = (x * 41 + y * 77) & 0xFF;
                v.picture.push_back(palette ? Rgba{i, 255 - i, i / 2, 255} : Rgba{i, i, i, 255});
            }
        files.push_back(v);
    }
    return files;
}

std::vector<Refusal> RefusedPcx()
{
    std::vector<Refusal> cases;
    PcxHeader h;
    h.planes = 2;
    cases.push_back({"2 planes of 8 bits.pcx", PcxHeaderBytes(h) + std::string(12, '\x01'),
                     "its pixels are of 2 planes of 8 bits, which this program does not read"});
    h = PcxHeader{};
    h.bits = 1, h.planes = 5;
    cases.push_back({"5 planes of 1 bit.pcx", PcxHeaderBytes(h) + std::string(20, '\x01'),
                     "its pixels are of 5 planes of 1 bit,"});
    h = PcxHeader{};
    h.encoding = 2;
    cases.push_back({"coding 2.pcx", PcxHeaderBytes(h) + std::string(6, '\x01'), "its PCX coding is 2"});
    {
        std::string b = PcxHeaderBytes(PcxHeader{}) + std::string(6, '\x01');
        b.replace(4, 2, Le(5, 2));  // the window starts right of its end
        cases.push_back({"window ending before it starts.pcx", b, "its picture window ends before it starts"});
    }
    cases.push_back({"header cut short.pcx", PcxHeaderBytes(PcxHeader{}).substr(0, 100),
                     "its PCX header is cut short"});
    // A run of the fourth plane of a row that carries on into the next row.
    h = PcxHeader{};
    h.planes = 4, h.width = 4, h.height = 2;
    cases.push_back({"run across rows, 4 planes.pcx",
                     PcxHeaderBytes(h) + std::string(14, '\x01') + std::string{char(0xC4), 9} + std::string(12, '\x01'),
                     "a run in row 1 makes 4 bytes from byte 14 of a row of 16"});
    h.encoding = 0;
    cases.push_back({"uncompressed rows cut short.pcx", PcxHeaderBytes(h) + std::string(31, '\x01'),
                     "its picture data is incomplete"});
    h.encoding = 1;
    cases.push_back({"runs cut short.pcx", PcxHeaderBytes(h) + std::string(20, '\x01'),
                     "its picture data is cut short"});
    return cases;
}

// ---------------------------------------------------------------------------
// IFF

std::string Chunk(const std::string& type, const std::string& data)
{
    return type + Be(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

struct IffHeader {
    bool planar = true;
    int width = 5, height = 2, planes = 4, masking = 0, compression = 1;
    long mode = -1;  // CAMG; none when negative
    std::vector<Rgba> map = kSixteen;
};

// ByteRun1 as writers code it: a run of 3 or more repeats, else literals.
std::string ByteRun(const std::string& row)
{
    std::string out;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t n = 1;
        while (i + n < row.size() && n < 128 && row[i + n] == row[i])
            ++n;
        if (n >= 3) {
            out += char(257 - n);
            out += row[i];
            i += n;
            continue;
        }
        std::size_t k = 0;
        while (i + k < row.size() && k < 128 &&
               !(i + k + 2 < row.size() && row[i + k] == row[i + k + 1] && row[i + k] == row[i + k + 2]))
            ++k;
        out += char(k - 1);
        out += row.substr(i, k);
        i += k;
    }
    return out;
}

// The form of pixels whose values (`value`, with the mask bit as the plane
// after the colour ones) fill its planes, or a PBM's bytes.
std::string IffBytes(const IffHeader& h, const std::function<unsigned(int x, int y)>& value, bool mask = false)
{
    std::string bmhd = Be(std::uint64_t(h.width), 2) + Be(std::uint64_t(h.height), 2) + Be(0, 4) +
                       std::string{char(h.planes), char(h.masking), char(h.compression), 0} + Be(0, 2) +
                       std::string{1, 1} + Be(std::uint64_t(h.width), 2) + Be(std::uint64_t(h.height), 2);
    std::string map;
    for (const Rgba& c : h.map)
        map += std::string{char(c[0]), char(c[1]), char(c[2])};
    std::string body;
    const int planeBytes = (h.width + 15) / 16 * 2, planes = h.planes + (mask ? 1 : 0);
    for (int y = 0; y < h.height; ++y) {
        std::string row;
        if (h.planar) {
            for (int p = 0; p < planes; ++p) {
                std::string line(std::size_t(planeBytes), '\0');
                for (int x = 0; x < h.width; ++x)
                    if (value(x, y) >> p & 1)
                        line[std::size_t(x / 8)] = char(line[std::size_t(x / 8)] | (0x80 >> (x % 8)));
                row += line;
            }
        } else {
            for (int x = 0; x < (h.width + 1) / 2 * 2; ++x)
                row += char(x < h.width ? value(x, y) : 0);
        }
        body += h.compression == 1 ? ByteRun(row) : row;
    }
    std::string chunks = Chunk("BMHD", bmhd);
    if (h.mode >= 0)
        chunks += Chunk("CAMG", Be(std::uint64_t(h.mode), 4));
    if (!h.map.empty())
        chunks += Chunk("CMAP", map);
    chunks += Chunk("BODY", body);
    const std::string form = (h.planar ? "ILBM" : "PBM ") + chunks;
    return "FORM" + Be(form.size(), 4) + form;
}

constexpr long kHam = 0x800, kHalfBrite = 0x80;

std::vector<Valid> ValidIff()
{
    std::vector<Valid> files;
    const auto add = [&files](const std::string& name, const IffHeader& h,
                              const std::function<unsigned(int, int)>& value, bool mask,
                              const std::function<Rgba(int, int)>& colour) {
        Valid v{name, IffBytes(h, value, mask), {}, h.width, h.height};
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x)
                v.picture.push_back(colour(x, y));
        files.push_back(v);
    };
    const auto sixteen = [](int x, int y) { return Index(x, y); };
    IffHeader h;
    add("16 colours.iff", h, sixteen, false, [](int x, int y) { return kSixteen[Index(x, y)]; });
    h.compression = 0;
    add("16 colours, uncompressed.iff", h, sixteen, false, [](int x, int y) { return kSixteen[Index(x, y)]; });
    // A mask plane after two colour planes: FreeImage took it for a third
    // colour bit.
    h = IffHeader{};
    h.planes = 2, h.masking = 1, h.width = 19, h.height = 3;
    const auto masked = [](int x, int y) { return Index(x, y) % 4 | ((x + y) % 3 != 0 ? 4u : 0u); };
    add("mask plane.iff", h, masked, true, [](int x, int y) {
        Rgba c = kSixteen[Index(x, y) % 4];
        c[3] = (x + y) % 3 != 0 ? 255 : 0;
        return c;
    });
    // Eight planes and a mask, which FreeImage refused.
    h.planes = 8, h.width = 6;
    std::vector<Rgba> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.push_back({i, 255 - i, i / 3, 255});
    h.map = ramp;
    const auto wide = [](int x, int y) { return unsigned(x * 45 + y * 19) % 256 | ((x + y) % 2 ? 256u : 0u); };
    add("8 planes and a mask.iff", h, wide, true, [](int x, int y) {
        const int i = (x * 45 + y * 19) % 256;
        return Rgba{i, 255 - i, i / 3, (x + y) % 2 ? 255 : 0};
    });
    // Extra-Half-Brite: 32 colours, and 32 more at half their brightness.
    h = IffHeader{};
    h.planes = 6, h.mode = kHalfBrite, h.width = 8, h.height = 8;
    h.map.clear();
    for (int i = 0; i < 32; ++i)
        h.map.push_back({i * 8, 255 - i * 8, 101 + i, 255});
    add("extra half brite.iff", h, [](int x, int y) { return unsigned(y * 8 + x); }, false, [](int x, int y) {
        const int i = (y * 8 + x) % 32, half = y * 8 + x >= 32 ? 1 : 0;
        return Rgba{(i * 8) >> half, (255 - i * 8) >> half, (101 + i) >> half, 255};
    });
    // Hold-and-modify: each pixel takes an entry, or the pixel before it
    // with one component changed; a row starts from entry 0.
    struct Ham {
        unsigned value;
        Rgba colour;
    };
    const std::vector<Ham> ham6 = {
        {0x20 | 0xF, {255, 0, 0, 255}},      // red from the background (entry 0, black)
        {0x30 | 0x3, {255, 51, 0, 255}},     // green
        {0x10 | 0x8, {255, 51, 136, 255}},   // blue
        {0x00 | 0x2, {0, 200, 0, 255}},      // entry 2
        {0x20 | 0x1, {17, 200, 0, 255}},     // red
    };
    h = IffHeader{};
    h.planes = 6, h.mode = kHam, h.width = 5, h.height = 2;
    add("ham6.iff", h, [&](int x, int) { return ham6[std::size_t(x)].value; }, false,
        [&](int x, int) { return ham6[std::size_t(x)].colour; });
    const std::vector<Ham> ham8 = {
        {0x40 | 0x3F, {0, 0, 255, 255}},      // blue
        {0x80 | 0x20, {130, 0, 255, 255}},    // red
        {0xC0 | 0x01, {130, 4, 255, 255}},    // green
        {0x00 | 0x05, {200, 0, 200, 255}},    // entry 5
        {0xC0 | 0x3F, {200, 255, 200, 255}},  // green
    };
    h.planes = 8, h.masking = 1;
    add("ham8 and a mask.iff", h, [&](int x, int) { return ham8[std::size_t(x)].value | (x == 1 ? 0u : 256u); },
        true, [&](int x, int) {
            Rgba c = ham8[std::size_t(x)].colour;
            c[3] = x == 1 ? 0 : 255;
            return c;
        });
    // 24 planes: 8 each of red, green and blue, lowest bit first.
    h = IffHeader{};
    h.planes = 24, h.width = 17, h.height = 2, h.map.clear();
    const auto rgb = [](int x, int y) {
        const Rgba c = Colour(x, y);
        return unsigned(c[0]) | unsigned(c[1]) << 8 | unsigned(c[2]) << 16;
    };
    add("24 planes.iff", h, rgb, false, Colour);
    h.masking = 1;
    add("24 planes and a mask.iff", h, [&](int x, int y) { return rgb(x, y) | (x % 4 ? 1u << 24 : 0u); }, true,
        [](int x, int y) {
            Rgba c = Colour(x, y);
            c[3] = x % 4 ? 255 : 0;
            return c;
        });
    // No colour map: the grey levels of its planes.
    h = IffHeader{};
    h.planes = 3, h.map.clear();
    add("no colour map.iff", h, [](int x, int y) { return unsigned(x + y) % 8; }, false, [](int x, int y) {
        const int level = (x + y) % 8 * 255 / 7;
        return Rgba{level, level, level, 255};
    });
    // A PBM's bytes, an odd width.
    h = IffHeader{};
    h.planar = false, h.planes = 8, h.width = 5, h.height = 3, h.map = ramp;
    add("pbm.iff", h, [](int x, int y) { return unsigned(x * 60 + y) & 0xFF; }, false, [](int x, int y) {
        const int i = (x * 60 + y) & 0xFF;
        return Rgba{i, 255 - i, i / 3, 255};
    });
    return files;
}

std::vector<Refusal> RefusedIff()
{
    const auto index = [](int x, int y) { return Index(x, y); };
    std::vector<Refusal> cases;
    IffHeader h;
    h.planes = 5, h.mode = kHam;
    cases.push_back({"ham of 5 planes.iff", IffBytes(h, index),
                     "its hold-and-modify (HAM) picture has 5 planes, where HAM has 6 or 8"});
    h.planes = 8, h.mode = kHalfBrite;
    cases.push_back({"extra half brite of 8 planes.iff", IffBytes(h, index),
                     "its Extra-Half-Brite picture has 8 planes, where Extra-Half-Brite has 6"});
    h = IffHeader{};
    h.planes = 32;
    cases.push_back({"32 planes.iff", IffBytes(h, index), "its pixels are of 32 planes"});
    h = IffHeader{};
    h.compression = 2;
    cases.push_back({"compression 2.iff", IffBytes(h, index), "its IFF compression is 2"});
    h = IffHeader{};
    h.masking = 7;
    cases.push_back({"masking 7.iff", IffBytes(h, index), "its IFF masking is 7"});
    h = IffHeader{};
    h.planar = false, h.planes = 8, h.masking = 1;
    cases.push_back({"pbm with a mask.iff", IffBytes(h, index), "its PBM picture has a mask plane"});
    h.masking = 0, h.mode = kHam;
    cases.push_back({"pbm marked ham.iff", IffBytes(h, index), "its PBM picture is marked as hold-and-modify"});
    {
        const std::string form = "ILBM" + Chunk("BODY", std::string(8, '\0')) + Chunk("BMHD", std::string(20, '\0'));
        cases.push_back({"body before its header.iff", "FORM" + Be(form.size(), 4) + form,
                         "its BODY chunk comes before its bitmap header"});
    }
    {
        h = IffHeader{};
        h.compression = 0;
        std::string b = IffBytes(h, index);
        cases.push_back({"uncompressed body cut short.iff", b.substr(0, b.size() - 3), "cut short"});
    }
    return cases;
}

// ---------------------------------------------------------------------------

std::vector<Valid> AllValid()
{
    std::vector<Valid> all = ValidPcx();
    for (Valid& v : ValidIff())
        all.push_back(std::move(v));
    return all;
}

std::vector<Refusal> AllRefused()
{
    std::vector<Refusal> all = RefusedPcx();
    for (Refusal& r : RefusedIff())
        all.push_back(std::move(r));
    return all;
}

// Where `l` first differs from `want`, "" nowhere; the colour of a pixel
// wholly transparent in `want` does not count.
std::string FirstDifference(const Loaded& l, const std::vector<Rgba>& want)
{
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t c = want[i][3] == 0 ? 3 : 0; c < 4; ++c) {
            const int got = static_cast<unsigned char>(l.pixels[i * 4 + c]);
            if (got != want[i][c])
                return "pixel " + std::to_string(i % std::size_t(l.width)) + ", " +
                       std::to_string(i / std::size_t(l.width)) + " sample " + std::to_string(c) + ": " +
                       std::to_string(got) + " for " + std::to_string(want[i][c]);
        }
    return "";
}

}  // namespace

TEST(PcxAndIffFiles, EveryLayoutAndModeIsReadToThePixelsItHolds)
{
    TempFolder folder;
    for (const Valid& v : AllValid()) {
        SCOPED_TRACE(v.name);
        const auto path = folder / v.name;
        WriteAll(path, v.bytes);
        Loaded l;
        std::string failure;
        try {
            l = Load(path);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, "");
        if (!failure.empty())
            continue;
        ASSERT_EQ(l.bits, 8);
        EXPECT_EQ(l.width, v.width);
        EXPECT_EQ(l.height, v.height);
        if (l.width != v.width || l.height != v.height)
            continue;
        EXPECT_EQ(FirstDifference(l, v.picture), "");
        // Read, and named as a format the program cannot write.
        const std::string check = CheckSays(path);
        EXPECT_NE(check.find("cannot write"), std::string::npos) << check;
    }
}

TEST(PcxAndIffFiles, LayoutsAndModesNotReadAndDamagedFilesAreRefusedAlike)
{
    TempFolder folder;
    for (const Refusal& r : AllRefused()) {
        SCOPED_TRACE(r.name);
        const auto path = folder / r.name;
        WriteAll(path, r.bytes);
        const std::string shown = LoadFailure(path, true), header = LoadFailure(path, false),
                          checked = CheckSays(path);
        EXPECT_NE(shown.find(r.says), std::string::npos) << shown;
        EXPECT_EQ(header, shown);
        EXPECT_EQ(checked, shown);
    }
}

TEST(PcxAndIffFiles, TheCheckOfABatchOfThemAllEndsAndNamesEach)
{
    TempFolder folder;
    AppTestHost host;
    std::vector<std::pair<std::string, std::string>> expected;  // path, what the check says
    for (const Valid& v : AllValid()) {
        const auto path = folder / v.name;
        WriteAll(path, v.bytes);
        host.AddFile(path.string());
        expected.emplace_back(path.string(), "cannot write");
    }
    for (const Refusal& r : AllRefused()) {
        const auto path = folder / r.name;
        WriteAll(path, r.bytes);
        host.AddFile(path.string());
        expected.emplace_back(path.string(), r.says);
    }
    const auto checks = QV::Host::App::CheckBatchFiles(host);
    ASSERT_EQ(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(checks[i].path, expected[i].first);
        EXPECT_NE(checks[i].problem.find(expected[i].second), std::string::npos) << checks[i].problem;
    }
}
