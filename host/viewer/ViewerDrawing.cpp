/*
 * Draws a region of an 8-bit image, read as four bytes per pixel, on screen. RenderViewerPixels
 * writes rows into a raw buffer, converting through a Little CMS transform when one is given and
 * blending alpha over a checkerboard. RenderIntoBitmap turns a wxWidgets raw-bitmap format into a
 * DisplayPixelLayout for it. DrawViewerImage clips the region to the image, fills a 24- or 32-bit
 * bitmap this way and draws it with the graphics context.
 */
#include "host/viewer/ViewerDrawing.h"

#include <lcms2.h>
#include <wx/bitmap.h>
#include <wx/graphics.h>
#include <wx/rawbmp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "host/app/Host.h"

namespace QV::Host::App {

namespace {

// The checkerboard cell of a coordinate: trunc(offset / s + i), kept inside
// 64 bits whatever the scale.
std::int64_t CellCoordinate(double offset, double s, std::int64_t i)
{
    // For offset 100, s 0.5 and i 3 this gives trunc(200 + 3) = 203.
    const double v = std::trunc(offset / s + double(i));
    // NaN maps to cell 0; magnitudes from 9e15 on saturate at plus or minus 2^53, so the
    // conversion to int64 cannot overflow.
    if (!(v == v))
        return 0;
    if (std::fabs(v) >= 9.0e15)
        return v < 0 ? -(std::int64_t(1) << 53) : (std::int64_t(1) << 53);
    return std::int64_t(v);
}

}  // namespace

void RenderViewerPixels(double s, const Rect& region, const Image& image, void* transform, unsigned char* out,
                        std::int64_t outStride, const DisplayPixelLayout& layout)
{
    if (region.Empty() || image.GetBits() != 8 || !image.Origin())
        return;
    // A non-positive, NaN or infinite scale is treated as 1.
    if (!(s > 0.0) || !std::isfinite(s))
        s = 1.0;
    const std::int64_t width = region.Width(), height = region.Height();
    const Rect& bounds = image.GetBounds();
    const bool alpha = image.HasAlpha();
    // One row of 3-byte converted colour, reused for each row; it is allocated only when there is
    // a transform.
    std::vector<unsigned char> converted(transform ? std::size_t(width) * 3 : 0);

    for (std::int64_t j = 0; j < height; ++j) {
        const unsigned char* in = image.Pixel(region.x0, region.y0 + j);
        unsigned char* row = out + j * outStride;
        if (transform)
            cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, converted.data(), cmsUInt32Number(width));
        const std::int64_t cy = CellCoordinate(double(region.y0) - bounds.y0, s, j);
        for (std::int64_t k = 0; k < width; ++k) {
            unsigned char c[3];
            if (transform) {
                c[0] = converted[k * 3];
                c[1] = converted[k * 3 + 1];
                c[2] = converted[k * 3 + 2];
            } else {
                c[0] = in[k * 4];
                c[1] = in[k * 4 + 1];
                c[2] = in[k * 4 + 2];
            }
            if (alpha) {
                const std::int64_t cx = CellCoordinate(double(region.x0) - bounds.x0, s, k);
                // Squares are 64 cells wide, and the parity of the two square indices picks the
                // grey: cx 70 and cy 10 give 1 ^ 0, so 0xC0. Division truncates toward zero, so
                // cells -63 to 63 share a square.
                const unsigned g = (((cx / 64) ^ (cy / 64)) & 1) ? 0xC0 : 0x40;
                const unsigned a = in[k * 4 + 3];
                for (unsigned char& v : c)
                    v = static_cast<unsigned char>(((255 - a) * g + v * a) / 255);
            }
            unsigned char* px = row + k * layout.bytesPerPixel;
            px[layout.red] = c[0];
            px[layout.green] = c[1];
            px[layout.blue] = c[2];
            // Formats with alpha get it opaque, since the checkerboard has already been blended
            // in.
            if (layout.alpha >= 0)
                px[layout.alpha] = 255;
        }
    }
}

namespace {

template <class PixelData, class Format>
bool RenderIntoBitmap(wxBitmap& bitmap, double s, const Rect& region, const Image& image, void* transform)
{
    PixelData data(bitmap);
    // Pixel access can fail for the bitmap's depth, in which case the caller draws nothing.
    if (!data)
        return false;
    typename PixelData::Iterator start(data);
    DisplayPixelLayout layout;
    layout.bytesPerPixel = Format::SizePixel;
    layout.red = Format::RED;
    layout.green = Format::GREEN;
    layout.blue = Format::BLUE;
    layout.alpha = Format::HasAlpha ? int(Format::ALPHA) : -1;
    RenderViewerPixels(s, region, image, transform, reinterpret_cast<unsigned char*>(start.m_ptr),
                       data.GetRowStride(), layout);
    return true;
}

}  // namespace

void DrawViewerImage(double s, Host* host, const Rect& region, const Rect& destination, const Image& image,
                     wxGraphicsContext* context, Rect& drawn)
{
    // Set before any early return, so callers get the destination even when nothing is drawn.
    drawn = destination;
    const Rect area = Rect::Intersect(region, image.GetRect());
    if (area.Empty() || image.GetBits() != 8 || !image.Origin() || !context)
        return;
    const int width = int(area.Width()), height = int(area.Height());
    const bool alpha = image.HasAlpha();
    wxBitmap bitmap;
    if (!bitmap.Create(width, height, alpha ? 32 : 24))
        return;
    // The shared pointer keeps the transform alive while the rows are converted; without a host,
    // samples go out unconverted.
    std::shared_ptr<void> transform = host ? host->GetDisplayTransform() : nullptr;
    const bool rendered = alpha ? RenderIntoBitmap<wxAlphaPixelData, wxAlphaPixelFormat>(bitmap, s, area, image, transform.get())
                                : RenderIntoBitmap<wxNativePixelData, wxNativePixelFormat>(bitmap, s, area, image, transform.get());
    if (!rendered)
        return;
    if (alpha)
        bitmap.UseAlpha();
    // Offsets the bitmap by how far clipping moved the region's corner: a region starting at x -10
    // over an image starting at 0 is drawn at destination.x0 + 10.
    context->DrawBitmap(bitmap, double(destination.x0) + (area.x0 - region.x0),
                        double(destination.y0) + (area.y0 - region.y0), width, height);
}

}  // namespace QV::Host::App
