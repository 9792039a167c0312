// Writes the loader fuzz target's seeds into the folder named: a small
// picture (the file tests' 24 x 16 fixture) in every format and layout the
// loader reads, made by FreeImage, libjpeg, libpng and libtiff or byte by
// byte with the file tests' own fixture makers. The same files on every
// run, so that a run of fixed length and seed gives the same answer.
//
//   loader_seeds FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "DamagedFiles.h"
#include "FileFixtures.h"
#include "NoteFixtures.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/PsdChannels.h"
#include "host/files/PsdSections.h"

using QV::Host::Files::Bitmap;
using namespace ZintraTest;
namespace fs = std::filesystem;

namespace {

fs::path folder;

fs::path At(const std::string& name) { return folder / name; }

void Save(const std::string& name, FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    SaveBitmap(bitmap, format, At(name), flags);
}

Bitmap Rgb() { return MakeFixture(FIT_BITMAP, 24); }
Bitmap Rgba() { return MakeFixture(FIT_BITMAP, 32); }
Bitmap Palette(unsigned bpp = 8)
{
    Bitmap rgb = Rgb();
    Bitmap palette(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, bpp == 8 ? 256 : 1 << bpp));
    return bpp == 8 ? std::move(palette) : Bitmap(FreeImage_ConvertTo4Bits(palette.get()));
}
Bitmap Grey()
{
    Bitmap rgb = Rgb();
    return Bitmap(FreeImage_ConvertToGreyscale(rgb.get()));
}
Bitmap Bilevel()
{
    Bitmap rgb = Rgb();
    return Bitmap(FreeImage_Threshold(rgb.get(), 128));
}

std::uint64_t LeAt(const std::string& b, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

std::string Made(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    const fs::path scratch = At("scratch");
    SaveBitmap(bitmap, format, scratch, flags);
    std::string bytes = ReadAll(scratch);
    fs::remove(scratch);
    return bytes;
}

// ---- Bitmaps ----

// A 40-byte-header bitmap FreeImage wrote with its masks after the header
// (compression 3), given other masks.
std::string WithMasks(std::string fields, const std::vector<std::uint32_t>& masks)
{
    std::string table;
    for (const std::uint32_t m : masks)
        table += Le(m, 4);
    fields.replace(54, 12, table);
    const std::uint64_t grown = table.size() - 12;
    fields.replace(10, 4, Le(LeAt(fields, 10, 4) + grown, 4));
    fields.replace(30, 4, Le(masks.size() == 4 ? 6 : 3, 4));
    fields.replace(2, 4, Le(fields.size(), 4));
    return fields;
}

// A plain 32-bit bitmap as bit fields behind the 40-byte header.
std::string AsBitFields(const std::string& plain, const std::vector<std::uint32_t>& masks)
{
    std::string table;
    for (const std::uint32_t m : masks)
        table += Le(m, 4);
    std::string fields = plain.substr(0, 54) + table + plain.substr(54);
    fields.replace(30, 4, Le(masks.size() == 4 ? 6 : 3, 4));
    fields.replace(10, 4, Le(LeAt(plain, 10, 4) + table.size(), 4));
    fields.replace(2, 4, Le(fields.size(), 4));
    return fields;
}

// The same pixels behind a header of `infoSize` bytes (108: V4, 124: V5)
// with its masks inside, sRGB.
std::string WithNewerHeader(const std::string& older, std::uint32_t infoSize, std::uint32_t alphaMask)
{
    const bool bitFields = LeAt(older, 30, 4) == 3;
    const std::size_t rest = 54 + (bitFields ? 12 : 0);
    std::string info = older.substr(14, 40);
    info.replace(0, 4, Le(infoSize, 4));
    info += bitFields ? older.substr(54, 12) : std::string(12, '\0');
    info += Le(alphaMask, 4) + Le(0x73524742, 4);  // "sRGB"
    info.resize(infoSize, '\0');
    const std::string data = older.substr(LeAt(older, 10, 4));
    std::string file = "BM" + Le(0, 4) + Le(0, 4) + Le(14 + infoSize + (LeAt(older, 10, 4) - rest), 4) + info +
                       older.substr(rest, LeAt(older, 10, 4) - rest) + data;
    file.replace(2, 4, Le(file.size(), 4));
    return file;
}

// An OS/2 bitmap (12-byte header) of 24 bits, bottom row first.
std::string Os2Bitmap()
{
    const std::uint64_t stride = (kFixtureWidth * 3 + 3) / 4 * 4;
    std::string data;
    for (int y = kFixtureHeight - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            row += std::string{char(p.b >> 8), char(p.g >> 8), char(p.r >> 8)};
        }
        row.resize(stride, '\0');
        data += row;
    }
    const std::string info = Le(12, 4) + Le(kFixtureWidth, 2) + Le(kFixtureHeight, 2) + Le(1, 2) + Le(24, 2);
    return "BM" + Le(26 + data.size(), 4) + Le(0, 4) + Le(26, 4) + info + data;
}

// The same bitmap stored top row first (a negative height).
std::string TopDown(const std::string& bottomUp)
{
    const std::uint64_t offset = LeAt(bottomUp, 10, 4), rows = LeAt(bottomUp, 22, 4);
    const std::uint64_t stride = (bottomUp.size() - offset) / rows;
    std::string file = bottomUp.substr(0, offset);
    for (std::uint64_t r = rows; r-- > 0;)
        file += bottomUp.substr(offset + r * stride, stride);
    file.replace(22, 4, Le(std::uint32_t(-std::int32_t(rows)), 4));
    return file;
}

