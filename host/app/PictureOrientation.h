#pragma once
// A photograph whose file says it was taken turned (the EXIF orientation,
// 1 to 8) is shown turned, as every photo viewer shows it, while its pixels
// stay stored as they are and are rendered and written back that way. The
// preview lays out the picture as shown and maps what it needs of the file
// (the visible region, a pixel under the pointer) back to file coordinates;
// only the pixels it draws are turned.
//
// Coordinates are those of a frame, the whole picture in file coordinates;
// the shown frame has the same origin and, for orientations 5 to 8, its
// sides exchanged.
#include <cstdint>

#include "host/app/Image.h"
#include "host/app/Rect.h"

namespace QV::Host::App {

// How the file's pixels are laid out on screen: first rows and columns
// exchanged (swap), then the shown picture mirrored left to right (flipX)
// and top to bottom (flipY).
struct PictureTurn {
    bool swap = false, flipX = false, flipY = false;
};

// The turn of an EXIF orientation; an orientation outside 1 to 8 is 1, none.
PictureTurn TurnOf(int orientation);

// The frame as shown.
Rect ShownFrame(const Rect& frame, int orientation);
// A region of the file as shown, and back.
Rect ShownRegion(const Rect& region, int orientation, const Rect& frame);
Rect FileRegion(const Rect& shown, int orientation, const Rect& frame);
// A pixel of the file as shown, and back.
void ShownPoint(std::int64_t x, std::int64_t y, int orientation, const Rect& frame, std::int64_t& outX,
                std::int64_t& outY);
void FilePoint(std::int64_t x, std::int64_t y, int orientation, const Rect& frame, std::int64_t& outX,
               std::int64_t& outY);

// The part of `picture` inside `region` (file coordinates) turned for
// display into `shown`: same sample format, bounds the shown frame of the
// picture's bounds, rect the shown region. `shown` is reset when nothing of
// the region lies in the picture.
void TurnForDisplay(const Image& picture, const Rect& region, int orientation, Image& shown);

}  // namespace QV::Host::App
