#pragma once
// Windows bitmaps with an information header newer than the 40-byte one (V4
// and V5, what ImageMagick writes by default and GIMP with colour-space
// information; the 52- and 56-byte ones of some writers). FreeImage 3.18
// refuses them as an invalid format; their pixels and colour table are laid
// out as behind the 40-byte header, which is what FreeImage is shown instead.
#include <cstdint>
#include <string>
#include <vector>

namespace QV::Host::Files {

class FileBytes;

// What the file header and the first 40 bytes of the information header of
// a Windows bitmap say, for an information header of 40 bytes or a newer
// one (52, 56, 108 or 124 bytes).
struct BmpInfo {
    unsigned char head[14 + 40] = {};  // as the file holds them
    std::uint64_t infoSize = 0, pixelsAt = 0;
    std::int64_t width = 0, height = 0;  // height negative for rows stored top first
    unsigned bpp = 0;
    std::uint32_t compression = 0;
    const unsigned char* Info() const { return head + 14; }
    std::uint64_t Rows() const { return std::uint64_t(height < 0 ? -height : height); }
};

// False when the file is not such a bitmap, or its width is not above zero
// or its height is zero.
bool ReadBmpInfo(FileBytes& file, BmpInfo& out);

struct BmpAsOlderHeader {
    // The file header and the 40-byte information header, followed by the
    // three colour masks when the pixels are bit fields (the newer headers
    // hold them inside).
    std::string head;
    // The offset in the file shown right after `head`: the colour table,
    // then the pixels, as they are.
    std::uint64_t resume = 0;
    // The ICC profile a V5 header embeds. A linked profile names a file on
    // the writer's machine, which is never opened: such a picture is read
    // like one without a profile, as are the header's calibration values.
    std::vector<unsigned char> profile;
    // The newer header's size.
    std::uint32_t infoSize = 0;
};

// False when the file is not a bitmap with a newer header whose pixels
// FreeImage would read behind the older one (uncompressed, run-length or bit
// fields), and for a header that contradicts itself.
bool BmpWithOlderHeader(FileBytes& file, BmpAsOlderHeader& out);

// The ICC profile a V5 header embeds, whatever its pixels; empty for none
// (and for a linked one).
std::vector<unsigned char> BmpEmbeddedProfile(FileBytes& file);

// A bitmap FreeImage wrote (40-byte header) given a newer header of
// `infoSize` bytes (56, 108 or 124, the V5 one when `profile` is given),
// which FreeImage cannot write: with `alphaMask`, its 32 bits a pixel become
// bit fields with an alpha mask (FreeImage writes them plainly, which most
// readers take for opaque); a profile is embedded after the pixels. The
// colour space is sRGB when no profile is embedded. False, the bytes
// unchanged, when they are not such a bitmap.
bool WithNewerBmpHeader(std::string& bmp, std::uint32_t infoSize, bool alphaMask,
                        const std::vector<unsigned char>& profile);

}  // namespace QV::Host::Files