void Bitmaps()
{
    Save("bmp-24.bmp", Rgb().get(), FIF_BMP);
    Save("bmp-32.bmp", Rgba().get(), FIF_BMP);
    Save("bmp-palette-8.bmp", Palette(8).get(), FIF_BMP);
    Save("bmp-palette-4.bmp", Palette(4).get(), FIF_BMP);
    Save("bmp-bilevel.bmp", Bilevel().get(), FIF_BMP);
    Save("bmp-rle8-freeimage.bmp", Palette(8).get(), FIF_BMP, BMP_SAVE_RLE);
    WriteAll(At("bmp-rle8.bmp"), MakeRunLengthBmp(8).bytes);
    WriteAll(At("bmp-rle4.bmp"), MakeRunLengthBmp(4).bytes);
    const std::string plain24 = ReadAll(At("bmp-24.bmp"));
    WriteAll(At("bmp-os2.bmp"), Os2Bitmap());
    WriteAll(At("bmp-top-down.bmp"), TopDown(plain24));
    Bitmap rgb = Rgb();
    Bitmap rgb555(FreeImage_ConvertTo16Bits555(rgb.get()));
    Save("bmp-16-555.bmp", rgb555.get(), FIF_BMP);
    Bitmap rgb565(FreeImage_ConvertTo16Bits565(rgb.get()));
    const std::string fields565 = Made(rgb565.get(), FIF_BMP);
    WriteAll(At("bmp-fields-16-565.bmp"), fields565);
    WriteAll(At("bmp-fields-16-444.bmp"), WithMasks(fields565, {0xF00, 0xF0, 0xF}));
    WriteAll(At("bmp-fields-16-1555-alpha.bmp"), WithMasks(fields565, {0x7C00, 0x3E0, 0x1F, 0x8000}));
    const std::string plain32 = ReadAll(At("bmp-32.bmp"));
    WriteAll(At("bmp-fields-32.bmp"), AsBitFields(plain32, {0xFF0000, 0xFF00, 0xFF}));
    WriteAll(At("bmp-fields-32-10bit.bmp"), AsBitFields(plain32, {0x3FF00000, 0xFFC00, 0x3FF}));
    WriteAll(At("bmp-alpha-fields.bmp"), AsBitFields(plain32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
    WriteAll(At("bmp-v4-fields-16.bmp"), WithNewerHeader(fields565, 108, 0));
    WriteAll(At("bmp-v5-32-alpha.bmp"), WithNewerHeader(AsBitFields(plain32, {0xFF0000, 0xFF00, 0xFF}), 124,
                                                        0xFF000000));
    WriteAll(At("bmp-v5-24.bmp"), WithNewerHeader(plain24, 124, 0));
}

// ---- Colour profiles ----

// A profile's bytes as Little CMS writes them, its date of making cleared
// so that the seeds are the same on every run; closes it.
std::vector<unsigned char> ProfileBytes(cmsHPROFILE profile)
{
    // Through a file: Little CMS 2.14 gives no size in memory for a
    // profile it was asked to make.
    const fs::path scratch = At("scratch.icc");
    const bool saved = cmsSaveProfileToFile(profile, scratch.c_str());
    cmsCloseProfile(profile);
    const std::string file = ReadAll(scratch);
    fs::remove(scratch);
    if (!saved || file.size() < 128)
        throw std::runtime_error("cannot make a colour profile");
    std::vector<unsigned char> bytes(file.begin(), file.end());
    std::fill(bytes.begin() + 24, bytes.begin() + 36, 0);
    return bytes;
}

std::vector<unsigned char> SrgbProfile() { return ProfileBytes(cmsCreate_sRGBProfile()); }

// A CMYK output profile of a few hundred bytes (ink to Lab through a grid
// of two points a side), where real ones take hundreds of kilobytes: what
// makes the loader convert CMYK samples through their profile.
std::vector<unsigned char> CmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsUInt16Number grid[16 * 3];
    for (int corner = 0; corner < 16; ++corner) {
        const double c = corner >> 3 & 1, m = corner >> 2 & 1, y = corner >> 1 & 1, k = corner & 1;
        const cmsCIELab lab{100.0 * (1 - k) * (1 - 0.5 * c) * (1 - 0.5 * m) * (1 - 0.2 * y), 40 * m - 30 * c,
                            60 * y - 20 * c};
        cmsFloat2LabEncoded(grid + 3 * corner, &lab);
    }
    // The grid between straight curves, as the tag's form asks.
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[4] = {straight, straight, straight, straight};
    cmsPipeline* inkToLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(inkToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, curves));
    cmsPipelineInsertStage(inkToLab, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, grid));
    cmsPipelineInsertStage(inkToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsWriteTag(profile, cmsSigAToB0Tag, inkToLab);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(inkToLab);
    cmsFreeToneCurve(straight);
    return ProfileBytes(profile);
}

// A JPEG in memory with `profile` in an APP2 segment after its start.
std::string WithJpegProfile(const std::string& jpeg, const std::vector<unsigned char>& profile)
{
    const std::string data = std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(profile.begin(), profile.end());
    return jpeg.substr(0, 2) + "\xFF\xE2" + Be(data.size() + 2, 2) + data + jpeg.substr(2);
}

// ---- Photoshop ----

// A Photoshop file of the fixture's size (version 1, PSD, or 2, PSB):
// raw planes of `depth` bits after the layer and mask section given.
std::string PsdFile(int version, int mode, int depth, const std::vector<std::string>& planes,
                    const std::string& layers)
{
    std::string psd = "8BPS" + Be(std::uint64_t(version), 2) + std::string(6, '\0') + Be(planes.size(), 2) +
                      Be(kFixtureHeight, 4) + Be(kFixtureWidth, 4) + Be(std::uint64_t(depth), 2) +
                      Be(std::uint64_t(mode), 2);
    psd += Be(0, 4) + Be(0, 4) + Be(layers.size(), version == 2 ? 8 : 4) + layers + Be(0, 2);
    for (const std::string& plane : planes)
        psd += plane;
    return psd;
}

// A plane of the fixture's size, `depth` bits a sample, from `sample`.
std::string Plane(int depth, const std::function<int(int, int)>& sample)
{
    std::string plane;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
            plane += depth == 16 ? Be(std::uint64_t(sample(x, y)) * 257, 2) : std::string(1, char(sample(x, y)));
    return plane;
}

// The layer information of one layer of the whole picture holding the
// colour planes and the transparency (channel -1), raw, with the layer
// count -1 that marks the merged picture's first extra channel as its
// transparency; the channels' lengths are 8 bytes long in a PSB.
std::string LayerInfo(int version, const std::vector<std::string>& colours, const std::string& transparency)
{
    const int lengthBytes = version == 2 ? 8 : 4;
    std::string info = Be(0xFFFF, 2) + Be(0, 4) + Be(0, 4) + Be(kFixtureHeight, 4) + Be(kFixtureWidth, 4);
    info += Be(colours.size() + 1, 2);
    for (std::size_t c = 0; c <= colours.size(); ++c)
        info += Be(c == 0 ? 0xFFFF : c - 1, 2) + Be(2 + transparency.size(), lengthBytes);
    info += "8BIMnorm" + std::string{char(0xFF), 0, 1, 0} + Be(12, 4) + Be(0, 4) + Be(0, 4) +
            std::string("\x02L1", 3) + '\0';
    info += Be(0, 2) + transparency;
    for (const std::string& plane : colours)
        info += Be(0, 2) + plane;
    if (info.size() % 2)
        info += '\0';
    return info;
}

