// Writing an Image back over the host's current file, in that file's format,
// with its metadata and a profile that describes the written samples.
#include <lcms2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/app/BatchCheck.h"
#include "host/files/BmpBitFields.h"
#include "host/files/BmpHeader.h"
#include "host/files/BmpRunLength.h"
#include "host/files/FileBytes.h"
#include "host/files/FileMetadata.h"
#include "host/files/FileNotes.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/FreeImageSaving.h"
#include "host/files/PictureData.h"
#include "host/files/PsdChannels.h"
#include "host/files/GifWriting.h"
#include "host/app/Host.h"
#include "host/files/TiffReading.h"
#include "host/files/TransparentFiles.h"
#include "host/app/Image.h"
#include "host/files/JpegEncoder.h"
#include "host/app/ParallelRows.h"
#include "host/files/PsdSections.h"
#include "host/app/QuietLog.h"
#include "host/files/WorkingProfile.h"
#include "host/files/WriteSettings.h"
#include "host/system/Exception.h"
#include "host/system/FileAccess.h"
#include "host/system/LargeBlockCache.h"

namespace QV::Host::App {

using namespace Files;

namespace {

// The image's rows as the file encoders take them.
PixelRows Pixels(const Image& image)
{
    return PixelRows{image.Row(image.GetRect().y0), image.GetStride(), image.Width(), image.Height(),
                     image.GetBits()};
}

[[noreturn]] void SaveFailure(const std::string& path, const std::string& reason)
{
    throw Exception("The picture \"" + path + "\" was not saved: " + reason + ". The file is unchanged.");
}

std::string FormatName(FREE_IMAGE_FORMAT format)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
    return name ? name : "such";
}

// FreeImage 3.18 accepts 32 bits for JPEG but writes them only as CMYK: a
// JPEG cannot keep alpha. It writes a Photoshop file below 24 bits as an
// indexed or bitmap document whose colour table length is in the wrong byte
// order, which no reader (FreeImage's own included) opens: only grey levels
// go below 24 bits there, made a greyscale document (MakeGreyscalePsd).
bool ExportsBpp(FREE_IMAGE_FORMAT format, unsigned bpp)
{
    if (format == FIF_JPEG && bpp == 32)
        return false;
    if (format == FIF_PSD && bpp < 24 && bpp != 8)
        return false;
    return FreeImage_FIFSupportsExportBPP(format, int(bpp));
}

// FreeImage's indexed Photoshop file of a grey picture (8 bits, one channel,
// a grey ramp for its colour table) made a greyscale document: the mode
// becomes greyscale and the table goes. False when the file is not such.
bool MakeGreyscalePsd(std::string& psd)
{
    constexpr std::size_t kTable = 30, kTableBytes = 768;
    if (psd.size() < kTable + kTableBytes || psd.compare(0, 4, "8BPS") != 0)
        return false;
    auto byte = [&](std::size_t at) { return std::uint32_t(static_cast<unsigned char>(psd[at])); };
    auto u16 = [&](std::size_t at) { return (byte(at) << 8) | byte(at + 1); };
    const std::uint32_t bigEndian = (byte(26) << 24) | (byte(27) << 16) | (byte(28) << 8) | byte(29);
    const std::uint32_t littleEndian = (byte(29) << 24) | (byte(28) << 16) | (byte(27) << 8) | byte(26);
    if (u16(12) != 1 || u16(22) != 8 || u16(24) != 2 || (bigEndian != kTableBytes && littleEndian != kTableBytes))
        return false;
    for (std::uint32_t i = 0; i < 256; ++i)
        if (byte(kTable + i) != i || byte(kTable + 256 + i) != i || byte(kTable + 512 + i) != i)
            return false;
    psd[24] = 0;
    psd[25] = 1;  // greyscale
    psd.replace(26, 4, 4, '\0');
    psd.erase(kTable, kTableBytes);
    return true;
}

// FreeImage's Photoshop file of a floating-point grey picture (one channel
// of 32 bits), which it labels RGB and no reader opens, labelled greyscale.
// False when the file is not such.
bool MakeFloatGreyPsd(std::string& psd)
{
    if (psd.size() < 26 || psd.compare(0, 4, "8BPS") != 0 || BigEndianAt(psd, 12, 2) != 1 ||
        BigEndianAt(psd, 22, 2) != 32 || BigEndianAt(psd, 24, 2) != 3)
        return false;
    psd[24] = 0, psd[25] = char(kPsdGreyscale);
    return true;
}

// FreeImage's RGBA Photoshop file of a grey picture made a greyscale
// document with its alpha channel: the red plane stays as the grey one, the
// green and blue planes go. False when the file is not such.
bool MakeGreyAlphaPsd(std::string& psd)
{
    if (psd.size() < 26 || psd.compare(0, 4, "8BPS") != 0 || BigEndianAt(psd, 12, 2) != 4 ||
        BigEndianAt(psd, 24, 2) != 3)
        return false;
    const std::uint64_t version = BigEndianAt(psd, 4, 2), height = BigEndianAt(psd, 14, 4);
    std::size_t layers = 0, at = 0;
    if (height == 0 || !PsdSectionsAt(psd, layers, at))
        return false;
    // FreeImage writes 8 bits in run-length rows, 16 raw.
    const std::uint64_t compression = BigEndianAt(psd, at, 2);
    if (compression == 0) {
        const std::uint64_t plane = height * ((BigEndianAt(psd, 18, 4) * BigEndianAt(psd, 22, 2) + 7) / 8);
        const std::size_t data = at + 2;
        if (data + 4 * plane > psd.size())
            return false;
        std::string made = psd.substr(0, data) + psd.substr(data, std::size_t(plane)) +
                           psd.substr(data + std::size_t(3 * plane));
        made[12] = 0, made[13] = 2;  // grey and alpha
        made[24] = 0, made[25] = char(kPsdGreyscale);
        psd.swap(made);
        return true;
    }
    if (compression != 1)
        return false;
    const std::size_t table = at + 2;
    const std::size_t countBytes = version == 2 ? 4 : 2;
    if (table + 4 * height * countBytes > psd.size())
        return false;
    std::uint64_t planeBytes[4] = {0, 0, 0, 0};
    for (std::uint64_t row = 0; row < 4 * height; ++row)
        planeBytes[row / height] += BigEndianAt(psd, table + row * countBytes, int(countBytes));
    const std::size_t data = table + 4 * height * countBytes;
    if (data + planeBytes[0] + planeBytes[1] + planeBytes[2] + planeBytes[3] > psd.size())
        return false;
    const std::size_t alphaData = data + planeBytes[0] + planeBytes[1] + planeBytes[2];
    std::string made = psd.substr(0, table);
    made += psd.substr(table, height * countBytes);
    made += psd.substr(table + 3 * height * countBytes, height * countBytes);
    made += psd.substr(data, planeBytes[0]);
    made += psd.substr(alphaData);
    made[12] = 0, made[13] = 2;  // grey and alpha
    made[24] = 0, made[25] = char(kPsdGreyscale);
    psd.swap(made);
    return true;
}

// The types and depths a picture is written with: the working type holds
// the image's samples; the final type and depth are what the format can
// write. The batch's check before anything is written decides by this too.
struct SaveLayout {
    FREE_IMAGE_TYPE work = FIT_BITMAP;
    unsigned bpp = 24;
    FREE_IMAGE_TYPE finalType = FIT_BITMAP;
    unsigned finalBpp = 24;
    std::string problem;  // why nothing can be written; empty when it can
};

SaveLayout ChooseSaveLayout(FREE_IMAGE_FORMAT format, int bits, bool alpha)
{
    SaveLayout l;
    if (bits == 16) {
        l.work = alpha ? FIT_RGBA16 : FIT_RGB16;
        l.bpp = alpha ? 64 : 48;
        if (!FreeImage_FIFSupportsExportType(format, l.work))
            l.work = FIT_RGB16, l.bpp = 48;
    } else if (bits == 32) {
        l.work = alpha ? FIT_RGBAF : FIT_RGBF;
        l.bpp = alpha ? 128 : 96;
        if (!FreeImage_FIFSupportsExportType(format, l.work))
            l.work = FIT_RGBF, l.bpp = 96;
    } else {
        l.bpp = alpha && ExportsBpp(format, 32) ? 32 : 24;
    }
    l.finalType = l.work;
    l.finalBpp = l.bpp;
    if (l.work == FIT_BITMAP || !FreeImage_FIFSupportsExportType(format, l.work)) {
        if (!FreeImage_FIFSupportsExportType(format, FIT_BITMAP)) {
            l.problem = "this program cannot write such samples to " + FormatName(format) + " files";
            return l;
        }
        l.finalType = FIT_BITMAP;
        const unsigned first = l.work == FIT_BITMAP ? l.bpp : (alpha && ExportsBpp(format, 32) ? 32 : 24);
        l.finalBpp = 0;
        for (unsigned depth : {first, 32u, 24u, 16u, 8u, 4u})
            if (ExportsBpp(format, depth)) {
                l.finalBpp = depth;
                break;
            }
        if (!l.finalBpp)
            l.problem = "no depth of this picture can be written to " + FormatName(format) + " files";
    }
    return l;
}

bool HasProfileData(const FIICCPROFILE* profile) { return profile && profile->size > 0 && profile->data; }

// The profile's colour space; 0 when it cannot be opened.
cmsColorSpaceSignature ProfileSpace(const std::vector<unsigned char>& profile)
{
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!handle)
        return cmsColorSpaceSignature(0);
    const cmsColorSpaceSignature space = cmsGetColorSpace(handle);
    cmsCloseProfile(handle);
    return space;
}

