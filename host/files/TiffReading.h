#pragma once
// How the first picture of a TIFF is read, decided once from its tags for the
// header-only read, OK's check and the pixel load alike: through FreeImage
// 3.18 where it reads the layout right, through the reader here (libtiff's
// codecs, the samples laid out in the bitmap FreeImage gives for the layouts
// it reads right) where it does not, or refused, naming the layout.
//
// FreeImage reads CMYK in tiles with its black plate as alpha, ignores
// associated alpha and a min-is-white depth of 16 bits, reads Lab other
// than 8-bit CIELab as RGB or not at all, makes a grey + alpha picture's
// alpha a function of its grey level (and refuses one in tiles), refuses
// 2-bit samples, CMYK with alpha, separate planes in tiles and some YCbCr in
// tiles, and ends the program (a failed assertion) on samples below 8 bits in
// separate planes.
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

enum class TiffReader { FreeImage, Here, Refused };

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
    TiffReader reader = TiffReader::FreeImage;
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

// The samples per pixel of a TIFF's first picture (1 when the tag is
// missing, as TIFF says); 0 when the file cannot be read. FreeImage gives a
// palette TIFF without the tag a transparency table of garbage.
int TiffSamplesPerPixel(const std::string& path);

// The pictures in the sub-directories (SubIFDs) of a TIFF's first picture,
// such as the reduced copies of a pyramid that vips writes there, which
// neither FreeImage's page count nor its writer sees; 0 for none.
int TiffSubPictures(const std::string& path);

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
// black) / max), YCbCr through libtiff's RGBA reader as a 24-bit bitmap,
// Lab converted into the working profile (tagged with it) as RGB(A) of 8
// bits, or 16 from deeper samples, a palette with alpha as RGBA.
// Associated alpha is divided out, min-is-white turned round, other samples
// below 8 bits brought to 8. Null when it cannot be decoded, libtiff's reason
// given as a FreeImage message.
FIBITMAP* LoadTiffHere(const std::string& path, const TiffLayout& l, int flags);

}  // namespace QV::Host::Files
