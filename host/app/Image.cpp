/*
 * Implements the raster's storage, views, pixel copies, conversion to and from wxImage, and
 * resampling. AllocateStorage is where the packed block is sized and reserved: Allocate,
 * CopyFormat and Crop set bits and channels first, so the stride follows them. A view takes its
 * parent's origin and stride and owns no storage. Row loops run in ranges on the host's threads
 * through ForRowRanges. ResampleFrom goes from a view of the source to an 8-bit wxImage, then
 * through a box shrink or a rescale, and back through FromWxImage.
 */
#include "host/app/Image.h"

#include <wx/image.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "host/app/BoxShrink.h"
#include "host/app/Host.h"
#include "host/app/ParallelRows.h"
#include "host/system/Exception.h"

namespace QV::Host::App {

namespace {

// Clamped to 32 bits: the floor and ceiling of a stretched edge may fall far
// outside any picture.
std::int32_t SaturatedInt32(double v)
{
    // NaN is the only value unequal to itself, so a NaN edge maps to 0 rather than to an undefined
    // conversion.
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// Truncating scale from 0..65535 to 0..255; the product is at most 16711425, so it fits in 32
// bits. For example, 32768 gives 8355840 / 65535 = 127.
unsigned char ByteOf16(std::uint16_t v) { return static_cast<unsigned char>(std::uint32_t(v) * 255u / 65535u); }

// Clamped to [0, 1], then truncated; NaN gives 0.
unsigned char ByteOfFloat(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // For example, 0.5 gives 127.5, truncated to 127.
    return static_cast<unsigned char>(v * 255.0f);
}

}  // namespace

void Image::Reset()
{
    storage_.Free();
    origin_ = nullptr;
    rect_ = Rect{};
    bounds_ = Rect{};
}

void Image::AllocateStorage(const Rect& rect)
{
    // Sizes in 64 bits, checked before anything is reserved: a stride must
    // fit its 32-bit field and the block must fit in memory.
    const std::int64_t width = rect.Width() > 0 ? rect.Width() : 0;
    const std::int64_t height = rect.Height() > 0 ? rect.Height() : 0;
    // For example, 4 channels of 16 bits give 8 bytes per pixel, and 4 of float give 16.
    const std::int64_t pixelBytes = std::int64_t(channels_) * bits_ / 8;
    const std::int64_t stride = width * pixelBytes;
    // A row of 300 million float pixels (4.8e9 bytes) fails the 32-bit stride test. The second
    // test keeps height * stride from overflowing 64 bits.
    if (stride > std::numeric_limits<std::int32_t>::max() ||
        (stride > 0 && height > std::numeric_limits<std::int64_t>::max() / stride)) {
        Reset();
        throw std::bad_alloc();
    }
    // Rect and stride are set before the block exists; a failed allocation resets them through
    // Reset, so no stale rect points at freed memory.
    rect_ = rect;
    stride_ = std::int32_t(stride);
    try {
        storage_.Allocate(std::uint64_t(height * stride));
    } catch (...) {
        Reset();
        throw;
    }
    origin_ = static_cast<unsigned char*>(storage_.Data());
}

void Image::Allocate(const Rect& rect, int bits)
{
    Reset();
    bits_ = bits;
    channels_ = 4;
    alpha_ = false;
    AllocateStorage(rect);
    bounds_ = rect;
}

void Image::Allocate(int width, int height, int bits) { Allocate(Rect{0, 0, width, height}, bits); }

void Image::CopyFormat(const Image& other, const Rect& rect)
{
    const Rect bounds = other.bounds_;
    const float scale = other.scale_;
    const std::int32_t bits = other.bits_, channels = other.channels_;
    const bool alpha = other.alpha_ || (host_ && host_->ForceAlpha());
    Reset();
    bounds_ = bounds;
    scale_ = scale;
    bits_ = bits;
    channels_ = channels;
    alpha_ = alpha;
    AllocateStorage(rect);
    bounds_ = bounds;
}

void Image::CopyFormat(const Image& other) { CopyFormat(other, Rect(other.rect_)); }

void Image::Swap(Image& other) noexcept
{
    storage_.Swap(other.storage_);
    std::swap(origin_, other.origin_);
    std::swap(rect_, other.rect_);
    std::swap(bounds_, other.bounds_);
    std::swap(scale_, other.scale_);
    std::swap(stride_, other.stride_);
    std::swap(bits_, other.bits_);
    std::swap(channels_, other.channels_);
    std::swap(alpha_, other.alpha_);
}

void Image::View(const Image& parent, const Rect& rect)
{
    // A self-view would free its own storage in Reset before reading it.
    if (&parent == this)
        return;
    Reset();
    bounds_ = parent.bounds_;
    scale_ = parent.scale_;
    stride_ = parent.stride_;
    bits_ = parent.bits_;
    channels_ = parent.channels_;
    alpha_ = parent.alpha_;
    // The view keeps the parent's stride, so Row steps through the parent's rows. Its rect is
    // clipped to the parent's.
    rect_ = Rect::Intersect(rect, parent.rect_);
    origin_ = rect_.Empty() || !parent.origin_ ? nullptr : parent.Pixel(rect_.x0, rect_.y0);
}

void Image::Crop(const Rect& rect)
{
    if (rect == rect_)
        return;
    const Rect shared = Rect::Intersect(rect, rect_);
    // The old block stays alive in `old` until the copy below is done. If the new allocation
    // throws, the image is left reset and the old samples are freed.
    System::AlignedBuffer old;
    old.Swap(storage_);
    const unsigned char* oldOrigin = origin_;
    const Rect oldRect = rect_;
    // Held in 64 bits so that (y - y0) * stride cannot overflow 32 bits.
    const std::int64_t oldStride = stride_;
    origin_ = nullptr;
    AllocateStorage(rect);
    if (shared.Empty() || !oldOrigin || !origin_)
        return;
    const std::int64_t pixelBytes = PixelBytes();
    const std::size_t rowBytes = std::size_t(shared.Width() * pixelBytes);
    // Only the shared part is copied, and other pixels are left uninitialised. For example, old
    // (0,0,100,100) cropped to (50,50,150,150) copies 50 rows of 50 pixels.
    for (std::int64_t y = shared.y0; y < shared.y1; ++y) {
        const unsigned char* from =
            oldOrigin + (y - oldRect.y0) * oldStride + (shared.x0 - oldRect.x0) * pixelBytes;
        std::memcpy(Pixel(shared.x0, y), from, rowBytes);
    }
}

void Image::ClearRect(const Rect& rect)
{
    const Rect area = Rect::Intersect(rect_, rect);
    if (area.Empty() || !origin_)
        return;
    const std::size_t rowBytes = std::size_t(area.Width() * PixelBytes());
    for (std::int64_t y = area.y0; y < area.y1; ++y)
        std::memset(Pixel(area.x0, y), 0, rowBytes);
}

void Image::CopyPixels(const Image& other)
{
    if (other.bits_ != bits_ || other.channels_ != channels_ || !origin_ || !other.origin_)
        return;
    const Rect area = Rect::Intersect(rect_, other.rect_);
    if (area.Empty())
        return;
    const std::size_t rowBytes = std::size_t(area.Width() * PixelBytes());
    // first and end are row indexes relative to area.y0, as ForRowRanges hands them out.
    const auto copyRows = [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = area.y0 + first; y < area.y0 + end; ++y)
            std::memmove(Pixel(area.x0, y), other.Pixel(area.x0, y), rowBytes);
    };
    // Rows of two images that share storage are copied in order, on one
    // thread.
    const unsigned char* to = Pixel(area.x0, area.y0);
    const unsigned char* from = other.Pixel(area.x0, area.y0);
    const unsigned char* toEnd = Pixel(area.x0, area.y1 - 1) + rowBytes;
    const unsigned char* fromEnd = other.Pixel(area.x0, area.y1 - 1) + rowBytes;
    // Tests whether the byte spans from the first row to the end of the last row overlap. Only
    // then is the copy serial, where memmove keeps each row correct in order.
    if (to < fromEnd && from < toEnd)
        copyRows(0, area.Height());
    else
        ForRowRanges(host_, area.Height(), std::int64_t(rowBytes), copyRows);
}

double Image::MaxSampleValue() const
{
    if (bits_ == 8)
        return 255.0;
    if (bits_ == 16)
        return 65535.0;
    // Any depth other than 8 or 16 is taken as float samples in 0..1.
    return 1.0;
}

bool Image::GetChannelOrder(int order[4]) const
{
    // The samples are stored red, green, blue, alpha, so the order is the identity.
    for (int c = 0; c < 4; ++c)
        order[c] = c;
    return true;
}

void Image::ToWxImage(wxImage& image) const
{
    const std::int64_t width = Width(), height = Height();
    if (width <= 0 || height <= 0 || !origin_) {
        image.Destroy();
        return;
    }
    if (!image.IsOk() || image.GetWidth() != width || image.GetHeight() != height) {
        // Not cleared: every sample is written below.
        if (!image.Create(int(width), int(height), false))
            throw std::bad_alloc();
    }
    if (alpha_ && !image.HasAlpha())
        image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = alpha_ ? image.GetAlpha() : nullptr;
    ForRowRanges(host_, height, width * PixelBytes(), [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            const unsigned char* row = Row(rect_.y0 + y);
            // Output rows start at 0, while Row takes image coordinates offset by rect_.y0. Row
            // already points at rect_.x0, so x counts from 0.
            unsigned char* out = rgb + y * width * 3;
            unsigned char* outAlpha = alpha ? alpha + y * width : nullptr;
            for (std::int64_t x = 0; x < width; ++x) {
                unsigned char px[4];
                // Four samples per pixel are assumed here: 4, 8 or 16 bytes by depth.
                if (bits_ == 8) {
                    std::memcpy(px, row + x * 4, 4);
                } else if (bits_ == 16) {
                    std::uint16_t s[4];
                    std::memcpy(s, row + x * 8, 8);
                    for (int c = 0; c < 4; ++c)
                        px[c] = ByteOf16(s[c]);
                } else {
                    float s[4];
                    std::memcpy(s, row + x * 16, 16);
                    for (int c = 0; c < 4; ++c)
                        px[c] = ByteOfFloat(s[c]);
                }
                out[x * 3] = px[0];
                out[x * 3 + 1] = px[1];
                out[x * 3 + 2] = px[2];
                if (outAlpha)
                    outAlpha[x] = px[3];
            }
        }
    });
}

