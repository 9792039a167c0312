// IFF (ILBM and PBM) files decoded into FreeImage's bitmap, with HAM,
// Extra-Half-Brite and mask planes; the structure check is the same decode.
#include "host/files/IffReading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/files/ClaimedSize.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"
#include "host/files/CodedData.h"

namespace QV::Host::Files {

namespace {

constexpr const char* kCutShort = "its picture data is cut short";

// CAMG's display mode flags.
constexpr std::uint32_t kHam = 0x800, kExtraHalfBrite = 0x80;

// A palette entry of red, green and blue.
RGBQUAD Colour(unsigned red, unsigned green, unsigned blue)
{
    RGBQUAD c{};
    c.rgbRed = BYTE(red);
    c.rgbGreen = BYTE(green);
    c.rgbBlue = BYTE(blue);
    return c;
}

enum class Kind {
    Palette,  // an index a pixel (planes, or a PBM's bytes)
    Ham,      // hold-and-modify: 6 or 8 planes
    Rgb,      // 24 planes, 8 each of red, green and blue
};

struct Form {
    bool planar = true;  // ILBM; false for PBM
    std::uint64_t width = 0, height = 0;
    unsigned planes = 0, masking = 0, compression = 0;
    std::uint32_t mode = 0;  // CAMG
    bool hasMap = false;
    std::vector<RGBQUAD> map;  // CMAP, at most 256 entries
    std::uint64_t bodyAt = 0, bodySize = 0;

    Kind kind = Kind::Palette;
    bool mask = false;  // a mask plane after the colour planes

