#pragma once
// Every TIFF is read here, through libtiff alone: its first picture's
// layout, decided once from its tags for the header-only read, OK's check and
// the pixel load alike, is read as the bitmap FreeImage 3.18's reader gave
// for the layouts it read right, or refused, naming the layout. Nothing but
// the picture is decoded: sub-directories, thumbnails, the Photoshop tag and
// the EXIF, GPS and IPTC that FreeImage's reader parsed (ending the program
// on some) reach no parser here; the program reads metadata through Exiv2.
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

enum class TiffReader { Here, Refused };

// What the tags of a TIFF's first picture say, as far as the choice of
// reader needs it.
struct TiffLayout {
    bool known = false;  // libtiff read the first directory
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = 0, bits = 1, samples = 1, sampleFormat = 1, planar = 1, compression = 1;
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileHeight = 0;  // tiles only
    int colourSamples = 0;    // 1 grey or palette, 3 RGB or Lab, 4 CMYK; 0 for another photometric
    int alpha = -1;           // the sample holding alpha; -1 for none
    bool associated = false;  // colours premultiplied by alpha
    TiffReader reader = TiffReader::Here;
    std::string refusal;  // for Refused: "it is a ..., which this program does not read"
};

TiffLayout ReadTiffLayout(const std::string& path);

// What the structure check needs of a TIFF's first picture, as libtiff reads
// its tags (whatever their types, the first of repeated entries): its
// layout, the subsampling of YCbCr, and its strips or tiles (byte counts
// libtiff works out itself where the file has none).
struct TiffData {
    TiffLayout layout;
    std::uint16_t subsampling[2] = {2, 2};
    std::vector<std::uint64_t> offsets, counts;  // of every strip or tile, of every plane
};

// False when libtiff cannot read the first directory.
bool ReadTiffData(const std::string& path, TiffData& data);

// Why the tiles of layout `l` are refused: far larger than its picture, so
// that a few bytes of header would have the reader allocate a tile of
// gigabytes. Empty for strips and for tiles within the bound.
std::string TiffTilesProblem(const TiffLayout& l);

// Why the TIFF at `path` is refused from its tags; empty when it is read
// (or is no TIFF libtiff can open: its reader says what is wrong).
std::string TiffLayoutRefusal(const std::string& path);

// The pages of a TIFF (the directories libtiff reads one after another from
// the first) and the pictures in its first page's sub-directories (SubIFDs,
// such as the reduced copies of a pyramid that vips writes there), which
// are counted, never read; 0 when libtiff cannot read its first directory.
int TiffPictureCount(const std::string& path);

// Whether the TIFF at `path` is a camera's raw file whose first picture is
// a thumbnail or a preview (DNG, and the TIFF forms of Canon, Nikon, Sony
// and others): DNG's version tag, Canon's CR2 mark (with the offset of one
// of the directories after the first), or sensor data (a colour filter
// array or linear raw samples) in one of the first directory's
// sub-directories or of the directories after it. Only directories are
// read.
bool TiffIsCameraRaw(const std::string& path);

// The bits a sample of a TIFF of layout `l` holding grey levels without
// alpha (min-is-black or min-is-white); 0 for any other layout.
int GreyTiffDepth(const TiffLayout& l);

// Whether a TIFF of layout `l` holds grey levels with an alpha channel.
bool IsGreyAlphaTiff(const TiffLayout& l);

// Whether a TIFF of layout `l` is read converted into the working profile
// (Lab), its own profile describing no samples of the picture read.
bool TiffReadInWorkingProfile(const TiffLayout& l);

// The TIFF at `path`, whose layout `l` (ReadTiffLayout) is read here, with
// FreeImage's TIFF load flags
// (TIFF_CMYK keeps CMYK samples, FIF_LOAD_NOPIXELS reads the header only),
// as the bitmap FreeImage gives for such samples: grey and palettes of up to
// 8 bits as indexed bitmaps of 1, 4 or 8 bits (a 2-bit palette in 4, 2-bit
// grey in 8), 16-bit and float grey as FIT_UINT16 and FIT_FLOAT, RGB and
// grey with alpha as 24- or 32-bit, RGB16, RGBA16, RGBF or RGBAF bitmaps,
// CMYK kept as 32-bit or RGBA16 samples marked CMYK (its alpha dropped) or
// else turned into RGB(A) as FreeImage does (red = (max - cyan) x (max -
// black) / max, the CMYK profile dropped), YCbCr through libtiff's RGBA
// reader as a 24-bit bitmap, Lab converted into the working profile (tagged
// with it) as RGB(A) of 8 bits, or 16 from deeper samples, a palette with
// alpha as RGBA. Associated alpha is divided out, min-is-white turned round
// (the palette of a min-is-white picture is that of min-is-black), other
// samples below 8 bits brought to 8. The ICC profile and the print
// resolution are set as FreeImage's reader set them. Null when it cannot be
// decoded, libtiff's reason given as a FreeImage message.
FIBITMAP* LoadTiffHere(const std::string& path, const TiffLayout& l, int flags);

// The slices a load of the TIFF at `path` on the calling thread's team
// decodes its rows in, each on a thread and through a libtiff handle of its
// own: 1 without a team, for a small picture, a few strips, or a layout read
// in one pass (Lab, YCbCr, SGILog, old-style JPEG).
std::uint64_t TiffDecodeSlices(const std::string& path);

// Sets the least bytes of the bitmap a slice decodes (2 MB unless set; a
// smaller size slices smaller pictures) and returns the size it replaces.
std::uint64_t SetTiffSliceBitmapBytes(std::uint64_t bytes);

// The TIFF at `path` read as its tags say (LoadTiffHere), or refused from
// them: null, with the refusal as FreeImage's message.
FIBITMAP* LoadTiff(const std::string& path, int flags);

}  // namespace QV::Host::Files