void Image::FromWxImage(const wxImage& image)
{
    const std::int64_t width = Width(), height = Height();
    // An empty image returns without checking `image` at all.
    if (width <= 0 || height <= 0)
        return;
    if (!image.IsOk() || image.GetWidth() != width || image.GetHeight() != height || bits_ != 8 ||
        channels_ != 4 || !origin_)
        throw Exception("The picture could not be converted: its size or format does not match.");
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = alpha_ && image.HasAlpha() ? image.GetAlpha() : nullptr;
    ForRowRanges(host_, height, width * 4, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            unsigned char* row = Row(rect_.y0 + y);
            const unsigned char* in = rgb + y * width * 3;
            for (std::int64_t x = 0; x < width; ++x) {
                row[x * 4] = in[x * 3];
                row[x * 4 + 1] = in[x * 3 + 1];
                row[x * 4 + 2] = in[x * 3 + 2];
                // With no alpha plane to read, or when alpha is not wanted, each pixel is made
                // opaque.
                row[x * 4 + 3] = alpha ? alpha[y * width + x] : 255;
            }
        }
    });
}

void Image::ResampleFrom(const Image& source, const Rect& rect, const Rect& bounds)
{
    // Read before Allocate, which resets this image.
    const Rect sourceBounds = source.bounds_;
    const bool alpha = source.alpha_;
    Allocate(rect, 8);
    bounds_ = bounds;
    alpha_ = alpha;
    if (rect_.Empty())
        return;
    if (sourceBounds.Empty() || bounds.Empty()) {
        ClearRect(rect_);
        return;
    }
    // For example, source bounds 4000 wide and target bounds 1000 give sx 0.25. A rect from x 100
    // to 300 then reads source columns 400 to 1200.
    const float sx = float(bounds.Width()) / float(sourceBounds.Width());
    const float sy = float(bounds.Height()) / float(sourceBounds.Height());
    const Rect region{SaturatedInt32(std::floor(double(rect.x0) / sx)),
                      SaturatedInt32(std::floor(double(rect.y0) / sy)),
                      SaturatedInt32(std::ceil(double(rect.x1) / sx)),
                      SaturatedInt32(std::ceil(double(rect.y1) / sy))};
    Image view(host_);
    view.View(source, region);
    if (view.GetRect().Empty()) {
        ClearRect(rect_);
        return;
    }
    wxImage converted;
    view.ToWxImage(converted);
    const int width = int(Width()), height = int(Height());
    // Both sides must shrink for the box shrink. Enlarging, or growing on one side, goes through
    // the high-quality rescale below.
    if (width < converted.GetWidth() && height < converted.GetHeight()) {
        // The high-quality shrink is the toolkit's box shrink: in bands of
        // whole source rows on the host's threads, each written as it comes.
        const int step = BoxShrinkRowStep(converted.GetHeight(), height);
        // The source bytes per unit of work, so that ForRowRanges can size its ranges.
        const std::int64_t unitBytes = std::int64_t(converted.GetWidth()) * converted.GetHeight() * 3 / (height / step);
        std::atomic<bool> failed{false};
        ForRowRanges(host_, height / step, unitBytes, [&](std::int64_t first, std::int64_t end) {
            // Bands of output rows in multiples of step. Each band is written through a view
            // straight into this image's rows.
            const int y0 = int(first) * step, y1 = int(end) * step;
            try {
                const wxImage band = BoxShrinkRows(converted, width, height, y0, y1);
                Image part;
                part.View(*this, Rect{rect_.x0, rect_.y0 + y0, rect_.x1, rect_.y0 + y1});
                part.FromWxImage(band);  // throws for a band the toolkit could not make
            } catch (...) {
                // Exceptions cannot leave the worker threads, so a failure is flagged and raised
                // as bad_alloc once all bands are done.
                failed = true;
            }
        });
        if (failed)
            throw std::bad_alloc();
        return;
    }
    if (converted.GetWidth() != width || converted.GetHeight() != height)
        converted.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    FromWxImage(converted);
}

void Image::Resample(const Image& source, const Rect& rect, float scale)
{
    // The target bounds are the source's bounds at `scale`, so rect is taken in scaled
    // coordinates.
    ResampleFrom(source, rect, source.bounds_.Scale(scale));
}

}  // namespace QV::Host::App