// Whether FreeImage's writer makes a grey PNG of the bitmap: grey levels of
// 16 bits, or of up to 8 without a transparency table (with one it writes
// a palette).
bool WritesGreyPng(FIBITMAP* bitmap)
{
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(bitmap);
    return FreeImage_GetImageType(bitmap) == FIT_UINT16 ||
           (FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) <= 8 &&
            (colour == FIC_MINISBLACK || colour == FIC_MINISWHITE) && !FreeImage_IsTransparent(bitmap));
}

void EmbedProfile(FIBITMAP* bitmap, const std::vector<unsigned char>& bytes, long flags)
{
    FreeImage_DestroyICCProfile(bitmap);
    if (FIICCPROFILE* made =
            FreeImage_CreateICCProfile(bitmap, const_cast<unsigned char*>(bytes.data()), long(bytes.size())))
        made->flags = WORD(flags);
}

// A converted bitmap in place of the current one, keeping the metadata and
// the profile the current one carries.
void Replace(Bitmap& current, FIBITMAP* converted, const std::string& path, const char* what)
{
    if (!converted)
        SaveFailure(path, WithFreeImageReason(std::string("its samples could not be converted ") + what));
    FreeImage_CloneMetadata(converted, current.get());
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(current.get());
    if (HasProfileData(profile) && !HasProfileData(FreeImage_GetICCProfile(converted))) {
        const auto* data = static_cast<const unsigned char*>(profile->data);
        EmbedProfile(converted, std::vector<unsigned char>(data, data + profile->size), profile->flags);
    }
    current.reset(converted);
}

bool IsColour(FIBITMAP* bitmap24)
{
    const unsigned width = FreeImage_GetWidth(bitmap24), height = FreeImage_GetHeight(bitmap24);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* line = FreeImage_GetScanLine(bitmap24, int(y));
        for (unsigned x = 0; x < width; ++x)
            if (line[x * 3] != line[x * 3 + 1] || line[x * 3 + 1] != line[x * 3 + 2])
                return true;
    }
    return false;
}

// The grey levels of a grey picture of 16-bit or floating-point samples
// (FIT_RGB16, FIT_RGBF, with or without alpha) as a plane of `type`
// (FIT_UINT16, FIT_FLOAT): its first sample taken as it is. FreeImage's own
// conversion weighs the three in floating point and takes some levels one
// lower. Null when it cannot be allocated.
FIBITMAP* GreyPlane(FIBITMAP* grey, FREE_IMAGE_TYPE type)
{
    const unsigned width = FreeImage_GetWidth(grey), height = FreeImage_GetHeight(grey);
    const std::size_t sample = type == FIT_UINT16 ? 2 : 4, step = FreeImage_GetBPP(grey) / 8;
    FIBITMAP* plane = FreeImage_AllocateT(type, int(width), int(height), int(sample * 8));
    if (!plane)
        return nullptr;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* in = FreeImage_GetScanLine(grey, int(y));
        unsigned char* out = FreeImage_GetScanLine(plane, int(y));
        for (unsigned x = 0; x < width; ++x)
            std::memcpy(out + x * sample, in + x * step, sample);
    }
    return plane;
}

