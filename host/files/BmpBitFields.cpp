// Bit-field bitmaps: their masks checked, and the channels FreeImage reads wrong
// decoded into a bitmap of the older header it reads right.
#include "host/files/BmpBitFields.h"

#include <cstdio>
#include <vector>

#include "host/files/BmpHeader.h"
#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kFileHeader = 14, kOlderInfo = 40;
constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// What a 16- or 32-bit bitmap's headers say of its pixels.
struct Form : BmpInfo {
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    // Rows are padded to whole 32-bit words: a width of 3 at 16 bits gives (48+31)/32*4 = 8 bytes.
    std::uint64_t Stride() const { return (std::uint64_t(width) * bpp + 31) / 32 * 4; }
    bool BitFields() const { return compression == kBitFields || compression == kAlphaBitFields; }
};

bool ReadForm(FileBytes& file, Form& f)
{
    if (!ReadBmpInfo(file, f) || (f.bpp != 16 && f.bpp != 32) || (f.compression != kRgb && !f.BitFields()))
        return false;
    // Room for the file header and the largest information header of 124 bytes; ReadBmpInfo admits
    // no larger size.
    unsigned char h[kFileHeader + 124];
    if (!file.ReadAt(0, h, std::size_t(kFileHeader + f.infoSize)))
        return false;
    const unsigned char* info = h + kFileHeader;
    if (f.compression == kRgb) {
        // Uncompressed: 5-5-5 at 16 bits, blue, green and red bytes at 32.
        const bool wide = f.bpp == 32;
        f.masks[0] = wide ? 0x00FF0000u : 0x7C00u;
        f.masks[1] = wide ? 0x0000FF00u : 0x03E0u;
        f.masks[2] = wide ? 0x000000FFu : 0x001Fu;
        return true;
    }
    // Only the 40-byte header keeps its masks outside the information header.
    if (f.infoSize == kOlderInfo) {
        // The masks follow the 40-byte header, alpha only with compression 6.
        const std::size_t count = f.compression == kAlphaBitFields ? 4 : 3;
        unsigned char m[16];
        if (!file.ReadAt(kFileHeader + kOlderInfo, m, 4 * count))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            f.masks[i] = std::uint32_t(LittleEndian(m + 4 * i, 4));
        return true;
    }
    // Newer headers hold the colour masks at offset 40 of the information header and alpha at 52.
    // A 52-byte header ends before alpha, which leaves masks[3] at 0.
    for (std::size_t i = 0; i < 3; ++i)
        f.masks[i] = std::uint32_t(LittleEndian(info + 40 + 4 * i, 4));
    if (f.infoSize >= 56)
        f.masks[3] = std::uint32_t(LittleEndian(info + 52, 4));
    return true;
}

// A mask's lowest bit and its number of bits; false when its bits are not
// one run.
bool MaskRun(std::uint32_t mask, unsigned& shift, unsigned& bits)
{
    // Example: 0x03E0 shifts 5 times to 0x1F, counts 5 bits and ends at 0, so it is one run. 0x5
    // counts 1 bit and stops at 2, so it fails.
    shift = bits = 0;
    // A zero mask passes as a run of no bits; Channel later treats it as an absent channel.
    if (mask == 0)
        return true;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
    return mask == 0;
}

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(v));
    return text;
}

std::string MasksProblem(const Form& f)
{
    if (!f.BitFields())
        return {};
    // At 32 bits no 32-bit mask can exceed reach, so this check only constrains 16-bit pictures.
    const std::uint64_t reach = f.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint32_t seen = 0;
    const char* problem = nullptr;
    // All four masks are checked, alpha included, in the order run, reach, overlap. The first
    // problem found ends the loop, so the message names only that one.
    for (const std::uint32_t mask : f.masks) {
        unsigned shift = 0, bits = 0;
        if (!MaskRun(mask, shift, bits))
            problem = "a mask whose bits are not one run";
        else if (mask > reach)
            problem = "a mask reaching past its pixels' bits";
        else if (seen & mask)
            problem = "masks that share bits";
        seen |= mask;
        if (problem)
            break;
    }
    if (!problem)
        return {};
    return "its bit-field masks (red " + Hex(f.masks[0]) + ", green " + Hex(f.masks[1]) + ", blue " +
           Hex(f.masks[2]) + ", alpha " + Hex(f.masks[3]) + ") hold " + problem;
}

