// TIFF files read through libtiff alone: their layout from the tags, the
// strips or tiles decoded (in parallel for large ones) into FreeImage's bitmap.
#include "host/files/TiffReading.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "effect/core/ByteConvert.h"
#include "host/files/CodedData.h"
#include "host/files/FileBytes.h"
#include "host/files/ReaderBitmap.h"
#include "host/files/TiffDeflate.h"
#include "host/files/WorkingProfile.h"
#include "host/system/Thread.h"
#include "host/system/ThreadTeam.h"

namespace QV::Host::Files {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's last error about the file being read, for the message saying
// why it could not be. Its messages about a file being decoded also reach
// the process-wide handlers (the program's verbose log, as the loader sets
// them just before); those about a file whose tags are looked at, which
// may be read before anything set them, go nowhere else.
template <bool Passed>
int KeepError(TIFF*, void* said, const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    *static_cast<std::string*>(said) = module && *module ? std::string(module) + ": " + text : std::string(text);
    return Passed ? 0 : 1;
}

// Whether a warning libtiff gives while it decodes says that a strip or
// tile is damaged. Its JPEG codec decodes a strip whose JPEG data hold
// fewer rows than the strip, or end early or are corrupt (libjpeg then
// makes up the rest), and reports the strip whole: it says so only in a
// warning.
bool WarningMeansDamage(const char* module, const std::string& text)
{
    return text.rfind("Improper JPEG strip/tile size", 0) == 0 ||
           (module && std::strcmp(module, "JPEGLib") == 0 && MessageMeansIncomplete(text));
}

// The first warning of damage is kept in `damage` (when given) for the
// decode to refuse the strip or tile it was given for.
template <bool Passed>
int Warning(TIFF*, void* damage, const char* module, const char* format, va_list arguments)
{
    if (auto* kept = static_cast<std::string*>(damage); kept && kept->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        if (WarningMeansDamage(module, text))
            *kept = text;
    }
    return Passed ? 0 : 1;
}

// Opened without mapping the file into memory (a file cut short while it is
// read would end the program), but for libtiff's RGBA reader: without the
// mapping, libtiff 4.5 takes an uncompressed YCbCr tile for one of RGBA and
// refuses it. A handle that decodes keeps warnings of damage in `damage`,
// which must outlive it.
Tiff OpenTiff(const std::string& path, std::string& said, bool mapped = false, bool decoded = false,
              std::string* damage = nullptr)
{
    InflateTiffThroughZlib();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, decoded ? &KeepError<true> : &KeepError<false>, &said);
    TIFFOpenOptionsSetWarningHandlerExtR(options, decoded ? &Warning<true> : &Warning<false>, damage);
    Tiff tiff(TIFFOpenExt(path.c_str(), mapped ? "r" : "rm", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string WithArticle(const std::string& name)
{
    // "an 8-bit", "an 11-bit", "an 18-bit", "an RGB", "an ICCLab"
    const bool vowel = name.rfind("8", 0) == 0 || name.rfind("11-", 0) == 0 || name.rfind("18", 0) == 0 ||
                       name.rfind("RGB", 0) == 0 || std::strchr("AEIOU", name.empty() ? 'x' : name[0]);
    return (vowel ? "an " : "a ") + name;
}

bool IsLab(std::uint16_t photometric)
{
    return photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB;
}

bool IsLog(std::uint16_t photometric) { return photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV; }

// Read in 8 bits through libtiff's RGBA reader.
bool ThroughRgbaReader(const TiffLayout& l) { return l.photometric == PHOTOMETRIC_YCBCR || IsLog(l.photometric); }

std::string ColourName(std::uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return "grey";
    case PHOTOMETRIC_RGB:
        return "RGB";
    case PHOTOMETRIC_PALETTE:
        return "palette";
    case PHOTOMETRIC_YCBCR:
        return "YCbCr";
    case PHOTOMETRIC_CIELAB:
        return "CIELab";
    case PHOTOMETRIC_ICCLAB:
        return "ICCLab";
    default:
        return "CMYK";
    }
}

// The name of a photometric that is not read at all.
std::string UnreadPhotometric(std::uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MASK:
        return "transparency mask TIFF";
    case PHOTOMETRIC_ITULAB:
        return "ITULab TIFF";
    case PHOTOMETRIC_CFA:
        return "camera raw TIFF of a colour filter array";
    case 34892:  // LinearRaw, as DNG writes it
        return "camera raw TIFF of linear samples";
    case PHOTOMETRIC_LOGL:
        return "LogL TIFF that libtiff does not convert";
    case PHOTOMETRIC_LOGLUV:
        return "LogLuv TIFF that libtiff does not convert";
    default:
        return "TIFF of PhotometricInterpretation " + std::to_string(photometric);
    }
}

std::string Refusal(const std::string& layout)
{
    return "it is " + WithArticle(layout) + ", which this program does not read";
}

// Tiles whose sides are not multiples of 16, as TIFF asks them to be:
// libtiff reads tiles of any size, and so does the reader here.
bool OddTiles(const TiffLayout& l) { return l.tiled && (l.tileWidth % 16 != 0 || l.tileHeight % 16 != 0); }

// The colours a photometric interpretation takes and its name in a
// refusal; no colours for one not checked here.
struct Colours {
    int count = 0;
    std::string name;
};

Colours ColoursOf(std::uint16_t photometric, std::uint16_t inkSet)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return {1, "grey"};
    case PHOTOMETRIC_PALETTE:
        return {1, "palette"};
    case PHOTOMETRIC_RGB:
        return {3, "RGB"};
    case PHOTOMETRIC_SEPARATED:
        if (inkSet != INKSET_CMYK)
            return {};  // refused for its inks
        return {4, "CMYK"};
    case PHOTOMETRIC_YCBCR:
        return {3, "YCbCr"};
    case PHOTOMETRIC_CIELAB:
        return {3, "CIELab"};
    case PHOTOMETRIC_ICCLAB:
        return {3, "ICCLab"};
    case PHOTOMETRIC_ITULAB:
        return {3, "ITULab"};
    case PHOTOMETRIC_LOGLUV:
        return {3, "LogLuv"};
    case PHOTOMETRIC_LOGL:
        return {1, "LogL"};
    default:
        return {};
    }
}

// The name of a code that holds one bilevel sample a pixel (the fax codes
// and JBIG); empty for any other compression.
std::string BilevelCodeName(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_CCITTRLE:
        return "CCITT RLE";
    case COMPRESSION_CCITTFAX3:
        return "CCITT Group 3 fax";
    case COMPRESSION_CCITTFAX4:
        return "CCITT Group 4 fax";
    case COMPRESSION_CCITTRLEW:
        return "CCITT RLEW";
    case COMPRESSION_JBIG:
        return "JBIG";
    default:
        return "";
    }
}

// Why a layout is refused before its photometric is looked at: tiles far
// larger than the picture, fewer samples than its colours (an RGB picture of
// 2 samples a pixel, a CMYK one of 3), a fax or JBIG code of more than one
// bilevel sample a pixel (libtiff's decoders write a row's first width of
// bits and report the whole strip decoded, the rest left as the buffer held
// it), odd tiles of a photometric read neither here nor through libtiff's
// RGBA reader.
std::string RefusalFromTags(const TiffLayout& l, std::uint16_t inkSet)
{
    if (std::string tiles = TiffTilesProblem(l); !tiles.empty())
        return tiles;
    const Colours colours = ColoursOf(l.photometric, inkSet);
    if (l.samples < colours.count)
        return Refusal(colours.name + " TIFF of " + std::to_string(l.samples) + " sample" +
                       (l.samples == 1 ? "" : "s") + " a pixel");
    if (const std::string code = BilevelCodeName(l.compression); !code.empty()) {
        if (l.samples > 1)
            return Refusal(code + " TIFF of " + std::to_string(l.samples) + " samples a pixel");
        if (l.bits > 1)
            return Refusal(code + " TIFF of " + std::to_string(l.bits) + "-bit samples");
    }
    const bool readHere = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE ||
                          l.photometric == PHOTOMETRIC_PALETTE || l.photometric == PHOTOMETRIC_RGB ||
                          l.photometric == PHOTOMETRIC_SEPARATED || l.photometric == PHOTOMETRIC_YCBCR ||
                          IsLab(l.photometric) || IsLog(l.photometric);
    if (OddTiles(l) && !readHere)
        return Refusal((colours.name.empty() ? std::string("TIFF of photometric ") + std::to_string(l.photometric)
                                             : colours.name + " TIFF") +
                       " in tiles of " + std::to_string(l.tileWidth) + " x " + std::to_string(l.tileHeight) +
                       " pixels");
    return "";
}

