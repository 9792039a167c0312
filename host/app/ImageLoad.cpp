// Reading a file of the host's list into an Image, with colour management.
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/files/BmpRunLength.h"
#include "host/files/FileBytes.h"
#include "host/files/FileMetadata.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/PsdChannels.h"
#include "host/files/PngNotes.h"
#include "host/files/TiffReading.h"
#include "host/files/TransparentFiles.h"
#include "host/app/Host.h"
#include "host/app/Image.h"
#include "host/app/ParallelRows.h"
#include "host/files/PictureData.h"
#include "host/app/QuietLog.h"
#include "host/files/WorkingProfile.h"
#include "host/system/Exception.h"
#include "host/system/Memory.h"

namespace QV::Host::App {

using namespace Files;

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

[[noreturn]] void LoadFailure(const std::string& path, const std::string& reason)
{
    throw Exception("The picture \"" + path + "\" could not be loaded: " + reason + ".");
}

// How the bitmap's samples are read: channels 3 or 4, bits 8, 16 or 32
// (float); 0 channels for a sample type the program does not handle.
struct Layout {
    int channels = 0;
    int bits = 0;
    bool needsConversion = false;  // to 32-bit, RGBA16 or RGBAF first
};

Layout Classify(FIBITMAP* bitmap)
{
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        if (bpp < 24)
            return {4, 8, true};
        if (bpp == 24)
            return {3, 8, false};
        if (bpp == 32)
            return {4, 8, false};
        return {};
    case FIT_UINT16:
    case FIT_INT16:
        return {4, 16, true};
    case FIT_FLOAT:
        return {4, 32, true};
    case FIT_RGB16:
        return {3, 16, false};
    case FIT_RGBA16:
        return {4, 16, false};
    case FIT_RGBF:
        return {3, 32, false};
    case FIT_RGBAF:
        return {4, 32, false};
    default:
        return {};
    }
}

FIBITMAP* Convert(FIBITMAP* bitmap, int bits)
{
    if (bits == 8)
        return FreeImage_ConvertTo32Bits(bitmap);
    if (bits == 16)
        return FreeImage_ConvertToRGBA16(bitmap);
    return FreeImage_ConvertToRGBAF(bitmap);
}

std::string Gigabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

// A picture whose load would take more memory than the machine has is
// refused before the decoder allocates it: FreeImage's bitmap of `bpp` bits
// a pixel, its conversion to the working layout, and the picture itself.
void CheckMemory(const std::string& path, std::uint64_t width, std::uint64_t height, unsigned bpp,
                 const Layout& layout, Host& host)
{
    const std::uint64_t pixels = width * height;
    const std::uint64_t sample = std::uint64_t(layout.bits) / 8;
    const std::uint64_t need = pixels * std::max(bpp, 1u) / 8 + (layout.needsConversion ? pixels * 4 * sample : 0) +
                               pixels * 4 * sample;
    const std::uint64_t available = host.MemoryForPictures();
    if (need > available)
        LoadFailure(path, "its " + std::to_string(width) + " x " + std::to_string(height) + " pixels would need " +
                              Gigabytes(need) + " of memory to load, and only " + Gigabytes(available) +
                              " are available");
}

void CheckSize(const std::string& path, std::uint64_t width, std::uint64_t height, std::uint64_t limit)
{
    if (width == 0 || height == 0)
        LoadFailure(path, "it holds no pixels");
    // Both sides are below 2^32, so the product fits in 64 bits.
    if (width * height > limit)
        LoadFailure(path, "its header claims " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, more than the " +
                              (limit == kMaxPicturePixels ? std::string("1 gigapixel") :
                                                            std::to_string(limit) + " pixels") +
                              " this program can hold");
}

cmsUInt32Number InputFormat(int bits, int channels, bool cmyk)
{
    if (bits == 8)
        return cmyk ? TYPE_CMYK_8 : channels == 3 ? TYPE_BGR_8 : TYPE_BGRA_8;
    if (bits == 16)
        return cmyk ? TYPE_CMYK_16 : channels == 3 ? TYPE_RGB_16 : TYPE_RGBA_16;
    return cmyk ? TYPE_CMYK_FLT : channels == 3 ? TYPE_RGB_FLT : TYPE_RGBA_FLT;
}

