#pragma once
// Pictures with transparency in the forms FreeImage 3.18 cannot write (grey
// + alpha, a grey PNG's transparent level: it writes RGBA; an RGBA PNG whose
// pixels are all opaque: it writes RGB), and grey levels of 2 or 4 bits (it
// writes 4 bits as a palette, and has no 2-bit pictures), written here with
// libpng and libtiff, as is a palette TIFF of the grey ramp (it writes it as
// grey). (A grey + alpha TIFF is read by TiffReading.)
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/FreeImageHeader.h"

namespace QV::Host::Files {

// The rows of a picture to encode: four interleaved samples a pixel (red,
// green, blue, alpha) of 8 or 16 bits, `stride` bytes from one row to the
// next.
struct PixelRows {
    const unsigned char* first = nullptr;
    std::int64_t stride = 0;
    std::int64_t width = 0, height = 0;
    int bits = 0;
    const unsigned char* Row(std::int64_t y) const { return first + y * stride; }
};

// How a PNG file stores its samples, from its IHDR and tRNS chunks.
struct PngForm {
    bool known = false;
    int colourType = -1;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth = 0;        // bits per sample
    bool transparency = false;  // a tRNS chunk
    int transparentGrey = -1;   // a grey picture's transparent level
};
PngForm ReadPngForm(const std::string& path);

// A grey PNG's transparent level as a sample of `bits` bits (8 or 16): as
// stored at its own depth, and widened to 8 bits from 1, 2 or 4 (times 255,
// 85 or 17), as the picture of such a file is loaded; -1 when it has none
// there.
int TransparentGreyIn(const PngForm& png, int bits);

// The PNG forms written here: grey + alpha, grey with one transparent
// level, RGBA.
enum class PngTransparency { GreyAlpha, GreyLevel, Rgba };

// The grey level (of `pixels`' samples, 8 or 16 bits) that transparent
// pixels may take in a grey file with one transparent level: `wanted` when
// no opaque pixel has it, else another unused one; -1 when the picture is
// not grey, not every pixel is either opaque or fully transparent, or every
// level is used.
int FreeTransparentLevel(const PixelRows& pixels, int wanted);

// What the encoders take from the picture's bitmap besides the pixels.
struct EncoderExtras {
    std::vector<unsigned char> profile;  // ICC profile; empty for none
    unsigned dotsPerMeterX = 0, dotsPerMeterY = 0;
};

// `pixels` as a PNG of its depth in the form `kind` (a grey one takes red for
// grey; GreyLevel gives transparent pixels `level`); empty with `problem` set
// on failure.
std::string EncodePng(const PixelRows& pixels, PngTransparency kind, int level, const EncoderExtras& extras,
                      std::string& problem);

// The grey picture `pixels` with its alpha as an LZW-compressed TIFF of its
// depth; empty with `problem` set on failure.
std::string EncodeGreyAlphaTiff(const PixelRows& pixels, const EncoderExtras& extras, std::string& problem);

// Whether every pixel of the 8-bit picture `pixels` is grey, of a level that
// `depth` bits hold exactly (a multiple of 255 / (2^depth - 1)).
bool GreyLevelsFit(const PixelRows& pixels, int depth);

// The grey levels of the 8-bit picture `pixels` (red, alpha not written) as
// a grey PNG, or an LZW-compressed min-is-black TIFF, of `depth` bits (1, 2
// or 4), whose levels they fit (GreyLevelsFit); empty with `problem` set on
// failure.
std::string EncodeGreyPng(const PixelRows& pixels, int depth, const EncoderExtras& extras, std::string& problem);
std::string EncodeGreyTiff(const PixelRows& pixels, int depth, const EncoderExtras& extras, std::string& problem);

// The 8-bit palette bitmap `picture` as an LZW-compressed palette TIFF of
// its 256 entries: FreeImage writes a palette that is the grey ramp as grey.
// Empty with `problem` set on failure.
std::string EncodePaletteTiff(FIBITMAP* picture, const EncoderExtras& extras, std::string& problem);

}  // namespace QV::Host::Files
