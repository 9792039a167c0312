// PCX files decoded into FreeImage's bitmap, of every plane layout; the
// structure check is the same decode.
#include "host/files/PcxReading.h"

#include <algorithm>
#include <vector>

#include "host/files/ClaimedSize.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kHeaderBytes = 128;
// The 256-colour palette: its marker and 256 entries of red, green, blue.
constexpr std::uint64_t kPaletteBytes = 769;
constexpr unsigned char kPaletteMarker = 0x0C;

// A palette entry of red, green and blue.
RGBQUAD Colour(unsigned red, unsigned green, unsigned blue)
{
    RGBQUAD c{};
    c.rgbRed = BYTE(red);
    c.rgbGreen = BYTE(green);
    c.rgbBlue = BYTE(blue);
    return c;
}

// What the planes of a pixel make.
enum class Kind {
    Mono,     // one plane of 1 bit
    Nibble,   // up to 16 colours from the header's palette
    Indexed,  // one plane of 8 bits
    Rgb,      // three planes of 8 bits
    Rgba,     // four planes of 8 bits, the last alpha
};

struct Header {
    unsigned encoding = 0, bits = 0, planes = 0;
    std::uint64_t width = 0, height = 0, bytesPerLine = 0;
    unsigned paletteInfo = 0, hdpi = 0, vdpi = 0;
    unsigned char colourMap[48] = {};
    Kind kind = Kind::Mono;

    bool RunLength() const { return encoding == 1; }
    // Every plane's line of a row.
    std::uint64_t RowBytes() const { return bytesPerLine * planes; }
};

bool LayoutOf(unsigned bits, unsigned planes, Kind& kind)
{
    if (bits == 1 && planes == 1)
        kind = Kind::Mono;
    else if ((bits == 1 && planes <= 4 && planes >= 2) || ((bits == 2 || bits == 4) && planes == 1))
        kind = Kind::Nibble;
    else if (bits == 8 && planes == 1)
        kind = Kind::Indexed;
    else if (bits == 8 && planes == 3)
        kind = Kind::Rgb;
    else if (bits == 8 && planes == 4)
        kind = Kind::Rgba;
    else
        return false;
    return true;
}

// Reads and judges the header; the problem, or empty with `h` filled.
// `claimed` is set once the size has been read.
std::string ReadHeader(FileBytes& f, Header& h, bool& claimed)
{
    claimed = false;
    unsigned char b[kHeaderBytes];
    if (!f.ReadAt(0, b, sizeof b))
        return "its PCX header is cut short";
    if (b[0] != 0x0A)
        return "its PCX header is damaged (it does not start with the PCX signature 0x0A)";
    h.encoding = b[2];
    h.bits = b[3];
    const std::uint64_t x0 = LittleEndian(b + 4, 2), y0 = LittleEndian(b + 6, 2);
    const std::uint64_t x1 = LittleEndian(b + 8, 2), y1 = LittleEndian(b + 10, 2);
    h.hdpi = unsigned(LittleEndian(b + 12, 2));
    h.vdpi = unsigned(LittleEndian(b + 14, 2));
    std::copy(b + 16, b + 64, h.colourMap);
    h.planes = b[65];
    h.bytesPerLine = LittleEndian(b + 66, 2);
    h.paletteInfo = unsigned(LittleEndian(b + 68, 2));
    if (x1 < x0 || y1 < y0)
        return "its PCX header is damaged (its picture window ends before it starts)";
    h.width = x1 - x0 + 1;
    h.height = y1 - y0 + 1;
    claimed = true;
    if (h.encoding > 1)
        return "its PCX coding is " + std::to_string(h.encoding) +
               ", where PCX has 0 (uncompressed) and 1 (run-length)";
    if (!LayoutOf(h.bits, h.planes, h.kind))
        return "its pixels are of " + std::to_string(h.planes) + (h.planes == 1 ? " plane of " : " planes of ") +
               std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") +
               ", which this program does not read (it reads 1 to 4 planes of 1 bit, one plane of 2, 4 or 8 bits, "
               "and 3 or 4 planes of 8 bits)";
    if (h.bytesPerLine * 8 < h.width * h.bits)
        return "its PCX header is damaged (its rows are narrower than the picture)";
    // A marker where the data begin, in a file too short for the palette it
    // announces: the file has been cut short (or never held its rows).
    unsigned char first = 0;
    if (h.kind == Kind::Indexed && f.Size() < kPaletteBytes &&
        (!f.ReadAt(kHeaderBytes, &first, 1) || first == kPaletteMarker))
        return "its 256-colour palette is cut short (the file is too short to hold one)";
    return "";
}

