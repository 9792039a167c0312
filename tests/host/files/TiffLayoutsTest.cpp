// Every TIFF layout its tags allow and common writers make (ImageMagick, vips,
// GIMP, tiffcp), of every PhotometricInterpretation libtiff knows, built here
// with libtiff from known samples. Each is read as
// those samples mean, by the viewer and by OK's check alike, and comes back
// so that a reader following the TIFF standard reads what the program
// showed; or both refuse it at once, naming the layout.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "HeapFillings.h"
#include "ImageThroughHost.h"
#include "host/app/BatchCheck.h"
#include "host/app/Image.h"
#include "host/system/Exception.h"
#include "tests/host/app/TestAppHost.h"
#include "tests/host/system/TempFolder.h"
#include "tests/support/Sanitized.h"

using QV::Host::App::Image;
using namespace ZintraTest;

namespace {

// Edge tiles and the last strip hold part of the picture only.
constexpr int kWidth = 37, kHeight = 21, kTile = 16, kRowsPerStrip = 4;
// A small CMYK profile (ghostscript's larger default one makes each
// conversion slower).
const char* const kCmykProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

enum class Extra { None, Unspecified, Associated, Unassociated };

struct Layout {
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    int bits = 8;
    bool isFloat = false;
    Extra extra = Extra::None;
    bool separate = false;
    bool tiled = false;
    int tileWidth = kTile, tileHeight = kTile;
    bool formatTag = false;  // SampleFormat written (always with float)
    std::uint16_t compression = COMPRESSION_NONE;
    bool profile = false;  // CMYK tagged with a CMYK profile
    // Beyond the main axes:
    std::uint16_t sampleFormat = 0;  // a SampleFormat other than unsigned or float
    bool multiInk = false;
    bool withoutPhotometric = false;  // the tag left out, as some writers do