// The reader of a layout of grey, RGB, palette or CMYK samples, or why it
// is refused.
void ChooseReader(TiffLayout& l, std::uint16_t inkSet)
{
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const std::string colour = ColourName(l.photometric);
    const std::string bits = std::to_string(l.bits) + "-bit";
    l.reader = TiffReader::Refused;
    if (l.sampleFormat != SAMPLEFORMAT_UINT && !isFloat) {
        const char* kind = l.sampleFormat == SAMPLEFORMAT_INT ? " signed-integer " : " untyped ";
        l.refusal = Refusal(bits + kind + colour + " TIFF");
    } else if (isFloat && l.bits != 32) {
        l.refusal = Refusal(bits + " floating-point " + colour + " TIFF");
    } else if (!isFloat && l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16) {
        l.refusal = Refusal(bits + (l.bits == 32 ? " integer " : " ") + colour + " TIFF");
    } else if (isFloat && l.photometric == PHOTOMETRIC_MINISWHITE) {
        // ImageMagick and Pillow read its levels as min-is-black.
        l.refusal = Refusal("floating-point grey TIFF whose zero is white");
    } else if (isFloat && (l.photometric == PHOTOMETRIC_PALETTE || l.photometric == PHOTOMETRIC_SEPARATED)) {
        l.refusal = Refusal("floating-point " + colour + " TIFF");
    } else if (l.photometric == PHOTOMETRIC_PALETTE && l.bits == 16) {
        l.refusal = Refusal("16-bit palette TIFF");
    } else if (l.photometric == PHOTOMETRIC_PALETTE && l.associated) {
        // Premultiplied indices mean nothing.
        l.refusal = Refusal("palette TIFF with associated alpha");
    } else if (l.photometric == PHOTOMETRIC_SEPARATED && inkSet != INKSET_CMYK) {
        l.refusal = Refusal("TIFF of inks other than cyan, magenta, yellow and black");
    } else {
        l.refusal.clear();
        l.reader = TiffReader::Here;
    }
}

// The reader of a Lab layout, or why it is refused. Every Lab TIFF read is
// read here, converted into the working profile. Its samples are those of
// its photometric whatever SampleFormat says (vips writes its signed 16-bit
// Lab so, L unsigned); but the alpha beside floating-point or signed samples
// has no agreed scale (vips writes 0 to 255, ImageMagick reads a fraction of
// the type's range), and premultiplied Lab none.
void ChooseLabReader(TiffLayout& l)
{
    const int extras = l.samples - l.colourSamples;
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP, isSigned = l.sampleFormat == SAMPLEFORMAT_INT;
    const std::string colour = ColourName(l.photometric);
    const std::string bits = std::to_string(l.bits) + "-bit";
    const std::string kind = isFloat ? " floating-point " : isSigned ? " signed-integer " : " ";
    l.reader = TiffReader::Refused;
    if (l.sampleFormat != SAMPLEFORMAT_UINT && !isFloat && !isSigned)
        l.refusal = Refusal(bits + " untyped " + colour + " TIFF");
    else if (isFloat ? l.bits != 32 || l.photometric != PHOTOMETRIC_CIELAB : l.bits != 8 && l.bits != 16)
        l.refusal = Refusal(bits + kind + colour + " TIFF");
    else if (isSigned && l.photometric != PHOTOMETRIC_CIELAB)
        l.refusal = Refusal(bits + kind + colour + " TIFF");
    else if ((isFloat || isSigned) && extras > 0)
        l.refusal = Refusal(bits + kind + colour + " TIFF with extra channels");
    else if (l.associated)
        l.refusal = Refusal(colour + " TIFF with associated alpha");
    else
        l.reader = TiffReader::Here;
}

std::string BuffersProblem(TIFF* t, const TiffLayout& l);

TiffLayout ReadLayout(TIFF* t)
{
    TiffLayout l;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height))
        return l;
    std::uint16_t inkSet = INKSET_CMYK, extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    l.known = true;
    const bool extraTag =
        TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 && extraTypes;
    // A missing PhotometricInterpretation is taken for its value 0,
    // min-is-white, as FreeImage, Pillow and libtiff's own checks take it
    // (ImageMagick refuses such a file).
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    l.tiled = TIFFIsTiled(t) != 0;
    if (l.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &l.tileHeight);
    }
    l.refusal = RefusalFromTags(l, inkSet);
    if (!l.refusal.empty()) {
        l.reader = TiffReader::Refused;
        return l;
    }
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
        l.colourSamples = 1;
        break;
    case PHOTOMETRIC_RGB:
        l.colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        l.colourSamples = 4;
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        l.colourSamples = 3;
        break;
    case PHOTOMETRIC_YCBCR:
        // Read through libtiff's RGBA reader, as FreeImage reads it, in
        // strips or tiles, but no samples other than 8-bit ones, three a
        // pixel.
        if (l.samples > 3 || l.bits != 8 || l.sampleFormat != SAMPLEFORMAT_UINT) {
            l.reader = TiffReader::Refused;
            l.refusal = Refusal(l.samples > 3 ? "YCbCr TIFF with extra channels"
                                              : std::to_string(l.bits) + "-bit " +
                                                    (l.sampleFormat == SAMPLEFORMAT_IEEEFP ? "floating-point "
                                                     : l.sampleFormat == SAMPLEFORMAT_INT  ? "signed-integer "
                                                                                           : "") +
                                                    "YCbCr TIFF");
        }
        return l;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: {
        // Read as ImageMagick reads it, through libtiff's RGBA reader, which
        // takes it coded with SGILog in one plane (FreeImage reads LogLuv as
        // linear light where the rest of the program takes gamma-coded
        // samples, and no LogL).
        char why[1024];
        if (TIFFRGBAImageOK(t, why)) {
            l.reader = TiffReader::Here;
            return l;
        }
        l.reader = TiffReader::Refused;
        l.refusal = Refusal(UnreadPhotometric(l.photometric));
        return l;
    }
    default:
        // Camera raw and the like, or a value TIFF does not define.
        l.reader = TiffReader::Refused;
        l.refusal = Refusal(UnreadPhotometric(l.photometric));
        return l;
    }
    // The first extra sample is alpha, as ImageMagick, GraphicsMagick and
    // vips read it (Pillow an RGB one too): when ExtraSamples says so, when
    // the tag is missing, and when it is of unspecified meaning
    // (GraphicsMagick writes every alpha so), then unassociated. Where it
    // is of unspecified meaning and a later one is marked alpha, those
    // readers and the tags disagree on which is the transparency.
    bool alphaLater = false;
    if (l.samples > l.colourSamples) {
        l.alpha = l.colourSamples;
        if (extraTag && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA) {
            l.associated = true;
        } else if (extraTag && extraTypes[0] == EXTRASAMPLE_UNSPECIFIED) {
            for (int i = 1; i < std::min<int>(extraCount, l.samples - l.colourSamples); ++i)
                alphaLater = alphaLater || extraTypes[i] == EXTRASAMPLE_ASSOCALPHA ||
                             extraTypes[i] == EXTRASAMPLE_UNASSALPHA;
        }
    }
    if (IsLab(l.photometric))
        ChooseLabReader(l);
    else
        ChooseReader(l, inkSet);
    if (alphaLater && l.reader != TiffReader::Refused) {
        l.reader = TiffReader::Refused;
        l.refusal = Refusal(ColourName(l.photometric) +
                            " TIFF whose first extra channel is of unspecified meaning and a later one alpha");
    }
    if (l.reader == TiffReader::Here) {
        if (std::string buffers = BuffersProblem(t, l); !buffers.empty()) {
            l.reader = TiffReader::Refused;
            l.refusal = Refusal(buffers);
        }
    }
    return l;
}

// The bitmap a layout read here is given. Grey levels and palettes of up to
// 8 bits are indexed in the depth FreeImage reads them in (1, 4 or 8 bits),
// 2-bit palettes in 4 and 2-bit grey in 8.
enum class Form {
    Indexed1, Indexed4, Indexed8, Grey16, GreyFloat, Rgb8, Rgba8, Rgb16, Rgba16, RgbFloat, RgbaFloat, Cmyk8, Cmyk16,
    // Lab decoded before its conversion: L, a, b as Little CMS takes them
    // in floating point, and alpha as the file's integer sample.
    LabFloat, LabaFloat
};