cmsUInt32Number OutputFormat(int bits)
{
    return bits == 8 ? TYPE_RGBA_8 : bits == 16 ? TYPE_RGBA_16 : TYPE_RGBA_FLT;
}

// A float alpha as a sample of `outBits`: copied at 32, else clamped to
// 0..1 and truncated.
void PutFloatAlpha(float a, unsigned char* out, int outBits)
{
    if (outBits == 32) {
        std::memcpy(out, &a, 4);
        return;
    }
    const float most = outBits == 16 ? 65535.0f : 255.0f;
    const unsigned v = !(a > 0.0f) ? 0u : a >= 1.0f ? unsigned(most) : static_cast<unsigned>(a * most);
    if (outBits == 16) {
        const std::uint16_t s = static_cast<std::uint16_t>(v);
        std::memcpy(out, &s, 2);
    } else {
        out[0] = static_cast<unsigned char>(v);
    }
}

// The fourth sample of pixel x of a scanline in `bits`, as a sample of
// `outBits`: equal depths copied, 16 into 8 its high byte, float as
// PutFloatAlpha puts it.
void CopyAlphaSample(const unsigned char* line, int bits, std::int64_t x, unsigned char* out, int outBits)
{
    if (bits == 8) {
        out[0] = line[x * 4 + FI_RGBA_ALPHA];
    } else if (bits == 16) {
        std::uint16_t a;
        std::memcpy(&a, line + x * 8 + 6, 2);
        if (outBits == 16)
            std::memcpy(out, &a, 2);
        else
            out[0] = static_cast<unsigned char>(a >> 8);
    } else {
        float a;
        std::memcpy(&a, line + x * 16 + 12, 4);
        PutFloatAlpha(a, out, outBits);
    }
}

void SetOpaque(Image& image)
{
    const std::int64_t width = image.Width();
    for (std::int64_t y = image.GetRect().y0; y < image.GetRect().y1; ++y) {
        unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            if (image.GetBits() == 8) {
                row[x * 4 + 3] = 255;
            } else if (image.GetBits() == 16) {
                const std::uint16_t max = 65535;
                std::memcpy(row + x * 8 + 6, &max, 2);
            } else {
                const float max = 1.0f;
                std::memcpy(row + x * 16 + 12, &max, 4);
            }
        }
    }
}

// The samples of `plane` (the image's size) as the image's alpha.
void SetAlphaFromPlane(const PsdPlane& plane, Image& image)
{
    const unsigned max = plane.depth == 16 ? 65535u : 255u;
    const std::int64_t outBytes = image.GetBits() / 8;
    for (std::int64_t y = 0; y < image.Height(); ++y) {
        unsigned char* row = image.Row(y);
        for (std::int64_t x = 0; x < image.Width(); ++x) {
            const unsigned v = plane.samples[std::size_t(y * image.Width() + x)];
            if (plane.depth == 32) {
                float a;
                std::memcpy(&a, &v, 4);  // a float's bits
                PutFloatAlpha(a, row + (x * 4 + 3) * outBytes, image.GetBits());
            } else if (image.GetBits() == 8) {
                row[x * 4 + 3] = static_cast<unsigned char>(max == 255 ? v : v >> 8);
            } else if (image.GetBits() == 16) {
                const std::uint16_t a = static_cast<std::uint16_t>(max == 255 ? v * 257 : v);
                std::memcpy(row + x * 8 + 6, &a, 2);
            } else {
                const float a = float(v) / float(max);
                std::memcpy(row + x * 16 + 12, &a, 4);
            }
        }
    }
}

// Copies the alpha of `source` (a bitmap of the image's size) into the
// image, scanline y to row height - 1 - y.
void CopyAlpha(FIBITMAP* source, int bits, Image& image)
{
    const std::int64_t width = image.Width(), height = image.Height();
    const std::int64_t outBytes = image.PixelBytes() / 4;
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* line = FreeImage_GetScanLine(source, int(y));
        unsigned char* row = image.Row(height - 1 - y);
        for (std::int64_t x = 0; x < width; ++x)
            CopyAlphaSample(line, bits, x, row + x * outBytes * 4 + 3 * outBytes, image.GetBits());
    }
}