    int ColourSamples() const
    {
        switch (photometric) {
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
        case PHOTOMETRIC_LOGLUV:
        case 34892:  // LinearRaw
            return 3;
        case PHOTOMETRIC_SEPARATED:
            return 4;
        default:
            return 1;
        }
    }
    int Samples() const { return ColourSamples() + (extra == Extra::None ? 0 : 1); }
    // An extra sample of unspecified meaning is read as unassociated alpha,
    // as ImageMagick, GraphicsMagick and vips read it.
    bool Alpha() const { return extra != Extra::None; }
    bool Lab() const { return photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB; }
    bool Grey() const { return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE; }
    unsigned Max() const { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

    std::string Name() const
    {
        static const char* const photometrics[] = {"min-is-white", "min-is-black", "RGB",    "palette", "mask",
                                                   "CMYK",         "YCbCr",        "",       "CIELab",  "ICCLab",
                                                   "ITULab"};
        static const char* const extras[] = {"", " + unspecified", " + associated alpha", " + unassociated alpha"};
        std::string name = photometric <= PHOTOMETRIC_ITULAB ? std::string(photometrics[photometric])
                                                             : "photometric " + std::to_string(photometric);
        name += std::string(" ") + (isFloat ? "float" : std::to_string(bits) + "-bit") + extras[int(extra)];
        name += separate ? ", separate planes" : "";
        name += !tiled                                         ? ", strips"
                : tileWidth == kTile && tileHeight == kTile ? ", tiles"
                                                            : ", tiles of " + std::to_string(tileWidth) + " x " +
                                                                  std::to_string(tileHeight);
        name += formatTag ? ", SampleFormat" : "";
        name += compression == COMPRESSION_LZW             ? ", LZW"
                : compression == COMPRESSION_ADOBE_DEFLATE ? ", Deflate"
                : compression == COMPRESSION_JPEG          ? ", JPEG"
                                                           : "";
        name += profile ? ", CMYK profile" : "";
        name += sampleFormat ? ", SampleFormat " + std::to_string(sampleFormat) : "";
        name += multiInk ? ", multi-ink" : "";
        name += withoutPhotometric ? ", without PhotometricInterpretation" : "";
        return name;
    }
};

// What the program says about a layout it does not read; empty for one it
// reads. These are the README's limits.
std::string Refusal(const Layout& l)
{
    switch (l.photometric) {
    case PHOTOMETRIC_MASK:
        return "a transparency mask TIFF";
    case PHOTOMETRIC_ITULAB:
        return "an ITULab TIFF";
    case PHOTOMETRIC_CFA:
        return "a camera raw TIFF of a colour filter array";
    case 34892:
        return "a camera raw TIFF of linear samples";
    case PHOTOMETRIC_LOGL:
        return "a LogL TIFF that libtiff does not convert";  // not coded with SGILog
    case PHOTOMETRIC_LOGLUV:
        return "a LogLuv TIFF that libtiff does not convert";
    case PHOTOMETRIC_YCBCR:
        return l.extra != Extra::None ? "a YCbCr TIFF with extra channels"
               : l.bits != 8          ? "a " + std::to_string(l.bits) + "-bit YCbCr TIFF"
                                      : "";
    default:
        break;
    }
    if (l.photometric > PHOTOMETRIC_ITULAB)
        return "a TIFF of PhotometricInterpretation " + std::to_string(l.photometric);
    if (l.Lab()) {
        // Alpha beside signed or floating-point Lab has no agreed scale.
        const std::string name = l.photometric == PHOTOMETRIC_CIELAB ? "CIELab" : "ICCLab";
        const std::string kind = l.isFloat                             ? " floating-point "
                                 : l.sampleFormat == SAMPLEFORMAT_INT ? " signed-integer "
                                                                      : " ";
        if ((l.isFloat || l.sampleFormat == SAMPLEFORMAT_INT) && l.extra != Extra::None)
            return "a " + std::to_string(l.bits) + "-bit" + kind + name + " TIFF with extra channels";
        if (l.extra == Extra::Associated)
            return (l.photometric == PHOTOMETRIC_CIELAB ? "a " : "an ") + name + " TIFF with associated alpha";
        return "";
    }
    if (l.sampleFormat == SAMPLEFORMAT_INT)
        return "a " + std::to_string(l.bits) + "-bit signed-integer grey TIFF";
    if (l.multiInk)
        return "a TIFF of inks other than cyan, magenta, yellow and black";
    if (l.isFloat && l.bits != 32)
        return "a " + std::to_string(l.bits) + "-bit floating-point RGB TIFF";
    if (l.isFloat && l.photometric == PHOTOMETRIC_SEPARATED)
        return "a floating-point CMYK TIFF";
    if (l.isFloat && l.photometric == PHOTOMETRIC_MINISWHITE)
        return "a floating-point grey TIFF whose zero is white";
    if (l.bits == 12)
        return "a 12-bit RGB TIFF";
    if (l.bits == 32 && !l.isFloat)
        return "a 32-bit integer grey TIFF";
    if (l.photometric == PHOTOMETRIC_PALETTE && l.bits == 16)
        return "a 16-bit palette TIFF";
    if (l.photometric == PHOTOMETRIC_PALETTE && l.extra == Extra::Associated)
        return "a palette TIFF with associated alpha";
    return "";
}

// The rows of one photometric: every depth it allows, extra samples, planes
// (separate ones of one sample a pixel too, as tiffcp -p separate writes
// them), SampleFormat, tiles or strips, and compression.
std::vector<Layout> Table(std::uint16_t photometric)
{
    std::vector<Layout> rows;
    const std::uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE};
    auto stored = [&](Layout l) {
        for (bool tiled : {false, true})
            for (std::uint16_t compression : compressions) {
                l.tiled = tiled;
                l.compression = compression;
                rows.push_back(l);
            }
    };
    struct Depth {
        int bits;
        bool isFloat;
    };
    auto depths = [](std::uint16_t photometric) -> std::vector<Depth> {
        switch (photometric) {
        case PHOTOMETRIC_PALETTE:
            return {{1, false}, {2, false}, {4, false}, {8, false}};
        case PHOTOMETRIC_SEPARATED:
            return {{1, false}, {2, false}, {4, false}, {8, false}, {16, false}};
        case PHOTOMETRIC_CIELAB:
            return {{8, false}, {16, false}, {32, true}};
        case PHOTOMETRIC_ICCLAB:
            return {{8, false}, {16, false}};
        default:
            return {{1, false}, {2, false}, {4, false}, {8, false}, {16, false}, {32, true}};
        }
    };
    if (photometric == PHOTOMETRIC_YCBCR) {
        // As libtiff writes it: unsampled, or 4:2:0 in JPEG.
        for (bool formatTag : {false, true}) {
            Layout l;
            l.photometric = PHOTOMETRIC_YCBCR;
            l.formatTag = formatTag;
            stored(l);
            for (bool tiled : {false, true}) {
                l.tiled = tiled;
                l.compression = COMPRESSION_JPEG;
                rows.push_back(l);
            }
        }
        return rows;
    }
    for (const Depth& depth : depths(photometric))
            for (bool formatTag : {false, true}) {
                if (depth.isFloat && !formatTag)
                    continue;  // float samples need the tag
                for (Extra extra : {Extra::None, Extra::Unspecified, Extra::Associated, Extra::Unassociated})
                    for (bool separate : {false, true})
                        for (bool profile : {false, true}) {
                            Layout l;
                            l.photometric = photometric;
                            l.bits = depth.bits;
                            l.isFloat = depth.isFloat;
                            l.formatTag = formatTag;
                            l.extra = extra;
                            l.separate = separate;
                            l.profile = profile;
                            // Little CMS's conversion is slow to set up: with
                            // a profile, the depths FreeImage reads CMYK in,
                            // and SampleFormat (read before it) left out.
                            if (profile && (photometric != PHOTOMETRIC_SEPARATED || depth.bits < 8 || formatTag))
                                continue;
                            stored(l);
                        }
            }
    // Signed 16-bit CIELab, as vips writes its "labs" (L unsigned all the
    // same).
    if (photometric == PHOTOMETRIC_CIELAB)
        for (Extra extra : {Extra::None, Extra::Unassociated}) {
            Layout l;
            l.photometric = photometric;
            l.bits = 16;
            l.sampleFormat = SAMPLEFORMAT_INT;
            l.extra = extra;
            stored(l);
        }
    return rows;
}

// Every other PhotometricInterpretation libtiff knows, and one it does not:
// each refused from its tags, naming it. YCbCr is read through libtiff's
// RGBA reader, which takes 8-bit samples, three a pixel, alone.
std::vector<Layout> OtherPhotometrics()
{
    std::vector<Layout> rows;
    for (std::uint16_t photometric : {std::uint16_t(PHOTOMETRIC_MASK), std::uint16_t(PHOTOMETRIC_ITULAB),
                                      std::uint16_t(PHOTOMETRIC_CFA), std::uint16_t(34892),
                                      std::uint16_t(PHOTOMETRIC_LOGL), std::uint16_t(PHOTOMETRIC_LOGLUV),
                                      std::uint16_t(12345)}) {
        Layout l;
        l.photometric = photometric;
        l.bits = photometric == PHOTOMETRIC_MASK ? 1 : photometric == PHOTOMETRIC_LOGL ? 16 : 8;
        l.compression = COMPRESSION_LZW;
        rows.push_back(l);
    }
    // With alpha in separate planes: libtiff opens no YCbCr of four samples
    // interleaved (it counts a row's bytes for three), nor does any reader
    // built on it.
    Layout ycbcr;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.compression = COMPRESSION_LZW;
    ycbcr.separate = true;
    for (Extra extra : {Extra::Unspecified, Extra::Unassociated}) {
        ycbcr.extra = extra;
        rows.push_back(ycbcr);
    }
    ycbcr.extra = Extra::None;
    ycbcr.separate = false;
    ycbcr.bits = 16;
    rows.push_back(ycbcr);
    return rows;
}

// Grey layouts without their PhotometricInterpretation, whose value 0 is
// min-is-white (FreeImage and Pillow read them so).
std::vector<Layout> WithoutPhotometric()
{
    std::vector<Layout> rows;
    for (int bits : {1, 2, 4, 8, 16})
        for (Extra extra : {Extra::None, Extra::Associated})
            for (bool separate : {false, true}) {
                Layout l;
                l.photometric = PHOTOMETRIC_MINISWHITE;
                l.bits = bits;
                l.extra = extra;
                l.separate = separate;
                l.withoutPhotometric = true;
                rows.push_back(l);
            }
    return rows;
}

// Sample types and inks that are not read, compressed: their data, made
// unsound, would not decode.
std::vector<Layout> RefusedSampleTypes()
{
    std::vector<Layout> rows;
    auto refused = [&](std::uint16_t photometric, int bits, bool isFloat, std::uint16_t sampleFormat, bool multiInk) {
        Layout l;
        l.photometric = photometric;
        l.bits = bits;
        l.isFloat = l.formatTag = isFloat;
        l.sampleFormat = sampleFormat;
        l.multiInk = multiInk;
        l.compression = COMPRESSION_LZW;
        rows.push_back(l);
    };
    refused(PHOTOMETRIC_MINISBLACK, 16, false, SAMPLEFORMAT_INT, false);
    refused(PHOTOMETRIC_MINISBLACK, 32, false, 0, false);
    refused(PHOTOMETRIC_RGB, 12, false, 0, false);
    refused(PHOTOMETRIC_RGB, 64, true, 0, false);
    refused(PHOTOMETRIC_SEPARATED, 32, true, 0, false);
    refused(PHOTOMETRIC_SEPARATED, 8, false, 0, true);
    refused(PHOTOMETRIC_PALETTE, 16, false, 0, false);
    return rows;
}

std::uint32_t Scatter(int x, int y, int s)
{
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(s) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// The picture a layout holds, sample by sample as its writer meant it:
// colour samples (grey levels, palette indices, inks) and alpha, before
// min-is-white, premultiplication or YCbCr encoding. Associated alpha takes
// levels whose products with the colours are whole, so that the colours
// come back exactly however a reader rounds.
struct Meant {
    std::uint32_t v[4] = {0, 0, 0, 0};
    std::uint32_t alpha = 0;
    float f[4] = {0, 0, 0, 0};
    float falpha = 1.0f;
};

Meant MeantAt(const Layout& l, int x, int y)
{
    Meant m;
    const std::uint32_t max = l.Max();
    const int mix = (x + y) % 7;
    if (l.isFloat) {
        for (int c = 0; c < 4; ++c)
            m.f[c] = float(Scatter(x, y, c) % 1001) / 1000.0f;
        m.falpha = mix == 0 ? 0.0f : mix == 1 ? 1.0f : float(Scatter(x, y, 9) % 1001) / 1000.0f;
        return m;
    }
    if (l.extra == Extra::Associated) {
        struct Levels {
            std::vector<std::uint32_t> colour, alpha;
        };
        const Levels levels = l.bits == 1   ? Levels{{0, 1}, {0, 1}}
                              : l.bits == 2 ? Levels{{0, 1, 2, 3}, {0, 3}}
                              : l.bits == 4 ? Levels{{0, 5, 10, 15}, {0, 3, 6, 9, 12, 15}}
                              : l.bits == 8 ? Levels{{}, {0, 17, 51, 85, 170, 255}}
                                            : Levels{{}, {0, 4369, 13107, 21845, 43690, 65535}};
        const std::uint32_t step = l.bits == 8 ? 15 : 3855;
        for (int c = 0; c < 4; ++c)
            m.v[c] = levels.colour.empty() ? Scatter(x, y, c) % 18 * step
                                           : levels.colour[Scatter(x, y, c) % levels.colour.size()];
        m.alpha = mix == 0 ? 0 : mix == 1 ? max : levels.alpha[Scatter(x, y, 9) % levels.alpha.size()];
        return m;
    }
    const std::uint64_t levels = std::uint64_t(max) + 1;
    for (int c = 0; c < 4; ++c)
        m.v[c] = std::uint32_t(Scatter(x, y, c) % levels);
    m.alpha = l.extra == Extra::None ? max : mix == 0 ? 0 : mix == 1 ? max : std::uint32_t(Scatter(x, y, 9) % levels);
    return m;
}

// A palette's colours, each an 8-bit level stored as 16 bits.
int PaletteLevel(std::uint32_t index, int c)
{
    return int((index * (37u + 60u * unsigned(c)) + 11u * unsigned(c)) % 256u);
}

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A Lab layout's colour in sRGB, through Little CMS: the stored samples as
// CIELab (a and b signed; of the D65 white ImageMagick and vips take
// without a WhitePoint tag, adapted to D50 by Bradford) or ICCLab (a and b
// offset by half their range; of ICC's D50 white) say, 16-bit a and b in
// 256ths.
Rgb LabColour(const Layout& l, const Meant& m)
{
    cmsCIELab lab;
    if (l.isFloat) {
        lab = {m.f[0] * 100.0, m.f[1] * 200.0 - 100.0, m.f[2] * 200.0 - 100.0};
    } else if (l.bits == 8) {
        const bool icc = l.photometric == PHOTOMETRIC_ICCLAB;
        lab = {m.v[0] * 100.0 / 255.0, icc ? m.v[1] - 128.0 : double(std::int8_t(m.v[1])),
               icc ? m.v[2] - 128.0 : double(std::int8_t(m.v[2]))};
    } else {
        const bool icc = l.photometric == PHOTOMETRIC_ICCLAB;
        lab = {m.v[0] * 100.0 / 65535.0, icc ? m.v[1] / 256.0 - 128.0 : std::int16_t(m.v[1]) / 256.0,
               icc ? m.v[2] / 256.0 - 128.0 : std::int16_t(m.v[2]) / 256.0};
    }
    if (l.photometric == PHOTOMETRIC_CIELAB) {
        cmsCIEXYZ d65, xyz, adapted;
        const cmsCIExyY white{0.3127, 0.3290, 1.0};
        cmsxyY2XYZ(&d65, &white);
        cmsLab2XYZ(&d65, &xyz, &lab);
        cmsAdaptToIlluminant(&adapted, &d65, cmsD50_XYZ(), &xyz);
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &adapted);
    }
    static const cmsHTRANSFORM toSrgb = [] {
        cmsHPROFILE from = cmsCreateLab4Profile(nullptr), to = cmsCreate_sRGBProfile();
        const cmsHTRANSFORM t =
            cmsCreateTransform(from, TYPE_Lab_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
        return t;
    }();
    // In single precision, as Little CMS clamps Lab far out of gamut (b
    // below -128 once adapted) its own way in each precision.
    const float in[3] = {float(lab.L), float(lab.a), float(lab.b)};
    float rgb[3];
    cmsDoTransform(toSrgb, in, rgb, 1);
    return {std::clamp<double>(rgb[0], 0.0, 1.0), std::clamp<double>(rgb[1], 0.0, 1.0),
            std::clamp<double>(rgb[2], 0.0, 1.0)};
}

// RGB of a picture's colour as a reader following TIFF shows it, 0 to 1;
// CMYK through the naive conversion.
Rgb ColourOf(const Layout& l, const Meant& m)
{
    const double max = double(l.Max());
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: {
        const double v = l.isFloat ? m.f[0] : m.v[0] / max;
        return {v, v, v};
    }
    case PHOTOMETRIC_PALETTE:
        return {PaletteLevel(m.v[0], 0) / 255.0, PaletteLevel(m.v[0], 1) / 255.0, PaletteLevel(m.v[0], 2) / 255.0};
    case PHOTOMETRIC_SEPARATED: {
        const double k = 1.0 - m.v[3] / max;
        return {(1.0 - m.v[0] / max) * k, (1.0 - m.v[1] / max) * k, (1.0 - m.v[2] / max) * k};
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        return LabColour(l, m);
    default:
        if (l.isFloat)
            return {m.f[0], m.f[1], m.f[2]};
        return {m.v[0] / max, m.v[1] / max, m.v[2] / max};
    }
}

// Sample s of pixel (x, y) as stored: float samples as their bits.
std::uint32_t StoredSample(const Layout& l, const Meant& m, int s)
{
    const std::uint32_t max = l.Max();
    const bool alphaSample = s == l.ColourSamples();
    if (l.isFloat) {
        float f = alphaSample ? m.falpha : m.f[s];
        if (!alphaSample && l.Lab())
            f = s == 0 ? f * 100.0f : f * 200.0f - 100.0f;  // L from 0 to 100, a and b from -100 to 100
        if (!alphaSample && l.extra == Extra::Associated)
            f *= m.falpha;
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    if (alphaSample)
        return m.alpha;
    std::uint32_t v = m.v[s];
    if (l.extra == Extra::Associated)
        v = std::uint32_t(std::uint64_t(v) * m.alpha / max);  // exact by the choice of levels
    if (l.photometric == PHOTOMETRIC_MINISWHITE)
        v = max - v;
    return v;
}

using SampleAt = std::function<std::uint32_t(int x, int y, int s)>;

// Tiles whose sides are not multiples of 16, which libtiff reads but does
// not write: laid out here, uncompressed, behind a directory made by hand
// holding `l`'s tags; `chunks` are the tiles in libtiff's order.
void WriteTilesByHand(const std::filesystem::path& path, const Layout& l, const std::vector<std::string>& chunks)
{
    const std::uint64_t samples = std::uint64_t(l.Samples());
    std::string data;
    std::vector<std::uint64_t> offsets, counts;
    for (const std::string& chunk : chunks) {
        offsets.push_back(8 + data.size());
        counts.push_back(chunk.size());
        data += chunk;
    }
    std::vector<TiffEntry> entries = {
        {256, 4, {kWidth}},
        {257, 4, {kHeight}},
        {258, 3, std::vector<std::uint64_t>(samples, std::uint64_t(l.bits))},
        {259, 3, {COMPRESSION_NONE}},
    };
    if (!l.withoutPhotometric)
        entries.push_back({262, 3, {l.photometric}});
    entries.push_back({277, 3, {samples}});
    entries.push_back({284, 3, {std::uint64_t(l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG)}});
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        TiffEntry map{320, 3, {}};
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t i = 0; i < (1u << l.bits); ++i)
                map.values.push_back(std::uint64_t(PaletteLevel(i, c) * 257));
        entries.push_back(map);
    }
    entries.push_back({322, 4, {std::uint64_t(l.tileWidth)}});
    entries.push_back({323, 4, {std::uint64_t(l.tileHeight)}});
    entries.push_back({324, 4, offsets});
    entries.push_back({325, 4, counts});
    if (l.extra != Extra::None)
        entries.push_back({338, 3,
                           {std::uint64_t(l.extra == Extra::Associated     ? EXTRASAMPLE_ASSOCALPHA
                                          : l.extra == Extra::Unassociated ? EXTRASAMPLE_UNASSALPHA
                                                                           : EXTRASAMPLE_UNSPECIFIED)}});
    if (l.formatTag || l.sampleFormat)
        entries.push_back({339, 3,
                           std::vector<std::uint64_t>(samples, l.sampleFormat ? l.sampleFormat
                                                               : l.isFloat    ? SAMPLEFORMAT_IEEEFP
                                                                              : SAMPLEFORMAT_UINT)});
    if (l.photometric == PHOTOMETRIC_YCBCR)
        entries.push_back({530, 3, {1, 1}});
    WriteAll(path, TiffByHand(entries, data));
}

// Writes `l`'s tags and, strip by strip or tile by tile, the samples `at`
// gives (YCbCr in JPEG takes RGB samples, which libtiff's codec encodes).
void WriteTiff(const std::filesystem::path& path, const Layout& l, const SampleAt& at)
{
    const int samples = l.Samples();
    const bool jpeg = l.compression == COMPRESSION_JPEG;
    const int chunkWidth = l.tiled ? l.tileWidth : kWidth;
    const int chunkHeight = l.tiled ? l.tileHeight : jpeg ? 16 : kRowsPerStrip;
    const int planes = l.separate ? samples : 1, perPixel = l.separate ? 1 : samples;
    const std::size_t rowBytes = (std::size_t(chunkWidth) * std::size_t(perPixel) * std::size_t(l.bits) + 7) / 8;
    // The strip or tile of plane p at (left, top), every row of a tile.
    auto chunkAt = [&](int left, int top, int p) {
        std::string chunk(rowBytes * std::size_t(chunkHeight), '\0');
        for (int y = 0; y < chunkHeight && top + y < kHeight; ++y)
            for (int x = 0; x < chunkWidth && left + x < kWidth; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    const std::uint32_t v = at(left + x, top + y, l.separate ? p : s);
                    const std::size_t bit =
                        (std::size_t(x) * std::size_t(perPixel) + std::size_t(s)) * std::size_t(l.bits);
                    char* q = chunk.data() + std::size_t(y) * rowBytes + bit / 8;
                    const std::uint64_t wide = v;
                    if (l.bits >= 8)
                        std::memcpy(q, &wide, std::size_t(l.bits / 8));  // little-endian host
                    else
                        *q = static_cast<char>(static_cast<unsigned char>(*q) | v << (8 - l.bits - int(bit % 8)));
                }
        return chunk;
    };
    if (l.tiled && (l.tileWidth % 16 != 0 || l.tileHeight % 16 != 0)) {
        std::vector<std::string> chunks;
        for (int p = 0; p < planes; ++p)
            for (int top = 0; top < kHeight; top += chunkHeight)
                for (int left = 0; left < kWidth; left += chunkWidth)
                    chunks.push_back(chunkAt(left, top, p));
        return WriteTilesByHand(path, l, chunks);
    }
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (!l.withoutPhotometric)
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    if (l.formatTag || l.sampleFormat)
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT,
                     l.sampleFormat ? l.sampleFormat : l.isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    if (l.extra != Extra::None) {
        const std::uint16_t type = l.extra == Extra::Associated     ? EXTRASAMPLE_ASSOCALPHA
                                   : l.extra == Extra::Unassociated ? EXTRASAMPLE_UNASSALPHA
                                                                    : EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    if (l.multiInk) {
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_MULTIINK);
        TIFFSetField(t, TIFFTAG_NUMBEROFINKS, 4);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t i = 0; i < (1u << l.bits); ++i)
                map[c].push_back(std::uint16_t(PaletteLevel(i, c) * 257));
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (l.profile) {
        const std::string icc = ReadAll(kCmykProfile);
        ASSERT_FALSE(icc.empty()) << kCmykProfile << " (libgs-common) is missing";
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    }
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, jpeg ? 2 : 1, jpeg ? 2 : 1);
        if (jpeg)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (l.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(chunkWidth));
        TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(chunkHeight));
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(chunkHeight));
    }
    for (int p = 0; p < planes; ++p)
        for (int top = 0; top < kHeight; top += chunkHeight)
            for (int left = 0; left < kWidth; left += chunkWidth) {
                std::string chunk = chunkAt(left, top, p);
                const int rows = l.tiled ? chunkHeight : std::min(chunkHeight, kHeight - top);
                const bool written =
                    l.tiled ? TIFFWriteEncodedTile(t, TIFFComputeTile(t, std::uint32_t(left), std::uint32_t(top), 0,
                                                                      std::uint16_t(p)),
                                                   chunk.data(), tmsize_t(chunk.size())) >= 0
                            : TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, std::uint32_t(top), std::uint16_t(p)),
                                                    chunk.data(), tmsize_t(rowBytes * std::size_t(rows))) >= 0;
                ASSERT_TRUE(written) << l.Name();
            }
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// Sample s of pixel (x, y) of a YCbCr layout: its RGB for libtiff's JPEG
// codec to encode, else the unsampled YCbCr made here from that RGB.
std::uint32_t YCbCrSample(int x, int y, int s, bool rgb)
{
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = double(Scatter(x / 4, y / 4, i) % 256);  // smooth enough for JPEG
    if (rgb)
        return std::uint32_t(c[s]);
    const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    const double v = s == 0 ? luma : s == 1 ? (c[2] - luma) / 1.772 + 128.0 : (c[0] - luma) / 1.402 + 128.0;
    return std::uint32_t(std::clamp(std::lround(v), 0L, 255L));
}