// To a lower FIT_BITMAP depth; colour pictures going to a palette are
// quantised, not turned grey; one bit is black and white at half level. An
// 8-bit palette keeps its last entry for `kept` when given (a PNG's or a
// GIF's background colour, which its bKGD or screen names by its index).
void ConvertDepth(Bitmap& bitmap, unsigned bpp, const std::string& path, const std::optional<RGBQUAD>& kept)
{
    switch (bpp) {
    case 32:
        Replace(bitmap, FreeImage_ConvertTo32Bits(bitmap.get()), path, "to 32 bits");
        return;
    case 24:
        Replace(bitmap, FreeImage_ConvertTo24Bits(bitmap.get()), path, "to 24 bits");
        return;
    case 16:
        Replace(bitmap, FreeImage_ConvertTo16Bits565(bitmap.get()), path, "to 16 bits");
        return;
    default:
        break;
    }
    if (FreeImage_GetBPP(bitmap.get()) != 24)
        Replace(bitmap, FreeImage_ConvertTo24Bits(bitmap.get()), path, "to 24 bits");
    if (bpp == 1) {
        Replace(bitmap, FreeImage_ConvertTo8Bits(bitmap.get()), path, "to grey levels");
        Replace(bitmap, FreeImage_Threshold(bitmap.get(), 128), path, "to black and white");
        return;
    }
    if (IsColour(bitmap.get())) {
        const bool keeps = kept && bpp == 8;
        Replace(bitmap, FreeImage_ColorQuantizeEx(bitmap.get(), FIQ_WUQUANT, bpp == 8 ? (keeps ? 255 : 256) : 16),
                path, "to a palette");
        if (keeps)
            FreeImage_GetPalette(bitmap.get())[255] = *kept;
        if (bpp == 4)
            Replace(bitmap, FreeImage_ConvertTo4Bits(bitmap.get()), path, "to 4 bits");
    } else {
        Replace(bitmap, bpp == 8 ? FreeImage_ConvertTo8Bits(bitmap.get()) : FreeImage_ConvertTo4Bits(bitmap.get()),
                path, "to grey levels");
    }
}

// FreeImage's PBM writer stores a 1-bit bitmap's indices as they are, and a
// set bit is black in PBM: a bitmap whose index 1 is the lighter (as the
// threshold makes it: 0 black, 1 white) has its bits and its two entries
// turned round first, or every pixel would come back inverted.
void SetBitsBlack(FIBITMAP* bitmap)
{
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    if (!palette || FreeImage_GetColorsUsed(bitmap) < 2)
        return;
    auto level = [](const RGBQUAD& q) { return int(q.rgbRed) + q.rgbGreen + q.rgbBlue; };
    if (level(palette[1]) <= level(palette[0]))
        return;
    const unsigned height = FreeImage_GetHeight(bitmap), bytes = FreeImage_GetLine(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned i = 0; i < bytes; ++i)
            line[i] = BYTE(~line[i]);
    }
    std::swap(palette[0], palette[1]);
}

// A plain (text) PBM of a 1-bit bitmap, a pixel black where its entry is the
// darker: FreeImage's writer gives each row every bit of its bytes, so a
// width that is no multiple of 8 came back as rows too long, the picture
// sheared.
std::string EncodePlainPbm(FIBITMAP* bitmap)
{
    const unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    auto level = [](const RGBQUAD& q) { return int(q.rgbRed) + q.rgbGreen + q.rgbBlue; };
    const char black = palette && level(palette[1]) < level(palette[0]) ? '1' : '0';
    const char white = black == '1' ? '0' : '1';
    std::string text = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (unsigned y = height; y-- > 0;) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, int(y));
        // No line of a plain PNM may pass 70 characters.
        for (unsigned x = 0; x < width; ++x) {
            text += (line[x / 8] >> (7 - x % 8)) & 1 ? black : white;
            text += x + 1 == width ? '\n' : (x + 1) % 35 == 0 ? '\n' : ' ';
        }
    }
    return text;
}

constexpr std::uint16_t kTiffPalette = 3;  // TIFF's photometric interpretation of a palette
constexpr unsigned char kOpaqueEnough = 128;  // alpha from which a pixel keeps its colour
constexpr int kTransparentEntry = 255;

bool HasCutOut(const Image& image)
{
    const Rect& r = image.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < r.Width(); ++x)
            if (row[x * 4 + 3] < kOpaqueEnough)
                return true;
    }
    return false;
}

// The colours quantised to all entries but the last, which is transparent and
// taken by every pixel less than half opaque, and the one before it when
// `kept` is given (as in ConvertDepth). The transparent entry is of colour
// `under` (a GIF's the colour of its original's, which a reader that drops
// the transparency shows), else black.
void ToPaletteWithTransparentEntry(Bitmap& bitmap, const Image& image, const std::string& path,
                                   const std::optional<RGBQUAD>& kept, const std::optional<RGBQUAD>& under)
{
    if (FreeImage_GetBPP(bitmap.get()) != 24)
        Replace(bitmap, FreeImage_ConvertTo24Bits(bitmap.get()), path, "to 24 bits");
    Replace(bitmap, FreeImage_ColorQuantizeEx(bitmap.get(), FIQ_WUQUANT, kTransparentEntry - (kept ? 1 : 0)), path,
            "to a palette");
    if (kept)
        FreeImage_GetPalette(bitmap.get())[kTransparentEntry - 1] = *kept;
    const Rect& r = image.GetRect();
    const std::int64_t height = r.Height();
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* row = image.Row(r.y0 + height - 1 - y);
        unsigned char* line = FreeImage_GetScanLine(bitmap.get(), int(y));
        for (std::int64_t x = 0; x < r.Width(); ++x)
            if (row[x * 4 + 3] < kOpaqueEnough)
                line[x] = kTransparentEntry;
    }
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    palette[kTransparentEntry] = under.value_or(RGBQUAD{0, 0, 0, 0});
    palette[kTransparentEntry].rgbReserved = 0;
    BYTE table[256];
    std::fill(std::begin(table), std::end(table), BYTE(255));
    table[kTransparentEntry] = 0;
    FreeImage_SetTransparencyTable(bitmap.get(), table, 256);
}

// A palette entry's colour as a word of DistinctColours (red in the low
// byte), alpha 0.
std::uint32_t ColourWord(const RGBQUAD& q)
{
    return std::uint32_t(q.rgbRed) | std::uint32_t(q.rgbGreen) << 8 | std::uint32_t(q.rgbBlue) << 16;
}

// The distinct colours of an 8-bit picture as RGBA words (red in the low
// byte), sorted; alpha counted only `withAlpha`. Empty when there are more
// than `limit`.
std::vector<std::uint32_t> DistinctColours(const Image& image, std::size_t limit, bool withAlpha)
{
    const std::uint32_t opaque = withAlpha ? 0u : 0xFF000000u;
    std::unordered_set<std::uint32_t> seen;
    const Rect& r = image.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        std::uint32_t last = 0;
        for (std::int64_t x = 0; x < r.Width(); ++x) {
            std::uint32_t c;
            std::memcpy(&c, row + x * 4, 4);
            c |= opaque;
            if (x > 0 && c == last)
                continue;
            last = c;
            if (seen.insert(c).second && seen.size() > limit)
                return {};
        }
    }
    std::vector<std::uint32_t> colours(seen.begin(), seen.end());
    std::sort(colours.begin(), colours.end());
    return colours;
}

