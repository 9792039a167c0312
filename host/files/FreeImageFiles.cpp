// The loader's table of readers, FreeImage's reader over a view of the file,
// format detection and the count of pictures a file holds.
#include "host/files/FreeImageFiles.h"

#include "host/files/BmpBitFields.h"
#include "host/files/BmpHeader.h"
#include "host/files/BmpRunLength.h"
#include "host/files/FileBytes.h"
#include "host/files/GifReading.h"
#include "host/files/IffReading.h"
#include "host/files/JpegReading.h"
#include "host/files/PbmReading.h"
#include "host/files/PcxReading.h"
#include "host/files/PictureData.h"
#include "host/files/PsdChannels.h"
#include "host/files/PsdSections.h"
#include "host/files/TargaReading.h"
#include "host/files/TiffReading.h"
#include "host/files/WebpReading.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace QV::Host::Files {

namespace {

// A file as FreeImage's reader is shown it through its handle functions:
// `head` in place of the file's first `resume` bytes, then the file from
// there up to `end`, with a few bytes patched (at file offsets). It notes
// whether the reader asked for bytes past the end (`shortRead`).
struct FileView {
    // Two bytes at a file offset shown in place of the file's own.
    struct Patch {
        std::uint64_t offset;
        unsigned char bytes[2];
    };
    std::FILE* file = nullptr;
    std::string head;
    std::uint64_t resume = 0;
    std::uint64_t end = 0;
    std::vector<Patch> patches;
    std::uint64_t position = 0;  // in the view
    std::uint64_t filePosition = 0;
    bool shortRead = false;

    std::uint64_t Size() const { return head.size() + (end - resume); }
};

unsigned ViewRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* view = static_cast<FileView*>(handle);
    auto* out = static_cast<unsigned char*>(buffer);
    const std::uint64_t wanted = std::uint64_t(size) * count;
    std::uint64_t done = 0;
    while (done < wanted && view->position < view->head.size()) {
        out[done++] = static_cast<unsigned char>(view->head[std::size_t(view->position)]);
        ++view->position;
    }
    if (done < wanted && view->position < view->Size()) {
        const std::uint64_t at = view->resume + (view->position - view->head.size());
        const std::uint64_t n = std::min(wanted - done, view->end - at);
        if (at != view->filePosition && std::fseek(view->file, long(at), SEEK_SET) != 0)
            return unsigned(done / std::max(size, 1u));
        const std::size_t got = std::fread(out + done, 1, std::size_t(n), view->file);
        view->filePosition = at + got;
        for (const FileView::Patch& patch : view->patches)
            for (std::uint64_t i = 0; i < 2; ++i)
                if (patch.offset + i >= at && patch.offset + i < at + got)
                    out[done + patch.offset + i - at] = patch.bytes[i];
        done += got;
        view->position += got;
    }
    const unsigned items = size ? unsigned(done / size) : 0;
    if (items < count)
        view->shortRead = true;
    return items;
}

unsigned RefuseWrite(void*, unsigned, unsigned, fi_handle) { return 0; }

int ViewSeek(fi_handle handle, long offset, int origin)
{
    auto* view = static_cast<FileView*>(handle);
    const std::int64_t base = origin == SEEK_SET ? 0 :
                              origin == SEEK_CUR ? std::int64_t(view->position) :
                                                   std::int64_t(view->Size());
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
        return -1;
    const std::int64_t to = base + offset;
    if (to < 0)
        return -1;
    view->position = std::uint64_t(to);
    return 0;
}

long ViewTell(fi_handle handle) { return long(static_cast<FileView*>(handle)->position); }