Form FormOf(const TiffLayout& l, bool keepCmyk)
{
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP, deep = l.bits == 16, alpha = l.alpha >= 0;
    if (ThroughRgbaReader(l))
        return Form::Rgb8;
    // Lab converted into the working profile: 8 bits as 8, deeper as 16.
    if (IsLab(l.photometric))
        return deep || isFloat ? (alpha ? Form::Rgba16 : Form::Rgb16) : (alpha ? Form::Rgba8 : Form::Rgb8);
    if (l.colourSamples == 1 && !alpha && !isFloat && !deep) {
        const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
        return l.bits == 1                               ? Form::Indexed1
               : l.bits == 4 || (l.bits == 2 && palette) ? Form::Indexed4
                                                         : Form::Indexed8;
    }
    if (l.colourSamples == 1 && !alpha)
        return isFloat ? Form::GreyFloat : Form::Grey16;
    if (l.colourSamples == 4 && keepCmyk)
        return deep ? Form::Cmyk16 : Form::Cmyk8;
    if (isFloat)
        return alpha ? Form::RgbaFloat : Form::RgbFloat;
    if (deep)
        return alpha ? Form::Rgba16 : Form::Rgb16;
    return alpha ? Form::Rgba8 : Form::Rgb8;
}

struct BitmapForm {
    FREE_IMAGE_TYPE type;
    int bpp;
};

BitmapForm BitmapOf(Form form)
{
    switch (form) {
    case Form::Indexed1:
        return {FIT_BITMAP, 1};
    case Form::Indexed4:
        return {FIT_BITMAP, 4};
    case Form::Indexed8:
        return {FIT_BITMAP, 8};
    case Form::Grey16:
        return {FIT_UINT16, 16};
    case Form::GreyFloat:
        return {FIT_FLOAT, 32};
    case Form::Rgb8:
        return {FIT_BITMAP, 24};
    case Form::Rgba8:
    case Form::Cmyk8:
        return {FIT_BITMAP, 32};
    case Form::Rgb16:
        return {FIT_RGB16, 48};
    case Form::Rgba16:
    case Form::Cmyk16:
        return {FIT_RGBA16, 64};
    case Form::RgbFloat:
    case Form::LabFloat:
        return {FIT_RGBF, 96};
    case Form::RgbaFloat:
    case Form::LabaFloat:
        return {FIT_RGBAF, 128};
    }
    return {FIT_UNKNOWN, 0};
}

// How much more than the picture loaded the buffers of one strip or row of
// tiles may take (room for extra samples and tiles up to four times the
// picture), and what they may take whatever the picture.
constexpr std::uint64_t kBufferSlack = 16, kBufferFloor = std::uint64_t(256) << 20;

// The reader here decodes a strip, or a row of tiles, at a time, holding
// every sample the tags claim, of which the picture keeps its colours and
// alpha: a few bytes of codes that bound only the rows they make (fax,
// JPEG) could claim thousands of samples a pixel and have a gigabyte
// allocated for rows the decoder never fills. A layout whose buffers take
// many times its picture (beyond extra samples and tiles padding it), and
// more than a floor for small pictures, is refused from its tags; empty
// when they fit.
std::string BuffersProblem(TIFF* t, const TiffLayout& l)
{
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    std::uint64_t rowBytes = 0, rowsHeld = 1, chunkBytes = 0;
    if (l.tiled) {
        if (l.tileWidth == 0 || l.tileHeight == 0)
            return "";  // the reader says the tile size is missing
        rowBytes = Times((std::uint64_t(l.width) + l.tileWidth - 1) / l.tileWidth, TIFFTileRowSize64(t));
        rowsHeld = std::min(l.tileHeight, l.height);
        chunkBytes = TIFFTileSize64(t);
    } else {
        std::uint32_t rowsPerStrip = l.height;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowBytes = TIFFScanlineSize64(t);
        rowsHeld = std::max<std::uint32_t>(1, std::min(rowsPerStrip, l.height));
    }
    const std::uint64_t buffers = Times(Times(rowBytes, rowsHeld), separate ? l.samples : 1) + chunkBytes;
    const std::uint64_t pitch = (Times(l.width, std::uint64_t(BitmapOf(FormOf(l, false)).bpp)) + 31) / 32 * 4;
    if (buffers <= std::max(Times(Times(pitch, l.height), kBufferSlack), kBufferFloor))
        return "";
    return "TIFF of " + std::to_string(l.samples) + " samples a pixel whose " +
           (l.tiled ? "rows of tiles" : "strips") + " take " + std::to_string(buffers >> 20) +
           " MB each to decode, far more than its picture";
}

// The print resolution as FreeImage's reader sets it: 300 dots per inch
// where a resolution tag is missing, in inches where the unit is missing or
// none; a unit of another value, or a resolution of no size or of more dots
// a metre than the bitmap can hold, leaves the bitmap's own.
void SetResolution(TIFF* t, FIBITMAP* bitmap)
{
    float x = 300.0f, y = 300.0f;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &y);
    if (unit != RESUNIT_NONE && unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)
        return;
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / 0.0254;
    const double dotsX = double(x) * perMetre + 0.5, dotsY = double(y) * perMetre + 0.5;
    constexpr double kMost = 4294967295.0;
    if (!(x > 0.0f) || !(y > 0.0f) || !(dotsX <= kMost) || !(dotsY <= kMost))
        return;
    FreeImage_SetDotsPerMeterX(bitmap, unsigned(dotsX));
    FreeImage_SetDotsPerMeterY(bitmap, unsigned(dotsY));
}

// The colour map's entries as 8 bits (black where it has none): maps of
// 16-bit values are the rule, scaled to 8 bits and truncated as
// ImageMagick and FreeImage read them (Pillow stores each 8-bit value times
// 256, which they read a level lower; libtiff's tools times 257), but some
// writers store 8-bit values, which every entry below 256 tells.
std::vector<RGBQUAD> ColourMap(TIFF* t, const TiffLayout& l)
{
    const unsigned entries = 1u << l.bits;
    std::vector<RGBQUAD> colours(entries, RGBQUAD{0, 0, 0, 0});
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return colours;
    bool wide = false;
    for (unsigned i = 0; i < entries; ++i)
        wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    auto level = [wide](std::uint16_t v) { return BYTE(wide ? unsigned(v) * 255u / 65535u : v); };
    for (unsigned i = 0; i < entries; ++i)
        colours[i] = RGBQUAD{level(blue[i]), level(green[i]), level(red[i]), 0};
    return colours;
}

void SetColourMap(TIFF* t, const TiffLayout& l, FIBITMAP* bitmap)
{
    const std::vector<RGBQUAD> colours = ColourMap(t, l);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    const unsigned size = FreeImage_GetColorsUsed(bitmap);
    for (unsigned i = 0; i < size; ++i)
        palette[i] = i < colours.size() ? colours[i] : RGBQUAD{0, 0, 0, 0};
}

// The rows of one strip, or of one row of tiles side by side, one buffer a
// plane. Each pixel is read from its own strip or tile: sample s of pixel x
// lies at bit (x' x per + s) x bits of its tile's row, x' its place in the
// tile (a tile's rows end on whole bytes, so that below 8 bits a row of
// tiles has padding bits between them).
struct Band {
    std::vector<std::unique_ptr<unsigned char[]>> planes;
    std::uint64_t rowBytes = 0;       // a row of the band
    std::uint64_t chunkRowBytes = 0;  // a row of one strip or tile
    std::uint32_t chunkWidth = 1;     // pixels a row of one strip or tile
    int perPixel = 1;                 // samples a pixel in one plane
    bool separate = false;
    int bits = 8;

    const unsigned char* At(std::uint32_t row, std::uint64_t x, int sample, std::uint64_t& index) const
    {
        index = x % chunkWidth * std::uint64_t(perPixel) + std::uint64_t(separate ? 0 : sample);
        return planes[std::size_t(separate ? sample : 0)].get() + row * rowBytes + x / chunkWidth * chunkRowBytes;
    }

