#pragma once
// Drawing a region of an 8-bit image on screen: converted from the host's
// colour profile to sRGB, and laid over a checkerboard where it has alpha.
#include <cstdint>

#include "host/app/Image.h"
#include "host/app/Rect.h"

class wxGraphicsContext;

namespace QV::Host::App {

class Host;

// Byte offsets of the channels inside one pixel of a native bitmap; alpha -1
// when the bitmap has none.
struct DisplayPixelLayout {
    int bytesPerPixel = 3;
    int red = 0, green = 1, blue = 2;
    int alpha = -1;
};

// The pixel part: writes the region of an 8-bit image into `out` (rows of
// outStride bytes, laid out as `layout`), through `transform` (from
// CreateDisplayTransform; null: samples unconverted), and, for an image with
// alpha, over a checkerboard of 64-pixel squares (greys 0x40 and 0xC0)
// placed by the region's offset from the image's bounds at scale s, with
// the output alpha opaque. The region must lie inside the image's rect.
void RenderViewerPixels(double s, const Rect& region, const Image& image, void* transform, unsigned char* out,
                        std::int64_t outStride, const DisplayPixelLayout& layout);

// Draws the region (image coordinates; clipped to the image) at the top-left
// corner of `destination` at the region's own size. `drawn` is set to
// `destination`. Nothing is drawn for an empty region, an image that is not
// 8-bit, or a bitmap whose pixels cannot be reached.
void DrawViewerImage(double s, Host* host, const Rect& region, const Rect& destination, const Image& image,
                     wxGraphicsContext* context, Rect& drawn);

}  // namespace QV::Host::App