// The layer and mask section's data with that layer in the layer
// information, or, as Photoshop keeps a deep document's layers, the layer
// information empty and the layer in a tagged block (`key`, "Lr16" or
// "Lr32") after the global layer mask information.
std::string Layers(int version, const std::vector<std::string>& colours, const std::string& transparency,
                   const char* key = nullptr)
{
    const int lengthBytes = version == 2 ? 8 : 4;
    const std::string info = LayerInfo(version, colours, transparency);
    if (!key)
        return Be(info.size(), lengthBytes) + info + Be(0, 4);
    return Be(0, lengthBytes) + Be(0, 4) + "8BIM" + key + Be(info.size(), lengthBytes) + info;
}

// Saved selections appended to a Photoshop file in memory.
std::string WithSelections(std::string psd, int count)
{
    std::vector<QV::Host::Files::PsdPlane> planes;
    for (int s = 0; s < count; ++s) {
        QV::Host::Files::PsdPlane plane;
        plane.width = kFixtureWidth, plane.height = kFixtureHeight, plane.depth = 8;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x)
                plane.samples.push_back(std::uint32_t((x * 9 + y * 21 + s * 80) & 255));
        planes.push_back(plane);
    }
    if (!QV::Host::Files::AppendPsdChannels(planes, psd))
        throw std::runtime_error("cannot append selections");
    return psd;
}

std::string WithTransparencyLayer(std::string psd)
{
    if (!QV::Host::Files::AddTransparencyLayer(psd))
        throw std::runtime_error("cannot add a transparency layer");
    return psd;
}

void Photoshop()
{
    const std::vector<unsigned char> none;
    WritePsd(At("psd-grey.psd"), PsdMode::Greyscale, none);
    WritePsd(At("psd-grey-transparency.psd"), PsdMode::Greyscale, none, PsdExtra::Transparency);
    WritePsd(At("psd-grey-selection.psd"), PsdMode::Greyscale, none, PsdExtra::Selection);
    WritePsd(At("psd-indexed.psd"), PsdMode::Indexed, none);
    WritePsd(At("psd-bitmap.psd"), PsdMode::Bitmap, none);
    WritePsd(At("psd-cmyk.psd"), PsdMode::Cmyk, none);
    WritePsd(At("psd-cmyk-selection.psd"), PsdMode::Cmyk, none, PsdExtra::Selection);
    WritePsd(At("psd-cmyk-transparency.psd"), PsdMode::Cmyk, none, PsdExtra::Transparency);
    WritePsd(At("psd-cmyk-profile-transparency.psd"), PsdMode::Cmyk, CmykProfile(), PsdExtra::Transparency);
    // FreeImage's own, run-length rows: RGB, RGBA as a selection, RGBA with
    // the layer that makes it transparency, and saved selections after it.
    const std::string rgb = Made(Rgb().get(), FIF_PSD), rgba = Made(Rgba().get(), FIF_PSD);
    WriteAll(At("psd-rgb-rle.psd"), rgb);
    WriteAll(At("psd-rgba-selection.psd"), rgba);
    WriteAll(At("psd-rgba-layer.psd"), WithTransparencyLayer(rgba));
    WriteAll(At("psd-rgb-selections.psd"), WithSelections(rgb, 2));
    WriteAll(At("psd-rgba-layer-selection.psd"), WithSelections(WithTransparencyLayer(rgba), 1));
    Save("psd-rgb16.psd", MakeFixture(FIT_RGB16, 48).get(), FIF_PSD);
    const std::string psb = Made(Rgb().get(), FIF_PSD, PSD_PSB), psbAlpha = Made(Rgba().get(), FIF_PSD, PSD_PSB);
    WriteAll(At("psb-rgb-rle.psb"), psb);
    WriteAll(At("psb-rgba-layer.psb"), WithTransparencyLayer(psbAlpha));
    WriteAll(At("psb-rgb-selections.psb"), WithSelections(psb, 2));
    Save("psb-rgba16.psb", MakeFixture(FIT_RGBA16, 64).get(), FIF_PSD, PSD_PSB);
    // Raw planes with the layer written by hand, in the layer information
    // or, 16 bits deep, in an "Lr16" block; PSD and PSB.
    for (const int depth : {8, 16}) {
        std::vector<std::string> colours;
        for (int c = 0; c < 3; ++c)
            colours.push_back(Plane(depth, [c](int x, int y) { return (x * (5 + c) + y * (3 + 2 * c)) & 255; }));
        const std::string alpha = Plane(depth, PsdAlpha);
        std::vector<std::string> planes = colours;
        planes.push_back(alpha);
        for (const int version : {1, 2}) {
            const std::string name = std::string(version == 2 ? "psb" : "psd") + "-rgb" + std::to_string(depth);
            const std::string extension = version == 2 ? ".psb" : ".psd";
            WriteAll(At(name + "-layer" + extension), PsdFile(version, 3, depth, planes, Layers(version, colours, alpha)));
            if (depth == 16)
                WriteAll(At(name + "-lr16" + extension),
                         PsdFile(version, 3, depth, planes, Layers(version, colours, alpha, "Lr16")));
        }
    }
}

// ---- JPEG ----

void Jpegs()
{
    WriteJpeg(At("jpeg-420.jpg"), JpegFixture{});
    WriteJpegSampled(At("jpeg-444.jpg"), {1, 1, 1}, {1, 1, 1});
    WriteJpegSampled(At("jpeg-422.jpg"), {2, 1, 1}, {1, 1, 1});
    WriteJpegSampled(At("jpeg-440.jpg"), {1, 1, 1}, {2, 1, 1});
    JpegFixture progressive;
    progressive.progressive = true;
    progressive.comments = {"first comment", std::string("binary\0\xFF\xD9 bytes", 15)};
    WriteJpeg(At("jpeg-progressive-comments.jpg"), progressive);
    JpegFixture perComponent;
    perComponent.horizontal[0] = perComponent.vertical[0] = 3;
    perComponent.scanPerComponent = true;
    WriteJpeg(At("jpeg-3x3-scan-per-component.jpg"), perComponent);
    perComponent.progressive = true;
    perComponent.horizontal[0] = perComponent.vertical[0] = 2;
    WriteJpeg(At("jpeg-progressive-scan-per-component.jpg"), perComponent);
    Save("jpeg-grey.jpg", Grey().get(), FIF_JPEG);
    Save("jpeg-freeimage-progressive.jpg", Rgb().get(), FIF_JPEG, JPEG_PROGRESSIVE | JPEG_QUALITYNORMAL);
    JpegFixture cmyk;
    cmyk.cmyk = true;
    WriteJpeg(At("jpeg-cmyk.jpg"), cmyk);
    WriteAll(At("jpeg-cmyk-profile.jpg"), WithJpegProfile(ReadAll(At("jpeg-cmyk.jpg")), CmykProfile()));
    WriteAll(At("jpeg-profile.jpg"), WithJpegProfile(ReadAll(At("jpeg-420.jpg")), SrgbProfile()));
    // Two components of no colour space, which the loader refuses.
    JpegFixture twoComponents;
    twoComponents.unknownComponents = 2;
    WriteJpeg(At("jpeg-two-components.jpg"), twoComponents);
}