// FreeImage's reader over the file as the format needs it shown: a bitmap
// with a newer header behind the older one (with the profile that header
// embeds), a Photoshop file with the image resources the picture does not
// need hidden.
FIBITMAP* LoadThroughView(FREE_IMAGE_FORMAT format, const std::string& path, int flags, bool& shortRead)
{
    InstallMessageHandler();
    shortRead = false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file.get());
    if (size < 0)
        return nullptr;
    FileView view;
    view.file = file.get();
    view.end = std::uint64_t(size);
    BmpAsOlderHeader bmp;
    if (format == FIF_PSD) {
        for (const std::uint64_t id : HiddenPsdResources(file.get(), view.end))
            view.patches.push_back(FileView::Patch{id, {0, 0}});
    } else if (format == FIF_BMP) {
        FileBytes bytes(path);
        if (BmpWithOlderHeader(bytes, bmp)) {
            view.head = bmp.head;
            view.resume = bmp.resume;
        }
        // Runs are decoded here (FreeImage refuses them all), and so are
        // channels FreeImage would read wrong; a header-only read needs the
        // headers (and colour table) alone.
        const bool runs = IsRunLengthBmp(bytes);
        if (runs || BmpChannelsDecodedHere(bytes)) {
            const bool withPixels = !(flags & FIF_LOAD_NOPIXELS);
            if (!(runs ? DecodeRunLengthBmp(bytes, withPixels, view.head)
                       : DecodeBmpChannels(bytes, withPixels, view.head)))
                return nullptr;
            view.resume = view.end;
            bmp.profile = BmpEmbeddedProfile(bytes);
        }
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    // A PNG's samples are taken as stored: FreeImage would correct them from
    // the file's gAMA for a display of gamma 2.2, and the written file, which
    // keeps that gAMA (and cHRM), would then say it holds the original's.
    if (format == FIF_PNG)
        flags |= PNG_IGNOREGAMMA;
    FreeImageIO functions{&ViewRead, &RefuseWrite, &ViewSeek, &ViewTell};
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(format, &functions, &view, flags);
    shortRead = view.shortRead;
    if (bitmap && !bmp.profile.empty())
        FreeImage_CreateICCProfile(bitmap, bmp.profile.data(), long(bmp.profile.size()));
    return bitmap;
}
}  // namespace

namespace {

// The formats none of whose files reach FreeImage's reader, and the reader
// here that reads them.
struct ReaderHere {
    FREE_IMAGE_FORMAT format;
    FIBITMAP* (*load)(const std::string& path, int flags);
    // Its header-only read runs the structure check, which decodes every
    // code of the picture: the check need not decode it again.
    bool headerReadDecodes;
};
constexpr ReaderHere kReadersHere[] = {
    {FIF_TARGA, &LoadTarga, true},  // FreeImage's writes run-length packets past its bitmap
    {FIF_JPEG, &LoadJpeg, false},   // FreeImage's parses every EXIF, IPTC and maker note it meets
    {FIF_WEBP, &LoadWebp, false},   // FreeImage's parses the EXIF chunk and its maker note
    // FreeImage's decodes thumbnails and sub-directories past every check,
    // and parses EXIF, IPTC and Photoshop resources; libtiff alone here.
    {FIF_TIFF, &LoadTiff, false},
    {FIF_GIF, &LoadGif, true},      // FreeImage's steps past a short interlaced picture, fills LZW data cut short
    {FIF_PCX, &LoadPcx, true},      // FreeImage's refuses alpha and reads rows from the wrong place
    {FIF_IFF, &LoadIff, true},      // FreeImage's takes a mask plane for a colour and ignores HAM and EHB
    {FIF_PBM, &LoadPlainPbm, true}, // FreeImage's takes bits written without separators for one number
};

const ReaderHere* ReaderHereOf(FREE_IMAGE_FORMAT format)
{
    for (const ReaderHere& r : kReadersHere)
        if (r.format == format)
            return &r;
    return nullptr;
}

}  // namespace

bool HeaderReadDecodesEveryCode(FREE_IMAGE_FORMAT format)
{
    const ReaderHere* here = ReaderHereOf(format);
    return here && here->headerReadDecodes;
}

FIBITMAP* LoadBitmap(FREE_IMAGE_FORMAT format, const std::string& path, int flags)
{
    if (const ReaderHere* here = ReaderHereOf(format)) {
        InstallMessageHandler();
        return here->load(path, flags);
    }
    bool shortRead = false;
    return LoadThroughView(format, path, flags, shortRead);
}