void WriteLayout(const std::filesystem::path& path, const Layout& l)
{
    if (l.photometric == PHOTOMETRIC_YCBCR)
        return WriteTiff(path, l, [&](int x, int y, int s) {
            return s < 3 ? YCbCrSample(x, y, s, l.compression == COMPRESSION_JPEG) : 255u;
        });
    WriteTiff(path, l, [&](int x, int y, int s) { return StoredSample(l, MeantAt(l, x, y), s); });
}

// A CMYK layout's twin: the same inks, 8 or 16 bits, contiguous in strips,
// uncompressed, without alpha (FreeImage reads it as such).
void WriteTwin(const std::filesystem::path& path, const Layout& l)
{
    Layout twin;
    twin.photometric = PHOTOMETRIC_SEPARATED;
    twin.bits = l.bits == 16 ? 16 : 8;
    twin.profile = l.profile;
    WriteTiff(path, twin, [&](int x, int y, int s) {
        return MeantAt(l, x, y).v[s] * (l.bits < 8 ? 255u / l.Max() : 1u);
    });
}

// A picture as RGBA of 0 to 1, top row first.
struct Rgbas {
    int width = 0, height = 0;
    std::vector<double> v;
    const double* At(int x, int y) const
    {
        return v.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
};

Rgbas FromImage(const Image& image)
{
    Rgbas out;
    out.width = int(image.Width());
    out.height = int(image.Height());
    for (std::int64_t y = 0; y < image.Height(); ++y)
        for (std::int64_t x = 0; x < image.Width(); ++x)
            for (int c = 0; c < 4; ++c) {
                const unsigned char* p = image.Pixel(x, y);
                if (image.GetBits() == 8) {
                    out.v.push_back(p[c] / 255.0);
                } else if (image.GetBits() == 16) {
                    std::uint16_t s;
                    std::memcpy(&s, p + c * 2, 2);
                    out.v.push_back(s / 65535.0);
                } else {
                    float f;
                    std::memcpy(&f, p + c * 4, 4);
                    out.v.push_back(f);
                }
            }
    return out;
}

// One unit of a picture's samples, the tolerance of a comparison.
double Unit(int bits) { return bits == 8 ? 1.0 / 255 : bits == 16 ? 1.0 / 65535 : 1e-5; }

// A written TIFF as a reader following the standard reads it: its layout
// and its picture, unassociated.
struct Written {
    std::uint16_t photometric = 0, bits = 0, samples = 0;
    std::vector<std::uint16_t> extras;
    Rgbas picture;
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

Written ReadWritten(const std::filesystem::path& path)
{
    Written w;
    const TiffFile file(TIFFOpen(path.c_str(), "r"));
    TIFF* t = file.get();
    if (!t)
        return w;
    std::uint32_t width = 0, height = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, count = 0;
    std::uint16_t* extras = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &w.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &w.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &w.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &extras))
        w.extras.assign(extras, extras + count);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue);
    const int colours = w.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool alpha = !w.extras.empty() && w.extras[0] != EXTRASAMPLE_UNSPECIFIED;
    const bool associated = alpha && w.extras[0] == EXTRASAMPLE_ASSOCALPHA;
    const double max = w.bits >= 32 ? 1.0 : double((1u << w.bits) - 1);
    w.picture.width = int(width);
    w.picture.height = int(height);
    std::vector<std::vector<unsigned char>> lines(w.samples,
                                                  std::vector<unsigned char>(std::size_t(TIFFScanlineSize(t))));
    for (std::uint32_t y = 0; y < height; ++y) {
        const int planes = planar == PLANARCONFIG_SEPARATE ? w.samples : 1;
        for (int p = 0; p < planes; ++p)
            if (TIFFReadScanline(t, lines[std::size_t(p)].data(), y, std::uint16_t(p)) < 0)
                return Written{};
        for (std::uint32_t x = 0; x < width; ++x) {
            auto sample = [&](int s) -> double {
                const int p = planar == PLANARCONFIG_SEPARATE ? s : 0;
                const std::size_t index = planar == PLANARCONFIG_SEPARATE ? x : x * w.samples + std::size_t(s);
                const unsigned char* line = lines[std::size_t(p)].data();
                if (format == SAMPLEFORMAT_IEEEFP) {
                    float f;
                    std::memcpy(&f, line + index * 4, 4);
                    return f;
                }
                if (w.bits == 16) {
                    std::uint16_t v;
                    std::memcpy(&v, line + index * 2, 2);
                    return v;
                }
                if (w.bits == 8)
                    return line[index];
                const std::size_t bit = index * w.bits;
                return (line[bit / 8] >> (8 - w.bits - int(bit % 8))) & ((1 << w.bits) - 1);
            };
            const double a = alpha ? sample(colours) / max : 1.0;
            double rgb[3];
            if (w.photometric == PHOTOMETRIC_PALETTE && red) {
                const std::size_t i = std::size_t(sample(0));
                rgb[0] = (red[i] >> 8) / 255.0, rgb[1] = (green[i] >> 8) / 255.0, rgb[2] = (blue[i] >> 8) / 255.0;
            } else {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = sample(colours == 3 ? c : 0) / max;
                if (w.photometric == PHOTOMETRIC_MINISWHITE)
                    for (double& c : rgb)
                        c = 1.0 - c;
                if (associated)
                    for (double& c : rgb)
                        c = a > 0 ? std::min(1.0, c / a) : 0.0;
            }
            w.picture.v.insert(w.picture.v.end(), {rgb[0], rgb[1], rgb[2], a});
        }
    }
    return w;
}

