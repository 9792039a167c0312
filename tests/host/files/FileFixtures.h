#pragma once
// Picture files for the loader and saver tests, made and read back with
// FreeImage directly. The standard fixture is asymmetric: a red 8 x 8 block in
// its top-left corner on a blue-grey ground, so a flip, a mirror or a channel
// swap shows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/FreeImageFiles.h"

struct tiff;  // libtiff's handle (TIFF)

namespace ZintraTest {

constexpr int kFixtureWidth = 24, kFixtureHeight = 16;

struct Rgba16 {
    std::uint16_t r, g, b, a;
};

// The fixture's colour at (x, y), y counted from the top, in 16 bits; 8-bit
// fixtures take the high byte. Alpha varies across the ground.
Rgba16 FixturePixel(int x, int y);

// The fixture as a FreeImage bitmap of the given type and bits per pixel:
// FIT_BITMAP 24 or 32, FIT_RGB16, FIT_RGBA16, FIT_RGBF, FIT_RGBAF, FIT_UINT16
// (grey from the green channel).
QV::Host::Files::Bitmap MakeFixture(FREE_IMAGE_TYPE type, unsigned bpp);

void SaveBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::filesystem::path& path, int flags = 0);
// The file FreeImage writes of `bitmap`, in memory.
std::string EncodeBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0);
QV::Host::Files::Bitmap LoadBitmap(const std::filesystem::path& path, int flags = 0);

// The red, green and blue of pixel (x, y) (y from the top) of any bitmap
// FreeImage can convert to 24 bits, and its alpha (255 without).
struct Rgb8 {
    int r, g, b, a;
};
Rgb8 PixelOf(FIBITMAP* bitmap, int x, int y);

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

// The compression tag (259) of a TIFF file's first page; 0 when not found.
int TiffCompression(const std::filesystem::path& path);

// Where the value field of entry `tag` of a little-endian TIFF's first
// directory lies in its bytes; npos when there is none.
std::size_t TiffFieldAt(const std::string& tiff, std::uint64_t tag);

// Entry `index` of the SHORT or LONG values of `tag` in a little-endian
// TIFF's first directory (such as a strip's byte count, or RowsPerStrip at
// index 0), read or set; 0 or false when the tag is missing, of another type
// or holds fewer values (or, set, a value too large for a SHORT).
std::uint32_t TiffArrayEntry(const std::string& tiff, std::uint64_t tag, std::size_t index);
bool SetTiffArrayEntry(std::string& tiff, std::uint64_t tag, std::size_t index, std::uint32_t value);

// A Photoshop file of the fixture's size made by hand (FreeImage writes
// none below 24 bits that can be read): one channel of PsdSample values,
// raw, as a greyscale, indexed-colour (table PsdTableColour) or bitmap
// (1 bit, PsdSample's high bit, 1 black) document, or four channels of
// PsdInk as a CMYK one (stored as Photoshop does, 255 for no ink); with an
// extra channel of PsdAlpha values when asked, and an ICC profile resource
// when given one. The extra channel is a saved selection in a flat
// document, or the merged picture's transparency with the layer ImageMagick
// writes to say so (PsdMagickLayerInfo; not in a bitmap document).
enum class PsdMode { Bitmap = 0, Greyscale = 1, Indexed = 2, Cmyk = 4 };
enum class PsdExtra { None, Selection, Transparency };
void WritePsd(const std::filesystem::path& path, PsdMode mode, const std::vector<unsigned char>& profile,
              PsdExtra extra = PsdExtra::None);
// The layer information ImageMagick writes for a document of the fixture's
// size with transparency: one layer of the whole picture holding the colour
// planes and the transparency (channel -1, first), raw, and the layer count
// -1, which marks the merged picture's first extra channel as its
// transparency. Planes of 16-bit samples are given as their bytes.
std::string PsdMagickLayerInfo(const std::vector<std::string>& colours, const std::string& transparency);
int PsdSample(int x, int y);
// Ink of plate c (0 cyan, 1 magenta, 2 yellow, 3 black) at (x, y): the
// fixture's left third has no ink, its middle third only cyan (x over 8 to
// 15 going up to full), its right third full black.
int PsdInk(int x, int y, int c);
int PsdAlpha(int x, int y);
Rgb8 PsdTableColour(int index);

