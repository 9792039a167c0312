#include "host/files/TiffReading.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/files/FreeImageFiles.h"

// FreeImage's readers allocate a bitmap without pixels for a header-only
// read through this function, which the library exports but its public
// header does not declare.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask,
                                                            unsigned green_mask, unsigned blue_mask);

namespace QV::Host::Files {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's last error about the file being read, for the message saying
// why it could not be; its warnings go nowhere.
int KeepError(TIFF*, void* said, const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    *static_cast<std::string*>(said) = module && *module ? std::string(module) + ": " + text : std::string(text);
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opened without mapping the file into memory (a file cut short while it is
// read would end the program), but for libtiff's RGBA reader: without the
// mapping, libtiff 4.5 takes an uncompressed YCbCr tile for one of RGBA and
// refuses it.
Tiff OpenTiff(const std::string& path, std::string& said, bool mapped = false)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, &KeepError, &said);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &DropWarning, nullptr);
    Tiff tiff(TIFFOpenExt(path.c_str(), mapped ? "r" : "rm", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string WithArticle(const std::string& name)
{
    // "an 8-bit", "an 11-bit", "an 18-bit", "an RGB"
    const bool vowel = name.rfind("8", 0) == 0 || name.rfind("11-", 0) == 0 || name.rfind("18", 0) == 0 ||
                       name.rfind("RGB", 0) == 0;
    return (vowel ? "an " : "a ") + name;
}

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
    default:
        return "CMYK";
    }
}

std::string Refusal(const std::string& layout)
{
    return "it is " + WithArticle(layout) + ", which this program does not read";
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 p = (unsigned __int128)a * b;
    return p > ~std::uint64_t(0) ? ~std::uint64_t(0) : std::uint64_t(p);
}

// Tiles whose sides are not multiples of 16, as TIFF asks them to be and
// FreeImage's tiled reader takes them: libtiff reads tiles of any size, but
// FreeImage writes past its buffers on 1- and 4-bit tiles 1 or 3 pixels
// wide.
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
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return {3, "CIE L*a*b*"};
    case PHOTOMETRIC_LOGLUV:
        return {3, "LogLuv"};
    case PHOTOMETRIC_LOGL:
        return {1, "LogL"};
    default:
        return {};
    }
}