// libtiff's own RGBA reading of a file (a YCbCr layout's reference).
Rgbas ReadWithLibtiff(const std::filesystem::path& path)
{
    Rgbas out;
    const TiffFile t(TIFFOpen(path.c_str(), "r"));
    std::vector<std::uint32_t> raster(std::size_t(kWidth) * kHeight);
    if (t && TIFFReadRGBAImageOriented(t.get(), kWidth, kHeight, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        out.width = kWidth;
        out.height = kHeight;
        for (std::uint32_t p : raster)
            out.v.insert(out.v.end(),
                         {TIFFGetR(p) / 255.0, TIFFGetG(p) / 255.0, TIFFGetB(p) / 255.0, TIFFGetA(p) / 255.0});
    }
    return out;
}

struct Shown {
    Rgbas picture;
    int bits = 0;
    std::string failure;
};

Shown LoadThroughViewer(const std::filesystem::path& path, bool keepHighBitDepth)
{
    AppTestHost host;
    host.keepHighBitDepth = keepHighBitDepth;
    host.AddFile(path.string());
    Image image(&host);
    Shown out;
    try {
        image.LoadFile(1, 1.0f, true);
        out.picture = FromImage(image);
        out.bits = image.GetBits();
    } catch (const QV::Exception& e) {
        out.failure = e.what();
    }
    return out;
}

// What the header-only read and OK's reading of the whole data give: size
// and depth, or the failure.
std::string HeaderOnly(const std::filesystem::path& path, bool check)
{
    AppTestHost host;
    host.AddFile(path.string());
    Image image(&host);
    try {
        if (check)
            image.CheckFile(2);
        else
            image.LoadFile(1, 1.0f, false);
    } catch (const QV::Exception& e) {
        return e.what();
    }
    return std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ", " +
           std::to_string(image.GetBits()) + " bits";
}

// The largest difference between two pictures' samples, colours counted
// only where `colourWhere` says.
double Difference(const Rgbas& a, const Rgbas& b, const std::function<bool(int x, int y)>& colourWhere,
                  std::string& where)
{
    double worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 4; ++c) {
                if (c < 3 && !colourWhere(x, y))
                    continue;
                const double d = std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
                if (d > worst) {
                    worst = d;
                    where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") sample " + std::to_string(c) +
                            ": " + std::to_string(a.At(x, y)[c]) + " against " + std::to_string(b.At(x, y)[c]);
                }
            }
    return worst;
}