std::string Crossing(std::uint64_t row, std::uint64_t made, std::uint64_t length, std::uint64_t rowBytes)
{
    return "its picture data is damaged (a run in row " + std::to_string(row + 1) + " makes " +
           std::to_string(length) + " bytes from byte " + std::to_string(made) + " of a row of " +
           std::to_string(rowBytes) + ")";
}

std::string Incomplete(const Header& h, std::uint64_t fileSize)
{
    const std::uint64_t have = fileSize > kHeaderBytes ? fileSize - kHeaderBytes : 0;
    return "its picture data is incomplete: its header claims " + std::to_string(h.width) + " x " +
           std::to_string(h.height) + " pixels, which need " + std::to_string(h.RowBytes() * h.height) +
           " bytes of data, and the file holds " + std::to_string(have);
}

// Decodes the rows, top row first, each into `line` (h.RowBytes() bytes)
// and handed to `put` with its index; a null `line` only walks the data.
// Runs start afresh at each row: one that crosses a row's end is refused,
// as a writer never makes one and readers split it differently. A run
// count of 0 makes 256 bytes, as FreeImage's reader counted it.
template <typename Put>
std::string Decode(FileBytes& f, const Header& h, unsigned char* line, Put put)
{
    const std::uint64_t rowBytes = h.RowBytes();
    if (!h.RunLength()) {
        if (f.Size() < kHeaderBytes || rowBytes * h.height > f.Size() - kHeaderBytes)
            return Incomplete(h, f.Size());
        if (!line)
            return "";
    }
    if (!f.Seek(kHeaderBytes))
        return "its picture data is cut short";
    for (std::uint64_t row = 0; row < h.height; ++row) {
        for (std::uint64_t made = 0; made < rowBytes;) {
            unsigned char b = 0;
            if (!f.Byte(b))
                return h.RunLength() ? "its picture data is cut short" : Incomplete(h, f.Size());
            std::uint64_t length = 1;
            if (h.RunLength() && (b & 0xC0) == 0xC0) {
                length = (b & 0x3F) == 0 ? 256 : b & 0x3F;
                if (!f.Byte(b))
                    return "its picture data is cut short";
            }
            if (made + length > rowBytes)
                return Crossing(row, made, length, rowBytes);
            if (line)
                std::fill(line + made, line + made + length, b);
            made += length;
        }
        if (line)
            put(row, line);
    }
    return "";
}

std::string Problem(FileBytes& f, Header& h, std::uint64_t& width, std::uint64_t& height)
{
    if (std::string problem = ReadClaimingSize(f, h, ReadHeader, width, height); !problem.empty())
        return problem;
    return Decode(f, h, nullptr, [](std::uint64_t, const unsigned char*) {});
}

void SetPalette(FileBytes& f, const Header& h, FIBITMAP* dib)
{
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    switch (h.kind) {
    case Kind::Mono:
        palette[0] = Colour(0, 0, 0);
        palette[1] = Colour(255, 255, 255);
        return;
    case Kind::Nibble:
        for (int i = 0; i < 16; ++i)
            palette[i] = Colour(h.colourMap[3 * i], h.colourMap[3 * i + 1], h.colourMap[3 * i + 2]);
        return;
    case Kind::Indexed: {
        unsigned char map[kPaletteBytes];
        if (f.Size() >= kPaletteBytes && f.ReadAt(f.Size() - kPaletteBytes, map, sizeof map) &&
            map[0] == kPaletteMarker) {
            for (int i = 0; i < 256; ++i)
                palette[i] = Colour(map[1 + 3 * i], map[1 + 3 * i + 1], map[1 + 3 * i + 2]);
            return;
        }
        // Without one, the levels are grey: the header says so (its palette
        // information 2), or says nothing a reader could use.
        for (int i = 0; i < 256; ++i)
            palette[i] = Colour(unsigned(i), unsigned(i), unsigned(i));
        return;
    }
    case Kind::Rgb:
    case Kind::Rgba:
        return;
    }
}

