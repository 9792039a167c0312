// A PNG's text, time, pixel size, background and colour chunks read from the
// original and put into the file FreeImage wrote.
#include "host/files/PngNotes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "host/files/FileBytes.h"
#include "host/files/PngChunks.h"

namespace QV::Host::Files {

namespace {

// Chunks that describe the colours of the samples: before PLTE and IDAT.
const char* const kColourTypes[] = {"cHRM", "gAMA", "sRGB"};
// Chunks that may stand anywhere before IDAT.
const char* const kPlacedTypes[] = {"pHYs", "tIME", "tEXt", "zTXt", "iTXt"};
// Replaced in the written file by the original's (or dropped).
const char* const kReplacedTypes[] = {"cHRM", "gAMA", "sRGB", "pHYs", "tIME", "bKGD"};

// Compares the whole chunk type against each listed name, so "tEXt" matches only "tEXt" and never
// a prefix of it.
template <std::size_t N>
bool OneOf(std::string_view type, const char* const (&types)[N])
{
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

// Text chunks whose keyword names what Exiv2 writes itself.
bool WrittenByExiv2(std::string_view data)
{
    // A text chunk's keyword runs up to its first NUL. When there is none, find gives npos and
    // substr keeps the whole data.
    const std::string_view keyword = data.substr(0, data.find('\0'));
    // The prefix "Raw profile type " is 17 characters long, which is why 17 is the length
    // compared.
    return keyword == "XML:com.adobe.xmp" || keyword.substr(0, 17) == "Raw profile type ";
}

struct Header {
    // These defaults stay until an intact IHDR is read. A depth of 0 makes ReadBackground refuse
    // grey backgrounds, and -1 matches no colour type.
    int depth = 0, colourType = -1;
};

Header ReadHeader(std::string_view data)
{
    Header h;
    // IHDR data holds width (4 bytes), height (4), then depth at byte 8 and colour type at byte 9.
    // Data shorter than 13 bytes leaves the defaults.
    if (data.size() >= 13) {
        h.depth = static_cast<unsigned char>(data[8]);
        h.colourType = static_cast<unsigned char>(data[9]);
    }
    return h;
}

unsigned Sample(std::string_view data, std::size_t at)
{
    // Reads a two-byte big-endian sample; the caller has checked that two bytes exist at `at`.
    return unsigned(BigEndian(reinterpret_cast<const unsigned char*>(data.data() + at), 2));
}

// A sample of `depth` bits scaled to 16 and back.
unsigned To16(unsigned v, int depth)
{
    // The scale rounds to nearest. At depth 8, v=128 gives (128*65535+127)/255 = 32896. At depth
    // 16 the product still fits in 32 bits.
    const unsigned max = (1u << depth) - 1;
    return max ? std::min(65535u, (v * 65535u + max / 2) / max) : 0;
}
unsigned From16(unsigned v, int depth)
{
    const unsigned max = (1u << depth) - 1;
    // This is the inverse of To16. At depth 8, 32896 gives (32896*255+32767)/65535 = 128, so an
    // 8-bit value survives the round trip.
    return (v * max + 32767u) / 65535u;
}

// The original background as 16-bit red, green and blue.
bool ReadBackground(std::string_view data, const Header& header, std::string_view palette, unsigned rgb[3])
{
    switch (header.colourType) {
    case 0:
    case 4:
        if (data.size() < 2 || header.depth < 1 || header.depth > 16)
            return false;
        // A grey bKGD holds one sample, clamped to the depth's largest value. The range check on
        // the depth keeps the shift defined.
        rgb[0] = rgb[1] = rgb[2] = To16(std::min(Sample(data, 0), (1u << header.depth) - 1), header.depth);
        return true;
    case 2:
    case 6:
        // Truecolour backgrounds are read only at 8 or 16 bits, as three two-byte samples.
        if (data.size() < 6 || header.depth < 8 || header.depth > 16)
            return false;
        for (int c = 0; c < 3; ++c)
            rgb[c] = To16(std::min(Sample(data, std::size_t(2 * c)), (1u << header.depth) - 1), header.depth);
        return true;
    case 3: {
        if (data.empty())
            return false;
        // The first byte is a palette index. Index 5 starts at byte 15, so the palette must hold
        // at least 18 bytes.
        const std::size_t entry = static_cast<unsigned char>(data[0]) * std::size_t(3);
        if (entry + 3 > palette.size())
            return false;
        for (int c = 0; c < 3; ++c)
            rgb[c] = To16(static_cast<unsigned char>(palette[entry + std::size_t(c)]), 8);
        return true;
    }
    default:
        return false;
    }
}

// The background in the written file's colour type and depth; empty when
// it cannot be said there (a colour on a grey picture).
std::string BackgroundData(const unsigned rgb[3], const Header& header, std::string_view palette)
{
    // Packs a value as two big-endian bytes.
    auto sample = [](unsigned v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    switch (header.colourType) {
    case 0:
    case 4:
        // A grey file can only carry a background whose three channels are equal. Otherwise the
        // result is empty and no bKGD is written.
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            return {};
        return sample(From16(rgb[0], header.depth));
    case 2:
    case 6:
        return sample(From16(rgb[0], header.depth)) + sample(From16(rgb[1], header.depth)) +
               sample(From16(rgb[2], header.depth));
    case 3: {
        // The nearest entry of the written palette.
        long best = LONG_MAX;
        std::size_t chosen = 0;
        // Compares with each of at most 256 entries, by squared distance in 8-bit terms.
        for (std::size_t i = 0; i + 3 <= palette.size() && i / 3 < 256; i += 3) {
            long distance = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const long d = long(static_cast<unsigned char>(palette[i + c])) - long(From16(rgb[c], 8));
                distance += d * d;
            }
            // The strict comparison keeps the first entry when two are equally near.
            if (distance < best)
                best = distance, chosen = i / 3;
        }
        // An empty palette leaves best at LONG_MAX, and the background is dropped.
        return best == LONG_MAX ? std::string() : std::string(1, char(chosen));
    }
    default:
        return {};
    }
}

}  // namespace

PngNotes ReadPngNotes(const std::string& path)
{
    PngNotes notes;
    FileBytes file(path);
    unsigned char signature[8];
    if (!file.IsOpen() || !file.ReadAt(0, signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return notes;
    Header header;
    std::string palette, background;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the steps of
    // 12 + length after the 8-byte signature.
    std::uint64_t at = 8;
    unsigned char head[8];
    while (file.ReadAt(at, head, 8)) {
        const std::uint64_t length = BigEndian(head, 4);
        const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
        // The length is compared with what remains rather than added to the offset, so a huge
        // length ends the walk instead of wrapping it.
        if (type == "IEND" || length > file.Size() - at - 8)
            break;
        const bool wanted = type == "IHDR" || type == "PLTE" || type == "bKGD" || OneOf(type, kColourTypes) ||
                            OneOf(type, kPlacedTypes);
        if (wanted) {
            // The whole chunk, checksum included, is kept so that it can be written out unchanged.
            std::string chunk(std::size_t(12 + length), '\0');
            if (!file.ReadAt(at, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size()))
                break;
            const std::string_view data = std::string_view(chunk).substr(8, std::size_t(length));
            // A chunk that fails the check is skipped, and the walk goes on.
            if (PngChunkIntact(chunk)) {
                if (type == "IHDR")
                    header = ReadHeader(data);
                else if (type == "PLTE")
                    palette = data;
                else if (type == "bKGD")
                    background = data;
                else if (OneOf(type, kColourTypes))
                    notes.colour.push_back(std::move(chunk));
                else if (!WrittenByExiv2(data))
                    notes.placed.push_back(std::move(chunk));
            }
        }
        at += 12 + length;
    }
    // bKGD is interpreted only after the walk, because its meaning depends on IHDR's colour type
    // and on PLTE.
    if (!background.empty())
        notes.background = ReadBackground(background, header, palette, notes.backgroundRgb);
    return notes;
}

cmsHPROFILE PngGammaProfile(const PngNotes& notes)
{
    // The first gAMA counts, as libpng reads it.
    std::optional<std::uint64_t> gamma;  // in units of 1/100000
    for (const std::string& chunk : notes.colour) {
        const std::string_view type = std::string_view(chunk).substr(4, 4);
        // Any sRGB chunk, wherever it stands, means no profile is made.
        if (type == "sRGB")
            return nullptr;
        // gAMA data is exactly 4 bytes, which makes 16 bytes with the length, type and CRC.
        if (type == "gAMA" && chunk.size() == 16 && !gamma)
            gamma = BigEndian(reinterpret_cast<const unsigned char*>(chunk.data() + 8), 4);
    }
    if (!gamma)
        return nullptr;
    // libpng ignores a gAMA outside these bounds. The correction for the
    // display is 2.2 times the file's gamma.
    const double correction = double(*gamma) * 2.2 / 100000.0;
    if (*gamma < 16 || *gamma > 625000000 || (correction >= 0.95 && correction <= 1.05))
        return nullptr;
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 100000.0 / double(*gamma));
    if (!curve)
        return nullptr;
    // D65 white and sRGB's primaries, with the same curve on all three channels.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

bool WritePngNotes(const PngNotes& notes, std::string& png)
{
    // An empty list means `png` is no PNG, and it is left untouched.
    const std::vector<PngChunk> chunks = ListPngChunks(png);
    if (chunks.empty())
        return false;
    Header header;
    std::string_view palette;
    // The written file's own IHDR and PLTE decide how the background is encoded.
    for (const PngChunk& c : chunks) {
        const std::string_view data = std::string_view(png).substr(c.at + 8, c.length);
        if (c.type == "IHDR")
            header = ReadHeader(data);
        else if (c.type == "PLTE")
            palette = data;
    }
    std::string out(png, 0, 8);
    out.reserve(png.size() + 4096);
    bool placed = false;
    for (const PngChunk& c : chunks) {
        // These chunks are dropped from the written file; only the original's copies return.
        if (OneOf(c.type, kReplacedTypes))
            continue;
        // Placed notes and bKGD go in once, before the first IDAT and so after any PLTE.
        if (c.type == "IDAT" && !placed) {
            placed = true;
            for (const std::string& chunk : notes.placed)
                out += chunk;
            if (notes.background)
                if (const std::string data = BackgroundData(notes.backgroundRgb, header, palette); !data.empty())
                    out += MakePngChunk("bKGD", data);
        }
        out.append(png, c.at, c.End() - c.at);
        // Colour chunks follow IHDR directly, which puts them before PLTE.
        if (c.type == "IHDR")
            for (const std::string& chunk : notes.colour)
                out += chunk;
    }
    // `png` is replaced only once the whole output is built.
    png.swap(out);
    return true;
}

}  // namespace QV::Host::Files
