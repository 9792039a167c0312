#pragma once
// The EXIF blocks FreeImage's readers parse, wherever a file holds them (a
// JPEG's EXIF segments and its JFXX thumbnail, a WebP's EXIF chunk), walked
// with bounds. Each one whose structure is not wholly inside it is hidden
// from FreeImage by a few bytes shown in place of the file's own (the
// program reads metadata through Exiv2 and takes nothing from FreeImage's
// parse of it); a sound one reaches FreeImage as it is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace QV::Host::Files {

// Two bytes at a file offset shown to FreeImage's reader in place of the
// file's own.
struct ViewPatch {
    std::uint64_t offset;
    unsigned char bytes[2];
};

// Whether every directory of an EXIF block (the TIFF structure after the
// "Exif\0\0" signature), every value its entries point to and the thumbnail
// JPEG (at `depth` + 1) lie within the block, with no directory reached
// twice. `depth` is 0 for a file's own block.
bool ExifBlockSound(const unsigned char* tiff, std::uint64_t length, int depth);

// Whether the JPEG in `data` (a thumbnail at `depth` > 0) is one FreeImage
// may decode whole, with each EXIF segment and JFXX thumbnail in it sound.
// True for bytes that are no JPEG (the reader refuses them at once).
bool ExifSegmentsSound(const unsigned char* data, std::size_t size, int depth);

// The patches that hide from FreeImage a JPEG's unsound EXIF segments and
// JFXX thumbnails (their signatures changed).
std::vector<ViewPatch> HiddenUnsoundJpegExif(std::FILE* f, std::uint64_t fileSize);

// The patches that hide a WebP's unsound EXIF chunk (up to `end`, the
// container's end): its FourCC changed and the EXIF flag of its VP8X header
// cleared, as the container requires.
std::vector<ViewPatch> HiddenUnsoundWebpExif(std::FILE* f, std::uint64_t end);

}  // namespace QV::Host::Files