// ---- EXIF maker notes ----

// A camera maker's note as cameras write it: the header FreeImage's EXIF
// reader tells the maker by (none for some, which it tells by the Make),
// then a directory of three entries (two numbers, a text stored after the
// directory). `base`: where the text's offset counts from, the block's own
// TIFF header (0), the note's start (1, Fujifilm) or a TIFF header of the
// note's own after its signature (2, Nikon's third form).
struct MakerNote {
    const char* name;
    const char* make;
    std::string header;
    bool bigEndian;
    int base;
};

const MakerNote kMakerNotes[] = {
    {"canon", "Canon", "", false, 0},
    {"nikon-type1", "NIKON", std::string("Nikon\0\x01\0", 8), false, 0},
    {"nikon-type3", "NIKON CORPORATION", std::string("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18), true, 2},
    {"olympus", "OLYMPUS IMAGING CORP.", std::string("OLYMP\0\x01\0", 8), false, 0},
    {"fujifilm", "FUJIFILM", std::string("FUJIFILM\x0C\0\0\0", 12), false, 1},
    {"sony", "SONY", std::string("SONY DSC \0\0\0", 12), false, 0},
    {"panasonic", "Panasonic", std::string("Panasonic\0\0\0", 12), false, 0},
    {"pentax", "PENTAX Corporation", std::string("AOC\0MM", 6), true, 0},
    {"casio", "CASIO COMPUTER CO.,LTD.", std::string("QVC\0\0\0", 6), true, 0},
};

// An EXIF block (the TIFF structure, no signature) holding `note`: IFD0 with
// the Make and the EXIF directory's pointer, the EXIF directory with its
// version and the maker note, then the Make's text and the note.
std::string ExifWithMakerNote(const MakerNote& note)
{
    const auto num = [&](std::uint64_t v, int n) { return note.bigEndian ? Be(v, n) : Le(v, n); };
    const auto entry = [&](std::uint64_t tag, std::uint64_t type, std::uint64_t count, const std::string& value) {
        return num(tag, 2) + num(type, 2) + num(count, 4) + value + std::string(4 - value.size(), '\0');
    };
    std::string make = note.make;
    make.resize(make.size() + 1 + (make.size() + 1) % 2, '\0');
    const std::uint64_t ifd0 = 8, exif = ifd0 + 2 + 2 * 12 + 4, makeAt = exif + 2 + 2 * 12 + 4;
    const std::uint64_t noteAt = makeAt + make.size();
    // The note's directory and its text, offsets counted from its base.
    const std::uint64_t directory = note.header.size();
    const std::uint64_t textAt = directory + 2 + 3 * 12 + 4;
    const std::uint64_t base = note.base == 0 ? noteAt : note.base == 1 ? 0 : 10;
    const std::string text("Zintra\0\0", 8);
    const std::string body = num(3, 2) + entry(1, 3, 1, num(1, 2)) + entry(2, 4, 1, num(0x100, 4)) +
                             entry(3, 2, text.size(), num(base + textAt - (note.base == 2 ? 10 : 0), 4)) + num(0, 4) +
                             text;
    const std::string makerNote = note.header + body;
    return std::string(note.bigEndian ? "MM\0*" : "II*\0", 4) + num(ifd0, 4) + num(2, 2) +
           entry(0x10F, 2, std::string(note.make).size() + 1, num(makeAt, 4)) + entry(0x8769, 4, 1, num(exif, 4)) +
           num(0, 4) + num(2, 2) + entry(0x9000, 7, 4, "0230") +
           entry(0x927C, 7, makerNote.size(), num(noteAt, 4)) + num(0, 4) + make + makerNote;
}

// A WebP of the fixture (FreeImage's writer) in an extended container
// holding `exif` as its EXIF chunk.
std::string WebpWithExif(const std::string& exif)
{
    const std::string plain = Made(Rgb().get(), FIF_WEBP);
    const std::string padded = exif + std::string(exif.size() % 2, '\0');
    const std::string body = "WEBPVP8X" + Le(10, 4) + std::string(1, '\x08') + std::string(3, '\0') +
                             Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) + plain.substr(12) + "EXIF" +
                             Le(exif.size(), 4) + padded;
    return "RIFF" + Le(body.size(), 4) + body;
}

// An animated WebP of the fixture: its lossy bitstream (with its alpha) as
// the first frame and its lossless one as the second, on a canvas of its
// size.
std::string AnimatedWebp()
{
    // The chunks after the RIFF header and VP8X: ALPH and VP8, or VP8L.
    const auto frame = [](const std::string& still) {
        const std::size_t at = still.compare(12, 4, "VP8X") == 0 ? 12 + 8 + 10 : 12;
        const std::string data = Le(0, 3) + Le(0, 3) + Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) +
                                 Le(100, 3) + std::string(1, '\0') + still.substr(at);
        return "ANMF" + Le(data.size(), 4) + data + std::string(data.size() % 2, '\0');
    };
    const std::string body = "WEBPVP8X" + Le(10, 4) + std::string(1, '\x12') + std::string(3, '\0') +
                             Le(kFixtureWidth - 1, 3) + Le(kFixtureHeight - 1, 3) + "ANIM" + Le(6, 4) + Le(0, 4) +
                             Le(0, 2) + frame(Made(Rgba().get(), FIF_WEBP)) +
                             frame(Made(Rgba().get(), FIF_WEBP, WEBP_LOSSLESS));
    return "RIFF" + Le(body.size(), 4) + body;
}

