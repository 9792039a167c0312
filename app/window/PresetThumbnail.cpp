// The preset thumbnail: sample reduced to the prepare pass's pixel budget,
// rendered through the host, stretched to the thumbnail's size.
#include "app/window/PresetThumbnail.h"

#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/PrepassRules.h"
#include "host/files/FreeImageFiles.h"
#include "host/files/JpegReading.h"
#include "host/system/Exception.h"
#include "host/system/FileAccess.h"

namespace Zintra {

using QV::Host::App::Image;
using QV::Host::App::Rect;

namespace {

// The largest picture file read for a sample or a thumbnail: far above any
// photograph's file, below what would exhaust memory.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t(512) << 20;

// The sample is a JPEG and thumbnails are PNG files: both handlers are
// there whoever started the toolkit.
void EnsureImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

// Whether the PNG or JPEG in `bytes` claims at most `maxPixels` pixels, by
// its header alone; false for anything else. A JPEG's header is read by
// libjpeg alone: FreeImage's reader would parse its EXIF too.
bool FitsInPixels(std::string& bytes, std::uint64_t maxPixels)
{
    std::uint32_t width = 0, height = 0;
    if (QV::Host::Files::JpegSize(bytes, width, height))
        return std::uint64_t(width) * height <= maxPixels;
    struct MemoryCloser {
        void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
    };
    std::unique_ptr<FIMEMORY, MemoryCloser> memory(
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
    // Only PNG's own check: the others include one that hands the bytes
    // to LibRaw.
    if (!memory || !FreeImage_ValidateFromMemory(FIF_PNG, memory.get()))
        return false;
    const QV::Host::Files::Bitmap header(FreeImage_LoadFromMemory(FIF_PNG, memory.get(), FIF_LOAD_NOPIXELS));
    return header && std::uint64_t(FreeImage_GetWidth(header.get())) * FreeImage_GetHeight(header.get()) <= maxPixels;
}

}  // namespace

std::optional<wxImage> LoadImageFile(const std::filesystem::path& path, std::uint64_t maxPixels)
{
    std::string bytes;
    if (QV::Host::System::ReadRegularFile(path, kMaxImageFileBytes, bytes) != QV::Host::System::ReadResult::Ok)
        return std::nullopt;
    if (!FitsInPixels(bytes, maxPixels))
        return std::nullopt;
    EnsureImageHandlers();
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    // The toolkit's loaders report a bad file through its log; the caller
    // says what went wrong in its own words.
    wxLogNull quiet;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return std::nullopt;
    return image;
}

wxImage ReduceToBudget(const wxImage& picture, float& scale)
{
    scale = 1.0f;
    if (!picture.IsOk())
        return picture;
    const std::int64_t w = picture.GetWidth(), h = picture.GetHeight();
    const float s = PrepassScale(w, h, 1.0f);
    if (s >= 1.0f)
        return picture;
    scale = s;
    // The sizes a host image of the picture gets at this scale, never 0.
    const Rect reduced = Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}.Scale(s);
    const int rw = static_cast<int>(std::max<std::int64_t>(1, reduced.Width()));
    const int rh = static_cast<int>(std::max<std::int64_t>(1, reduced.Height()));
    return picture.Scale(rw, rh, wxIMAGE_QUALITY_HIGH);
}

wxImage RenderThumbnailImage(ZintHost& host, QV::Host::Param::Parameters& set, const wxImage& sample)
{
    if (!sample.IsOk() || sample.GetWidth() <= 0 || sample.GetHeight() <= 0)
        throw QV::Exception("The sample picture is empty.");
    // The toolkit's box resampling reads outside the picture when it shrinks
    // a very long, thin one (seen at 65535 x 17); a sample that thin would
    // make no thumbnail worth showing anyway.
    const int longer = std::max(sample.GetWidth(), sample.GetHeight());
    const int shorter = std::min(sample.GetWidth(), sample.GetHeight());
    if (longer / shorter > kMaxSampleAspect)
        throw QV::Exception("The sample picture is too long and thin to make a thumbnail of.");
    float scale = 1.0f;
    wxImage reduced = ReduceToBudget(sample, scale);
    // The sample's own alpha plays no part: a thumbnail is opaque.
    if (reduced.HasAlpha())
        reduced.ClearAlpha();

    Image source(&host);
    source.Allocate(reduced.GetWidth(), reduced.GetHeight(), 8);
    source.SetScale(scale);
    source.FromWxImage(reduced);

    Image target(&host), scratch(&host), result(&host);
    target.CopyFormat(source);
    host.RenderRegion(set, source, target, scratch, nullptr);

    const Rect thumbnail{0, 0, kThumbnailWidth, kThumbnailHeight};
    result.ResampleFrom(target, thumbnail, thumbnail);
    result.SetAlpha(false);
    wxImage out;
    result.ToWxImage(out);
    if (out.HasAlpha())
        out.ClearAlpha();
    return out;
}

std::string EncodePng(const wxImage& image)
{
    EnsureImageHandlers();
    wxMemoryOutputStream stream;
    wxLogNull quiet;
    if (!image.IsOk() || !image.SaveFile(stream, wxBITMAP_TYPE_PNG))
        return std::string();
    std::string bytes(stream.GetLength(), '\0');
    if (!bytes.empty())
        stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace Zintra