// The CMYK twins loaded, by depth and the levels their inks take.
using Twins = std::map<std::pair<int, bool>, Rgbas>;

// The picture a reader following TIFF shows for the layout.
Rgbas Meaning(const Layout& l, const std::filesystem::path& file, const std::filesystem::path& twin, Twins& twins)
{
    if (l.photometric == PHOTOMETRIC_YCBCR)
        return ReadWithLibtiff(file);
    Rgbas out;
    if (l.profile) {
        const std::pair<int, bool> key{l.bits, l.extra == Extra::Associated};
        if (!twins.count(key)) {
            WriteTwin(twin, l);
            twins[key] = LoadThroughViewer(twin, true).picture;
        }
        out = twins[key];
    } else {
        out.width = kWidth;
        out.height = kHeight;
        out.v.resize(std::size_t(kWidth) * kHeight * 4);
    }
    const double max = double(l.Max());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Meant m = MeantAt(l, x, y);
            double* p = out.v.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            if (!l.profile) {
                const Rgb rgb = ColourOf(l, m);
                p[0] = rgb.r, p[1] = rgb.g, p[2] = rgb.b;
            }
            p[3] = !l.Alpha() ? 1.0 : l.isFloat ? m.falpha : m.alpha / max;
        }
    return out;
}

// The viewer, OK's check and the header-only read all refuse the file,
// naming its layout: "it is " + `refusal` + ", which ...".
void ExpectRefused(const std::filesystem::path& file, const std::string& refusal)
{
    const std::string says = "The picture \"" + file.string() + "\" could not be loaded: it is " + refusal +
                             ", which this program does not read.";
    EXPECT_EQ(LoadThroughViewer(file, true).failure, says);
    EXPECT_EQ(CheckSays(file), says);
    EXPECT_EQ(HeaderOnly(file, false), says);
}