// Why a layout is refused before its photometric is looked at: tiles far
// larger than the picture, fewer samples than its colours (FreeImage writes
// past its buffers on an RGB picture of 2 samples a pixel or a CMYK one of
// 3), odd tiles of a photometric read neither here nor through libtiff's
// RGBA reader.
std::string RefusalFromTags(const TiffLayout& l, std::uint16_t inkSet)
{
    if (std::string tiles = TiffTilesProblem(l); !tiles.empty())
        return tiles;
    const Colours colours = ColoursOf(l.photometric, inkSet);
    if (l.samples < colours.count)
        return Refusal(colours.name + " TIFF of " + std::to_string(l.samples) + " sample" +
                       (l.samples == 1 ? "" : "s") + " a pixel");
    const bool readHere = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE ||
                          l.photometric == PHOTOMETRIC_PALETTE || l.photometric == PHOTOMETRIC_RGB ||
                          l.photometric == PHOTOMETRIC_SEPARATED || l.photometric == PHOTOMETRIC_YCBCR;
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
    const int extras = l.samples - l.colourSamples;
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
    } else if (l.photometric == PHOTOMETRIC_PALETTE && extras > 0) {
        l.refusal = Refusal(bits + " palette TIFF with extra channels");
    } else if (l.photometric == PHOTOMETRIC_SEPARATED && inkSet != INKSET_CMYK) {
        l.refusal = Refusal("TIFF of inks other than cyan, magenta, yellow and black");
    } else {
        l.refusal.clear();
        // What FreeImage 3.18 reads as the writer meant it; the rest is read
        // here. It refuses separate planes in tiles, and ends the program on
        // samples below 8 bits in separate planes, even a single sample a
        // pixel (tiffcp -p separate makes such bilevel files).
        const bool separate = l.planar == PLANARCONFIG_SEPARATE;
        bool right = !(separate && (l.tiled || l.bits < 8)) && l.bits != 2 && !OddTiles(l);
        switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
            right = right && extras == 0;
            break;
        case PHOTOMETRIC_MINISWHITE:
            right = right && extras == 0 && l.bits <= 8;
            break;
        case PHOTOMETRIC_RGB:
            right = right && (isFloat || l.bits >= 8) &&
                    (extras == 0 || (extras == 1 && l.alpha >= 0 && !l.associated));
            break;
        case PHOTOMETRIC_SEPARATED:
            right = right && extras == 0 && l.bits >= 8 && !l.tiled;
            break;
        default:
            break;
        }
        l.reader = right ? TiffReader::FreeImage : TiffReader::Here;
    }
}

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
    case PHOTOMETRIC_YCBCR:
        // FreeImage reads YCbCr through libtiff's RGBA reader, which reads
        // tiles too, but refuses some in tiles.
        if (l.tiled && (l.samples == 3 || OddTiles(l)))
            l.reader = TiffReader::Here;
        return l;
    default:
        return l;  // Lab and the like: FreeImage reads them through libtiff's RGBA reader
    }
    // The first extra sample is alpha when ExtraSamples says so, and when
    // the tag is missing, as FreeImage, ImageMagick and Pillow read an RGBA
    // picture without it; an unspecified one is not, as TIFF says.
    if (l.samples > l.colourSamples) {
        if (!extraTag) {
            l.alpha = l.colourSamples;
        } else if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
            l.alpha = l.colourSamples;
            l.associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    ChooseReader(l, inkSet);
    return l;
}

// The bitmap a layout read here is given. Grey levels and palettes of up to
// 8 bits are indexed in the depth FreeImage reads them in (1, 4 or 8 bits),
// 2-bit palettes in 4 and 2-bit grey in 8.
enum class Form {
    Indexed1, Indexed4, Indexed8, Grey16, GreyFloat, Rgb8, Rgba8, Rgb16, Rgba16, RgbFloat, RgbaFloat, Cmyk8, Cmyk16
};

Form FormOf(const TiffLayout& l, bool keepCmyk)
{
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP, deep = l.bits == 16, alpha = l.alpha >= 0;
    if (l.photometric == PHOTOMETRIC_YCBCR)
        return Form::Rgb8;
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
        return {FIT_RGBF, 96};
    case Form::RgbaFloat:
        return {FIT_RGBAF, 128};
    }
    return {FIT_UNKNOWN, 0};
}

// The print resolution as FreeImage's reader sets it.
void SetResolution(TIFF* t, FIBITMAP* bitmap)
{
    float x = 0.0f, y = 0.0f;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) || !(x > 0.0f) ||
        !(y > 0.0f) || x > 1e9f || y > 1e9f)
        return;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1.0 / 0.0254;
    FreeImage_SetDotsPerMeterX(bitmap, unsigned(x * perMetre + 0.5));
    FreeImage_SetDotsPerMeterY(bitmap, unsigned(y * perMetre + 0.5));
}