// JPEGs and WebPs whose EXIF holds each maker's note: the JPEG's after its
// JFIF header, the WebP's with the signature FreeImage's reader looks for
// and, for one maker, bare as most writers store it.
void MakerNotes()
{
    WriteJpeg(At("scratch.jpg"), JpegFixture{});
    const std::string jpeg = ReadAll(At("scratch.jpg"));
    fs::remove(At("scratch.jpg"));
    const std::size_t afterJfif = 4 + ((std::size_t(static_cast<unsigned char>(jpeg[4])) << 8) |
                                       static_cast<unsigned char>(jpeg[5]));
    for (const MakerNote& note : kMakerNotes) {
        const std::string exif = ExifWithMakerNote(note);
        const std::string signed_ = std::string("Exif\0\0", 6) + exif;
        std::string withNote = jpeg;
        withNote.insert(afterJfif, "\xFF\xE1" + Be(2 + signed_.size(), 2) + signed_);
        WriteAll(At(std::string("jpeg-makernote-") + note.name + ".jpg"), withNote);
        WriteAll(At(std::string("webp-makernote-") + note.name + ".webp"), WebpWithExif(signed_));
    }
    WriteAll(At("webp-makernote-canon-bare.webp"), WebpWithExif(ExifWithMakerNote(kMakerNotes[0])));
}

// ---- TIFF ----

struct TiffLayout {
    int compression = COMPRESSION_NONE;
    bool tiled = false;
    int samples = 3;  // 1 grey, 3 RGB, 4 CMYK
    int bits = 8;     // 1, 2, 4, 8 or 16
    bool ycbcr = false;  // JPEG coded as subsampled YCbCr
    bool planar = false;
    bool minIsWhite = false;
    int extra = -1;  // the meaning of one extra sample (EXTRASAMPLE_...), or none
    std::vector<unsigned char> profile;
    std::string photoshop;  // image resources for the Photoshop tag (34377), or none
    // Reduced pictures in SubIFDs (330), each of 12 x 8: grey or RGB
    // (samples 1 or 3), of `bits`, in tiles of 16 x 16 or strips.
    struct Sub {
        int samples, bits;
        bool tiled;
    };
    std::vector<Sub> subIfds;
};

// Row y of the fixture at half its size (every second pixel), `count`
// pixels of `samples` samples of `bits` bits (grey: the green), zero past
// `width`.
std::vector<unsigned char> ReducedRow(int y, int width, int samples, int bits, int count)
{
    std::vector<unsigned> values(std::size_t(count * samples), 0);
    for (int x = 0; x < width && x < count; ++x) {
        const Rgba16 p = FixturePixel(x * 2, y * 2);
        const std::uint16_t rgb[3] = {p.r, p.g, p.b};
        for (int c = 0; c < samples; ++c)
            values[std::size_t(x * samples + c)] = unsigned((samples == 1 ? p.g : rgb[c]) >> (16 - bits));
    }
    return StoredRow(values.data(), values.size(), bits, true);
}

// Writes the SubIFDs the main directory (just written) announced.
void WriteSubIfds(TIFF* t, const TiffLayout& l, const fs::path& path)
{
    constexpr int kSubWidth = 12, kSubHeight = 8, kTile = 16;
    for (const TiffLayout::Sub& sub : l.subIfds) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kSubWidth));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kSubHeight));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, sub.samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, sub.bits);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, sub.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression == COMPRESSION_JPEG ? COMPRESSION_NONE : l.compression);
        if (sub.tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
            std::vector<unsigned char> tile;
            for (int y = 0; y < kTile; ++y) {
                const std::vector<unsigned char> r =
                    y < kSubHeight ? ReducedRow(y, kSubWidth, sub.samples, sub.bits, kTile)
                                   : std::vector<unsigned char>(std::size_t(TIFFTileRowSize(t)), 0);
                tile.insert(tile.end(), r.begin(), r.end());
            }
            if (TIFFWriteTile(t, tile.data(), 0, 0, 0, 0) < 0)
                throw std::runtime_error("cannot write a SubIFD tile of " + path.string());
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
            for (int y = 0; y < kSubHeight; ++y) {
                std::vector<unsigned char> r = ReducedRow(y, kSubWidth, sub.samples, sub.bits, kSubWidth);
                if (TIFFWriteScanline(t, r.data(), std::uint32_t(y), 0) < 0)
                    throw std::runtime_error("cannot write a SubIFD row of " + path.string());
            }
        }
        if (!TIFFWriteDirectory(t))
            throw std::runtime_error("cannot write a SubIFD of " + path.string());
    }
}

// The fixture as a TIFF written with libtiff: strips of 4 rows or tiles of
// 16 x 16 (two across, the second padded), in any codec libtiff writes.
void WriteTiffLayout(const fs::path& path, const TiffLayout& l)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kFixtureWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kFixtureHeight));
    const int stored = l.samples + (l.extra >= 0 ? 1 : 0);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, stored);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.samples == 1   ? (l.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                                         : l.samples == 4 ? PHOTOMETRIC_SEPARATED
                                         : l.ycbcr        ? PHOTOMETRIC_YCBCR
                                                          : PHOTOMETRIC_RGB);
    if (l.extra >= 0) {
        const std::uint16_t meaning = std::uint16_t(l.extra);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &meaning);
    }
    if (!l.profile.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(l.profile.size()), l.profile.data());
    if (!l.photoshop.empty())
        TIFFSetField(t, TIFFTAG_PHOTOSHOP, std::uint32_t(l.photoshop.size()), l.photoshop.data());
    std::vector<toff_t> subIfds(l.subIfds.size(), 0);
    if (!subIfds.empty())
        TIFFSetField(t, TIFFTAG_SUBIFD, std::uint16_t(subIfds.size()), subIfds.data());
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    if (l.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        if (l.ycbcr)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if ((l.compression == COMPRESSION_LZW || l.compression == COMPRESSION_ADOBE_DEFLATE) && l.bits >= 8)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    const int planes = l.planar ? stored : 1, perPixel = l.planar ? 1 : stored;
    auto sample = [&](int x, int y, int c) -> std::uint32_t {
        const Rgba16 p = FixturePixel(x, y);
        const std::uint16_t rgb[3] = {p.r, p.g, p.b};
        std::uint16_t v = c == l.samples ? p.a
                          : l.samples == 1 ? (l.minIsWhite ? std::uint16_t(65535 - p.g) : p.g)
                          : l.samples == 4 ? std::uint16_t(PsdInk(x, y, c) * 257)
                                           : rgb[c];
        // Associated alpha holds colours already multiplied by it.
        if (l.extra == EXTRASAMPLE_ASSOCALPHA && c != l.samples)
            v = std::uint16_t(std::uint32_t(v) * p.a / 65535);
        return std::uint32_t(v >> (16 - l.bits));
    };
    // One row of `count` pixels from (x0, y), plane `p`, zero past the picture.
    auto row = [&](int x0, int y, int count, int p) {
        std::vector<unsigned> values(std::size_t(count * perPixel), 0);
        for (int x = 0; x < count && x0 + x < kFixtureWidth && y < kFixtureHeight; ++x)
            for (int c = 0; c < perPixel; ++c)
                values[std::size_t(x * perPixel + c)] = sample(x0 + x, y, l.planar ? p : c);
        return StoredRow(values.data(), values.size(), l.bits, true);
    };
    if (l.tiled) {
        constexpr int kTile = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
        for (int p = 0; p < planes; ++p)
            for (int tx = 0; tx < kFixtureWidth; tx += kTile) {
                std::vector<unsigned char> tile;
                for (int y = 0; y < kTile; ++y) {
                    const std::vector<unsigned char> r = row(tx, y, kTile, p);
                    tile.insert(tile.end(), r.begin(), r.end());
                }
                if (TIFFWriteTile(t, tile.data(), std::uint32_t(tx), 0, 0, std::uint16_t(p)) < 0)
                    throw std::runtime_error("cannot write a tile of " + path.string());
            }
    } else {
        // JPEG strips hold whole blocks: 8 rows, 16 where chroma is halved
        // down.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.ycbcr ? 16 : l.compression == COMPRESSION_JPEG ? 8 : 4);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < kFixtureHeight; ++y) {
                std::vector<unsigned char> r = row(0, y, kFixtureWidth, p);
                if (TIFFWriteScanline(t, r.data(), std::uint32_t(y), std::uint16_t(p)) < 0)
                    throw std::runtime_error("cannot write a row of " + path.string());
            }
    }
    if (!l.subIfds.empty()) {
        if (!TIFFWriteDirectory(t))
            throw std::runtime_error("cannot write the directory of " + path.string());
        WriteSubIfds(t, l, path);
    }
    TIFFClose(t);
}