    std::uint64_t PlaneBytes() const { return (width + 15) / 16 * 2; }
    std::uint64_t RowBytes() const
    {
        return planar ? PlaneBytes() * (planes + (mask ? 1 : 0)) : (width + 1) / 2 * 2;
    }
};

std::string Planes(unsigned n) { return std::to_string(n) + (n == 1 ? " plane" : " planes"); }

// Whether the picture's mode is one this program reads, once the header
// and the chunks before the body are known.
std::string JudgeMode(Form& h)
{
    if (h.width == 0 || h.height == 0)
        return "its IFF bitmap header claims a picture of " + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " pixels";
    if (h.compression > 1)
        return "its IFF compression is " + std::to_string(h.compression) +
               ", where IFF pictures have 0 (none) and 1 (ByteRun1)";
    if (h.masking > 3)
        return "its IFF masking is " + std::to_string(h.masking) + ", where IFF pictures have 0 to 3";
    h.mask = h.masking == 1;
    const bool ham = (h.mode & kHam) != 0, halfBrite = (h.mode & kExtraHalfBrite) != 0;
    if (!h.planar) {
        if (ham || halfBrite)
            return std::string("its PBM picture is marked as ") +
                   (ham ? "hold-and-modify (HAM)" : "Extra-Half-Brite") +
                   ", a mode of planes which a PBM picture's bytes cannot have";
        if (h.mask)
            return "its PBM picture has a mask plane, which this program does not read";
        if (h.planes < 1 || h.planes > 8)
            return "its PBM picture has pixels of " + std::to_string(h.planes) +
                   " bits, where this program reads 1 to 8";
        h.kind = Kind::Palette;
        return "";
    }
    if (ham) {
        if (h.planes != 6 && h.planes != 8)
            return "its hold-and-modify (HAM) picture has " + Planes(h.planes) + ", where HAM has 6 or 8";
        h.kind = Kind::Ham;
        return "";
    }
    if (halfBrite && h.planes > 6)
        return "its Extra-Half-Brite picture has " + Planes(h.planes) + ", where Extra-Half-Brite has 6";
    if (h.planes == 24) {
        h.kind = Kind::Rgb;
        return "";
    }
    if (h.planes < 1 || h.planes > 8)
        return "its pixels are of " + Planes(h.planes) +
               ", which this program does not read (it reads 1 to 8 planes, and 24)";
    h.kind = Kind::Palette;
    return "";
}

// Walks the form's chunks up to the first BODY, as a reader that stops
// there; the problem, or empty with `h` filled. `claimed` is set once the
// bitmap header has been read.
std::string ReadForm(FileBytes& f, Form& h, bool& claimed)
{
    claimed = false;
    unsigned char b[20];
    if (!f.ReadAt(0, b, 12))
        return "its IFF header is cut short";
    if (std::memcmp(b, "FORM", 4) != 0)
        return "its IFF structure is damaged (it does not start with a FORM chunk)";
    h.planar = std::memcmp(b + 8, "ILBM", 4) == 0;
    if (!h.planar && std::memcmp(b + 8, "PBM ", 4) != 0)
        return "its IFF form holds no ILBM or PBM picture, the IFF pictures this program reads";
    const std::uint64_t end = 8 + BigEndian(b + 4, 4);
    if (end > f.Size())
        return kCutShort;
    bool header = false;
    for (std::uint64_t at = 12;;) {
        // Every chunk up to the body lies inside the form.
        if (at + 8 > end)
            return "its IFF structure is damaged (it has no BODY chunk)";
        unsigned char chunk[8];
        if (!f.ReadAt(at, chunk, 8))
            return kCutShort;
        const std::uint64_t size = BigEndian(chunk + 4, 4);
        if (at + 8 + size > end)
            return kCutShort;
        if (std::memcmp(chunk, "BMHD", 4) == 0) {
            if (header)
                return "its IFF structure is damaged (it has two bitmap headers before its BODY chunk)";
            if (size < 20 || !f.ReadAt(at + 8, b, 20))
                return "its IFF bitmap header is damaged";
            h.width = BigEndian(b, 2);
            h.height = BigEndian(b + 2, 2);
            h.planes = b[8];
            h.masking = b[9];
            h.compression = b[10];
            header = claimed = true;
        } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
            const std::uint64_t entries = std::min<std::uint64_t>(size / 3, 256);
            std::vector<unsigned char> rgb(static_cast<std::size_t>(entries * 3));
            if (!rgb.empty() && !f.ReadAt(at + 8, rgb.data(), rgb.size()))
                return kCutShort;
            h.map.clear();
            for (std::uint64_t i = 0; i < entries; ++i)
                h.map.push_back(Colour(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
            h.hasMap = true;
        } else if (std::memcmp(chunk, "CAMG", 4) == 0) {
            if (size >= 4) {
                if (!f.ReadAt(at + 8, b, 4))
                    return kCutShort;
                h.mode = std::uint32_t(BigEndian(b, 4));
            }
        } else if (std::memcmp(chunk, "BODY", 4) == 0) {
            if (!header)
                return "its IFF structure is damaged (its BODY chunk comes before its bitmap header)";
            h.bodyAt = at + 8;
            h.bodySize = size;
            return JudgeMode(h);
        }
        at += 8 + size + (size & 1);
    }
}

std::string Crossing(std::uint64_t row, std::uint64_t made, std::uint64_t length, std::uint64_t rowBytes)
{
    return "its picture data is damaged (a ByteRun1 packet in row " + std::to_string(row + 1) + " makes " +
           std::to_string(length) + " bytes from byte " + std::to_string(made) + " of a row of " +
           std::to_string(rowBytes) + ")";
}

// Decodes the body's rows, top row first, each into `line` (h.RowBytes()
// bytes) and handed to `put` with its index; a null `line` only walks the
// data. ByteRun1 packets start afresh at each row: one that crosses a row's
// end is refused.
template <typename Put>
std::string Decode(FileBytes& f, const Form& h, unsigned char* line, Put put)
{
    const std::uint64_t rowBytes = h.RowBytes(), have = h.bodySize;
    if (h.compression == 0) {
        const std::uint64_t need = rowBytes * h.height;
        if (need > have)
            return "its picture data is incomplete: its header claims " + std::to_string(h.width) + " x " +
                   std::to_string(h.height) + " pixels, which need " + std::to_string(need) +
                   " bytes of data, and the file holds " + std::to_string(have);
        if (!line)
            return "";
    } else if (const std::string more = PackBitsCannotMake(h.width, h.height, rowBytes * h.height, have);
               !more.empty()) {
        return more;
    }
    if (!f.Seek(h.bodyAt))
        return kCutShort;
    std::uint64_t used = 0;
    for (std::uint64_t row = 0; row < h.height; ++row) {
        for (std::uint64_t made = 0; made < rowBytes;) {
            unsigned char op = 0;
            if (used >= have || !f.Byte(op))
                return kCutShort;
            ++used;
            if (h.compression == 0) {
                if (line)
                    line[made] = op;
                ++made;
                continue;
            }
            const int n = std::int8_t(op);
            if (n == -128)
                continue;
            const std::uint64_t length = n >= 0 ? std::uint64_t(n) + 1 : std::uint64_t(1 - n);
            if (made + length > rowBytes)
                return Crossing(row, made, length, rowBytes);
            const std::uint64_t read = n >= 0 ? length : 1;
            if (used + read > have)
                return kCutShort;
            used += read;
            for (std::uint64_t i = 0; i < read; ++i) {
                unsigned char v = 0;
                if (!f.Byte(v))
                    return kCutShort;
                if (line) {
                    if (n >= 0)
                        line[made + i] = v;
                    else
                        std::fill(line + made, line + made + length, v);
                }
            }
            made += length;
        }
        if (line)
            put(row, line);
    }
    return "";
}

std::string Problem(FileBytes& f, Form& h, std::uint64_t& width, std::uint64_t& height)
{
    if (std::string problem = ReadClaimingSize(f, h, ReadForm, width, height); !problem.empty())
        return problem;
    return Decode(f, h, nullptr, [](std::uint64_t, const unsigned char*) {});
}

// The colours an index stands for: the CMAP's (entries it lacks black), or
// without one the grey ramp of the planes' levels; for Extra-Half-Brite,
// entries 32 to 63 are 0 to 31 at half brightness.
std::vector<RGBQUAD> Colours(const Form& h)
{
    std::vector<RGBQUAD> colours(256, Colour(0, 0, 0));
    if (h.hasMap) {
        std::copy(h.map.begin(), h.map.end(), colours.begin());
    } else {
        const unsigned bits = h.kind == Kind::Ham ? h.planes - 2 : std::min(h.planes, 8u);
        const unsigned top = (1u << bits) - 1;
        for (unsigned i = 0; i <= top; ++i) {
            const unsigned v = top == 0 ? 0 : i * 255 / top;
            colours[i] = Colour(v, v, v);
        }
    }
    if (h.planar && h.kind == Kind::Palette && (h.mode & kExtraHalfBrite))
        for (int i = 32; i < 64; ++i) {
            const RGBQUAD& c = colours[std::size_t(i - 32)];
            colours[std::size_t(i)] = Colour(c.rgbRed >> 1, c.rgbGreen >> 1, c.rgbBlue >> 1);
        }
    return colours;
}

// Bit x of plane p of a planar row.
unsigned Bit(const unsigned char* line, std::uint64_t planeBytes, unsigned p, std::uint64_t x)
{
    return (line[p * planeBytes + x / 8] >> (7 - x % 8)) & 1u;
}

// The planes' bits from `first` on, `count` of them, as a number (the
// first plane its lowest bit).
unsigned Value(const unsigned char* line, std::uint64_t planeBytes, unsigned first, unsigned count, std::uint64_t x)
{
    unsigned v = 0;
    for (unsigned p = 0; p < count; ++p)
        v |= Bit(line, planeBytes, first + p, x) << p;
    return v;
}

void PutRow(const Form& h, const std::vector<RGBQUAD>& colours, const unsigned char* line, BYTE* scan)
{
    const std::uint64_t w = h.width, planeBytes = h.PlaneBytes();
    const unsigned out = h.mask ? 4 : h.kind == Kind::Palette ? 1 : 3;
    // Hold-and-modify starts each row from the background colour.
    RGBQUAD held = colours[0];
    for (std::uint64_t x = 0; x < w; ++x) {
        BYTE* q = scan + x * out;
        RGBQUAD c = Colour(0, 0, 0);
        unsigned index = 0;
        switch (h.kind) {
        case Kind::Palette:
            index = h.planar ? Value(line, planeBytes, 0, h.planes, x) : line[x];
            c = colours[index];
            break;
        case Kind::Ham: {
            const unsigned bits = h.planes - 2;
            const unsigned data = Value(line, planeBytes, 0, bits, x);
            const unsigned control = Value(line, planeBytes, bits, 2, x);
            // A modified component takes the data as its high bits, scaled
            // to the full range.
            const BYTE level = BYTE(bits == 4 ? data * 17 : (data << 2) | (data >> 4));
            if (control == 0)
                held = colours[data];
            else if (control == 1)
                held.rgbBlue = level;
            else if (control == 2)
                held.rgbRed = level;
            else
                held.rgbGreen = level;
            c = held;
            break;
        }
        case Kind::Rgb:
            c.rgbRed = BYTE(Value(line, planeBytes, 0, 8, x));
            c.rgbGreen = BYTE(Value(line, planeBytes, 8, 8, x));
            c.rgbBlue = BYTE(Value(line, planeBytes, 16, 8, x));
            break;
        }
        if (out == 1) {
            q[0] = BYTE(index);
            continue;
        }
        q[FI_RGBA_RED] = c.rgbRed;
        q[FI_RGBA_GREEN] = c.rgbGreen;
        q[FI_RGBA_BLUE] = c.rgbBlue;
        if (out == 4)
            q[FI_RGBA_ALPHA] = Bit(line, planeBytes, h.planes, x) ? 0xFF : 0;
    }
}

}  // namespace

std::string IffProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height)
{
    Form h;
    return Problem(file, h, width, height);
}

FIBITMAP* LoadIff(const std::string& path, int flags)
{
    FileBytes f(path);
    Form h;
    std::uint64_t width = 0, height = 0;
    if (!JudgedWhole(FIF_IFF, f, [&] { return Problem(f, h, width, height); }))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    const int bpp = h.mask ? 32 : h.kind == Kind::Palette ? 8 : 24;
    Bitmap dib = AllocateForReader(FIF_IFF, headerOnly, h.width, h.height, bpp);
    if (!dib)
        return nullptr;
    const std::vector<RGBQUAD> colours = Colours(h);
    if (bpp == 8)
        std::copy(colours.begin(), colours.end(), FreeImage_GetPalette(dib.get()));
    if (headerOnly)
        return dib.release();

    // The bitmap starts cleared, and every row is put whole.
    std::vector<unsigned char> line(static_cast<std::size_t>(h.RowBytes()), 0);
    FIBITMAP* out = dib.get();
    const std::string problem = Decode(f, h, line.data(), [&](std::uint64_t row, const unsigned char* l) {
        PutRow(h, colours, l, FreeImage_GetScanLine(out, int(h.height - 1 - row)));
    });
    if (!problem.empty()) {
        SayWhyNotRead(FIF_IFF, problem);
        return nullptr;
    }
    return dib.release();
}

}  // namespace QV::Host::Files