    std::uint32_t Int(std::uint32_t row, std::uint64_t x, int sample) const
    {
        std::uint64_t index = 0;
        const unsigned char* p = At(row, x, sample, index);
        if (bits == 8)
            return p[index];
        if (bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, p + index * 2, 2);
            return v;
        }
        const std::uint64_t bit = index * std::uint64_t(bits);
        return (p[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
    }

    float Float(std::uint32_t row, std::uint64_t x, int sample) const
    {
        std::uint64_t index = 0;
        const unsigned char* p = At(row, x, sample, index);
        float v;
        std::memcpy(&v, p + index * 4, 4);
        return v;
    }
};

// One row of Lab samples into floating-point L (0 to 100), a and b, and the
// alpha sample as it is. CIELab stores a and b signed, ICCLab with an offset
// of half their range; 16-bit a and b count 256ths.
void LabRow(const Band& band, std::uint32_t row, const TiffLayout& l, Form form, std::uint32_t width,
            unsigned char* line)
{
    auto* out = reinterpret_cast<float*>(line);
    const int step = form == Form::LabaFloat ? 4 : 3;
    const bool icc = l.photometric == PHOTOMETRIC_ICCLAB, deep = l.bits == 16;
    for (std::uint64_t x = 0; x < width; ++x) {
        float* p = out + x * std::uint64_t(step);
        if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            for (int c = 0; c < 3; ++c)
                p[c] = band.Float(row, x, c);
        } else {
            const std::uint32_t L = band.Int(row, x, 0), a = band.Int(row, x, 1), b = band.Int(row, x, 2);
            p[0] = float(L) * 100.0f / (deep ? 65535.0f : 255.0f);
            if (deep) {
                p[1] = icc ? float(a) / 256.0f - 128.0f : float(std::int16_t(a)) / 256.0f;
                p[2] = icc ? float(b) / 256.0f - 128.0f : float(std::int16_t(b)) / 256.0f;
            } else {
                p[1] = icc ? float(a) - 128.0f : float(std::int8_t(a));
                p[2] = icc ? float(b) - 128.0f : float(std::int8_t(b));
            }
        }
        if (step == 4)
            p[3] = float(band.Int(row, x, l.alpha));
    }
}

// The layouts most files hold, their samples copied as they are: RGB(A)
// and grey or palette indices of 8 bits, and RGB(A) of 16, in one plane,
// without associated alpha. In one plane of whole bytes a band's row holds
// its pixels one after another, in strips and tiles alike. The same bytes
// as ConvertRow's general way; false for any other layout.
bool StraightRow(const Band& band, std::uint32_t row, const TiffLayout& l, Form form, std::uint32_t width,
                 unsigned char* line)
{
    if (band.separate || l.associated || l.sampleFormat != SAMPLEFORMAT_UINT)
        return false;
    const unsigned char* from = band.planes[0].get() + row * band.rowBytes;
    const std::size_t per = std::size_t(band.perPixel);
    if (l.bits == 8 && form == Form::Indexed8 &&
        (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_PALETTE)) {
        for (std::uint32_t x = 0; x < width; ++x, from += per)
            line[x] = *from;
        return true;
    }
    if (l.photometric != PHOTOMETRIC_RGB)
        return false;
    const bool alpha = l.alpha >= 0;
    const std::size_t a = alpha ? std::size_t(l.alpha) : 0;
    if (l.bits == 8 && (form == Form::Rgb8 || form == Form::Rgba8) && alpha == (form == Form::Rgba8)) {
        for (std::uint32_t x = 0; x < width; ++x, from += per) {
            line[FI_RGBA_RED] = from[0];
            line[FI_RGBA_GREEN] = from[1];
            line[FI_RGBA_BLUE] = from[2];
            if (alpha)
                line[FI_RGBA_ALPHA] = from[a];
            line += alpha ? 4 : 3;
        }
        return true;
    }
    if (l.bits == 16 && (form == Form::Rgb16 || form == Form::Rgba16) && alpha == (form == Form::Rgba16)) {
        const std::size_t samples = alpha ? 4 : 3;
        for (std::uint32_t x = 0; x < width; ++x, from += per * 2, line += samples * 2) {
            std::memcpy(line, from, 6);
            if (alpha)
                std::memcpy(line + 6, from + a * 2, 2);
        }
        return true;
    }
    return false;
}

// One row of a band into scanline `line` of a bitmap of `form`.
void ConvertRow(const Band& band, std::uint32_t row, const TiffLayout& l, Form form, std::uint32_t width,
                unsigned char* line)
{
    if (form == Form::LabFloat || form == Form::LabaFloat)
        return LabRow(band, row, l, form, width, line);
    const int n = l.colourSamples;
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        auto* out = reinterpret_cast<float*>(line);
        const int step = form == Form::GreyFloat ? 1 : form == Form::RgbFloat ? 3 : 4;
        for (std::uint64_t x = 0; x < width; ++x) {
            const float alpha = l.alpha >= 0 ? band.Float(row, x, l.alpha) : 1.0f;
            float v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = band.Float(row, x, n == 1 ? 0 : c);
                if (l.associated)
                    v[c] = alpha > 0.0f ? v[c] / alpha : 0.0f;
            }
            float* p = out + x * std::uint64_t(step);
            for (int c = 0; c < std::min(step, 3); ++c)
                p[c] = v[c];
            if (step == 4)
                p[3] = alpha;
        }
        return;
    }
    if (StraightRow(band, row, l, form, width, line))
        return;
    const unsigned max = (1u << l.bits) - 1;
    const bool deep = l.bits == 16;
    const unsigned outMax = deep ? 65535u : 255u;
    const unsigned scale = deep ? 1u : 255u / max;  // 1, 2 and 4 bits to 8: exact
    const int indexBits = form == Form::Indexed1 ? 1 : form == Form::Indexed4 ? 4 : form == Form::Indexed8 ? 8 : 0;
    if (indexBits) {
        // A palette's indices as they are; grey levels to the index depth
        // (2 bits to 8: exact), white at the top.
        const bool grey = l.photometric != PHOTOMETRIC_PALETTE;
        const unsigned levels = grey ? ((1u << indexBits) - 1) / max : 1u;
        for (std::uint64_t x = 0; x < width; ++x) {
            unsigned v = band.Int(row, x, 0);
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                v = max - v;
            v *= levels;
            const std::uint64_t bit = x * std::uint64_t(indexBits);
            unsigned char& byte = line[bit / 8];
            const int shift = 8 - indexBits - int(bit % 8);
            const unsigned mask = ((1u << indexBits) - 1) << shift;
            byte = BYTE((byte & ~mask) | (v << shift));
        }
        return;
    }
    for (std::uint64_t x = 0; x < width; ++x) {
        unsigned alpha = l.alpha >= 0 ? band.Int(row, x, l.alpha) : max;
        unsigned v[4] = {0, 0, 0, 0};
        for (int c = 0; c < n; ++c) {
            v[c] = band.Int(row, x, c);
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                v[c] = max - v[c];
            if (l.associated)
                v[c] = alpha ? unsigned(std::min<std::uint64_t>(max, (std::uint64_t(v[c]) * max + alpha / 2) / alpha))
                             : 0;
            v[c] *= scale;
        }
        alpha *= scale;
        if (n == 1)
            v[1] = v[2] = v[0];
        if (n == 4 && form != Form::Cmyk8 && form != Form::Cmyk16) {
            // FreeImage's own conversion of CMYK, truncated as it does.
            const std::uint64_t k = outMax - v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = unsigned(std::uint64_t(outMax - v[c]) * k / outMax);
        }
        switch (form) {
        case Form::Grey16:
            reinterpret_cast<std::uint16_t*>(line)[x] = std::uint16_t(v[0]);
            break;
        case Form::Rgb8:
        case Form::Rgba8: {
            const int step = form == Form::Rgb8 ? 3 : 4;
            unsigned char* p = line + x * std::uint64_t(step);
            p[FI_RGBA_RED] = BYTE(v[0]);
            p[FI_RGBA_GREEN] = BYTE(v[1]);
            p[FI_RGBA_BLUE] = BYTE(v[2]);
            if (step == 4)
                p[FI_RGBA_ALPHA] = BYTE(alpha);
            break;
        }
        case Form::Cmyk8:
            for (int c = 0; c < 4; ++c)
                line[x * 4 + std::uint64_t(c)] = BYTE(v[c]);
            break;
        case Form::Rgb16:
        case Form::Rgba16:
        case Form::Cmyk16: {
            const int step = form == Form::Rgb16 ? 3 : 4;
            std::uint16_t px[4] = {std::uint16_t(v[0]), std::uint16_t(v[1]), std::uint16_t(v[2]),
                                   std::uint16_t(form == Form::Cmyk16 ? v[3] : alpha)};
            std::memcpy(line + x * std::uint64_t(step) * 2, px, std::size_t(step) * 2);
            break;
        }
        default:
            break;
        }
    }
}