// Whether every pixel's fourth byte of an uncompressed 32-bit picture is
// zero; false too when the pixels cannot all be read.
bool FourthBytesAllZero(FileBytes& file, const Form& f)
{
    const std::uint64_t stride = f.Stride(), rows = f.Rows();
    std::vector<unsigned char> row(static_cast<std::size_t>(stride));
    for (std::uint64_t y = 0; y < rows; ++y) {
        if (!file.ReadAt(f.pixelsAt + y * stride, row.data(), row.size()))
            return false;
        for (std::uint64_t x = 0; x < std::uint64_t(f.width); ++x)
            if (row[std::size_t(4 * x + 3)] != 0)
                return false;
    }
    return true;
}

bool DecodedHere(FileBytes& file, const Form& f)
{
    const std::uint32_t* m = f.masks;
    // Uncompressed pixels are decoded here only at 32 bits. Behind a newer header this always
    // happens. Behind the 40-byte header it happens only when every fourth byte is zero, which
    // would otherwise be taken for a fully transparent alpha.
    if (f.compression == kRgb)
        return f.bpp == 32 && (f.infoSize > kOlderInfo || FourthBytesAllZero(file, f));
    // Compression 6 is always decoded here.
    if (f.compression == kAlphaBitFields)
        return true;
    // At 16 bits, only exact 5-5-5 or 5-6-5 masks without alpha are left to FreeImage. Any alpha
    // mask or other layout, such as red 0x0F00, is decoded here.
    if (f.bpp == 16)
        return m[3] != 0 || !(m[2] == 0x1F && ((m[0] == 0x7C00 && m[1] == 0x3E0) || (m[0] == 0xF800 && m[1] == 0x7E0)));
    // 32-bit bit fields are left to FreeImage only in the one byte layout it assumes, with alpha
    // in the top byte.
    return !(m[0] == 0x00FF0000u && m[1] == 0x0000FF00u && m[2] == 0x000000FFu && m[3] == 0xFF000000u);
}

// The alpha of a picture decoded here: through the alpha mask of bit
// fields; an uncompressed one decoded here is opaque.
bool HasAlpha(const Form& f) { return f.BitFields() && f.masks[3] != 0; }

// One channel: where its bits are, and its values as 8-bit samples.
struct Channel {
    // drop is the number of low bits discarded from channels wider than 16, which keeps the lookup
    // table at no more than 65536 entries.
    unsigned shift = 0, drop = 0;
    std::uint32_t mask = 0;
    std::vector<unsigned char> levels;  // by value, once the value is cut to 16 bits

    Channel(std::uint32_t m, unsigned char absent) : mask(m)
    {
        unsigned bits = 0;
        MaskRun(m, shift, bits);
        // A zero mask gives a one-entry table holding absent: 0 for the colours, 255 for alpha.
        // operator() returns that entry for every pixel.
        if (bits == 0) {
            levels.assign(1, absent);
            return;
        }
        // Wider channels are cut to their top 16 bits first.
        drop = bits > 16 ? bits - 16 : 0;
        const std::uint32_t most = (std::uint32_t(1) << (bits - drop)) - 1;
        levels.resize(std::size_t(most) + 1);
        // Rounds v*255/most to the nearest value. For a 5-bit channel (most 31), 31 gives
        // (15810+31)/62 = 255 and 16 gives (8160+31)/62 = 132.
        for (std::uint32_t v = 0; v <= most; ++v)
            levels[v] = static_cast<unsigned char>((std::uint64_t(v) * 510 + most) / (2 * std::uint64_t(most)));
    }
    unsigned char operator()(std::uint32_t pixel) const
    {
        return mask ? levels[((pixel & mask) >> shift) >> drop] : levels[0];
    }
};

}  // namespace

std::string BmpMasksProblem(FileBytes& file)
{
    Form f;
    // A file that is not a readable 16- or 32-bit bitmap reports no problem.
    return ReadForm(file, f) ? MasksProblem(f) : std::string();
}