// Entry i of a colour map as 8 bits: maps of 16-bit values are the rule,
// but some writers store 8-bit values, which every entry below 256 tells.
void SetColourMap(TIFF* t, const TiffLayout& l, FIBITMAP* bitmap)
{
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    const unsigned entries = 1u << l.bits, size = FreeImage_GetColorsUsed(bitmap);
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return;
    bool wide = false;
    for (unsigned i = 0; i < entries; ++i)
        wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const int shift = wide ? 8 : 0;
    for (unsigned i = 0; i < size; ++i) {
        palette[i] = i < entries ? RGBQUAD{BYTE(blue[i] >> shift), BYTE(green[i] >> shift), BYTE(red[i] >> shift), 0}
                                 : RGBQUAD{0, 0, 0, 0};
    }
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

// One row of a band into scanline `line` of a bitmap of `form`.
void ConvertRow(const Band& band, std::uint32_t row, const TiffLayout& l, Form form, std::uint32_t width,
                unsigned char* line)
{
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

// A picture libtiff's RGBA reader turns into RGB (YCbCr), into a 24-bit
// bitmap.
bool DecodeThroughRgba(TIFF* t, const TiffLayout& l, FIBITMAP* bitmap)
{
    // Four bytes a pixel, beside the bitmap of three.
    if (Times(l.width, l.height) > kMaxPicturePixels)
        return false;
    std::vector<std::uint32_t> raster(std::size_t(l.width) * l.height);
    if (!TIFFReadRGBAImageOriented(t, l.width, l.height, raster.data(), ORIENTATION_BOTLEFT, 0))
        return false;
    for (std::uint32_t y = 0; y < l.height; ++y) {
        unsigned char* line = FreeImage_GetScanLine(bitmap, int(y));
        const std::uint32_t* from = raster.data() + std::size_t(y) * l.width;
        for (std::uint32_t x = 0; x < l.width; ++x, line += 3) {
            line[FI_RGBA_RED] = BYTE(TIFFGetR(from[x]));
            line[FI_RGBA_GREEN] = BYTE(TIFFGetG(from[x]));
            line[FI_RGBA_BLUE] = BYTE(TIFFGetB(from[x]));
        }
    }
    return true;
}

// Decodes every strip or tile into the bitmap; false with `said` set when
// one cannot be.
bool DecodePixels(TIFF* t, const TiffLayout& l, Form form, FIBITMAP* bitmap, std::string& said)
{
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        if (DecodeThroughRgba(t, l, bitmap))
            return true;
        if (said.empty())
            said = "its YCbCr samples could not be decoded";
        return false;
    }
    Band band;
    band.separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    band.perPixel = band.separate ? 1 : l.samples;
    band.bits = l.bits;
    const int planes = band.separate ? l.samples : 1;
    std::uint32_t chunkWidth = l.width, chunkHeight = l.height;
    if (l.tiled) {
        chunkWidth = l.tileWidth;
        chunkHeight = l.tileHeight;
        if (chunkWidth == 0 || chunkHeight == 0) {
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
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &chunkHeight);
        chunkHeight = std::max<std::uint32_t>(1, std::min(chunkHeight, l.height));
    }
    const std::uint64_t across = (std::uint64_t(l.width) + chunkWidth - 1) / chunkWidth;
    const std::uint64_t chunkRowBytes = l.tiled ? TIFFTileRowSize64(t) : TIFFScanlineSize64(t);
    const std::uint64_t chunkBytes = l.tiled ? TIFFTileSize64(t) : 0;
    band.rowBytes = across * chunkRowBytes;
    band.chunkRowBytes = chunkRowBytes;
    band.chunkWidth = chunkWidth;
    const std::uint64_t rowsHeld = std::min(chunkHeight, l.height);
    // A strip's or tile's row must hold its pixels' samples.
    const std::uint64_t pixelBits = std::uint64_t(chunkWidth) * std::uint64_t(band.perPixel) * l.bits;
    if (chunkRowBytes == 0 || chunkRowBytes < (pixelBits + 7) / 8 ||
        (l.tiled && chunkBytes < chunkRowBytes * chunkHeight)) {
        said = "its strips or tiles are of a size that does not fit its picture";
        return false;
    }
    // Left as allocated: the decoders write every byte read.
    for (int p = 0; p < planes; ++p)
        band.planes.push_back(std::make_unique_for_overwrite<unsigned char[]>(std::size_t(band.rowBytes * rowsHeld)));
    const auto tile = std::make_unique_for_overwrite<unsigned char[]>(l.tiled ? std::size_t(chunkBytes) : 0);
    const std::uint32_t height = FreeImage_GetHeight(bitmap);
    for (std::uint32_t top = 0; top < l.height; top += chunkHeight) {
        const std::uint32_t rows = std::min(chunkHeight, l.height - top);
        for (int p = 0; p < planes; ++p) {
            unsigned char* plane = band.planes[std::size_t(p)].get();
            if (!l.tiled) {
                const tmsize_t want = tmsize_t(chunkRowBytes * rows);
                const tmsize_t got = TIFFReadEncodedStrip(t, TIFFComputeStrip(t, top, std::uint16_t(p)), plane, want);
                if (got != want) {
                    if (said.empty())
                        said = "strip " + std::to_string(TIFFComputeStrip(t, top, std::uint16_t(p))) +
                               " holds less than its rows";
                    return false;
                }
                continue;
            }
            for (std::uint64_t i = 0; i < across; ++i) {
                const std::uint32_t tileNumber =
                    TIFFComputeTile(t, std::uint32_t(i * chunkWidth), top, 0, std::uint16_t(p));
                if (TIFFReadEncodedTile(t, tileNumber, tile.get(), tmsize_t(chunkBytes)) != tmsize_t(chunkBytes)) {
                    if (said.empty())
                        said = "tile " + std::to_string(tileNumber) + " could not be decoded";
                    return false;
                }
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(plane + r * band.rowBytes + i * chunkRowBytes, tile.get() + r * chunkRowBytes,
                                std::size_t(chunkRowBytes));
            }
        }
        for (std::uint32_t r = 0; r < rows; ++r)
            ConvertRow(band, r, l, form, l.width, FreeImage_GetScanLine(bitmap, int(height - 1 - (top + r))));
    }
    return true;
}

void Say(const std::string& text) { FreeImage_OutputMessageProc(FIF_TIFF, "%s", text.c_str()); }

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

int TiffSamplesPerPixel(const std::string& path)
{
    const TiffLayout l = ReadTiffLayout(path);
    return l.known ? l.samples : 0;
}

int TiffSubPictures(const std::string& path)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said);
    std::uint16_t count = 0;
    std::uint64_t* offsets = nullptr;
    return tiff && TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) ? int(count) : 0;
}

