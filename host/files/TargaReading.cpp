// Targa files decoded into FreeImage's bitmap, raw or run-length; the
// structure check is the same decode.
#include "host/files/TargaReading.h"

#include <algorithm>
#include <memory>

#include "host/files/ClaimedSize.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"

namespace QV::Host::Files {

namespace {

// The header is a fixed 18 bytes; the image ID, the colour map and then the pixels follow it in
// that order.
constexpr std::uint64_t kHeaderBytes = 18;

// Each kind covers a raw image type and its run-length twin, which is 8 higher (1/9, 2/10, 3/11).
enum class Kind { Mapped, TrueColour, Grey };

// What the header says, and where the parts after it lie.
struct Header {
    // These fields are taken straight from the header bytes; the fields below are derived from
    // them by ReadHeader.
    unsigned idLength = 0, mapType = 0, imageType = 0;
    std::uint64_t mapFirst = 0, mapLength = 0;
    unsigned mapBits = 0;
    std::uint64_t width = 0, height = 0;
    unsigned bits = 0, descriptor = 0;

    Kind kind = Kind::TrueColour;
    bool runLength = false;
    unsigned pixelBytes = 0;
    // Byte offsets into the file. mapAt is 18 + idLength and pixelsAt is mapAt + mapBytes. For
    // example, an ID of 0 bytes and a map of 256 entries of 24 bits give mapBytes 768 and pixelsAt
    // 786.
    std::uint64_t mapAt = 0, mapBytes = 0, pixelsAt = 0;