// Grey pictures of the fixture's size with transparency, written with
// libpng and libtiff (FreeImage writes neither form): GreyLevel grey
// levels, with GreyAlpha as an alpha channel, or, for the PNG with a
// transparent level, kTransparentGrey (no other pixel's level) at every
// pixel IsTransparentPixel.
constexpr int kTransparentGrey = 77;
int GreyLevel(int x, int y);
int GreyAlpha(int x, int y);
bool IsTransparentPixel(int x, int y);
void WriteGreyAlphaPng(const std::filesystem::path& path);
void WriteGreyPngWithTransparentLevel(const std::filesystem::path& path);
void WriteGreyAlphaTiff(const std::filesystem::path& path);
// The standard fixture as an RGBA PNG whose alpha is all opaque (FreeImage
// writes such a picture as RGB).
void WriteOpaqueRgbaPng(const std::filesystem::path& path);

// Samples of `bits` bits (1, 2, 4, 8 or 16) as a file row stores them:
// packed from the high bits of each byte below 8 bits; at 16, big-endian as
// PNG stores them or, with `hostOrder`, in this machine's order, as libtiff
// takes them to write.
std::vector<unsigned char> StoredRow(const unsigned* samples, std::size_t count, int bits, bool hostOrder = false);

// A PNG written with libpng as described: each pixel's samples in the file's
// order (grey, grey and alpha, palette index, RGB, RGBA) of `depth` bits,
// stored as PNG stores them; the palette of colour type 3, with
// `paletteAlpha` as its tRNS chunk when not empty; a grey picture's
// transparent level (tRNS) when not -1; an ICC profile when not empty; the
// file's gamma (gAMA, in units of 1/100000) when not 0.
struct PngPicture {
    int width = 0, height = 0, colourType = 0, depth = 8;
    std::vector<unsigned> samples;
    std::vector<std::array<int, 3>> palette;
    std::vector<int> paletteAlpha;
    int transparentGrey = -1;
    std::vector<unsigned char> profile;
    int gamma = 0;
};
void WritePngPicture(const std::filesystem::path& path, const PngPicture& picture);

// A TIFF of grey levels alone written with libtiff: one sample of `bits`
// bits a pixel, `samples` top row first, min-is-black or min-is-white
// (`photometric` 1 or 0) as stored, with an ICC profile when not empty.
void WriteGreyTiffSamples(const std::filesystem::path& path, int width, int height, int bits, int photometric,
                          const std::vector<unsigned>& samples, const std::vector<unsigned char>& profile);

// The standard fixture as a JPEG with each component's sampling factors,
// written with libjpeg.
void WriteJpegSampled(const std::filesystem::path& path, const int (&horizontal)[3], const int (&vertical)[3]);

// The standard fixture as a JPEG written with libjpeg: sampling factors,
// progressive or not, one scan per component (what factors whose blocks
// do not fit one interleaved scan need) or libjpeg's own scans, and comment
// segments (COM) holding exactly the bytes given. `cmyk`: the PsdInk plates
// instead, in four components stored as Photoshop does (255 for no ink,
// Adobe's marker), each sampled as `inkHorizontal` and `inkVertical` say.
struct JpegFixture {
    int horizontal[3] = {2, 1, 1};
    int vertical[3] = {2, 1, 1};
    bool progressive = false;
    bool scanPerComponent = false;
    std::vector<std::string> comments;
    bool cmyk = false;
    bool ycck = false;  // the CMYK stored as YCCK, as Photoshop writes it
    int inkHorizontal[4] = {1, 1, 1, 1};
    int inkVertical[4] = {1, 1, 1, 1};
    // When above 0: that many components of no colour space (libjpeg's
    // unknown one), unsampled, each a smooth ramp of its own, in place of
    // the fixture's colours.
    int unknownComponents = 0;
};
void WriteJpeg(const std::filesystem::path& path, const JpegFixture& fixture);

// Sets the tags of LogLuv coded with SGILog from CIE XYZ floats (three
// 32-bit floating-point samples a pixel) on a TIFF libtiff writes.
void SetLogLuvTags(tiff* t);

// Runs `command` through the shell; true when it exited with 0.
bool Shell(const std::string& command);

}  // namespace ZintraTest