void CheckLayout(const Layout& l, const std::filesystem::path& folder, Twins& twins)
{
    SCOPED_TRACE(l.Name());
    const auto file = folder / "layout.tif";
    WriteLayout(file, l);
    const std::string refusal = Refusal(l);
    if (!refusal.empty()) {
        // From the tags alone: the data behind them (libtiff writes them
        // before the directory) are not decoded.
        std::string bytes = ReadAll(file);
        bytes.replace(8, 16, 16, '\xFF');
        WriteAll(file, bytes);
        ExpectRefused(file, refusal);
        return;
    }
    const Shown shown = LoadThroughViewer(file, true);
    const std::string checked = CheckSays(file);
    ASSERT_EQ(shown.failure, "");
    EXPECT_EQ(checked, "");
    EXPECT_TRUE(SamePictureUnderTwoHeapFillings(file));
    // The header-only read and OK's check see the picture the viewer loads.
    const std::string header = std::to_string(kWidth) + " x " + std::to_string(kHeight) + ", " +
                               std::to_string(shown.bits) + " bits";
    EXPECT_EQ(HeaderOnly(file, false), header);
    EXPECT_EQ(HeaderOnly(file, true), header);

    const Rgbas meant = Meaning(l, file, folder / "twin.tif", twins);
    ASSERT_EQ(meant.v.size(), shown.picture.v.size());
    // Colours under full transparency are not held by premultiplied samples.
    auto visible = [&](int x, int y) { return !(l.extra == Extra::Associated && meant.At(x, y)[3] == 0.0); };
    const int fileBits = l.isFloat ? 32 : l.bits == 16 ? 16 : 8;
    // Little CMS converts Lab to within its interpolation's rounding.
    const double tolerance =
        l.photometric == PHOTOMETRIC_YCBCR || l.Lab() ? 2.01 / 255 : 1.01 * Unit(fileBits);
    std::string where;
    EXPECT_LE(Difference(shown.picture, meant, visible, where), tolerance) << where;

    // Written back over a copy as the program renders (8 bits a sample),
    // it reads as what was shown, in its own layout where the saver keeps it.
    const auto copy = folder / "copy.tif";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    AppTestHost host;
    host.keepHighBitDepth = false;
    host.AddFile(copy.string());
    Image image(&host);
    image.LoadFile(1, 1.0f, true);
    const Rgbas before = FromImage(image);
    image.SaveFile();
    const Written written = ReadWritten(copy);
    ASSERT_EQ(written.picture.v.size(), before.v.size());
    EXPECT_LE(Difference(written.picture, before, [](int, int) { return true; }, where), 1.01 / 255) << where;
    const std::uint16_t photometric = l.Grey() ? written.photometric == PHOTOMETRIC_MINISWHITE
                                                     ? PHOTOMETRIC_MINISWHITE
                                                     : PHOTOMETRIC_MINISBLACK
                                      : l.photometric == PHOTOMETRIC_PALETTE && !l.Alpha() ? PHOTOMETRIC_PALETTE
                                                                                           : PHOTOMETRIC_RGB;
    EXPECT_EQ(written.photometric, photometric);
    const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    EXPECT_EQ(written.samples, colours + (l.Alpha() ? 1 : 0));
    if (l.Alpha())
        EXPECT_TRUE(written.extras.size() == 1 && written.extras[0] != EXTRASAMPLE_UNSPECIFIED);
    else
        EXPECT_TRUE(written.extras.empty());
}