// Row `line` of the file (every plane's line) into the bitmap's scan line.
void PutRow(const Header& h, const unsigned char* line, BYTE* scan)
{
    const std::uint64_t w = h.width, bpl = h.bytesPerLine;
    switch (h.kind) {
    case Kind::Mono:
    case Kind::Indexed:
        std::copy(line, line + (w * h.bits + 7) / 8, scan);
        return;
    case Kind::Nibble: {
        // Plane p gives bits p * bits and up of the pixel's index.
        const unsigned bits = h.bits, mask = (1u << bits) - 1;
        for (std::uint64_t x = 0; x < w; ++x) {
            unsigned index = 0;
            const std::uint64_t bit = x * bits;
            for (unsigned p = 0; p < h.planes; ++p) {
                const unsigned sample = (line[p * bpl + bit / 8] >> (8 - bits - bit % 8)) & mask;
                index |= sample << (p * bits);
            }
            scan[x / 2] |= BYTE(x % 2 ? index & 0x0F : (index & 0x0F) << 4);
        }
        return;
    }
    case Kind::Rgb:
    case Kind::Rgba: {
        const unsigned bytes = h.kind == Kind::Rgba ? 4 : 3;
        for (std::uint64_t x = 0; x < w; ++x) {
            BYTE* q = scan + x * bytes;
            q[FI_RGBA_RED] = line[x];
            q[FI_RGBA_GREEN] = line[bpl + x];
            q[FI_RGBA_BLUE] = line[2 * bpl + x];
            if (bytes == 4)
                q[FI_RGBA_ALPHA] = line[3 * bpl + x];
        }
        return;
    }
    }
}

unsigned DotsPerMeter(unsigned dotsPerInch) { return unsigned(double(dotsPerInch) / 0.0254 + 0.5); }

}  // namespace

std::string PcxProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height)
{
    Header h;
    return Problem(file, h, width, height);
}

FIBITMAP* LoadPcx(const std::string& path, int flags)
{
    FileBytes f(path);
    Header h;
    std::uint64_t width = 0, height = 0;
    if (!JudgedWhole(FIF_PCX, f, [&] { return Problem(f, h, width, height); }))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    // The bitmap of each kind, in the order of Kind.
    constexpr int kBitsOf[] = {1, 4, 8, 24, 32};
    const int bpp = kBitsOf[static_cast<int>(h.kind)];
    Bitmap dib = AllocateForReader(FIF_PCX, headerOnly, h.width, h.height, bpp);
    if (!dib)
        return nullptr;
    FreeImage_SetDotsPerMeterX(dib.get(), DotsPerMeter(h.hdpi));
    FreeImage_SetDotsPerMeterY(dib.get(), DotsPerMeter(h.vdpi));
    SetPalette(f, h, dib.get());
    if (headerOnly)
        return dib.release();

    // The bitmap starts cleared, and every row is put whole.
    std::vector<unsigned char> line(static_cast<std::size_t>(h.RowBytes()), 0);
    FIBITMAP* out = dib.get();
    const std::string problem = Decode(f, h, line.data(), [&](std::uint64_t row, const unsigned char* l) {
        PutRow(h, l, FreeImage_GetScanLine(out, int(h.height - 1 - row)));
    });
    if (!problem.empty()) {
        SayWhyNotRead(FIF_PCX, problem);
        return nullptr;
    }
    return dib.release();
}

}  // namespace QV::Host::Files