// The alpha bits of a bitmap loaded without CMYK separation, 0 when it has
// none.
int AlphaBits(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    if (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32)
        return 8;
    if (type == FIT_RGBA16)
        return 16;
    if (type == FIT_RGBAF)
        return 32;
    return 0;
}

// Gives a CMYK picture the alpha of the file read without separation; a
// second decode that fails or differs in size leaves it opaque.
void ReloadCmykAlpha(FREE_IMAGE_FORMAT format, const std::string& path, Image& image)
{
    SetOpaque(image);
    Bitmap plain;
    if (FreeImage_FIFSupportsNoPixels(format)) {
        plain.reset(LoadBitmap(format, path, FIF_LOAD_NOPIXELS));
        if (!plain || !AlphaBits(plain.get()))
            return;
    }
    plain.reset(LoadBitmap(format, path, 0));
    if (!plain || !FreeImage_HasPixels(plain.get()))
        return;
    const int bits = AlphaBits(plain.get());
    if (!bits || FreeImage_GetWidth(plain.get()) != image.Width() ||
        FreeImage_GetHeight(plain.get()) != image.Height())
        return;
    if (bits < image.GetBits())
        return;  // a deeper picture than its alpha: keep it opaque
    CopyAlpha(plain.get(), bits, image);
}

// Samples as they are: scanline y to row height - 1 - y, in the image's order.
void CopyUnconverted(FIBITMAP* source, const Layout& layout, Image& image)
{
    const std::int64_t width = image.Width(), height = image.Height();
    ForRowRanges(image.GetHost(), height, width * image.PixelBytes(), [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            const unsigned char* line = FreeImage_GetScanLine(source, int(y));
            unsigned char* row = image.Row(height - 1 - y);
            if (layout.bits == 8) {
                const int step = layout.channels;
                for (std::int64_t x = 0; x < width; ++x) {
                    const unsigned char* p = line + x * step;
                    row[x * 4] = p[FI_RGBA_RED];
                    row[x * 4 + 1] = p[FI_RGBA_GREEN];
                    row[x * 4 + 2] = p[FI_RGBA_BLUE];
                    row[x * 4 + 3] = step == 4 ? p[FI_RGBA_ALPHA] : 255;
                }
            } else if (layout.channels == 4) {
                std::memcpy(row, line, std::size_t(width * image.PixelBytes()));
            } else if (layout.bits == 16) {
                for (std::int64_t x = 0; x < width; ++x) {
                    std::uint16_t px[4];
                    std::memcpy(px, line + x * 6, 6);
                    px[3] = 65535;
                    std::memcpy(row + x * 8, px, 8);
                }
            } else {
                for (std::int64_t x = 0; x < width; ++x) {
                    float px[4];
                    std::memcpy(px, line + x * 12, 12);
                    px[3] = 1.0f;
                    std::memcpy(row + x * 16, px, 16);
                }
            }
        }
    });
}

// Decodes the file's picture data. Readers fill what a damaged or cut file
// lacks (black, grey, the last row again) and say so at most in a message:
// such a picture is refused here, so that it is never rendered and written
// back over the file.
Bitmap DecodeWhole(FREE_IMAGE_FORMAT format, const std::string& path, int flags, bool needPixels)
{
    TakeFreeImageMessages();
    bool shortRead = false;
    Bitmap bitmap(LoadNotingShortReads(format, path, flags, shortRead));
    const std::vector<std::string> said = TakeFreeImageMessages();
    if (!bitmap || (needPixels && !FreeImage_HasPixels(bitmap.get())))
        LoadFailure(path, said.empty() ? "the file is damaged or is not a picture"
                                       : "the file is damaged or is not a picture (" + said.back() + ")");
    // FreeImage's remaining readers ask for exactly the bytes they need; the
    // readers of ours refuse a picture cut short themselves.
    if (shortRead)
        LoadFailure(path, "its picture data is cut short");
    for (const std::string& message : said)
        if (MessageMeansIncomplete(message))
            LoadFailure(path, "its picture data is damaged or incomplete (" + message + ")");
    return bitmap;
}

}  // namespace