// Strip or tile `number` named with why it could not be decoded: the
// warning of damage libtiff gave for it, else libtiff's own error, else
// `otherwise`.
std::string ChunkFailure(bool tiled, std::uint32_t number, const std::string& said, const std::string& damage,
                         const char* otherwise)
{
    const std::string name = std::string(tiled ? "tile " : "strip ") + std::to_string(number);
    if (!damage.empty())
        return name + " holds less than its rows (" + damage + ")";
    if (!said.empty())
        return name + " could not be decoded (" + said + ")";
    return name + " " + otherwise;
}

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// A picture libtiff's RGBA reader turns into RGB (YCbCr, and LogL and
// LogLuv by the square root of their luminance), into a 24-bit bitmap, a
// strip or tile at a time: the reader stops at one it cannot decode, which
// is named (read whole, it would pass over it and leave its rows as its
// buffer held them). The rows come as stored, as every other layout's do:
// the orientation tag is the viewer's to apply, and is written back.
bool DecodeThroughRgba(TIFF* t, const TiffLayout& l, FIBITMAP* bitmap, std::string& said, std::string& damage)
{
    std::uint32_t chunkWidth = l.width, chunkHeight = l.height;
    if (l.tiled) {
        chunkWidth = l.tileWidth, chunkHeight = l.tileHeight;
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &chunkHeight);
        chunkHeight = std::max<std::uint32_t>(1, std::min(chunkHeight, l.height));
    }
    // Four bytes a pixel of a strip or tile (tiles are held to a few times
    // the picture), beside the bitmap of three.
    if (Times(l.width, l.height) > kMaxPicturePixels || chunkWidth == 0 || chunkHeight == 0 ||
        !TiffTilesProblem(l).empty())
        return false;
    char why[1024] = "";
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(t, why) || !TIFFRGBAImageBegin(&image, t, 1, why)) {
        if (said.empty())
            said = why;
        return false;
    }
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    image.req_orientation = image.orientation;
    std::vector<std::uint32_t> raster(std::size_t(chunkWidth) * chunkHeight);
    const std::uint32_t height = FreeImage_GetHeight(bitmap);
    for (std::uint32_t top = 0; top < l.height; top += chunkHeight)
        for (std::uint32_t left = 0; left < l.width; left += chunkWidth) {
            const std::uint32_t rows = std::min(chunkHeight, l.height - top);
            const std::uint32_t columns = std::min(chunkWidth, l.width - left);
            image.row_offset = int(top);
            image.col_offset = int(left);
            said.clear();
            damage.clear();
            if (!TIFFRGBAImageGet(&image, raster.data(), columns, rows) || !damage.empty()) {
                const std::uint32_t number =
                    l.tiled ? TIFFComputeTile(t, left, top, 0, 0) : TIFFComputeStrip(t, top, 0);
                said = ChunkFailure(l.tiled, number, said, damage, "holds less than its rows");
                return false;
            }
            for (std::uint32_t r = 0; r < rows; ++r) {
                unsigned char* line = FreeImage_GetScanLine(bitmap, int(height - 1 - (top + r))) + std::size_t(left) * 3;
                const std::uint32_t* from = raster.data() + std::size_t(r) * columns;
                for (std::uint32_t x = 0; x < columns; ++x, line += 3) {
                    line[FI_RGBA_RED] = BYTE(TIFFGetR(from[x]));
                    line[FI_RGBA_GREEN] = BYTE(TIFFGetG(from[x]));
                    line[FI_RGBA_BLUE] = BYTE(TIFFGetB(from[x]));
                }
            }
        }
    return true;
}

// Turns a row decoded in a form of its own (Lab as floating point) into a
// scanline of the bitmap, one row at a time, so that no second picture is
// held.
struct RowConversion {
    virtual ~RowConversion() = default;
    virtual void Row(unsigned char* decoded, unsigned char* line) = 0;
};

// How a picture's strips or tiles lie, as every slice of its decode reads
// them.
struct Chunks {
    std::uint32_t width = 0, height = 0;    // of one strip or tile
    std::uint64_t across = 0;               // strips or tiles side by side
    std::uint64_t rowBytes = 0, bytes = 0;  // a row of one, and a tile whole (0 for strips)
    std::uint32_t count = 0;                // strips or tiles of every plane
    int planes = 1;

    bool operator==(const Chunks& o) const
    {
        return width == o.width && height == o.height && across == o.across && rowBytes == o.rowBytes &&
               bytes == o.bytes && count == o.count && planes == o.planes;
    }
};

// The chunks of layout `l` as the tags of `t` give them; false with `said`
// set when they do not fit its picture.
bool ChunksOf(TIFF* t, const TiffLayout& l, Chunks& c, std::string& said)
{
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    c.planes = separate ? l.samples : 1;
    c.width = l.width;
    c.height = l.height;
    if (l.tiled) {
        c.width = l.tileWidth;
        c.height = l.tileHeight;
        if (c.width == 0 || c.height == 0) {
            said = "its tile size is missing";
            return false;
        }
        // The buffers below are sized from the tiles: a tile, and a row of
        // them over the picture's width.
        if (const std::string tiles = TiffTilesProblem(l); !tiles.empty()) {
            said = tiles;
            return false;
        }
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &c.height);
        c.height = std::max<std::uint32_t>(1, std::min(c.height, l.height));
    }
    c.across = (std::uint64_t(l.width) + c.width - 1) / c.width;
    c.rowBytes = l.tiled ? TIFFTileRowSize64(t) : TIFFScanlineSize64(t);
    c.bytes = l.tiled ? TIFFTileSize64(t) : 0;
    c.count = l.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // A strip's or tile's row must hold its pixels' samples.
    const std::uint64_t pixelBits = std::uint64_t(c.width) * std::uint64_t(separate ? 1 : l.samples) * l.bits;
    if (c.rowBytes == 0 || c.rowBytes < (pixelBits + 7) / 8 || (l.tiled && c.bytes < c.rowBytes * c.height)) {
        said = "its strips or tiles are of a size that does not fit its picture";
        return false;
    }
    return true;
}