// Tiles of sizes TIFF does not ask for (multiples of 16) but libtiff reads,
// 1 to 16 bits, grey, grey + alpha, palettes and RGB, interleaved or in
// separate planes, CIELab of 8 and 16 bits with and without alpha, and
// YCbCr; tiles of 16 x 16 beside them. FreeImage wrote
// past its buffers on 1- and 4-bit tiles 1 or 3 pixels wide, and the
// reader here took the padding bits ending a tile's rows below 8 bits for
// pixels.
std::vector<Layout> OddTiles()
{
    const std::pair<int, int> sizes[] = {{1, 16}, {3, 16}, {5, 16}, {16, 16}, {17, 16}, {16, 3}, {3, 5}};
    std::vector<Layout> rows;
    for (const auto& [width, height] : sizes) {
        Layout l;
        l.tiled = true;
        l.tileWidth = width;
        l.tileHeight = height;
        for (int bits : {1, 2, 4, 8, 16})
            for (bool separate : {false, true}) {
                l.bits = bits;
                l.separate = separate;
                for (std::uint16_t photometric :
                     {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE, PHOTOMETRIC_RGB, PHOTOMETRIC_CIELAB})
                    for (Extra extra : {Extra::None, Extra::Unassociated}) {
                        if ((photometric == PHOTOMETRIC_PALETTE && (bits == 16 || extra != Extra::None)) ||
                            (photometric == PHOTOMETRIC_RGB && extra != Extra::None) ||
                            (photometric == PHOTOMETRIC_CIELAB && bits < 8))
                            continue;
                        l.photometric = photometric;
                        l.extra = extra;
                        rows.push_back(l);
                    }
            }
        Layout ycbcr;
        ycbcr.photometric = PHOTOMETRIC_YCBCR;
        ycbcr.tiled = true;
        ycbcr.tileWidth = width;
        ycbcr.tileHeight = height;
        rows.push_back(ycbcr);
    }
    return rows;
}

// One test a photometric, which the test command runs side by side; the
// sanitizer runs take every 37th row of each.
void CheckTable(const std::vector<Layout>& rows, std::size_t step = kSanitized ? 37 : 1)
{
    // In memory where there is such a folder: the saver flushes every file
    // it writes to the disk, and the table writes thousands.
    std::error_code ec;
    const bool shared = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    TempFolder folder(shared ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    Twins twins;
    for (std::size_t i = 0; i < rows.size(); i += step)
        CheckLayout(rows[i], folder.Path(), twins);
}

}  // namespace

TEST(TiffLayouts, MinIsBlackGreyIsReadAsWrittenAndComesBack) { CheckTable(Table(PHOTOMETRIC_MINISBLACK)); }

TEST(TiffLayouts, MinIsWhiteGreyIsReadAsWrittenAndComesBackOrIsRefusedNamingIt)
{
    CheckTable(Table(PHOTOMETRIC_MINISWHITE));
}