void Image::CheckFile(std::int64_t file)
{
    if (!host_)
        return;
    const QuietLog quiet;
    const std::int64_t k = file <= 1 ? std::int64_t(host_->GetCurrentIndex()) : file - 2;
    if (k < 0 || std::uint64_t(k) >= host_->FileCount())
        return;
    // The host is left as it is: the check runs beside the window, which
    // reads the picture's rectangle as the preview found it.
    LoadFreeImage(file, false, 1.0f, nullptr, true);
}

void Image::LoadFreeImage(std::int64_t file, bool withPixels, float reduceTo, Rect* picture, bool wholeData)
{
    if (!host_)
        return;
    const std::int64_t k = file <= 1 ? std::int64_t(host_->GetCurrentIndex()) : file - 2;
    if (k < 0 || std::uint64_t(k) >= host_->FileCount())
        return;
    const std::string path = host_->FilePath(std::uint64_t(k));

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        LoadFailure(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        LoadFailure(path, "it is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        LoadFailure(path, std::strerror(errno));

    ClearFreeImageMessage();
    // Only the formats this program reads reach a decoder: the readers of
    // the others crash or loop on some damaged files.
    std::string refusal;
    const FREE_IMAGE_FORMAT format = AcceptedFormat(path, refusal);
    if (format == FIF_UNKNOWN)
        LoadFailure(path, refusal);
    const int flags = CmykLoadFlags(format);
    // A TIFF whose layout is not read is refused from its tags, before
    // anything is decoded.
    if (format == FIF_TIFF)
        if (const std::string unread = TiffLayoutRefusal(path); !unread.empty())
            LoadFailure(path, unread);
    if (format == FIF_PSD) {
        const std::string damage = PsdDamage(path);
        if (!damage.empty())
            LoadFailure(path, damage);
    }
    // The size a header claims, and whether the file's data can hold it, are
    // checked before any pixel is allocated.
    std::uint32_t gifWidth = 0, gifHeight = 0;
    if (format == FIF_GIF && GifScreenSize(path, gifWidth, gifHeight))
        CheckSize(path, gifWidth, gifHeight, host_->MaxPicturePixels());
    std::uint64_t claimedWidth = 0, claimedHeight = 0;
    if (const std::string problem = PictureDataProblem(format, path, claimedWidth, claimedHeight); !problem.empty())
        LoadFailure(path, problem);
    if (claimedWidth > 0 && claimedHeight > 0) {
        CheckSize(path, claimedWidth, claimedHeight, host_->MaxPicturePixels());
        CheckMemory(path, claimedWidth, claimedHeight, 32, Layout{4, 8, true}, *host_);
    }
    Bitmap bitmap;
    if (FreeImage_FIFSupportsNoPixels(format)) {
        bitmap.reset(LoadBitmap(format, path, flags | FIF_LOAD_NOPIXELS));
        if (!bitmap)
            LoadFailure(path, WithFreeImageReason("the file is damaged or is not a picture"));
        CheckSize(path, FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()),
                  host_->MaxPicturePixels());
        const Layout claimed = Classify(bitmap.get());
        if ((withPixels || wholeData) && claimed.channels)
            CheckMemory(path, FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()),
                        FreeImage_GetBPP(bitmap.get()), claimed, *host_);
    }
    // A preview of a JPEG needs no more than libjpeg's scaled decoding gives
    // (1/2, 1/4 or 1/8 of the size, at least the size asked for). A check of
    // the whole data takes the eighth: libjpeg still decodes every coded
    // coefficient of it, and only the inverse transform is left out.
    std::int64_t fullWidth = 0, fullHeight = 0;
    int pixelFlags = flags;
    if (bitmap) {
        fullWidth = FreeImage_GetWidth(bitmap.get());
        fullHeight = FreeImage_GetHeight(bitmap.get());
        const double longer = double(std::max(fullWidth, fullHeight));
        double side = 0.0;
        if (withPixels && reduceTo > 0.0f && reduceTo < 1.0f)
            side = std::ceil(longer * reduceTo);
        else if (!withPixels && wholeData)
            side = std::max(1.0, std::floor(longer / 8.0));
        if (format == FIF_JPEG && side >= 1.0 && side < 0xFFFF)
            pixelFlags |= int(side) << 16;
    }
    // A run-length bitmap's codes were all read by the structure check, the
    // one decoding that can find them damaged: a check needs nothing more
    // (a few bytes of runs may stand for a picture of gigabytes).
    bool codesRead = false;
    if (format == FIF_BMP && !withPixels && bitmap) {
        FileBytes bytes(path);
        codesRead = IsRunLengthBmp(bytes);
    }
    // So are the codes of a file read by a reader of ours, by its own decode.
    codesRead = codesRead || (HeaderReadDecodesEveryCode(format) && !withPixels && bitmap);
    if (withPixels || (wholeData && !codesRead) || !bitmap) {
        Bitmap decoded = DecodeWhole(format, path, pixelFlags, withPixels || wholeData);
        if (withPixels || !bitmap)
            bitmap = std::move(decoded);
    }
    // FreeImage widens the samples of a grey PNG of 1, 2 or 4 bits to 8 but
    // marks the transparent level at its own value: the widened one is it.
    if (withPixels && format == FIF_PNG && FreeImage_GetBPP(bitmap.get()) == 8 &&
        FreeImage_IsTransparent(bitmap.get()))
        if (const PngForm png = ReadPngForm(path); png.depth < 8 && TransparentGreyIn(png, 8) >= 0) {
            BYTE table[256];
            std::fill(std::begin(table), std::end(table), BYTE(255));
            table[TransparentGreyIn(png, 8)] = 0;
            FreeImage_SetTransparencyTable(bitmap.get(), table, 256);
        }
    // An indexed-colour Photoshop file gets its own colours: FreeImage reads
    // its indices as grey levels.
    if (withPixels && format == FIF_PSD && FreeImage_GetImageType(bitmap.get()) == FIT_BITMAP &&
        FreeImage_GetBPP(bitmap.get()) == 8)
        if (RGBQUAD table[256]; PsdColourTable(path, table))
            std::copy(std::begin(table), std::end(table), FreeImage_GetPalette(bitmap.get()));
    const std::int64_t width = FreeImage_GetWidth(bitmap.get());
    const std::int64_t height = FreeImage_GetHeight(bitmap.get());
    CheckSize(path, std::uint64_t(width), std::uint64_t(height), host_->MaxPicturePixels());
    if (pixelFlags == flags || fullWidth <= 0 || fullHeight <= 0) {
        fullWidth = width;
        fullHeight = height;
    }
    if (picture)
        *picture = Rect{0, 0, std::int32_t(fullWidth), std::int32_t(fullHeight)};  // sizes checked above
    Layout layout = Classify(bitmap.get());
    if (!layout.channels)
        LoadFailure(path, "its samples are of a type this program cannot handle");
    // A Photoshop document's extra channels are saved selections unless its
    // layer count says that the first is the merged picture's transparency.
    const bool psdTransparency = format == FIF_PSD && PsdMergedTransparency(path);
    const bool alpha = (format == FIF_PSD ? psdTransparency : layout.channels == 4) || host_->ForceAlpha();

    if (!withPixels) {
        Reset();
        rect_ = bounds_ = Rect{0, 0, std::int32_t(width), std::int32_t(height)};
        scale_ = 1.0f;
        bits_ = layout.bits;
        channels_ = 4;
        alpha_ = alpha;
        stride_ = 0;
        return;
    }

    // The profile travels with the file's own bitmap.
    FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap.get());
    std::vector<unsigned char> pngProfile;  // FreeImage does not hand back a PNG's iCCP
    if (format == FIF_PNG && !(icc && icc->size > 0 && icc->data))
        pngProfile = FileMetadata::Read(path).Profile();
    FIICCPROFILE pngIcc{0, DWORD(pngProfile.size()), pngProfile.data()};
    if (!pngProfile.empty())
        icc = &pngIcc;
    const bool hasProfile = icc && icc->size > 0 && icc->data;
    // Separated CMYK comes as 32-bit or RGBA16 samples (C, M, Y, K); float
    // CMYK is not something FreeImage produces. FreeImage does not mark a
    // Photoshop file's CMYK as such (its black plate would pass for alpha):
    // the header's colour mode tells.
    const bool cmykPixels = layout.channels == 4 && layout.bits != 32 && !layout.needsConversion &&
                            (FreeImage_GetColorType(bitmap.get()) == FIC_CMYK ||
                             (format == FIF_PSD && PsdColourMode(path) == kPsdCmyk));
    const bool cmykFlag = hasProfile && (icc->flags & FIICC_COLOR_IS_CMYK);
    Profile fileProfile(hasProfile ? cmsOpenProfileFromMem(icc->data, icc->size) : nullptr);
    const cmsColorSpaceSignature pixelSpace = cmykPixels ? cmsSigCmykData : cmsSigRgbData;
    const bool profileFits = fileProfile && cmsGetColorSpace(fileProfile.get()) == pixelSpace;

    Bitmap converted;
    FIBITMAP* source = bitmap.get();
    if (layout.needsConversion) {
        converted.reset(Convert(bitmap.get(), layout.bits));
        if (!converted)
            LoadFailure(path, WithFreeImageReason("its samples could not be converted"));
        source = converted.get();
    }

    const bool highDepth = !host_->IsPreviewMode() && host_->KeepHighBitDepth();
    const cmsUInt32Number intent = host_->UsePerceptualIntent() ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
    Image result(host_);

    Transform transform;
    Profile working;
    if (hasProfile && (cmykFlag || cmykPixels || layout.bits == 32) && profileFits) {
        working.reset(OpenWorkingProfile());
        if (working) {
            transform.reset(cmsCreateTransform(fileProfile.get(),
                                               InputFormat(layout.bits, layout.channels, cmykPixels),
                                               working.get(), OutputFormat(highDepth ? layout.bits : 8), intent, 0));
        }
    }

    cmsHPROFILE display = nullptr;
    if (transform) {
        result.Allocate(int(width), int(height), highDepth ? layout.bits : 8);
        for (std::int64_t y = 0; y < height; ++y)
            cmsDoTransform(transform.get(), FreeImage_GetScanLine(source, int(y)), result.Row(height - 1 - y),
                           cmsUInt32Number(width));
        if (cmykPixels && format == FIF_PSD)
            SetOpaque(result);  // its transparency, if it has one, is read below
        else if (cmykPixels)
            ReloadCmykAlpha(format, path, result);
        else if (layout.channels == 4)
            CopyAlpha(source, layout.bits, result);
        else
            SetOpaque(result);
        display = working.release();
    } else {
        if (cmykPixels) {
            // Without a profile that fits, CMYK samples mean nothing here:
            // read the file again through the format's own conversion.
            bitmap.reset(LoadBitmap(format, path, 0));
            if (!bitmap || !FreeImage_HasPixels(bitmap.get()) || FreeImage_GetWidth(bitmap.get()) != width ||
                FreeImage_GetHeight(bitmap.get()) != height)
                LoadFailure(path, WithFreeImageReason("its CMYK samples could not be converted"));
            layout = Classify(bitmap.get());
            if (!layout.channels)
                LoadFailure(path, "its samples are of a type this program cannot handle");
            source = bitmap.get();
            if (layout.needsConversion) {
                converted.reset(Convert(bitmap.get(), layout.bits));
                if (!converted)
                    LoadFailure(path, WithFreeImageReason("its samples could not be converted"));
                source = converted.get();
            }
        }
        result.Allocate(int(width), int(height), layout.bits);
        CopyUnconverted(source, layout, result);
        // An RGB profile describes the samples; one that is damaged or of
        // another colour space does not, and the picture is taken as sRGB.
        if (hasProfile)
            display = profileFits && !cmykPixels ? fileProfile.release() : OpenWorkingProfile();
        // A PNG's samples are loaded as stored; without a profile, the
        // preview shows them as a viewer applying the file's gAMA does.
        else if (format == FIF_PNG)
            display = PngGammaProfile(ReadPngNotes(path));
    }

    // FreeImage reads an RGB Photoshop document's fourth channel as alpha,
    // a saved selection as well as transparency, and drops the transparency
    // of a greyscale or CMYK one (a grey one of 32 bits comes as floats
    // alone): the transparency channel is read here at every depth.
    if (format == FIF_PSD && !psdTransparency)
        SetOpaque(result);
    else if (PsdPlane plane; format == FIF_PSD && PsdTransparency(path, plane) && plane.width == width &&
                             plane.height == height)
        SetAlphaFromPlane(plane, result);

    result.scale_ = 1.0f;
    result.alpha_ = alpha;
    Swap(result);
    host_->SetColorProfile(display);
}