// Decodes the strips or tiles of rows [first, end) (first on a chunk's top
// row) into the bitmap, each row in `form`, or in `form` first and then
// through `conversion`; false with `said` set when one cannot be. `said`
// and `damage` are where the handle keeps libtiff's errors and warnings of
// damage.
bool DecodeRows(TIFF* t, const TiffLayout& l, const Chunks& c, Form form, FIBITMAP* bitmap, std::uint32_t first,
                std::uint32_t end, std::string& said, std::string& damage, RowConversion* conversion)
{
    Band band;
    band.separate = c.planes > 1;
    band.perPixel = band.separate ? 1 : l.samples;
    band.bits = l.bits;
    band.rowBytes = c.across * c.rowBytes;
    band.chunkRowBytes = c.rowBytes;
    band.chunkWidth = c.width;
    const std::uint64_t rowsHeld = std::min(c.height, l.height);
    // Filled before any decoder writes them: a decoder that ends early
    // without saying so leaves no byte of the program's memory behind.
    for (int p = 0; p < c.planes; ++p)
        band.planes.push_back(std::make_unique<unsigned char[]>(std::size_t(band.rowBytes * rowsHeld)));
    const auto tile = std::make_unique<unsigned char[]>(l.tiled ? std::size_t(c.bytes) : 0);
    // The fax and JBIG decoders report a strip or tile whole when their
    // codes end before its last row (at an end-of-block code, or a JBIG
    // picture smaller than the tags say): each is decoded over zeros and
    // again over other bytes, and a pixel that comes out different was
    // written by no decoder.
    const bool endsUnsaid = !BilevelCodeName(l.compression).empty();
    std::vector<unsigned char> again;
    const std::uint64_t pixelRowBits = std::uint64_t(c.width) * std::uint64_t(band.perPixel) * l.bits;
    auto wholeAgain = [&](bool tiled, std::uint32_t number, const unsigned char* decoded, std::uint64_t size,
                          std::uint32_t rows) {
        if (!endsUnsaid)
            return true;
        again.assign(std::size_t(size), 0xFF);
        const tmsize_t got = tiled ? TIFFReadEncodedTile(t, number, again.data(), tmsize_t(size))
                                   : TIFFReadEncodedStrip(t, number, again.data(), tmsize_t(size));
        if (got != tmsize_t(size))
            return false;
        const std::uint64_t full = pixelRowBits / 8;
        const unsigned char lastMask = BYTE(0xFF00u >> (pixelRowBits % 8));
        for (std::uint32_t r = 0; r < rows; ++r) {
            const unsigned char* a = decoded + r * c.rowBytes;
            const unsigned char* b = again.data() + r * c.rowBytes;
            if (std::memcmp(a, b, std::size_t(full)) != 0 || (lastMask && ((a[full] ^ b[full]) & lastMask)))
                return false;
        }
        return true;
    };
    const std::uint32_t height = FreeImage_GetHeight(bitmap);
    std::vector<unsigned char> decodedRow;
    if (conversion)
        decodedRow.resize(std::size_t(l.width) * std::size_t(BitmapOf(form).bpp / 8));
    for (std::uint32_t top = first; top < end; top += c.height) {
        const std::uint32_t rows = std::min(c.height, l.height - top);
        for (int p = 0; p < c.planes; ++p) {
            unsigned char* plane = band.planes[std::size_t(p)].get();
            if (!l.tiled) {
                const tmsize_t want = tmsize_t(c.rowBytes * rows);
                const std::uint32_t strip = TIFFComputeStrip(t, top, std::uint16_t(p));
                if (endsUnsaid)
                    std::memset(plane, 0, std::size_t(want));
                said.clear();
                damage.clear();
                const tmsize_t got = TIFFReadEncodedStrip(t, strip, plane, want);
                if (got != want || !damage.empty() || !wholeAgain(false, strip, plane, std::uint64_t(want), rows)) {
                    said = ChunkFailure(false, strip, said, damage, "holds less than its rows");
                    return false;
                }
                continue;
            }
            for (std::uint64_t i = 0; i < c.across; ++i) {
                const std::uint32_t tileNumber =
                    TIFFComputeTile(t, std::uint32_t(i * c.width), top, 0, std::uint16_t(p));
                if (endsUnsaid)
                    std::memset(tile.get(), 0, std::size_t(c.bytes));
                said.clear();
                damage.clear();
                if (TIFFReadEncodedTile(t, tileNumber, tile.get(), tmsize_t(c.bytes)) != tmsize_t(c.bytes) ||
                    !damage.empty()) {
                    said = ChunkFailure(true, tileNumber, said, damage, "could not be decoded");
                    return false;
                }
                if (!wholeAgain(true, tileNumber, tile.get(), c.bytes, rows)) {
                    said = ChunkFailure(true, tileNumber, "", "", "holds less than its rows");
                    return false;
                }
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(plane + r * band.rowBytes + i * c.rowBytes, tile.get() + r * c.rowBytes,
                                std::size_t(c.rowBytes));
            }
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            unsigned char* line = FreeImage_GetScanLine(bitmap, int(height - 1 - (top + r)));
            if (!conversion) {
                ConvertRow(band, r, l, form, l.width, line);
                continue;
            }
            ConvertRow(band, r, l, form, l.width, decodedRow.data());
            conversion->Row(decodedRow.data(), line);
        }
    }
    return true;
}

// A large picture's rows are decoded in slices on the threads of the
// calling thread's team, each through a libtiff handle of its own (a
// handle decodes one strip at a time): at most one slice per thread, each
// of at least 2 MB of the bitmap and two strips or rows of tiles, and all
// the slices' strip and tile buffers within 64 MB (a decode in one pass may
// hold more, when its tags ask for it). The fuzz target asks for smaller
// slices, so that its small pictures are decoded in slices too.
std::atomic<std::uint64_t> g_sliceBitmapBytes{std::uint64_t(2) << 20};
constexpr std::uint64_t kSliceBuffersBudget = std::uint64_t(64) << 20;

std::uint64_t SlicesFor(const TiffLayout& l, const Chunks& c, std::uint64_t bitmapBytes, bool convertsRows)
{
    const System::ThreadTeam* team = System::ThreadTeam::Current();
    // Lab's conversion holds one transform and row; old-style JPEG decodes
    // its strips in order.
    if (!team || convertsRows || l.compression == COMPRESSION_OJPEG)
        return 1;
    const std::uint64_t chunkRows = (std::uint64_t(l.height) + c.height - 1) / c.height;
    const std::uint64_t buffers = c.planes * c.across * c.rowBytes * std::min(c.height, l.height) + c.bytes;
    std::uint64_t slices = std::min<std::uint64_t>(team->Size() + 1, chunkRows / 2);
    slices = std::min(slices, bitmapBytes / std::max<std::uint64_t>(g_sliceBitmapBytes.load(), 1));
    slices = std::min(slices, kSliceBuffersBudget / std::max<std::uint64_t>(buffers, 1));
    return std::max<std::uint64_t>(slices, 1);
}

// Whether two handles on a file read the same picture in the same chunks:
// a file replaced while it is read gives no slice of another picture.
bool SameLayout(const TiffLayout& a, const TiffLayout& b)
{
    return a.known == b.known && a.width == b.width && a.height == b.height && a.photometric == b.photometric &&
           a.bits == b.bits && a.samples == b.samples && a.sampleFormat == b.sampleFormat && a.planar == b.planar &&
           a.compression == b.compression && a.tiled == b.tiled && a.tileWidth == b.tileWidth &&
           a.tileHeight == b.tileHeight && a.alpha == b.alpha && a.associated == b.associated;
}

struct SlicedDecode {
    const std::string* path;
    TIFF* first;  // the caller's handle, for slice 0, and what it keeps of libtiff's errors and warnings
    std::string* firstSaid;
    std::string* firstDamage;
    const TiffLayout* layout;
    const Chunks* chunks;
    Form form;
    FIBITMAP* bitmap;
    std::uint64_t chunkRows;
    std::vector<std::string> said;
    std::vector<char> done;

    static int Slice(std::uint64_t index, std::uint64_t count, void* data)
    {
        auto& d = *static_cast<SlicedDecode*>(data);
        const TiffLayout& l = *d.layout;
        const Chunks& c = *d.chunks;
        std::string& said = index > 0 ? d.said[index] : *d.firstSaid;
        std::string ownDamage;
        std::string& damage = index > 0 ? ownDamage : *d.firstDamage;
        const auto firstRow = [&](std::uint64_t i) {
            return std::uint32_t(std::min<std::uint64_t>(d.chunkRows * i / count * c.height, l.height));
        };
        Tiff own;
        TIFF* t = d.first;
        if (index > 0) {
            own = OpenTiff(*d.path, said, false, true, &damage);
            if (!own) {
                if (said.empty())
                    said = "it could not be opened again to be read in parallel";
                return 1;
            }
            Chunks mine;
            std::string unused;
            if (!SameLayout(ReadLayout(own.get()), l) || !ChunksOf(own.get(), l, mine, unused) ||
                !(mine == c)) {
                said = "it changed while it was read";
                return 1;
            }
            t = own.get();
        }
        d.done[index] =
            DecodeRows(t, l, c, d.form, d.bitmap, firstRow(index), firstRow(index + 1), said, damage, nullptr);
        return 1;
    }
};

// Decodes every strip or tile of the file at `path`, open as `t`, into the
// bitmap, each row in `form`, or in `form` first and then through
// `conversion`; false with `said` set when one cannot be. `said` and
// `damage` are where `t` keeps libtiff's errors and warnings of damage.
bool DecodePixels(const std::string& path, TIFF* t, const TiffLayout& l, Form form, FIBITMAP* bitmap,
                  std::string& said, std::string& damage, RowConversion* conversion = nullptr)
{
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        if (DecodeThroughRgba(t, l, bitmap, said, damage))
            return true;
        if (said.empty())
            said = "its YCbCr samples could not be decoded";
        return false;
    }
    Chunks c;
    if (!ChunksOf(t, l, c, said))
        return false;
    // Allocated only within what the layout's tags were held to.
    if (const std::string buffers = BuffersProblem(t, l); !buffers.empty()) {
        said = "it is " + WithArticle(buffers);
        return false;
    }
    const std::uint64_t slices =
        SlicesFor(l, c, std::uint64_t(FreeImage_GetPitch(bitmap)) * l.height, conversion != nullptr);
    if (slices <= 1)
        return DecodeRows(t, l, c, form, bitmap, 0, l.height, said, damage, conversion);
    SlicedDecode d{&path,  t,    &said, &damage, &l, &c, form, bitmap,
                   (std::uint64_t(l.height) + c.height - 1) / c.height, std::vector<std::string>(slices),
                   std::vector<char>(slices, 0)};
    System::Thread().thread(&SlicedDecode::Slice, &d, slices);
    // The first slice that failed holds the first strip or tile that could
    // not be decoded, as a decode in one pass would have named it.
    for (std::uint64_t i = 0; i < slices; ++i)
        if (!d.done[i]) {
            if (i > 0)
                said = d.said[i];
            return false;
        }
    return true;
}