// The fixture in LogLuv, CIE XYZ coded with SGILog, which the loader reads
// through libtiff's RGBA reader: in strips of 4 rows or tiles of 16 x 16.
void WriteLogLuv(const fs::path& path, bool tiled)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + path.string());
    constexpr int kTile = 16;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(kFixtureWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(kFixtureHeight));
    SetLogLuvTags(t);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The fixture's red, green and blue as X, Y and Z, zero past the picture.
    auto row = [](int x0, int y, int count) {
        std::vector<float> values(std::size_t(count) * 3, 0.0f);
        for (int x = 0; x < count && x0 + x < kFixtureWidth && y < kFixtureHeight; ++x) {
            const Rgba16 p = FixturePixel(x0 + x, y);
            const std::uint16_t rgb[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c)
                values[std::size_t(x * 3 + c)] = float(rgb[c]) / 65535.0f + 0.01f;
        }
        return values;
    };
    bool written = true;
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
        for (int tx = 0; tx < kFixtureWidth && written; tx += kTile) {
            std::vector<float> tile;
            for (int y = 0; y < kTile; ++y) {
                const std::vector<float> r = row(tx, y, kTile);
                tile.insert(tile.end(), r.begin(), r.end());
            }
            written = TIFFWriteTile(t, tile.data(), std::uint32_t(tx), 0, 0, 0) >= 0;
        }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < kFixtureHeight && written; ++y) {
            std::vector<float> r = row(0, y, kFixtureWidth);
            written = TIFFWriteScanline(t, r.data(), std::uint32_t(y), 0) >= 0;
        }
    }
    TIFFClose(t);
    if (!written)
        throw std::runtime_error("cannot write the picture of " + path.string());
}

// An image resource block as Photoshop keeps it in a TIFF's Photoshop tag:
// the resolution, IPTC and a thumbnail (1036 a JPEG, the fixture's; 1033 the
// older form, raw rows of blue, green and red).
std::string PhotoshopTag(bool jpegThumbnail)
{
    const auto resource = [](std::uint64_t id, const std::string& data) {
        return "8BIM" + Be(id, 2) + std::string(2, '\0') + Be(data.size(), 4) + data +
               std::string(data.size() % 2, '\0');
    };
    std::string pixels;
    if (jpegThumbnail) {
        WriteJpeg(At("scratch.jpg"), JpegFixture{});
        pixels = ReadAll(At("scratch.jpg"));
        fs::remove(At("scratch.jpg"));
    } else {
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x) {
                const Rgba16 p = FixturePixel(x, y);
                pixels += std::string{char(p.b >> 8), char(p.g >> 8), char(p.r >> 8)};
            }
    }
    const std::uint64_t rowBytes = (kFixtureWidth * 24 + 31) / 32 * 4;
    if (!jpegThumbnail) {  // rows padded to four bytes
        std::string padded;
        for (int y = 0; y < kFixtureHeight; ++y)
            padded += pixels.substr(std::size_t(y) * kFixtureWidth * 3, kFixtureWidth * 3) +
                      std::string(rowBytes - kFixtureWidth * 3, '\0');
        pixels = padded;
    }
    const std::string thumbnail = Be(jpegThumbnail ? 1 : 0, 4) + Be(kFixtureWidth, 4) + Be(kFixtureHeight, 4) +
                                  Be(rowBytes, 4) + Be(rowBytes * kFixtureHeight, 4) + Be(pixels.size(), 4) +
                                  Be(24, 2) + Be(1, 2) + pixels;
    const std::string iptc = std::string("\x1C\x02\x00\x00\x02\x00\x04\x1C\x02\x19\x00\x04seed", 16);
    return resource(1005, Be(72 << 16, 4) + Be(0x00010001, 4) + Be(72 << 16, 4) + Be(0x00010001, 4)) +
           resource(1028, iptc) + resource(jpegThumbnail ? 1036 : 1033, thumbnail);
}