bool Image::LoadFromPictureAtHand(std::uint64_t k, float scale)
{
    const Image* at = host_->GetPictureAtHand(k);
    if (!at || at == this || !at->origin_ || at->bits_ != 8 || at->channels_ != 4 || at->rect_ != at->bounds_ ||
        at->rect_.x0 != 0 || at->rect_.y0 != 0 || at->rect_.Empty())
        return false;
    if (at->scale_ == scale) {
        // Loaded the same way from the same file: the same pixels.
        CopyFormat(*at);
        CopyPixels(*at);
        return true;
    }
    // A full-size picture in 8 bits holds what the resampling of a full
    // decode reads (deeper samples are brought to bytes first there too);
    // a preview below full size decodes a JPEG smaller instead, which it
    // cannot stand for.
    if (at->scale_ != 1.0f || (host_->IsPreviewMode() && scale < 1.0f))
        return false;
    const Rect scaled = at->rect_.Scale(scale);
    ResampleFrom(*at, Rect{0, 0, scaled.x1, scaled.y1}, scaled);
    scale_ = scale;
    bounds_ = scaled;
    return true;
}

void Image::LoadFile(std::int64_t file, float scale, bool withPixels)
{
    if (!host_)
        return;
    const QuietLog quiet;
    const std::int64_t k = file <= 1 ? std::int64_t(host_->GetCurrentIndex()) : file - 2;
    if (k < 0 || std::uint64_t(k) >= host_->FileCount())
        return;
    if (withPixels && !(scale > 0.0f && std::isfinite(scale)))
        throw Exception("The picture \"" + host_->FilePath(std::uint64_t(k)) +
                        "\" could not be loaded: the requested scale is not a positive number.");
    if (withPixels && LoadFromPictureAtHand(std::uint64_t(k), scale))
        return;
    // Previews (below scale 1) may start from a JPEG decoded smaller.
    const bool reduce = withPixels && host_->IsPreviewMode() && scale < 1.0f;
    Rect picture;
    LoadFreeImage(file, withPixels, reduce ? scale : 1.0f, &picture);
    host_->SetImageRect(picture, std::uint64_t(k));
    if (!withPixels)
        return;
    const bool keep = scale_ == scale && (bits_ == 8 || (!host_->IsPreviewMode() && host_->KeepHighBitDepth()));
    if (!keep) {
        Image loaded(host_);
        loaded.Swap(*this);
        const Rect scaled = picture.Scale(scale);
        ResampleFrom(loaded, Rect{0, 0, scaled.x1, scaled.y1}, scaled);
        scale_ = scale;
    }
    bounds_ = picture.Scale(scale_);
}

std::uint64_t Host::MemoryForPictures() { return System::AvailableMemoryBytes(); }

void Host::ReadImageInfo(std::uint64_t index)
{
    // A file that cannot be read leaves the rectangle unknown; the load that
    // needs its pixels reports why.
    try {
        Image info(this);
        info.LoadFile(std::int64_t(index) + 2, 1.0f, false);
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace QV::Host::App