namespace {

constexpr FREE_IMAGE_FORMAT kAccepted[] = {
    FIF_BMP, FIF_GIF,    FIF_IFF, FIF_JPEG,   FIF_PCX, FIF_PBM,   FIF_PBMRAW, FIF_PGM,
    FIF_PGMRAW, FIF_PPM, FIF_PPMRAW, FIF_PNG, FIF_PSD, FIF_TARGA, FIF_TIFF,   FIF_WEBP,
};

constexpr const char* kAcceptedNames = "BMP, GIF, IFF, JPEG, PCX, PNM, PNG, PSD/PSB, TGA, TIFF and WebP";

// Whether the file's name ends in one of the extensions of camera raw files
// (FreeImage's list, which its raw plugin answers whether or not it is
// enabled).
bool NamedAsCameraRaw(const std::string& path)
{
    const std::size_t dot = path.find_last_of("./");
    const char* list = FreeImage_GetFIFExtensionList(FIF_RAW);
    if (dot == std::string::npos || path[dot] != '.' || !list)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string extensions = std::string(",") + list + ",";
    return !extension.empty() && extensions.find("," + extension + ",") != std::string::npos;
}

// FreeImage names every PNM form after its first, the plain PBM: each is
// told here by its magic number (P1 to P6), so that the plain PBM alone
// reaches its reader of ours.
FREE_IMAGE_FORMAT PnmForm(const std::string& path)
{
    constexpr FREE_IMAGE_FORMAT kForms[] = {FIF_PBM, FIF_PGM, FIF_PPM, FIF_PBMRAW, FIF_PGMRAW, FIF_PPMRAW};
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char magic[2];
    if (!f || !ReadAt(f.get(), 0, magic, sizeof magic) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return FIF_PBM;
    return kForms[magic[1] - '1'];
}

// The format FreeImage's plugins find in the file's content, but for its
// camera-raw plugin: that one's check opens every file no plugin before it
// claims (WebP and unknown files among them), and every TIFF, with LibRaw,
// which parses the file's directories, EXIF and maker notes. A TIFF is
// taken for a camera's raw file from its tags instead (read by libtiff), or
// from a raw file's name.
FREE_IMAGE_FORMAT FormatFromContent(const std::string& path)
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetPluginEnabled(FIF_RAW, FALSE); });
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_PBM)
        return PnmForm(path);
    return format == FIF_TIFF && (NamedAsCameraRaw(path) || TiffIsCameraRaw(path)) ? FIF_RAW : format;
}

}  // namespace

bool IsAcceptedFormat(FREE_IMAGE_FORMAT format)
{
    return std::find(std::begin(kAccepted), std::end(kAccepted), format) != std::end(kAccepted);
}

FREE_IMAGE_FORMAT AcceptedFormat(const std::string& path, std::string& refusal)
{
    InstallMessageHandler();
    refusal.clear();
    FREE_IMAGE_FORMAT format = FormatFromContent(path);
    if (format == FIF_UNKNOWN) {
        // Formats without a signature (old Targa files) are known by name;
        // only the readers of accepted formats ever see such a file.
        const FREE_IMAGE_FORMAT named = FreeImage_GetFIFFromFilename(path.c_str());
        if (IsAcceptedFormat(named))
            return named;
        refusal = std::string("it is not a picture in a format this program reads (") + kAcceptedNames + ")";
        return FIF_UNKNOWN;
    }
    if (IsAcceptedFormat(format))
        return format;
    const char* name = FreeImage_GetFormatFromFIF(format);
    refusal = std::string("it is a picture in the ") + (name ? name : "unknown") +
              " format, which this program does not read (it reads " + kAcceptedNames + ")";
    return FIF_UNKNOWN;
}

FIBITMAP* LoadNotingShortReads(FREE_IMAGE_FORMAT format, const std::string& path, int flags, bool& shortRead)
{
    if (ReaderHereOf(format)) {
        shortRead = false;  // its reader refuses a picture cut short itself
        return LoadBitmap(format, path, flags);
    }
    return LoadThroughView(format, path, flags, shortRead);
}

FREE_IMAGE_FORMAT DetectFormat(const std::string& path)
{
    InstallMessageHandler();
    FREE_IMAGE_FORMAT format = FormatFromContent(path);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    return format;
}

int CmykLoadFlags(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_JPEG:
        return JPEG_CMYK;
    case FIF_TIFF:
        return TIFF_CMYK;
    case FIF_PSD:
        return PSD_CMYK;
    default:
        return 0;
    }
}

int PictureCount(FREE_IMAGE_FORMAT format, const std::string& path)
{
    if (format == FIF_PSD)
        return PsdLayerCount(path);
    // The first frame of these is read, and the others are counted here.
    if (format == FIF_PNG || format == FIF_WEBP || format == FIF_JPEG)
        return FramesInFile(format, path);
    if (format == FIF_GIF)
        return GifFrameCount(path);
    if (format == FIF_TIFF)
        return TiffPictureCount(path);
    return 1;
}

bool GifScreenSize(const std::string& path, std::uint32_t& width, std::uint32_t& height)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char header[10];
    if (!f || !ReadAt(f.get(), 0, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
        return false;
    width = std::uint32_t(header[6]) | (std::uint32_t(header[7]) << 8);
    height = std::uint32_t(header[8]) | (std::uint32_t(header[9]) << 8);
    return true;
}

}  // namespace QV::Host::Files