void Say(const std::string& text) { FreeImage_OutputMessageProc(FIF_TIFF, "%s", text.c_str()); }

// A palette picture with alpha, decoded into 32 bits with each index as a
// grey level (brought to 8 bits), takes its colours from the colour map.
void ColoursFromMap(TIFF* t, const TiffLayout& l, FIBITMAP* bitmap)
{
    const std::vector<RGBQUAD> colours = ColourMap(t, l);
    const unsigned scale = 255u / ((1u << l.bits) - 1);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        unsigned char* p = FreeImage_GetScanLine(bitmap, int(y));
        for (std::uint32_t x = 0; x < l.width; ++x, p += 4) {
            const RGBQUAD& c = colours[std::min<std::size_t>(p[FI_RGBA_RED] / scale, colours.size() - 1)];
            p[FI_RGBA_RED] = c.rgbRed;
            p[FI_RGBA_GREEN] = c.rgbGreen;
            p[FI_RGBA_BLUE] = c.rgbBlue;
        }
    }
}

// A sample of 0 to 1 in 16 bits: rounded and saturated as a byte result
// is, NaN to 0.
std::uint16_t Round16(float v)
{
    const float scaled = v * 65535.0f + 0.5f;
    return !(scaled > 0.0f) ? 0 : scaled >= 65535.0f ? 65535 : std::uint16_t(scaled);
}

struct ProfileCloser {
    void operator()(cmsHPROFILE p) const { cmsCloseProfile(p); }
};
struct TransformCloser {
    void operator()(cmsHTRANSFORM t) const { cmsDeleteTransform(t); }
};

// The white a Lab TIFF's samples are relative to: its WhitePoint tag, else
// D65 for CIELab, as ImageMagick and vips read it (both convert from D65
// whatever the tag says, and write D65 or no tag), and ICC's D50 for ICCLab.
cmsCIEXYZ LabWhite(TIFF* t, const TiffLayout& l)
{
    float* xy = nullptr;
    cmsCIExyY white = l.photometric == PHOTOMETRIC_ICCLAB ? cmsCIExyY{0.3457, 0.3585, 1.0}
                                                          : cmsCIExyY{0.3127, 0.3290, 1.0};
    if (TIFFGetField(t, TIFFTAG_WHITEPOINT, &xy) && xy && xy[0] > 0.0f && xy[1] > 0.0f && xy[0] + xy[1] < 1.0f)
        white = cmsCIExyY{xy[0], xy[1], 1.0};
    cmsCIEXYZ xyz;
    cmsxyY2XYZ(&xyz, &white);
    return xyz;
}

// Lab decoded as floating point (LabFloat or LabaFloat) into `form` (RGB or
// RGBA of 8 or 16 bits) in the working profile, a row at a time. The Lab,
// relative to its own white, is first made relative to D50, the white of
// ICC's Lab, through the Bradford adaptation of its XYZ, as ICC colour
// adapts one white to another (taking the numbers as D50's would stretch
// XYZ instead, and move a saturated blue by some 80 levels of red). Then it
// is converted as a CMYK picture with a profile is: through Little CMS,
// relative colorimetric, in floating point throughout (with integer output
// it clamps Lab beyond its encoding's range, which an adapted white can
// reach, before converting), each sample then rounded; alpha as it was.
class LabToWorking final : public RowConversion {
public:
    LabToWorking(Form form, std::uint32_t width, const cmsCIEXYZ& white)
        : alpha_(form == Form::Rgba8 || form == Form::Rgba16),
          deep_(form == Form::Rgb16 || form == Form::Rgba16),
          width_(width),
          white_(white),
          rgb_(std::size_t(width) * 3)
    {
        const cmsCIEXYZ* d50 = cmsD50_XYZ();
        adapt_ = !(std::abs(white.X - d50->X) < 1e-4 && std::abs(white.Z - d50->Z) < 1e-4);
        // Bradford is linear: its matrix from the adapted unit vectors.
        const cmsCIEXYZ units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int c = 0; c < 3 && adapt_; ++c) {
            cmsCIEXYZ adapted;
            cmsAdaptToIlluminant(&adapted, &white, d50, &units[c]);
            m_[0][c] = adapted.X, m_[1][c] = adapted.Y, m_[2][c] = adapted.Z;
        }
        const std::unique_ptr<void, ProfileCloser> lab(cmsCreateLab4Profile(nullptr)), working(OpenWorkingProfile());
        if (lab && working)
            transform_.reset(cmsCreateTransform(lab.get(), alpha_ ? TYPE_LabA_FLT : TYPE_Lab_FLT, working.get(),
                                                TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
    }

    bool Ready() const { return transform_ != nullptr; }

    void Row(unsigned char* decoded, unsigned char* line) override
    {
        auto* from = reinterpret_cast<float*>(decoded);
        const int inStep = alpha_ ? 4 : 3;
        if (adapt_)
            for (std::uint32_t x = 0; x < width_; ++x)
                Adapt(from + std::size_t(x) * std::size_t(inStep));
        cmsDoTransform(transform_.get(), from, rgb_.data(), width_);
        for (std::uint32_t x = 0; x < width_; ++x) {
            const float* c = rgb_.data() + std::size_t(x) * 3;
            // The alpha is the file's own sample, a whole number below 65536.
            const float a = alpha_ ? from[std::size_t(x) * 4 + 3] : 0.0f;
            if (deep_) {
                const std::uint16_t px[4] = {Round16(c[0]), Round16(c[1]), Round16(c[2]), std::uint16_t(a)};
                std::memcpy(line + std::size_t(x) * std::size_t(inStep) * 2, px, std::size_t(inStep) * 2);
            } else {
                unsigned char* p = line + std::size_t(x) * std::size_t(inStep);
                p[FI_RGBA_RED] = Effect::RoundToByte(c[0] * 255.0f);
                p[FI_RGBA_GREEN] = Effect::RoundToByte(c[1] * 255.0f);
                p[FI_RGBA_BLUE] = Effect::RoundToByte(c[2] * 255.0f);
                if (alpha_)
                    p[FI_RGBA_ALPHA] = BYTE(a);
            }
        }
    }

private:
    void Adapt(float* p) const
    {
        const cmsCIELab lab{p[0], p[1], p[2]};
        cmsCIEXYZ from, to;
        cmsLab2XYZ(&white_, &from, &lab);
        to.X = m_[0][0] * from.X + m_[0][1] * from.Y + m_[0][2] * from.Z;
        to.Y = m_[1][0] * from.X + m_[1][1] * from.Y + m_[1][2] * from.Z;
        to.Z = m_[2][0] * from.X + m_[2][1] * from.Y + m_[2][2] * from.Z;
        cmsCIELab out;
        cmsXYZ2Lab(cmsD50_XYZ(), &out, &to);
        p[0] = float(out.L), p[1] = float(out.a), p[2] = float(out.b);
    }

    bool alpha_, deep_, adapt_ = false;
    std::uint32_t width_;
    cmsCIEXYZ white_;
    double m_[3][3] = {};
    std::vector<float> rgb_;
    std::unique_ptr<void, TransformCloser> transform_;
};

}  // namespace

TiffLayout ReadTiffLayout(const std::string& path)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    return tiff ? ReadLayout(tiff.get()) : TiffLayout{};
}

bool ReadTiffData(const std::string& path, TiffData& data)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    if (!tiff)
        return false;
    TIFF* t = tiff.get();
    data.layout = ReadLayout(t);
    if (!data.layout.known)
        return false;
    TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &data.subsampling[0], &data.subsampling[1]);
    // libtiff holds as many of them itself: it refuses a directory listing
    // fewer than the picture's size makes, and cuts a single uncompressed
    // strip into more only as far as the file holds them.
    const std::uint32_t chunks = data.layout.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    data.offsets.clear();
    data.counts.clear();
    for (std::uint32_t i = 0; i < chunks; ++i) {
        data.offsets.push_back(TIFFGetStrileOffset(t, i));
        data.counts.push_back(TIFFGetStrileByteCount(t, i));
    }
    return true;
}