void Tiffs()
{
    const struct {
        const char* name;
        int compression;
    } codecs[] = {{"none", COMPRESSION_NONE},
                  {"lzw", COMPRESSION_LZW},
                  {"deflate", COMPRESSION_ADOBE_DEFLATE},
                  {"packbits", COMPRESSION_PACKBITS},
                  {"jpeg", COMPRESSION_JPEG}};
    for (const auto& codec : codecs)
        for (const bool tiled : {false, true}) {
            TiffLayout layout;
            layout.compression = codec.compression;
            layout.tiled = tiled;
            WriteTiffLayout(At(std::string("tiff-") + (tiled ? "tiles-" : "strips-") + codec.name + ".tif"), layout);
        }
    TiffLayout l;
    l.compression = COMPRESSION_JPEG, l.ycbcr = true;
    WriteTiffLayout(At("tiff-strips-jpeg-ycbcr.tif"), l);
    l.tiled = true;
    WriteTiffLayout(At("tiff-tiles-jpeg-ycbcr.tif"), l);
    WriteLogLuv(At("tiff-logluv-strips.tif"), false);
    WriteLogLuv(At("tiff-logluv-tiles.tif"), true);
    l = TiffLayout{};
    l.samples = 4;
    WriteTiffLayout(At("tiff-cmyk.tif"), l);
    l.compression = COMPRESSION_LZW, l.tiled = true;
    WriteTiffLayout(At("tiff-cmyk-tiles-lzw.tif"), l);
    // CMYK with its profile, which the loader converts through.
    l = TiffLayout{};
    l.samples = 4, l.profile = CmykProfile();
    WriteTiffLayout(At("tiff-cmyk-profile.tif"), l);
    l = TiffLayout{};
    l.samples = 1, l.bits = 16, l.compression = COMPRESSION_ADOBE_DEFLATE;
    WriteTiffLayout(At("tiff-grey16-deflate.tif"), l);
    l = TiffLayout{};
    l.bits = 16, l.planar = true, l.compression = COMPRESSION_PACKBITS;
    WriteTiffLayout(At("tiff-rgb16-planar-packbits.tif"), l);
    // Layouts the loader reads with libtiff itself rather than FreeImage.
    const struct {
        const char* name;
        TiffLayout layout;
    } own[] = {
        {"tiff-rgb-associated-alpha.tif", [] { TiffLayout x; x.extra = EXTRASAMPLE_ASSOCALPHA; return x; }()},
        {"tiff-rgb-unspecified-extra-lzw.tif",
         [] { TiffLayout x; x.extra = EXTRASAMPLE_UNSPECIFIED, x.compression = COMPRESSION_LZW; return x; }()},
        {"tiff-cmyk-alpha.tif", [] { TiffLayout x; x.samples = 4, x.extra = EXTRASAMPLE_UNASSALPHA; return x; }()},
        {"tiff-grey-alpha-tiles-deflate.tif",
         [] { TiffLayout x; x.samples = 1, x.extra = EXTRASAMPLE_UNASSALPHA, x.tiled = true,
              x.compression = COMPRESSION_ADOBE_DEFLATE; return x; }()},
        {"tiff-grey2.tif", [] { TiffLayout x; x.samples = 1, x.bits = 2; return x; }()},
        {"tiff-grey4-unspecified-extra.tif",
         [] { TiffLayout x; x.samples = 1, x.bits = 4, x.extra = EXTRASAMPLE_UNSPECIFIED; return x; }()},
        {"tiff-grey16-min-is-white.tif", [] { TiffLayout x; x.samples = 1, x.bits = 16, x.minIsWhite = true; return x; }()},
        {"tiff-rgb-planar-tiles-packbits.tif",
         [] { TiffLayout x; x.planar = true, x.tiled = true, x.compression = COMPRESSION_PACKBITS; return x; }()},
        {"tiff-rgb4-planar.tif", [] { TiffLayout x; x.bits = 4, x.planar = true; return x; }()},
    };
    for (const auto& o : own)
        WriteTiffLayout(At(o.name), o.layout);
    // Side data FreeImage's TIFF reader decodes: the Photoshop tag's
    // thumbnail, reduced pictures in SubIFDs.
    l = TiffLayout{};
    l.photoshop = PhotoshopTag(true);
    WriteTiffLayout(At("tiff-photoshop-jpeg-thumbnail.tif"), l);
    l = TiffLayout{};
    l.compression = COMPRESSION_LZW, l.photoshop = PhotoshopTag(false);
    WriteTiffLayout(At("tiff-photoshop-raw-thumbnail-lzw.tif"), l);
    l = TiffLayout{};
    l.compression = COMPRESSION_LZW, l.subIfds = {{3, 8, false}};
    WriteTiffLayout(At("tiff-subifd-rgb-lzw.tif"), l);
    l = TiffLayout{};
    l.tiled = true, l.subIfds = {{1, 8, true}, {1, 1, false}, {1, 4, true}};
    WriteTiffLayout(At("tiff-subifds-grey-tiles.tif"), l);
    WriteGreyAlphaTiff(At("tiff-grey-alpha.tif"));
    WriteAll(At("tiff-directory-first.tif"), MakeTiffDirectoryFirst(kFixtureWidth, kFixtureHeight));
    Save("tiff-rgba-lzw.tif", Rgba().get(), FIF_TIFF, TIFF_LZW);
    Save("tiff-float.tif", MakeFixture(FIT_RGBF, 96).get(), FIF_TIFF, TIFF_NONE);
    Save("tiff-palette.tif", Palette(8).get(), FIF_TIFF, TIFF_PACKBITS);
    Save("tiff-bilevel-g4.tif", Bilevel().get(), FIF_TIFF, TIFF_CCITTFAX4);
    // Floating point with an RGB profile, which the loader converts into
    // its working space, with alpha and without.
    const std::vector<unsigned char> srgb = SrgbProfile();
    for (const bool alpha : {false, true}) {
        Bitmap floats = alpha ? MakeFixture(FIT_RGBAF, 128) : MakeFixture(FIT_RGBF, 96);
        FreeImage_CreateICCProfile(floats.get(), const_cast<unsigned char*>(srgb.data()), long(srgb.size()));
        Save(alpha ? "tiff-float-alpha-profile.tif" : "tiff-float-profile.tif", floats.get(), FIF_TIFF, TIFF_DEFLATE);
    }
}

// ---- PNG ----