TEST(TiffLayouts, RgbIsReadAsWrittenAndComesBack) { CheckTable(Table(PHOTOMETRIC_RGB)); }

TEST(TiffLayouts, PaletteIsReadAsWrittenAndComesBackOrIsRefusedNamingIt) { CheckTable(Table(PHOTOMETRIC_PALETTE)); }

TEST(TiffLayouts, CmykIsReadAsItsStripTwinAndComesBackAsRgb) { CheckTable(Table(PHOTOMETRIC_SEPARATED)); }

TEST(TiffLayouts, YCbCrIsReadAsLibtiffReadsIt) { CheckTable(Table(PHOTOMETRIC_YCBCR)); }

TEST(TiffLayouts, CieLabIsReadInTheWorkingProfileAndComesBackAsRgbOrIsRefusedNamingIt)
{
    CheckTable(Table(PHOTOMETRIC_CIELAB));
}

TEST(TiffLayouts, IccLabIsReadInTheWorkingProfileAndComesBackAsRgbOrIsRefusedNamingIt)
{
    CheckTable(Table(PHOTOMETRIC_ICCLAB));
}

TEST(TiffLayouts, EveryOtherPhotometricIsRefusedAtOnceNamingIt) { CheckTable(OtherPhotometrics(), 1); }

// Log-coded luminance (and chromaticity) as libtiff codes it with SGILog
// from floating-point Y or XYZ, beyond white too: read as libtiff's RGBA
// reader (and ImageMagick) read it, and written back as 8-bit RGB reading
// the same.
TEST(TiffLayouts, LogLuminanceCodedWithSgiLogIsReadAsLibtiffReadsIt)
{
    TempFolder folder;
    for (std::uint16_t photometric : {std::uint16_t(PHOTOMETRIC_LOGL), std::uint16_t(PHOTOMETRIC_LOGLUV)}) {
        SCOPED_TRACE(photometric);
        const auto file = folder.Path() / "log.tif";
        const int samples = photometric == PHOTOMETRIC_LOGL ? 1 : 3;
        {
            const TiffFile t(TIFFOpen(file.c_str(), "w"));
            ASSERT_TRUE(t);
            TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
            TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
            TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
            TIFFSetField(t.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
            TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 32);
            TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
            TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(kRowsPerStrip));
            std::vector<float> row(std::size_t(kWidth * samples));
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < samples; ++c)
                        row[std::size_t(x * samples + c)] = float(Scatter(x, y, c) % 1200) / 1000.0f;
                ASSERT_GE(TIFFWriteScanline(t.get(), row.data(), std::uint32_t(y), 0), 0);
            }
        }
        const Shown shown = LoadThroughViewer(file, true);
        ASSERT_EQ(shown.failure, "");
        EXPECT_EQ(CheckSays(file), "");
        const Rgbas meant = ReadWithLibtiff(file);
        ASSERT_EQ(meant.v.size(), shown.picture.v.size());
        std::string where;
        EXPECT_EQ(Difference(shown.picture, meant, [](int, int) { return true; }, where), 0.0) << where;

        AppTestHost host;
        host.AddFile(file.string());
        Image image(&host);
        image.LoadFile(1, 1.0f, true);
        image.SaveFile();
        const Written written = ReadWritten(file);
        EXPECT_EQ(written.photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(written.bits, 8);
        ASSERT_EQ(written.picture.v.size(), meant.v.size());
        EXPECT_EQ(Difference(written.picture, meant, [](int, int) { return true; }, where), 0.0) << where;
    }
}

// FreeImage aborted the program on some of these.
TEST(TiffLayouts, GreyWithoutPhotometricIsReadAsMinIsWhite) { CheckTable(WithoutPhotometric(), 1); }

TEST(TiffLayouts, OtherSampleTypesAndInksAreRefusedAtOnceNamingThem) { CheckTable(RefusedSampleTypes(), 1); }

// FreeImage wrote past its buffers on some of these: whole under the
// sanitizers too.
TEST(TiffLayouts, TilesOfAnySizeAreReadAsWrittenAndComeBack) { CheckTable(OddTiles(), 1); }

// SamplesPerPixel edited below the colours of the photometric in files
// libtiff wrote, in tiles and strips: FreeImage wrote past its buffers on
// them and ended the program.
TEST(TiffLayouts, FewerSamplesThanColoursAreRefusedAtOnceNamingThem)
{
    TempFolder folder;
    auto layout = [](std::uint16_t photometric, Extra extra, bool tiled) {
        Layout l;
        l.photometric = photometric;
        l.extra = extra;
        l.tiled = tiled;
        return l;
    };
    const struct {
        Layout layout;
        int samples;
        const char* refusal;
    } cases[] = {
        {layout(PHOTOMETRIC_RGB, Extra::None, true), 2, "an RGB TIFF of 2 samples a pixel"},
        {layout(PHOTOMETRIC_RGB, Extra::None, false), 2, "an RGB TIFF of 2 samples a pixel"},
        {layout(PHOTOMETRIC_RGB, Extra::Unassociated, true), 2, "an RGB TIFF of 2 samples a pixel"},
        {layout(PHOTOMETRIC_RGB, Extra::None, true), 1, "an RGB TIFF of 1 sample a pixel"},
        {layout(PHOTOMETRIC_SEPARATED, Extra::None, true), 3, "a CMYK TIFF of 3 samples a pixel"},
        {layout(PHOTOMETRIC_SEPARATED, Extra::None, false), 2, "a CMYK TIFF of 2 samples a pixel"},
        {layout(PHOTOMETRIC_YCBCR, Extra::None, true), 2, "a YCbCr TIFF of 2 samples a pixel"},
        {layout(PHOTOMETRIC_CIELAB, Extra::None, false), 2, "a CIELab TIFF of 2 samples a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.Name() + ", " + std::to_string(c.samples) + " samples");
        const auto file = folder.Path() / "fewer.tif";
        WriteLayout(file, c.layout);
        std::string bytes = ReadAll(file);
        const std::size_t at = TiffFieldAt(bytes, TIFFTAG_SAMPLESPERPIXEL);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 2, Le(std::uint64_t(c.samples), 2));
        WriteAll(file, bytes);
        ExpectRefused(file, c.refusal);
    }
}