bool IsGreyAlphaTiff(const TiffLayout& l)
{
    return l.colourSamples == 1 && l.photometric != PHOTOMETRIC_PALETTE && l.alpha >= 0 &&
           l.reader != TiffReader::Refused;
}

int GreyTiffDepth(const TiffLayout& l)
{
    // Extra samples of unspecified meaning are read as none.
    return l.known && l.colourSamples == 1 && l.alpha < 0 && l.photometric != PHOTOMETRIC_PALETTE &&
                   l.reader != TiffReader::Refused
               ? l.bits
               : 0;
}

FIBITMAP* LoadTiffHere(const std::string& path, const TiffLayout& l, int flags)
{
    std::string said;
    const Tiff tiff = OpenTiff(path, said, l.photometric == PHOTOMETRIC_YCBCR);
    TIFF* t = tiff.get();
    if (!t || l.reader != TiffReader::Here) {
        Say(said.empty() ? "its layout is not one read here" : said);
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
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profileSize > 0 && profile)
        FreeImage_CreateICCProfile(bitmap.get(), profile, long(profileSize));
    if (form == Form::Cmyk8 || form == Form::Cmyk16)
        FreeImage_GetICCProfile(bitmap.get())->flags |= FIICC_COLOR_IS_CMYK;
    SetResolution(t, bitmap.get());
    if (headerOnly)
        return bitmap.release();
    try {
        if (!DecodePixels(t, l, form, bitmap.get(), said)) {
            Say(said);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        Say("there is not enough memory to decode its strips or tiles");
        return nullptr;
    }
    return bitmap.release();
}

}  // namespace QV::Host::Files