    // In the descriptor, bit 5 marks rows stored top first and bit 4 marks pixels stored right to
    // left.
    bool TopFirst() const { return (descriptor & 0x20) != 0; }
    bool RightToLeft() const { return (descriptor & 0x10) != 0; }
    bool GreyAlpha() const { return kind == Kind::Grey && bits == 16; }
};

// Reads and judges the header; the problem, or empty with `h` filled.
// `claimed` is set once the size has been read.
std::string ReadHeader(FileBytes& f, Header& h, bool& claimed)
{
    // `claimed` stays false when the 18 bytes cannot be read, so no size is reported for a header
    // that is cut short.
    claimed = false;
    unsigned char b[kHeaderBytes];
    if (!f.ReadAt(0, b, sizeof b))
        return "its Targa header is cut short";
    h.idLength = b[0];
    h.mapType = b[1];
    h.imageType = b[2];
    h.mapFirst = LittleEndian(b + 3, 2);
    h.mapLength = LittleEndian(b + 5, 2);
    h.mapBits = b[7];
    h.width = LittleEndian(b + 12, 2);
    h.height = LittleEndian(b + 14, 2);
    h.bits = b[16];
    h.descriptor = b[17];
    // This is set before any field is judged, so a refused header still reports the width and
    // height it claims.
    claimed = true;
    if (h.mapType > 1)
        return "its colour-map type is " + std::to_string(h.mapType) +
               ", where Targa has 0 (no colour map) and 1 (a colour map)";
    switch (h.imageType) {
    case 0:
        return "its Targa header says it holds no picture (image type 0)";
    case 1:
    case 9:
        h.kind = Kind::Mapped;
        break;
    case 2:
    case 10:
        h.kind = Kind::TrueColour;
        break;
    case 3:
    case 11:
        h.kind = Kind::Grey;
        break;
    default:
        return "its Targa image type is " + std::to_string(h.imageType) +
               ", which this program does not read (it reads colour-mapped, true-colour and grey pictures, raw "
               "or run-length)";
    }
    // Only types 1, 2, 3, 9, 10 and 11 get past the switch, so `>= 9` picks out exactly the
    // run-length ones.
    h.runLength = h.imageType >= 9;
    if (h.width == 0 || h.height == 0)
        return "its Targa header claims a picture of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " pixels";
    const std::string bits = std::to_string(h.bits);
    switch (h.kind) {
    case Kind::Mapped:
        if (h.bits != 8)
            return "its colour-mapped pixels are of " + bits + " bits, where this program reads 8";
        break;
    case Kind::TrueColour:
        if (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            return "its true-colour pixels are of " + bits + " bits, where Targa has 15, 16, 24 or 32";
        break;
    case Kind::Grey:
        if (h.bits != 8 && h.bits != 16)
            return "its grey pixels are of " + bits + " bits, where this program reads 8 (or 16 with alpha)";
        break;
    }
    // Bytes per stored pixel: 8 bits give 1, 15 or 16 give 2, 24 give 3, and 32 give 4.
    h.pixelBytes = (h.bits + 7) / 8;
    h.mapAt = kHeaderBytes + h.idLength;
    if (h.mapType == 1) {
        if (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
            return "its colour map has entries of " + std::to_string(h.mapBits) +
                   " bits, where Targa has 15, 16, 24 or 32";
        // mapLength is at most 65535 and an entry at most 4 bytes, so this product cannot
        // overflow. The end of the map is then checked against the file size.
        h.mapBytes = h.mapLength * ((h.mapBits + 7) / 8);
        if (h.mapAt + h.mapBytes > f.Size())
            return "its colour map (" + std::to_string(h.mapLength) + " entries of " + std::to_string(h.mapBits) +
                   " bits) runs past the end of the file";
    }
    // With no colour map, mapBytes stays 0, so the pixels follow the image ID directly.
    h.pixelsAt = h.mapAt + h.mapBytes;
    return "";
}

// How the pixel data ends.
enum class Data { Whole, CutShort, PastPicture };

// Decodes the pixels, handing each one's bytes to `put` (its place along
// the rows as stored, and its h.pixelBytes bytes); null `put` only walks
// the data. Packets may carry on from one row into the next, as writers
// that code the picture as one run make them; one that reaches past the
// last pixel is refused (FreeImage writes its rest past the bitmap, Pillow
// drops it).
template <typename Put>
Data Decode(FileBytes& f, const Header& h, Put put)
{
    // Width and height are each at most 65535 and size is at most 4, so `pixels` and `size *
    // pixels` fit in 64 bits.
    const std::uint64_t pixels = h.width * h.height, size = h.pixelBytes;
    if (!f.Seek(h.pixelsAt))
        return Data::CutShort;
    unsigned char pixel[4] = {};
    const auto readPixel = [&] {
        for (std::uint64_t i = 0; i < size; ++i)
            if (!f.Byte(pixel[i]))
                return false;
        return true;
    };
    if (!h.runLength) {
        if (size * pixels > f.Size() - h.pixelsAt)
            return Data::CutShort;
        for (std::uint64_t at = 0; at < pixels; ++at) {
            if (!readPixel())
                return Data::CutShort;
            put(at, pixel);
        }
        return Data::Whole;
    }
    for (std::uint64_t at = 0; at < pixels;) {
        unsigned char packet = 0;
        if (!f.Byte(packet))
            return Data::CutShort;
        // The low 7 bits give the count, 1 to 128. For example, 0x83 repeats one pixel 4 times,
        // and 0x03 introduces 4 literal pixels.
        const std::uint64_t count = (packet & 0x7Fu) + 1;
        // This is checked before the packet writes anything, so `put` never gets an index at or
        // past `pixels`. A packet may still cross from one row into the next.
        if (count > pixels - at)
            return Data::PastPicture;
        if (packet & 0x80) {
            if (!readPixel())
                return Data::CutShort;
            for (std::uint64_t i = 0; i < count; ++i)
                put(at++, pixel);
        } else {
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!readPixel())
                    return Data::CutShort;
                put(at++, pixel);
            }
        }
    }
    return Data::Whole;
}

std::string DataProblem(const Header& h, Data d, std::uint64_t fileSize)
{
    switch (d) {
    case Data::Whole:
        return "";
    case Data::PastPicture:
        return "a run-length packet runs past the end of its picture of " + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " pixels";
    case Data::CutShort:
        break;
    }
    if (h.runLength)
        return "its run-length picture data is cut short";
    // The byte count is clamped to 0 when the pixels would start past the end of the file.
    const std::uint64_t have = h.pixelsAt < fileSize ? fileSize - h.pixelsAt : 0;
    return "its picture data is incomplete: its header claims " + std::to_string(h.width) + " x " +
           std::to_string(h.height) + " pixels, which need " +
           std::to_string(h.width * h.height * h.pixelBytes) + " bytes of data, and the file holds " +
           std::to_string(have);
}

// The header is judged first. Raw data is then checked by size alone, while run-length data must
// be walked to be judged.
std::string Problem(FileBytes& f, Header& h, std::uint64_t& width, std::uint64_t& height)
{
    if (std::string problem = ReadClaimingSize(f, h, ReadHeader, width, height); !problem.empty())
        return problem;
    // Raw pixels need only be in the file; packets are walked one by one.
    if (!h.runLength)
        return DataProblem(h, h.pixelsAt <= f.Size() && h.width * h.height * h.pixelBytes <= f.Size() - h.pixelsAt
                                  ? Data::Whole
                                  : Data::CutShort,
                           f.Size());
    // The no-op `put` makes Decode walk every packet without allocating or writing anything.
    return DataProblem(h, Decode(f, h, [](std::uint64_t, const unsigned char*) {}), f.Size());
}

// Five bits scaled to eight, as FreeImage and Pillow scale them.
BYTE Five(unsigned v) { return BYTE((v & 0x1F) * 0xFF / 0x1F); }

// The palette of an 8-bit picture: the grey ramp FreeImage allocates, and
// over it the colour map's entries at their indices (from its first-entry
// index on), those below it black, as Pillow places them.
bool SetPalette(FileBytes& f, const Header& h, FIBITMAP* dib)
{
    // With no colour map, the palette FreeImage allocated is left as it is.
    if (h.mapType != 1)
        return true;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    BYTE alpha[256];
    std::fill(std::begin(alpha), std::end(alpha), BYTE(0xFF));
    // The loop is clamped at 256 so a large first-entry index cannot run past the palette. Indices
    // below it become black and, with 32-bit entries, transparent.
    const std::uint64_t below = std::min<std::uint64_t>(h.mapFirst, 256);
    for (std::uint64_t i = 0; i < below; ++i) {
        palette[i] = RGBQUAD{0, 0, 0, 0};
        alpha[i] = 0;
    }
    const unsigned entryBytes = (h.mapBits + 7) / 8;
    if (!f.Seek(h.mapAt))
        return false;
    for (std::uint64_t e = 0; e < h.mapLength; ++e) {
        unsigned char b[4] = {};
        for (unsigned i = 0; i < entryBytes; ++i)
            if (!f.Byte(b[i]))
                return false;
        const std::uint64_t index = h.mapFirst + e;
        // Entries whose index falls past 255 have no palette slot, so reading stops there.
        if (index > 255)
            break;
        RGBQUAD& c = palette[index];
        // Entries of 15 or 16 bits are 5-5-5 with the top bit ignored. Their alpha stays 0xFF,
        // which is unused anyway, since no transparency table is set for them.
        if (entryBytes == 2) {
            const unsigned v = unsigned(b[0]) | unsigned(b[1]) << 8;
            c.rgbRed = Five(v >> 10);
            c.rgbGreen = Five(v >> 5);
            c.rgbBlue = Five(v);
        } else {
            c.rgbBlue = b[0];
            c.rgbGreen = b[1];
            c.rgbRed = b[2];
            alpha[index] = entryBytes == 4 ? b[3] : BYTE(0xFF);
        }
        c.rgbReserved = 0;
    }
    // Only 32-bit entries give a transparency table. Entries of 24 bits are opaque, and the black
    // entries below mapFirst are transparent only here.
    if (entryBytes == 4)
        FreeImage_SetTransparencyTable(dib, alpha, 256);
    return true;
}

}  // namespace

std::string TargaProblem(FileBytes& file, std::uint64_t& width, std::uint64_t& height)
{
    Header h;
    return Problem(file, h, width, height);
}

FIBITMAP* LoadTarga(const std::string& path, int flags)
{
    FileBytes f(path);
    Header h;
    std::uint64_t width = 0, height = 0;
    // JudgedWhole runs Problem, which fills `h`. Everything below relies on that header having
    // passed.
    if (!JudgedWhole(FIF_TARGA, f, [&] { return Problem(f, h, width, height); }))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    const int w = int(h.width), rows = int(h.height);
    // The bitmap FreeImage's reader allocates for such pixels.
    const bool masks = h.bits != 8;
    // 5-5-5 covers 15- and 16-bit colour, but not 16-bit grey, which has its own alpha.
    const bool fiveBits = (h.bits == 15 || h.bits == 16) && !h.GreyAlpha();
    // Depths map as follows: 8 becomes an 8-bit palette bitmap, 15 or 16 become 16, grey with
    // alpha becomes 32, and 24 or 32 are kept as they are.
    const int bpp = h.bits == 8 ? 8 : fiveBits ? 16 : h.GreyAlpha() ? 32 : int(h.bits);
    Bitmap dib(FreeImage_AllocateHeaderT(
        headerOnly ? TRUE : FALSE, FIT_BITMAP, w, rows, bpp,
        !masks ? 0 : fiveBits ? FI16_555_RED_MASK : FI_RGBA_RED_MASK,
        !masks ? 0 : fiveBits ? FI16_555_GREEN_MASK : FI_RGBA_GREEN_MASK,
        !masks ? 0 : fiveBits ? FI16_555_BLUE_MASK : FI_RGBA_BLUE_MASK));
    if (!dib) {
        SayWhyNotRead(FIF_TARGA, "there is not enough memory for its picture");
        return nullptr;
    }
    // The palette is set before the headerOnly return, so even a header-only load carries the
    // colour map.
    if (h.bits == 8 && !SetPalette(f, h, dib.get())) {
        SayWhyNotRead(FIF_TARGA, "its colour map cannot be read");
        return nullptr;
    }
    if (headerOnly)
        return dib.release();

    // Output bytes per pixel: 1 for palette, 2 for 5-5-5, 3 for 24 bits, and 4 for 32 bits or grey
    // with alpha.
    const unsigned outBytes = FreeImage_GetBPP(dib.get()) / 8;
    const bool topFirst = h.TopFirst(), rightToLeft = h.RightToLeft(), greyAlpha = h.GreyAlpha();
    const unsigned fileBytes = h.pixelBytes;
    FIBITMAP* out = dib.get();
    const Data d = Decode(f, h, [&](std::uint64_t at, const unsigned char* p) {
        // `at` counts pixels in stored order. FreeImage's scanline 0 is the bottom row, so a
        // bottom-first file maps straight across, while a top-first one is flipped. For example,
        // with height 10, stored row 0 goes to y 9.
        const std::uint64_t row = at / h.width, column = at % h.width;
        const int y = int(topFirst ? h.height - 1 - row : row);
        const std::uint64_t x = rightToLeft ? h.width - 1 - column : column;
        BYTE* q = FreeImage_GetScanLine(out, y) + x * outBytes;
        // A 16-bit grey pixel is a level byte followed by an alpha byte, spread here into a 32-bit
        // pixel.
        if (greyAlpha) {
            q[FI_RGBA_BLUE] = q[FI_RGBA_GREEN] = q[FI_RGBA_RED] = p[0];
            q[FI_RGBA_ALPHA] = p[1];
        } else if (fileBytes == 1) {
            q[0] = p[0];
        } else if (fileBytes == 2) {
            q[0] = p[0];
            // This clears the attribute bit, the top bit of the second byte, leaving the plain
            // 5-5-5 value.
            q[1] = BYTE(p[1] & 0x7F);
        } else {
            q[FI_RGBA_BLUE] = p[0];
            q[FI_RGBA_GREEN] = p[1];
            q[FI_RGBA_RED] = p[2];
            if (fileBytes == 4)
                q[FI_RGBA_ALPHA] = p[3];
        }
    });
    // The decode can still fail here with the same sentences DataProblem gives the structure
    // check, so the viewer and the check word a refusal identically.
    if (const std::string problem = DataProblem(h, d, f.Size()); !problem.empty()) {
        SayWhyNotRead(FIF_TARGA, problem);
        return nullptr;
    }
    return dib.release();
}

}  // namespace QV::Host::Files