// The colours of an 8-bit picture as a format that keeps transparency only
// as one palette entry (GIF) holds them, as words of DistinctColours: those
// of the pixels at least half opaque, opaque, and one transparent entry (the
// first, alpha 0), when there is one, in the colour `under` when given (the
// original's transparent entry's: a render may change what lies under the
// transparent pixels), else in the colour of the first pixel less than half
// opaque. A GIF's transparent pixels load in its transparent entry's colour.
// Empty when there are more than `limit`.
std::vector<std::uint32_t> CutOutColours(const Image& image, std::size_t limit, const std::optional<RGBQUAD>& under)
{
    std::unordered_set<std::uint32_t> seen;
    std::optional<std::uint32_t> transparent;
    const Rect& r = image.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < r.Width(); ++x) {
            std::uint32_t c;
            std::memcpy(&c, row + x * 4, 4);
            if (row[x * 4 + 3] < kOpaqueEnough) {
                if (transparent)
                    continue;
                transparent = under ? ColourWord(*under) : c & 0xFFFFFFu;
                c = *transparent;
            } else {
                c |= 0xFF000000u;
            }
            if (seen.insert(c).second && seen.size() > limit)
                return {};
        }
    }
    std::vector<std::uint32_t> colours(seen.begin(), seen.end());
    std::sort(colours.begin(), colours.end());
    return colours;
}

// Whether every pixel is either opaque or fully transparent.
bool HasOnlyWholeAlpha(const Image& image)
{
    const Rect& r = image.GetRect();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < r.Width(); ++x)
            if (row[x * 4 + 3] != 0 && row[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

// How a picture's alpha goes into its palette: not at all, as each colour's
// alpha (DistinctColours), or as one transparent entry (CutOutColours).
enum class PaletteAlpha { None, Kept, CutOut };

// The picture as a palette of exactly its colours (at most 2^bpp of them),
// with their transparency where any is not opaque.
void ToExactPalette(Bitmap& bitmap, const Image& image, unsigned bpp, const std::vector<std::uint32_t>& colours,
                    PaletteAlpha alpha, const std::string& path)
{
    const bool withAlpha = alpha != PaletteAlpha::None;
    const Rect& r = image.GetRect();
    const std::int64_t width = r.Width(), height = r.Height();
    FIBITMAP* made = FreeImage_Allocate(int(width), int(height), int(bpp));
    if (!made)
        SaveFailure(path, "there is not enough memory for the picture to write");
    RGBQUAD* palette = FreeImage_GetPalette(made);
    BYTE table[256];
    bool transparent = false;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t c = colours[i];
        palette[i] = RGBQUAD{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
        table[i] = withAlpha ? BYTE(c >> 24) : BYTE(255);
        transparent = transparent || table[i] != 255;
    }
    const std::uint32_t opaque = withAlpha ? 0u : 0xFF000000u;
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* row = image.Row(r.y0 + height - 1 - y);
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t c;
            std::memcpy(&c, row + x * 4, 4);
            if (alpha == PaletteAlpha::CutOut)
                c = row[x * 4 + 3] < kOpaqueEnough ? colours.front() : c | 0xFF000000u;
            BYTE index = BYTE(std::lower_bound(colours.begin(), colours.end(), c | opaque) - colours.begin());
            FreeImage_SetPixelIndex(made, unsigned(x), unsigned(y), &index);
        }
    }
    if (transparent)
        FreeImage_SetTransparencyTable(made, table, int(colours.size()));
    Replace(bitmap, made, path, "to a palette");
}

// What the file being replaced holds, as far as the write-back keeps it.
struct OriginalLayout {
    FREE_IMAGE_TYPE type = FIT_UNKNOWN;
    unsigned bpp = 0;
    bool alpha = false;    // an alpha channel or a transparent palette entry
    bool grey = false;     // grey levels (or bilevel) without colour
    bool palette = false;  // colours from a palette
    bool cmyk = false;
};

// Whether a palette or grey bitmap has an entry that is not opaque: a
// transparency table may be opaque throughout.
bool HasTransparentEntry(FIBITMAP* bitmap)
{
    const BYTE* table = FreeImage_GetTransparencyTable(bitmap);
    const unsigned count = std::min(FreeImage_GetTransparencyCount(bitmap), 256u);
    return FreeImage_IsTransparent(bitmap) && table &&
           std::any_of(table, table + count, [](BYTE a) { return a < 255; });
}

OriginalLayout LayoutOf(FIBITMAP* source, const FileMetadata& metadata)
{
    OriginalLayout layout;
    layout.cmyk = metadata.TiffCmyk();
    if (!source)
        return layout;
    layout.type = FreeImage_GetImageType(source);
    layout.bpp = FreeImage_GetBPP(source);
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(source);
    layout.cmyk = layout.cmyk || colour == FIC_CMYK;
    switch (layout.type) {
    case FIT_BITMAP:
        layout.alpha = (layout.bpp == 32 && colour == FIC_RGBALPHA) || (layout.bpp <= 8 && HasTransparentEntry(source));
        layout.grey = colour == FIC_MINISBLACK || colour == FIC_MINISWHITE;
        layout.palette = layout.bpp <= 8 && colour == FIC_PALETTE;
        break;
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_FLOAT:
        layout.grey = true;
        break;
    case FIT_RGBA16:
    case FIT_RGBAF:
        layout.alpha = true;
        break;
    default:
        break;
    }
    layout.alpha = layout.alpha && !layout.cmyk;
    return layout;
}

// Whether every pixel's alpha is at its maximum.
bool IsOpaque(const Image& image)
{
    const Rect& r = image.GetRect();
    const int bits = image.GetBits();
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < r.Width(); ++x) {
            const unsigned char* p = row + x * bits / 2 + 3 * bits / 8;
            if (bits == 8 && *p != 255)
                return false;
            std::uint16_t s16;
            float f;
            if (bits == 16 && (std::memcpy(&s16, p, 2), s16 != 65535))
                return false;
            if (bits == 32 && (std::memcpy(&f, p, 4), !(f >= 1.0f)))
                return false;
        }
    }
    return true;
}

// Whether every pixel's red, green and blue are equal.
bool IsGrey(const Image& image)
{
    const Rect& r = image.GetRect();
    const int bytes = image.GetBits() / 8;
    for (std::int64_t y = r.y0; y < r.y1; ++y) {
        const unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < r.Width(); ++x) {
            const unsigned char* p = row + x * 4 * bytes;
            if (std::memcmp(p, p + bytes, std::size_t(bytes)) != 0 ||
                std::memcmp(p, p + 2 * bytes, std::size_t(bytes)) != 0)
                return false;
        }
    }
    return true;
}

// The bits of a grey sample when the file (a PNG of form `png` or a TIFF of
// layout `tiff`, the other read as none) holds grey levels alone in 2 or 4
// bits (FreeImage reads 4 bits as a palette, a 2-bit PNG as 8 bits); 0
// otherwise.
int LowGreyDepth(const PngForm& png, const TiffLayout& tiff)
{
    const int depth = png.colourType == 0 && !png.transparency ? png.depth : GreyTiffDepth(tiff);
    return depth == 2 || depth == 4 ? depth : 0;
}

// Why a new file could not be put beside `path`, as far as can be told after
// the fact.
std::string WriteFailureReason(const std::string& path, std::uint64_t bytes)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder cannot be written to (" + std::string(std::strerror(errno)) + ")";
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0 && std::uint64_t(space.f_bavail) * space.f_frsize < bytes)
        return "there is not enough space on the disk";
    return "the new file could not be written";
}

