// Windows bitmap headers: a newer information header shown to FreeImage as
// the 40-byte one, the profile a V5 header embeds, and a V5 header written.
#include "host/files/BmpHeader.h"

#include "host/files/FileBytes.h"

namespace QV::Host::Files {

namespace {

constexpr std::uint64_t kFileHeader = 14, kOlderInfo = 40;
constexpr std::uint64_t kV5 = 124;
constexpr std::uint32_t kRgb = 0, kBitFields = 3;
constexpr std::uint32_t kAlphaMask = 0xFF000000;
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // "MBED"
constexpr std::uint32_t kSrgb = 0x73524742;             // "sRGB"

}  // namespace

bool ReadBmpInfo(FileBytes& file, BmpInfo& out)
{
    if (!file.ReadAt(0, out.head, sizeof out.head) || out.head[0] != 'B' || out.head[1] != 'M')
        return false;
    const unsigned char* info = out.Info();
    out.infoSize = LittleEndian(info, 4);
    // Only the five header sizes the rest of this code handles pass; any other size fails.
    if (out.infoSize != 40 && out.infoSize != 52 && out.infoSize != 56 && out.infoSize != 108 &&
        out.infoSize != 124)
        return false;
    out.width = std::int32_t(std::uint32_t(LittleEndian(info + 4, 4)));
    out.height = std::int32_t(std::uint32_t(LittleEndian(info + 8, 4)));
    out.bpp = unsigned(LittleEndian(info + 14, 2));
    out.compression = std::uint32_t(LittleEndian(info + 16, 4));
    out.pixelsAt = LittleEndian(out.head + 10, 4);
    // Width must be positive. Height may be negative for top-down rows, but not zero.
    return out.width > 0 && out.height != 0;
}

bool BmpWithOlderHeader(FileBytes& file, BmpAsOlderHeader& out)
{
    unsigned char h[kFileHeader + 124];
    // Reads only the file header and the information header's size first, to learn how much more
    // to read.
    if (!file.ReadAt(0, h, kFileHeader + 4) || h[0] != 'B' || h[1] != 'M')
        return false;
    const std::uint64_t infoSize = LittleEndian(h + kFileHeader, 4);
    // A 40-byte header needs no rewriting, so it fails here along with unknown sizes.
    if (infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false;
    if (!file.ReadAt(0, h, std::size_t(kFileHeader + infoSize)))
        return false;
    const unsigned char* info = h + kFileHeader;
    const std::uint64_t bpp = LittleEndian(info + 14, 2), compression = LittleEndian(info + 16, 4);
    // JPEG and PNG inside a bitmap, and alpha bit fields, FreeImage reads
    // behind no header.
    if (compression > kBitFields || (compression == kBitFields && bpp != 16 && bpp != 32))
        return false;
    const std::uint64_t pixels = LittleEndian(h + 10, 4);
    const std::uint64_t resume = kFileHeader + infoSize;
    // The pixel offset must lie past the original headers and inside the file, or the subtraction
    // and copy from resume below would go wrong.
    if (pixels < resume || pixels > file.Size())
        return false;

    // The new head is the file header and the first 40 bytes of the information header. Later
    // fields, the alpha mask among them, are dropped.
    std::string head(reinterpret_cast<const char*>(h), std::size_t(kFileHeader + kOlderInfo));
    if (compression == kBitFields)
        head.append(reinterpret_cast<const char*>(info + kOlderInfo), 12);  // red, green, blue
    // File size is the new head plus everything after the original headers: a 124-byte header
    // followed by 1000 bytes gives 54+1000 = 1054.
    PutLittleEndian(head, 2, head.size() + (file.Size() - resume), 4);
    // Keeps the gap between headers and pixels: pixels at 200 behind a 124-byte header (resume
    // 138) move to 200-138+54 = 116.
    PutLittleEndian(head, 10, pixels - resume + head.size(), 4);
    PutLittleEndian(head, kFileHeader, kOlderInfo, 4);

    out.head = std::move(head);
    out.resume = resume;
    out.profile = BmpEmbeddedProfile(file);
    out.infoSize = std::uint32_t(infoSize);
    return true;
}

std::vector<unsigned char> BmpEmbeddedProfile(FileBytes& file)
{
    unsigned char h[kFileHeader + kV5];
    std::vector<unsigned char> profile;
    // Only a V5 header can embed a profile; a shorter header or a short read gives an empty
    // profile.
    if (!file.ReadAt(0, h, sizeof h) || h[0] != 'B' || h[1] != 'M' || LittleEndian(h + kFileHeader, 4) != kV5)
        return profile;
    const unsigned char* info = h + kFileHeader;
    if (LittleEndian(info + 56, 4) != kProfileEmbedded)
        return profile;
    // Its offset counts from the information header.
    const std::uint64_t at = kFileHeader + LittleEndian(info + 112, 4), size = LittleEndian(info + 116, 4);
    // Compares size with the room left after at, so at+size is never computed and cannot overflow.
    if (size > 0 && at <= file.Size() && size <= file.Size() - at) {
        profile.resize(std::size_t(size));
        // A failed read returns no profile rather than a partial one.
        if (!file.ReadAt(at, profile.data(), profile.size()))
            profile.clear();
    }
    return profile;
}

bool WithNewerBmpHeader(std::string& bmp, std::uint32_t infoSize, bool alphaMask,
                        const std::vector<unsigned char>& profile)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bmp.data());
    // Accepts only a 40-byte source header and a target of 56, 108 or 124 bytes; a profile needs
    // the 124-byte V5 header.
    if ((infoSize != 56 && infoSize != 108 && infoSize != kV5) || (!profile.empty() && infoSize != kV5) ||
        bmp.size() < kFileHeader + kOlderInfo || b[0] != 'B' || b[1] != 'M' ||
        LittleEndian(b + kFileHeader, 4) != kOlderInfo)
        return false;
    const std::uint64_t bpp = LittleEndian(b + kFileHeader + 14, 2);
    const std::uint64_t compression = LittleEndian(b + kFileHeader + 16, 4);
    // Bit-field sources carry three 4-byte colour masks right after the 40-byte header.
    const std::uint64_t masks = compression == kBitFields ? 12 : 0;
    const std::uint64_t rest = kFileHeader + kOlderInfo + masks, pixels = LittleEndian(b + 10, 4);
    if (bmp.size() < rest || pixels < rest || pixels > bmp.size())
        return false;
    // An uncompressed source gets zero colour masks unless an alpha mask is requested below.
    std::string colourMasks = masks ? bmp.substr(kFileHeader + kOlderInfo, 12) : std::string(12, '\0');
    if (alphaMask) {
        // Blue, green, red and alpha bytes, the alpha mask clear of the others.
        if (bpp != 32 || (compression != kRgb && compression != kBitFields))
            return false;
        if (compression == kRgb) {
            // Once an alpha mask is added the header becomes bit fields, so uncompressed 32-bit
            // pixels get their byte-order masks written out.
            PutLittleEndian(colourMasks, 0, 0x00FF0000, 4);
            PutLittleEndian(colourMasks, 4, 0x0000FF00, 4);
            PutLittleEndian(colourMasks, 8, 0x000000FF, 4);
        }
        const auto* m = reinterpret_cast<const unsigned char*>(colourMasks.data());
        // Fails when any colour mask touches the top byte that the alpha mask claims.
        if ((LittleEndian(m, 4) | LittleEndian(m + 4, 4) | LittleEndian(m + 8, 4)) & kAlphaMask)
            return false;
    }
    // The 40-byte header, three colour masks at 40 and a zero alpha mask at 52: 56 bytes in all
    // before resizing.
    std::string info = bmp.substr(kFileHeader, kOlderInfo) + colourMasks + std::string(4, '\0');
    if (alphaMask) {
        PutLittleEndian(info, 16, kBitFields, 4);
        PutLittleEndian(info, 52, kAlphaMask, 4);
    }
    info.resize(infoSize, '\0');  // calibration unused
    const std::string data = bmp.substr(std::size_t(rest));
    PutLittleEndian(info, 0, infoSize, 4);
    if (infoSize >= 108)
        PutLittleEndian(info, 56, profile.empty() ? kSrgb : kProfileEmbedded, 4);
    if (infoSize == kV5) {
        PutLittleEndian(info, 108, 4, 4);  // intent: pictures (perceptual)
        if (!profile.empty()) {
            // The profile is appended after the pixel data; its offset counts from the information
            // header, so it equals the header's size plus the data's size.
            PutLittleEndian(info, 112, kV5 + data.size(), 4);
            PutLittleEndian(info, 116, profile.size(), 4);
        }
    }
    std::string out = bmp.substr(0, std::size_t(kFileHeader)) + info + data;
    out.append(reinterpret_cast<const char*>(profile.data()), profile.size());
    PutLittleEndian(out, 2, out.size(), 4);
    // Shifts the pixel offset by the header's growth, keeping any gap: a 40-byte bit-field source
    // with pixels at 66 becomes 14+124 = 138 with a V5 header.
    PutLittleEndian(out, 10, pixels - rest + kFileHeader + infoSize, 4);
    bmp = std::move(out);
    return true;
}

}  // namespace QV::Host::Files