void Pngs()
{
    const auto nothing = [](png_structp, png_infop) {};
    WritePng(At("png-grey8.png"), PNG_COLOR_TYPE_GRAY, 8, nothing);
    WritePng(At("png-grey16.png"), PNG_COLOR_TYPE_GRAY, 16, nothing);
    WritePng(At("png-rgb16.png"), PNG_COLOR_TYPE_RGB, 16, nothing);
    WritePng(At("png-rgb-chunks.png"), PNG_COLOR_TYPE_RGB, 8, [](png_structp png, png_infop info) {
        png_text text[2] = {};
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[0].key = const_cast<char*>("Title");
        text[0].text = const_cast<char*>("seed");
        text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        text[1].key = const_cast<char*>("Comment");
        text[1].text = const_cast<char*>("a compressed comment");
        png_set_text(png, info, text, 2);
        png_set_gAMA(png, info, 0.45455);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    });
    WriteGreyAlphaPng(At("png-grey-alpha.png"));
    WriteGreyPngWithTransparentLevel(At("png-grey-transparent-level.png"));
    WriteOpaqueRgbaPng(At("png-rgba-opaque.png"));
    Save("png-rgb.png", Rgb().get(), FIF_PNG);
    Save("png-rgba.png", Rgba().get(), FIF_PNG);
    Save("png-rgba16.png", MakeFixture(FIT_RGBA16, 64).get(), FIF_PNG);
    Save("png-palette8.png", Palette(8).get(), FIF_PNG);
    Save("png-palette4.png", Palette(4).get(), FIF_PNG);
    Save("png-bilevel.png", Bilevel().get(), FIF_PNG);
    Save("png-interlaced.png", Rgb().get(), FIF_PNG, PNG_INTERLACED);
    Bitmap transparent = Palette(8);
    BYTE table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = BYTE(i % 3 == 0 ? 0 : 255);
    FreeImage_SetTransparencyTable(transparent.get(), table, 256);
    Save("png-palette-transparency.png", transparent.get(), FIF_PNG);
    Save("gif-transparency.gif", transparent.get(), FIF_GIF);
}

// ---- The rest ----

// A chunky IFF ("PBM "): one byte a pixel, rows padded to an even width.
std::string MakeChunkyIff()
{
    const std::string header = Be(kFixtureWidth, 2) + Be(kFixtureHeight, 2) + Be(0, 4) +
                               std::string{8, 0, 0, 0} + Be(0, 2) + std::string{1, 1} + Be(kFixtureWidth, 2) +
                               Be(kFixtureHeight, 2);
    std::string palette, body;
    for (int i = 0; i < 256; ++i)
        palette += std::string{char(i), char(255 - i), char(i * 3)};
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth + kFixtureWidth % 2; ++x)
            body += char(PsdSample(x, y));
    auto chunk = [](const std::string& type, const std::string& data) { return type + Be(data.size(), 4) + data; };
    const std::string form = "PBM " + chunk("BMHD", header) + chunk("CMAP", palette) + chunk("BODY", body);
    return "FORM" + Be(form.size(), 4) + form;
}

// A PNM of the fixture: kind 2, 3, 5 or 6 (grey or RGB, text or binary),
// samples up to `maximum`.
std::string MakePnm(int kind, int maximum)
{
    const bool grey = kind == 2 || kind == 5, text = kind < 4;
    std::string pnm = "P" + std::to_string(kind) + "\n# seed\n" + std::to_string(kFixtureWidth) + " " +
                      std::to_string(kFixtureHeight) + "\n" + std::to_string(maximum) + "\n";
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const Rgba16 p = FixturePixel(x, y);
            for (const std::uint16_t v : grey ? std::vector<std::uint16_t>{p.g} : std::vector<std::uint16_t>{p.r, p.g, p.b}) {
                const std::uint32_t s = std::uint32_t(v) * std::uint32_t(maximum) / 65535;
                pnm += text ? std::to_string(s) + " " : maximum > 255 ? Be(s, 2) : std::string(1, char(s));
            }
        }
    return pnm;
}

void Others()
{
    Save("gif.gif", Palette(8).get(), FIF_GIF);
    Save("targa-24.tga", Rgb().get(), FIF_TARGA);
    Save("targa-32-rle.tga", Rgba().get(), FIF_TARGA, TARGA_SAVE_RLE);
    Save("targa-palette.tga", Palette(8).get(), FIF_TARGA);
    Save("targa-grey-rle.tga", Grey().get(), FIF_TARGA, TARGA_SAVE_RLE);
    WriteAll(At("pcx.pcx"), MakePcx(kFixtureWidth, kFixtureHeight, false));
    WriteAll(At("pcx-rle.pcx"), MakePcx(kFixtureWidth, kFixtureHeight, true));
    Save("pnm-p1.pbm", Bilevel().get(), FIF_PBM);
    Save("pnm-p4.pbm", Bilevel().get(), FIF_PBMRAW);
    WriteAll(At("pnm-p2.pgm"), MakePnm(2, 255));
    WriteAll(At("pnm-p3.ppm"), MakePnm(3, 1000));
    WriteAll(At("pnm-p5.pgm"), MakePnm(5, 255));
    WriteAll(At("pnm-p5-16.pgm"), MakePnm(5, 65535));
    WriteAll(At("pnm-p6.ppm"), MakePnm(6, 255));
    WriteAll(At("pnm-p6-16.ppm"), MakePnm(6, 65535));
    Save("webp-lossy.webp", Rgb().get(), FIF_WEBP);
    Save("webp-lossy-alpha.webp", Rgba().get(), FIF_WEBP);
    Save("webp-lossless.webp", Rgba().get(), FIF_WEBP, WEBP_LOSSLESS);
    WriteAll(At("webp-animated.webp"), AnimatedWebp());
    WriteAll(At("iff-ilbm.iff"), MakeIff(kFixtureWidth, kFixtureHeight, false));
    WriteAll(At("iff-ilbm-byterun.iff"), MakeIff(kFixtureWidth, kFixtureHeight, true));
    WriteAll(At("iff-pbm.iff"), MakeChunkyIff());
}

// The seeds made to be refused, by file name, with words of the refusal.
const std::map<std::string, const char*> kRefusedSeeds = {
    {"jpeg-two-components.jpg", "2 components of no colour space"},
};

}  // namespace

// FreeImage's Photoshop writer loses a few hundred bytes of its own on every
// file.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        folder = argv[1];
        fs::create_directories(folder);
        TIFFSetWarningHandler(nullptr);
        Bitmaps();
        Photoshop();
        Jpegs();
        MakerNotes();
        Tiffs();
        Pngs();
        Others();
        // Each seed is a picture the loader reads, so that mutations start
        // from the structure of a sound file; those made to be refused are
        // refused with the words that name them.
        bool wrong = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string why = LoadFailure(entry.path(), true);
            const auto refusal = kRefusedSeeds.find(entry.path().filename().string());
            if (refusal == kRefusedSeeds.end() && !why.empty()) {
                std::fprintf(stderr, "a seed is refused: %s\n", why.c_str());
                wrong = true;
            } else if (refusal != kRefusedSeeds.end() && why.find(refusal->second) == std::string::npos) {
                std::fprintf(stderr, "a seed made to be refused for \"%s\" is not: %s\n", refusal->second,
                             why.empty() ? entry.path().string().c_str() : why.c_str());
                wrong = true;
            }
        }
        if (wrong)
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