// Why a Photoshop document cannot come back with its transparency (when
// `alpha`) and every saved selection: the selections must be readable, and
// the channels written must fit in a file. The colours are counted as RGB
// whatever the document's mode: a grey picture that the render colours is
// written in RGB.
std::string PsdWriteBackProblem(const std::string& path, bool alpha)
{
    const int selections = PsdSelectionCount(path);
    if (selections < 0)
        return "its saved selections (the channels after its colours) cannot be read";
    const int channels = 3 + (alpha ? 1 : 0) + selections;
    if (selections > 0 && channels > kPsdMostChannels)
        return "written back in RGB" + std::string(alpha ? " with its transparency" : "") + " and its " +
               std::to_string(selections) + " saved selections it would need " + std::to_string(channels) +
               " channels, more than the " + std::to_string(kPsdMostChannels) + " a Photoshop file can hold";
    return {};
}

}  // namespace

std::string WriteBackProblem(const std::string& named, int bits, bool alpha)
{
    // A symbolic link stays a link: the file it points to is replaced.
    std::error_code ec;
    const std::string path = std::filesystem::canonical(named, ec).string();
    if (ec)
        return ec.message();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file";
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        return "the file is read-only";
    // The new file is written beside the old one and renamed over it.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder cannot be written to (" + std::string(std::strerror(errno)) + ")";

    const QuietLog quiet;
    const FREE_IMAGE_FORMAT format = DetectFormat(path);
    if (format == FIF_UNKNOWN)
        return "its format is not known";
    if (!FreeImage_FIFSupportsWriting(format))
        return "this program cannot write " + FormatName(format) + " files";
    // Whether a depth is found does not depend on alpha: every depth is tried.
    if (const SaveLayout layout = ChooseSaveLayout(format, bits, false); !layout.problem.empty())
        return layout.problem;
    const int pictures = PictureCount(format, path);
    if (pictures > 1)
        return "it holds " + std::to_string(pictures) +
               " pages, frames or layers, and only one picture would be written back";
    if (format == FIF_WEBP)
        if (std::string problem = WebpFrameOffCanvas(path); !problem.empty())
            return problem;
    if (FileMetadata::Keeps(format))
        if (const std::string problem = FileMetadata::Read(path).WriteProblem(format); !problem.empty())
            return problem;
    if (format == FIF_PSD)
        return PsdWriteBackProblem(path, alpha);
    return {};
}

std::string WriteBackModeChange(const std::string& named)
{
    std::error_code ec;
    const std::string path = std::filesystem::canonical(named, ec).string();
    if (ec)
        return {};
    const QuietLog quiet;
    if (DetectFormat(path) != FIF_PSD)
        return {};
    switch (PsdColourMode(path)) {
    case 0:
        return "a bitmap (black and white) Photoshop document would come back in grey levels";
    case 2:
        return "an indexed-colour Photoshop document would come back in RGB";
    default:
        return {};
    }
}

void Image::SaveFreeImage() { Save(false); }