std::string TiffTilesProblem(const TiffLayout& l)
{
    if (!l.tiled)
        return "";
    // Four times the picture, sides rounded up to the 16 pixels tiles are
    // made of, or a megapixel for a small picture (writers use 256 x 256
    // tiles for pictures of any size).
    constexpr std::uint64_t kSmallPictureTile = 1024 * 1024;
    const std::uint64_t w = l.width, h = l.height;
    const std::uint64_t room = std::max(Times(Times((w + 15) / 16 * 16, (h + 15) / 16 * 16), 4), kSmallPictureTile);
    if (Times(l.tileWidth, l.tileHeight) <= room)
        return "";
    return "its tiles of " + std::to_string(l.tileWidth) + " x " + std::to_string(l.tileHeight) +
           " pixels are far larger than its picture of " + std::to_string(w) + " x " + std::to_string(h);
}

std::string TiffLayoutRefusal(const std::string& path) { return ReadTiffLayout(path).refusal; }

int TiffPictureCount(const std::string& path)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    if (!tiff)
        return 0;
    // The pictures in the first page's sub-directories (SubIFDs), such as
    // the reduced copies of a pyramid that vips writes there, which
    // FreeImage's writer does not keep: counted, never read.
    std::uint16_t count = 0;
    std::uint64_t* offsets = nullptr;
    const int subPictures = TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) ? int(count) : 0;
    // Pages up to the first directory libtiff cannot read (it stops at one
    // reached twice), as FreeImage counted them.
    int pages = 0;
    do
        ++pages;
    while (TIFFReadDirectory(tiff.get()));
    return pages + subPictures;
}

bool TiffIsCameraRaw(const std::string& path)
{
    // Canon's CR2 marks itself after the TIFF header: "CR", its version 2.0
    // and the offset of its sensor data's directory, one of the file's own
    // directories. A plain TIFF's first strip may start at byte 8 with the
    // same two letters (a first pixel of red 67 and green 82).
    std::uint64_t cr2Directory = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char head[16] = {};
        const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
        std::fclose(f);
        const bool little = head[0] == 'I';
        if (read && head[8] == 'C' && head[9] == 'R' && head[10] == 2 && head[11] == 0)
            cr2Directory = little ? LittleEndian(head + 12, 4) : BigEndian(head + 12, 4);
    }
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    if (!tiff)
        return false;
    TIFF* t = tiff.get();
    std::uint8_t* dngVersion = nullptr;
    if (TIFFGetField(t, TIFFTAG_DNGVERSION, &dngVersion))
        return true;
    // Sensor data, as a colour filter array or linear raw samples, behind a
    // first picture that is a thumbnail or a preview: in the first
    // directory's sub-directories (where Nikon and Sony keep it) or in the
    // directories after it (a CR2's among them, at its mark's offset); a few
    // of each are looked at. (Sensor data in the first directory is refused
    // by the reader, naming it.)
    constexpr std::uint16_t kLinearRaw = 34892;
    constexpr int kLooked = 8;
    const auto sensorData = [t, cr2Directory] {
        std::uint16_t photometric = 0;
        return (cr2Directory != 0 && TIFFCurrentDirOffset(t) == cr2Directory) ||
               (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) &&
                (photometric == PHOTOMETRIC_CFA || photometric == kLinearRaw));
    };
    std::uint16_t count = 0;
    std::uint64_t* offsets = nullptr;
    std::vector<std::uint64_t> subDirectories;
    if (TIFFGetField(t, TIFFTAG_SUBIFD, &count, &offsets) && offsets)
        subDirectories.assign(offsets, offsets + std::min<int>(count, kLooked));
    for (int i = 0; i < kLooked && TIFFReadDirectory(t); ++i)
        if (sensorData())
            return true;
    for (const std::uint64_t offset : subDirectories)
        if (TIFFSetSubDirectory(t, offset) && sensorData())
            return true;
    return false;
}

bool IsGreyAlphaTiff(const TiffLayout& l)
{
    return l.colourSamples == 1 && l.photometric != PHOTOMETRIC_PALETTE && l.alpha >= 0 &&
           l.reader != TiffReader::Refused;
}

bool TiffReadInWorkingProfile(const TiffLayout& l) { return l.known && IsLab(l.photometric); }

int GreyTiffDepth(const TiffLayout& l)
{
    return l.known && l.colourSamples == 1 && l.alpha < 0 && l.photometric != PHOTOMETRIC_PALETTE &&
                   l.reader != TiffReader::Refused
               ? l.bits
               : 0;
}

FIBITMAP* LoadTiffHere(const std::string& path, const TiffLayout& l, int flags)
{
    std::string said, damage;
    const Tiff tiff = OpenTiff(path, said, l.photometric == PHOTOMETRIC_YCBCR, true, &damage);
    TIFF* t = tiff.get();
    if (!t || l.reader != TiffReader::Here) {
        Say(said.empty() ? "its layout is not one read here" : said);
        return nullptr;
    }
    if (!l.known || l.width == 0 || l.height == 0) {
        Say("its first directory gives no picture size");
        return nullptr;
    }
    const Form form = FormOf(l, (flags & TIFF_CMYK) != 0);
    const BitmapForm made = BitmapOf(form);
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    Bitmap bitmap(FreeImage_AllocateHeaderT(headerOnly ? TRUE : FALSE, made.type, int(l.width), int(l.height),
                                            made.bpp, 0, 0, 0));
    if (!bitmap) {
        Say("there is not enough memory for its picture");
        return nullptr;
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        SetColourMap(t, l, bitmap.get());
    } else if (made.bpp <= 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
        const unsigned entries = FreeImage_GetColorsUsed(bitmap.get());
        for (unsigned i = 0; i < entries; ++i) {
            const BYTE level = BYTE(i * 255 / (entries - 1));
            palette[i] = RGBQUAD{level, level, level, 0};
        }
    }
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    const bool lab = IsLab(l.photometric);
    if (lab) {
        const std::vector<unsigned char>& working = WorkingProfileBytes();
        FreeImage_CreateICCProfile(bitmap.get(), const_cast<unsigned char*>(working.data()), long(working.size()));
    } else if (l.colourSamples == 4 && form != Form::Cmyk8 && form != Form::Cmyk16) {
        // CMYK turned into RGB: its profile describes no sample of the bitmap.
    } else if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profileSize > 0 && profile) {
        FreeImage_CreateICCProfile(bitmap.get(), profile, long(profileSize));
    }
    if (form == Form::Cmyk8 || form == Form::Cmyk16)
        FreeImage_GetICCProfile(bitmap.get())->flags |= FIICC_COLOR_IS_CMYK;
    SetResolution(t, bitmap.get());
    if (headerOnly)
        return bitmap.release();
    try {
        if (IsLog(l.photometric)) {
            if (DecodeThroughRgba(t, l, bitmap.get(), said, damage))
                return bitmap.release();
            Say(said.empty() ? "its SGILog samples could not be decoded" : said);
            return nullptr;
        }
        if (lab) {
            LabToWorking conversion(form, l.width, LabWhite(t, l));
            if (!conversion.Ready()) {
                Say("its Lab samples could not be converted");
                return nullptr;
            }
            const Form decodedForm = l.alpha >= 0 ? Form::LabaFloat : Form::LabFloat;
            if (!DecodePixels(path, t, l, decodedForm, bitmap.get(), said, damage, &conversion)) {
                Say(said);
                return nullptr;
            }
            return bitmap.release();
        }
        if (!DecodePixels(path, t, l, form, bitmap.get(), said, damage)) {
            Say(said);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        Say("there is not enough memory to decode its strips or tiles");
        return nullptr;
    }
    if (l.photometric == PHOTOMETRIC_PALETTE && form == Form::Rgba8)
        ColoursFromMap(t, l, bitmap.get());
    return bitmap.release();
}

std::uint64_t SetTiffSliceBitmapBytes(std::uint64_t bytes) { return g_sliceBitmapBytes.exchange(bytes); }

std::uint64_t TiffDecodeSlices(const std::string& path)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    if (!tiff)
        return 1;
    const TiffLayout l = ReadLayout(tiff.get());
    Chunks c;
    if (l.reader != TiffReader::Here || !l.known || ThroughRgbaReader(l) || !ChunksOf(tiff.get(), l, c, said))
        return 1;
    const std::uint64_t bpp = std::uint64_t(BitmapOf(FormOf(l, false)).bpp);
    const std::uint64_t pitch = (std::uint64_t(l.width) * bpp + 31) / 32 * 4;
    return SlicesFor(l, c, pitch * l.height, IsLab(l.photometric));
}

FIBITMAP* LoadTiff(const std::string& path, int flags)
{
    const TiffLayout layout = ReadTiffLayout(path);
    if (layout.reader == TiffReader::Refused) {
        Say(layout.refusal);
        return nullptr;
    }
    return LoadTiffHere(path, layout, flags);
}

}  // namespace QV::Host::Files