bool BmpChannelsDecodedHere(FileBytes& file)
{
    Form f;
    // Masks that fail the check are never decoded here, so such files stay with FreeImage.
    return ReadForm(file, f) && MasksProblem(f).empty() && DecodedHere(file, f);
}

bool DecodeBmpChannels(FileBytes& file, bool withPixels, std::string& out)
{
    out.clear();
    Form f;
    if (!ReadForm(file, f) || !MasksProblem(f).empty())
        return false;
    const bool alpha = HasAlpha(f);
    const unsigned outBpp = alpha ? 32 : 24;
    const std::uint64_t width = std::uint64_t(f.width), rows = f.Rows();
    // Output rows are padded to 4 bytes: a width of 5 at 24 bits gives (120+31)/32*4 = 16 bytes.
    const std::uint64_t outStride = (width * outBpp + 31) / 32 * 4;
    const std::uint64_t data = outStride * rows;  // below 2^62: both sides below 2^31
    // The output is uncompressed, so its pixels follow the 40-byte header directly with no masks.
    const std::uint64_t pixelsAt = kFileHeader + kOlderInfo;
    std::string bmp(std::size_t(pixelsAt + (withPixels ? data : 0)), '\0');
    // A size past 32 bits is written as 0 rather than truncated.
    const auto fits = [](std::uint64_t v) { return v <= 0xFFFFFFFFu ? v : 0; };
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLittleEndian(bmp, 2, fits(pixelsAt + data), 4);
    PutLittleEndian(bmp, 10, pixelsAt, 4);
    PutLittleEndian(bmp, kFileHeader, kOlderInfo, 4);
    PutLittleEndian(bmp, kFileHeader + 4, std::uint32_t(f.width), 4);
    // The height keeps its sign, so the rows keep their stored order, whether top-down or
    // bottom-up.
    PutLittleEndian(bmp, kFileHeader + 8, std::uint32_t(std::int32_t(f.height)), 4);
    PutLittleEndian(bmp, kFileHeader + 12, 1, 2);
    PutLittleEndian(bmp, kFileHeader + 14, outBpp, 2);
    PutLittleEndian(bmp, kFileHeader + 20, fits(data), 4);
    // The resolution fields, bytes 24 to 31 of the information header, are copied unchanged from
    // the original.
    bmp.replace(kFileHeader + 24, 8, reinterpret_cast<const char*>(f.Info() + 24), 8);  // resolution
    if (withPixels) {
        const Channel red(f.masks[0], 0), green(f.masks[1], 0), blue(f.masks[2], 0), opacity(f.masks[3], 255);
        const std::uint64_t stride = f.Stride();
        const unsigned step = f.bpp / 8, outStep = outBpp / 8;
        std::vector<unsigned char> row(static_cast<std::size_t>(stride));
        for (std::uint64_t y = 0; y < rows; ++y) {
            // A short read empties out, as the false result requires.
            if (!file.ReadAt(f.pixelsAt + y * stride, row.data(), row.size())) {
                out.clear();
                return false;
            }
            auto* line = reinterpret_cast<unsigned char*>(&bmp[std::size_t(pixelsAt + y * outStride)]);
            for (std::uint64_t x = 0; x < width; ++x) {
                // Each pixel is read little-endian over 2 or 4 bytes, the same byte order in which
                // the masks were read.
                const std::uint32_t pixel = std::uint32_t(LittleEndian(row.data() + x * step, int(step)));
                unsigned char* p = line + x * outStep;
                p[0] = blue(pixel);
                p[1] = green(pixel);
                p[2] = red(pixel);
                if (alpha)
                    p[3] = opacity(pixel);
            }
        }
    }
    out.swap(bmp);
    return true;
}

std::uint32_t BmpAlphaMaskHeaderSize(FileBytes& file)
{
    Form f;
    if (!ReadForm(file, f) || !MasksProblem(f).empty() || !HasAlpha(f))
        return 0;
    // Headers of 56, 108 or 124 bytes keep their size. Only a 40-byte header with compression 6
    // reaches 108 here, since a 52-byte header never yields an alpha mask.
    return f.infoSize >= 56 ? std::uint32_t(f.infoSize) : 108;
}

}  // namespace QV::Host::Files