void Image::Save(bool release)
{
    if (!host_ || host_->GetCurrentIndex() >= host_->FileCount())
        throw Exception("The picture was not saved: no file is open.");
    const std::string named = host_->FilePath(host_->GetCurrentIndex());
    if (!origin_ || rect_.Empty() || channels_ != 4 || (bits_ != 8 && bits_ != 16 && bits_ != 32))
        SaveFailure(named, "there are no pixels to write");

    // The transparency is counted as the check before the batch counts it:
    // from the picture's alpha flag, an upper bound of what is written.
    if (const std::string problem = WriteBackProblem(named, bits_, alpha_); !problem.empty())
        SaveFailure(named, problem);
    std::error_code ec;
    const std::string path = std::filesystem::canonical(named, ec).string();
    if (ec)
        SaveFailure(named, ec.message());
    ClearFreeImageMessage();
    const FREE_IMAGE_FORMAT format = DetectFormat(path);

    // The present file's header gives its channel layout; Exiv2 gives its
    // metadata and profile. A Photoshop file that FreeImage's reader cannot
    // be trusted with gives no layout.
    Bitmap source;
    if (FreeImage_FIFSupportsReading(format) && (format != FIF_PSD || PsdDamage(path).empty()))
        source.reset(LoadBitmap(format, path, CmykLoadFlags(format) | FIF_LOAD_NOPIXELS));
    const bool carried = FileMetadata::Keeps(format);
    const FileMetadata metadata = carried ? FileMetadata::Read(path) : FileMetadata();
    const FileNotes notes = carried ? FileNotes::Read(format, path, metadata) : FileNotes();
    OriginalLayout original = LayoutOf(source.get(), metadata);
    // How the file stores its samples, where FreeImage's header does not say.
    const PngForm png = format == FIF_PNG ? ReadPngForm(path) : PngForm{};
    const TiffLayout tiff = format == FIF_TIFF ? ReadTiffLayout(path) : TiffLayout{};
    // A GIF's screen, frame, background and blocks, read again for their bytes.
    std::optional<GifLayout> gif;
    if (format == FIF_GIF && source) {
        FileBytes was(path);
        if (GifLayout kept; was.IsOpen() && ReadGifLayout(was, kept, true).empty())
            gif = std::move(kept);
    }
    if (format == FIF_PSD && source) {
        // FreeImage's header-only reading of a bitmap or indexed-colour
        // Photoshop file leaves its palette empty: the header's colour mode
        // tells black and white from colours.
        const int mode = PsdColourMode(path);
        if (mode == 0 || mode == 2) {
            original.grey = mode == 0;
            original.palette = mode == 2;
        }
        // FreeImage reads an RGB document's fourth channel as alpha, which
        // may be a saved selection, and a CMYK document's black plate; it
        // drops a greyscale document's extra channels. The layer count says
        // whether the picture has transparency.
        original.alpha = PsdMergedTransparency(path);
        if (mode == kPsdGreyscale && PsdChannelCount(path) >= 2)
            original.grey = true;
        if (mode == kPsdCmyk)
            original.cmyk = true;
    }
    // FreeImage reads grey levels of 4 bits as a palette of greys: the file
    // says they are grey.
    if (source && (png.colourType == 0 || GreyTiffDepth(tiff) > 0)) {
        original.grey = true;
        original.palette = false;
    }
    // A file that stores a palette keeps one, though its entries be the grey
    // ramp (which FreeImage calls grey): every GIF, a palette TIFF.
    if (source && (format == FIF_GIF || (tiff.photometric == kTiffPalette && tiff.samples == 1))) {
        original.grey = false;
        original.palette = true;
    }
    // Never an alpha channel the file did not have (a grey or palette file
    // loads with an opaque one; CMYK's fourth channel is no alpha), unless
    // the picture written is not opaque.
    const bool alpha = alpha_ && (!source || original.alpha || !IsOpaque(*this));

    const SaveLayout layout = ChooseSaveLayout(format, bits_, alpha);
    if (!layout.problem.empty())
        SaveFailure(named, layout.problem);
    const FREE_IMAGE_TYPE work = layout.work;
    const unsigned bpp = layout.bpp;
    FREE_IMAGE_TYPE finalType = layout.finalType;
    unsigned finalBpp = layout.finalBpp;
    // The file's own layout where the format holds it: grey stays grey (while
    // the picture is), a palette stays a palette, bilevel stays bilevel.
    FREE_IMAGE_TYPE greyType = FIT_UNKNOWN;
    bool writesGrey = false;  // grey levels written as such, with a grey profile if the file had one
    // A palette picture (not grey) stays one: in its own depth when its
    // colours fit there, else in 8 bits like any palette, quantised when it
    // has more than 256 colours. With transparency, a PNG's palette while
    // that keeps every pixel's alpha, else RGBA; a GIF's while its colours
    // and the transparent entry fit, else quantised around that entry.
    bool writesPalette = false;
    std::vector<std::uint32_t> paletteColours;  // exactly the picture's; empty when quantised
    // A format that holds nothing but palettes (GIF) keeps transparency as
    // one entry of it: its pixels at least half opaque are written opaque,
    // the others in that entry.
    const bool onlyPalettes = finalType == FIT_BITMAP && finalBpp <= 8;
    const PaletteAlpha paletteAlpha =
        !alpha ? PaletteAlpha::None : onlyPalettes ? PaletteAlpha::CutOut : PaletteAlpha::Kept;
    // A PNG's background colour, which bKGD names by its index in a written
    // palette, and a GIF's, which its screen names so: given an entry of its
    // own where the palette has room.
    std::optional<RGBQUAD> background;
    if (const PngNotes& pngNotes = notes.Png(); format == FIF_PNG && pngNotes.background) {
        auto level = [&](int c) { return BYTE((pngNotes.backgroundRgb[c] * 255u + 32767u) / 65535u); };
        background = RGBQUAD{level(2), level(1), level(0), 0};
    } else if (gif && gif->backgroundColour >= 0) {
        const std::int32_t rgb = gif->backgroundColour;
        background = RGBQUAD{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0};
    }
    // A GIF's transparent entry keeps its colour (a render may change what
    // lies under the transparent pixels), which a reader that drops the
    // transparency shows; where the screen's background was that entry, the
    // entry is the background still, and needs no opaque one of its own.
    std::optional<RGBQUAD> under;
    if (gif && gif->transparent >= 0)
        under = FreeImage_GetPalette(source.get())[gif->transparent];
    const bool backgroundIsUnder = under && background && gif->background == unsigned(gif->transparent) &&
                                   ColourWord(*under) == ColourWord(*background);
    if (source && original.palette && !original.grey && format != FIF_PSD && bits_ == 8 &&
        finalType == FIT_BITMAP && original.type == FIT_BITMAP && original.bpp <= 8 &&
        (!alpha || format == FIF_PNG || onlyPalettes)) {
        paletteColours = paletteAlpha == PaletteAlpha::CutOut ? CutOutColours(*this, 256, under)
                                                              : DistinctColours(*this, 256, alpha);
        if (background && !paletteColours.empty() && paletteColours.size() < 256) {
            const std::uint32_t rgb = ColourWord(*background);
            if (std::none_of(paletteColours.begin(), paletteColours.end(),
                             [&](std::uint32_t c) { return (c & 0xFFFFFFu) == rgb; }))
                paletteColours.insert(std::upper_bound(paletteColours.begin(), paletteColours.end(), rgb | 0xFF000000u),
                                      rgb | 0xFF000000u);
        }
        // FreeImage reads a PNG palette of 2 bits into 8; FreeImage writes 4.
        unsigned own = original.bpp;
        if (png.colourType == 3 && png.depth > 0 && unsigned(png.depth) < own)
            own = png.depth == 2 ? 4u : unsigned(png.depth);
        const unsigned fits = paletteColours.size() <= 1u << own ? own : 8u;
        if (!paletteColours.empty() && ExportsBpp(format, fits))
            finalBpp = fits, writesPalette = true;
        else if (!paletteColours.empty() && ExportsBpp(format, 8))
            finalBpp = 8, writesPalette = true;
        else if (ExportsBpp(format, 8) && (!alpha || HasOnlyWholeAlpha(*this)))
            finalBpp = 8, writesPalette = !alpha, paletteColours.clear();
    }
    // Grey levels of 2 or 4 bits, written here (FreeImage would make them a
    // palette), while the picture's levels fit there; else in 8 bits.
    int lowGreyDepth = 0;
    if (!alpha && source && !writesPalette) {
        const bool grey = original.grey && IsGrey(*this);
        // A Photoshop file keeps no palette (see ExportsBpp).
        const bool palette = original.palette && format != FIF_PSD;
        const int ownGreyDepth = grey && bits_ == 8 ? LowGreyDepth(png, tiff) : 0;
        if (ownGreyDepth && GreyLevelsFit(Pixels(*this), ownGreyDepth)) {
            lowGreyDepth = ownGreyDepth;
            writesGrey = true;
        } else if (finalType == FIT_BITMAP && original.type == FIT_BITMAP && original.bpp < 24 &&
                   (palette || (grey && !ownGreyDepth)) && ExportsBpp(format, original.bpp)) {
            finalBpp = original.bpp;
            writesGrey = grey;
        } else if (finalType == FIT_BITMAP && grey && ExportsBpp(format, 8)) {
            finalBpp = 8;
            writesGrey = true;
        } else if (grey && bits_ == 16 && original.type == FIT_UINT16 &&
                   FreeImage_FIFSupportsExportType(format, FIT_UINT16)) {
            greyType = FIT_UINT16;
            writesGrey = true;
        } else if (grey && bits_ == 32 && original.type == FIT_FLOAT &&
                   FreeImage_FIFSupportsExportType(format, FIT_FLOAT)) {
            greyType = FIT_FLOAT;
            writesGrey = true;
        }
    }

    const std::int64_t width = Width(), height = Height();
    // A format that keeps only a palette (GIF) keeps transparency as one
    // entry of it: without that, every transparent pixel would come back
    // opaque, in whatever colour lay under it.
    const bool cutOut = !writesPalette && finalType == FIT_BITMAP && finalBpp == 8 && bits_ == 8 && alpha &&
                        HasCutOut(*this);
    const bool exactPalette = writesPalette && !paletteColours.empty();
    // Transparency keeps its form where FreeImage would write another (RGBA
    // for grey levels, RGB for an RGBA PNG whose pixels are all opaque):
    // grey + alpha stays so, a grey PNG's transparent level stays one while
    // every pixel is opaque or fully transparent (else it gets an alpha
    // channel), and RGBA stays RGBA. The transparent level is the file's own
    // (widened to 8 bits from 1, 2 or 4, where the transparent pixels keep
    // the grey a reader that drops tRNS shows) while no opaque pixel takes
    // it.
    std::optional<PngTransparency> ownForm;  // a PNG, or with grey + alpha a TIFF
    int transparentLevel = -1;
    if (alpha && (bits_ == 8 || bits_ == 16) && (format == FIF_PNG || format == FIF_TIFF) && !writesPalette &&
        !cutOut) {
        const bool grey = IsGrey(*this);
        if (grey && png.colourType == 0 && png.transparency) {
            transparentLevel = FreeTransparentLevel(Pixels(*this), TransparentGreyIn(png, bits_));
            ownForm = transparentLevel >= 0 ? PngTransparency::GreyLevel : PngTransparency::GreyAlpha;
        } else if (grey && (png.colourType == 4 || IsGreyAlphaTiff(tiff))) {
            ownForm = PngTransparency::GreyAlpha;
        } else if (format == FIF_PNG && bits_ == 8 && finalBpp == 32 && IsOpaque(*this)) {
            ownForm = PngTransparency::Rgba;
        }
    }
    // A grey document with alpha stays one, at every depth (FreeImage writes
    // it as RGBA).
    const bool greyAlphaPsd = format == FIF_PSD && alpha && original.grey && IsGrey(*this);
    writesGrey = writesGrey || greyAlphaPsd;
    const bool keepsPicture = cutOut || exactPalette || ownForm || lowGreyDepth;
    Bitmap target;
    if (source && FreeImage_HasPixels(source.get()) && FreeImage_GetWidth(source.get()) == width &&
        FreeImage_GetHeight(source.get()) == height && FreeImage_GetImageType(source.get()) == work &&
        FreeImage_GetBPP(source.get()) == bpp && FreeImage_GetColorType(source.get()) != FIC_CMYK) {
        target.reset(FreeImage_Clone(source.get()));
    } else {
        target.reset(FreeImage_AllocateT(work, int(width), int(height), int(bpp)));
        if (target && source && !carried)
            FreeImage_CloneMetadata(target.get(), source.get());
        // The print size, which FreeImage's writers take from the bitmap (a
        // Photoshop file's resolution); the other formats' are set exactly
        // as they were once encoded (FileNotes).
        if (target && source && carried) {
            FreeImage_SetDotsPerMeterX(target.get(), FreeImage_GetDotsPerMeterX(source.get()));
            FreeImage_SetDotsPerMeterY(target.get(), FreeImage_GetDotsPerMeterY(source.get()));
        }
    }
    if (!target)
        SaveFailure(named, "there is not enough memory for the picture to write");

    FreeImage_SetMetadata(FIMD_EXIF_MAIN, target.get(), "InterColorProfile", nullptr);

    // The profile written describes the samples written: the file's own RGB
    // profile for unconverted pictures (its grey profile when grey levels
    // are written back as such), the working profile for pictures that were
    // converted into it (CMYK, Lab, float) or whose profile does not describe
    // the samples written.
    std::vector<unsigned char> profile = metadata.Profile();
    bool cmykProfile = false;
    if (profile.empty() && source)
        if (const FIICCPROFILE* own = FreeImage_GetICCProfile(source.get()); HasProfileData(own)) {
            const auto* data = static_cast<const unsigned char*>(own->data);
            profile.assign(data, data + own->size);
            cmykProfile = (own->flags & FIICC_COLOR_IS_CMYK) != 0;
        }
    if (FreeImage_FIFSupportsICCProfiles(format) && !profile.empty()) {
        const cmsColorSpaceSignature space = ProfileSpace(profile);
        const bool describes = space == cmsSigRgbData || (writesGrey && space == cmsSigGrayData);
        const bool working =
            cmykProfile || original.cmyk || bits_ == 32 || TiffReadInWorkingProfile(tiff) || !describes;
        EmbedProfile(target.get(), working ? WorkingProfileBytes() : profile, 0);
    }
    // A bitmap read with the RGB profile its V5 header embeds keeps it, and
    // one read with alpha through an alpha mask keeps one (in its own header
    // when that has room for it): both in such a header once FreeImage has
    // written the bitmap without. Behind a newer header the alpha of 32 bits
    // is read through its mask alone, and most readers take plain 32 bits
    // for opaque.
    const bool bmpProfile = format == FIF_BMP && !profile.empty() && !cmykProfile && !original.cmyk &&
                            bits_ != 32 && ProfileSpace(profile) == cmsSigRgbData;
    std::uint32_t bmpAlphaHeader = 0;
    if (format == FIF_BMP) {
        FileBytes was(path);
        bmpAlphaHeader = BmpAlphaMaskHeaderSize(was);
    }

    ForRowRanges(host_, height, width * PixelBytes(), [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            const unsigned char* row = Row(rect_.y0 + height - 1 - y);
            unsigned char* line = FreeImage_GetScanLine(target.get(), int(y));
            if (work == FIT_BITMAP) {
                const int step = int(bpp / 8);
                for (std::int64_t x = 0; x < width; ++x) {
                    unsigned char* p = line + x * step;
                    p[FI_RGBA_RED] = row[x * 4];
                    p[FI_RGBA_GREEN] = row[x * 4 + 1];
                    p[FI_RGBA_BLUE] = row[x * 4 + 2];
                    if (step == 4)
                        p[FI_RGBA_ALPHA] = row[x * 4 + 3];
                }
            } else if (work == FIT_RGBA16 || work == FIT_RGBAF) {
                std::memcpy(line, row, std::size_t(width * PixelBytes()));
            } else {
                const int sample = bits_ / 8;
                for (std::int64_t x = 0; x < width; ++x)
                    std::memcpy(line + x * 3 * sample, row + x * 4 * sample, std::size_t(3 * sample));
            }
        }
    });

    // The file's copy is made: a caller done with the picture lets it go
    // before the copy is converted and encoded, which may take as much again.
    if (release && !keepsPicture) {
        Reset();
        System::ReleaseKeptBlocks();  // the picture's block, kept when freed
    }
    if (finalType != work)
        Replace(target, FreeImage_ConvertToType(target.get(), finalType, TRUE), named, "to bytes");
    if (greyType != FIT_UNKNOWN)
        Replace(target, GreyPlane(target.get(), greyType), named, "to grey levels");
    else if (cutOut)
        ToPaletteWithTransparentEntry(target, *this, named, backgroundIsUnder ? std::nullopt : background, under);
    else if (exactPalette)
        ToExactPalette(target, *this, finalBpp, paletteColours, paletteAlpha, named);
    else if (FreeImage_GetBPP(target.get()) != finalBpp)
        ConvertDepth(target, finalBpp, named, background);
    if (format == FIF_WEBP)
        metadata.AttachTo(target.get(), target.get());

    // A grey PNG holds a grey profile or none: libpng writes no other into
    // it, and readers leave such a profile out. An RGB profile (the
    // original's, or the working profile in place of one that does not
    // parse) goes, and the grey levels are written as the file held them.
    if (format == FIF_PNG && WritesGreyPng(target.get()))
        if (const FIICCPROFILE* own = FreeImage_GetICCProfile(target.get()); HasProfileData(own)) {
            const auto* data = static_cast<const unsigned char*>(own->data);
            if (ProfileSpace(std::vector<unsigned char>(data, data + own->size)) != cmsSigGrayData)
                FreeImage_DestroyICCProfile(target.get());
        }

    // A palette TIFF stays one though its entries be the grey ramp, which
    // FreeImage's writer would make grey.
    const bool paletteTiffAsGrey = format == FIF_TIFF && writesPalette && original.palette &&
                                   tiff.photometric == kTiffPalette && FreeImage_GetBPP(target.get()) == 8 &&
                                   FreeImage_GetColorType(target.get()) != FIC_PALETTE;

    // Encoded in memory, then written beside the file and renamed over it:
    // the file is replaced whole or not at all.
    std::string bytes;
    const JpegCoding jpeg = format == FIF_JPEG ? ReadJpegCoding(path) : JpegCoding{};
    if (format == FIF_JPEG && !FreeImageWritesSampling(jpeg) && FreeImage_GetBPP(target.get()) == 24) {
        std::string problem;
        bytes = EncodeJpeg(target.get(), jpeg, problem);
        if (bytes.empty())
            SaveFailure(named, problem);
    } else if (paletteTiffAsGrey) {
        EncoderExtras extras;
        if (const FIICCPROFILE* own = FreeImage_GetICCProfile(target.get()); HasProfileData(own)) {
            const auto* data = static_cast<const unsigned char*>(own->data);
            extras.profile.assign(data, data + own->size);
        }
        extras.dotsPerMeterX = FreeImage_GetDotsPerMeterX(target.get());
        extras.dotsPerMeterY = FreeImage_GetDotsPerMeterY(target.get());
        std::string problem;
        bytes = EncodePaletteTiff(target.get(), extras, problem);
        if (bytes.empty())
            SaveFailure(named, problem);
    } else if (format == FIF_GIF) {
        std::string problem;
        bytes = EncodeGif(target.get(), gif ? &*gif : nullptr, problem);
        if (bytes.empty())
            SaveFailure(named, problem);
    } else if (ownForm || lowGreyDepth) {
        EncoderExtras extras;
        // A grey file takes only a grey profile; RGBA the one chosen above.
        const bool rgba = ownForm == PngTransparency::Rgba;
        if (!rgba && ProfileSpace(profile) == cmsSigGrayData) {
            extras.profile = profile;
        } else if (const FIICCPROFILE* own = FreeImage_GetICCProfile(target.get()); rgba && HasProfileData(own)) {
            const auto* data = static_cast<const unsigned char*>(own->data);
            extras.profile.assign(data, data + own->size);
        }
        extras.dotsPerMeterX = FreeImage_GetDotsPerMeterX(target.get());
        extras.dotsPerMeterY = FreeImage_GetDotsPerMeterY(target.get());
        std::string problem;
        if (lowGreyDepth)
            bytes = format == FIF_PNG ? EncodeGreyPng(Pixels(*this), lowGreyDepth, extras, problem)
                                      : EncodeGreyTiff(Pixels(*this), lowGreyDepth, extras, problem);
        else
            bytes = format == FIF_PNG ? EncodePng(Pixels(*this), *ownForm, transparentLevel, extras, problem)
                                      : EncodeGreyAlphaTiff(Pixels(*this), extras, problem);
        if (bytes.empty())
            SaveFailure(named, problem);
    } else {
        const bool bilevel = (format == FIF_PBM || format == FIF_PBMRAW) && FreeImage_GetBPP(target.get()) == 1;
        if (bilevel)
            SetBitsBlack(target.get());
        const int flags = WriteFlags(format, path);
        if (bilevel && flags == PNM_SAVE_ASCII) {
            bytes = EncodePlainPbm(target.get());
        } else {
            if (!SaveToBytes(format, target.get(), flags, bytes))
                SaveFailure(named, WithFreeImageReason("FreeImage could not encode it as " + FormatName(format)));
            if (format == FIF_BMP)
                FinishRunLengthBmp(bytes);
        }
    }
    const bool indexed = FreeImage_GetImageType(target.get()) == FIT_BITMAP && FreeImage_GetBPP(target.get()) < 24;
    if (format == FIF_PSD && indexed && !MakeGreyscalePsd(bytes))
        SaveFailure(named, "FreeImage could not make it a greyscale Photoshop file");
    if (format == FIF_PSD && greyType == FIT_FLOAT && !MakeFloatGreyPsd(bytes))
        SaveFailure(named, "FreeImage could not make it a greyscale Photoshop file of 32 bits");
    if (greyAlphaPsd && !indexed && !MakeGreyAlphaPsd(bytes))
        SaveFailure(named, "FreeImage could not make it a greyscale Photoshop file with alpha");
    // Other readers take a Photoshop file's alpha channel for transparency
    // only when a layer says so.
    if (format == FIF_PSD && alpha && !indexed && !AddTransparencyLayer(bytes))
        SaveFailure(named, "FreeImage wrote a Photoshop file whose alpha could not be marked as transparency");
    // The saved selections go back as they were, after the channels written.
    if (format == FIF_PSD) {
        std::vector<PsdPlane> selections;
        if (!PsdSelections(path, selections))
            SaveFailure(named, "its saved selections (the channels after its colours) could not be read");
        if (!AppendPsdChannels(selections, bytes))
            SaveFailure(named, "FreeImage wrote a Photoshop file its saved selections could not be added to");
    }
    const bool bmpAlpha = FreeImage_GetBPP(target.get()) == 32 && (bmpAlphaHeader != 0 || bmpProfile);
    if ((bmpProfile || bmpAlpha) &&
        !WithNewerBmpHeader(bytes, bmpProfile ? 124 : bmpAlphaHeader, bmpAlpha,
                            bmpProfile ? profile : std::vector<unsigned char>()))
        SaveFailure(named, "FreeImage wrote a bitmap its profile or alpha mask could not be added to");
    if (carried) {
        std::string problem = notes.WriteBeforeMetadata(format, bytes);
        if (problem.empty())
            problem = metadata.WriteInto(format, bytes, target.get());
        if (problem.empty())
            problem = notes.WriteAfterMetadata(format, bytes);
        if (!problem.empty())
            SaveFailure(named, problem);
    }
    if (!System::WriteFileReplacing(path, bytes))
        SaveFailure(named, WriteFailureReason(path, bytes.size()));
}

void Image::SaveFile()
{
    const QuietLog quiet;
    Save(false);
}

void Image::SaveFileAndRelease()
{
    struct Emptied {
        Image& image;
        ~Emptied() { image.Reset(); }
    } emptied{*this};
    const QuietLog quiet;
    Save(true);
}

}  // namespace QV::Host::App
