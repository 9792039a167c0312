/*
 * Maps rectangles and single pixels between a picture's file coordinates and its shown coordinates
 * for an EXIF orientation, and copies a turned part of a picture for display. Each mapping looks
 * up the orientation's turn, computes the shown frame and works in offsets from the frame's
 * origin. Toward the shown side it exchanges the axes first and then mirrors. Toward the file it
 * mirrors first and then exchanges, undoing the same steps in reverse order. TurnForDisplay relies
 * on FilePoint to find the source pixel of each shown row.
 */
#include "host/app/PictureOrientation.h"

#include <cstring>
#include <utility>

namespace QV::Host::App {

namespace {

// EXIF orientations 1 to 8: where the stored first row and first column
// are to be seen.
constexpr PictureTurn kTurns[8] = {
    {false, false, false},  // 1: as stored
    {false, true, false},   // 2: mirrored left to right
    {false, true, true},    // 3: half a turn
    {false, false, true},   // 4: mirrored top to bottom
    {true, false, false},   // 5: rows become columns
    {true, true, false},    // 6: a quarter turn clockwise
    {true, true, true},     // 7: rows become columns, then half a turn
    {true, false, true},    // 8: a quarter turn anticlockwise
};

// [a0, a1) of a side of length n, mirrored.
void Mirror(std::int64_t& a0, std::int64_t& a1, std::int64_t n)
{
    // Mirrors half-open bounds against the edges, so with n = 10, [2, 5) becomes [5, 8); the ends
    // change roles so that a0 stays at or below a1.
    const std::int64_t m0 = n - a1, m1 = n - a0;
    a0 = m0;
    a1 = m1;
}

// Saturates rather than wraps when offsets push a bound past the int32 range.
std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

PictureTurn TurnOf(int orientation)
{
    // An orientation outside 1 to 8 falls back to the first entry, as stored.
    return orientation >= 1 && orientation <= 8 ? kTurns[orientation - 1] : kTurns[0];
}

Rect ShownFrame(const Rect& frame, int orientation)
{
    if (!TurnOf(orientation).swap)
        return frame;
    // Keeps the origin and exchanges the sides: a frame at (10, 20) that is 100 wide and 50 high
    // becomes (10, 20) to (60, 120).
    return Rect{frame.x0, frame.y0, Clamp32(std::int64_t(frame.x0) + frame.Height()),
                Clamp32(std::int64_t(frame.y0) + frame.Width())};
}

Rect ShownRegion(const Rect& region, int orientation, const Rect& frame)
{
    const PictureTurn t = TurnOf(orientation);
    const Rect shown = ShownFrame(frame, orientation);
    std::int64_t u0 = std::int64_t(region.x0) - frame.x0, u1 = std::int64_t(region.x1) - frame.x0;
    std::int64_t v0 = std::int64_t(region.y0) - frame.y0, v1 = std::int64_t(region.y1) - frame.y0;
    // Exchange before mirroring, because flipX and flipY act on the shown picture, whose sides are
    // those of shown.
    if (t.swap) {
        std::swap(u0, v0);
        std::swap(u1, v1);
    }
    if (t.flipX)
        Mirror(u0, u1, shown.Width());
    if (t.flipY)
        Mirror(v0, v1, shown.Height());
    return Rect{Clamp32(shown.x0 + u0), Clamp32(shown.y0 + v0), Clamp32(shown.x0 + u1), Clamp32(shown.y0 + v1)};
}

Rect FileRegion(const Rect& region, int orientation, const Rect& frame)
{
    const PictureTurn t = TurnOf(orientation);
    const Rect shown = ShownFrame(frame, orientation);
    std::int64_t u0 = std::int64_t(region.x0) - shown.x0, u1 = std::int64_t(region.x1) - shown.x0;
    std::int64_t v0 = std::int64_t(region.y0) - shown.y0, v1 = std::int64_t(region.y1) - shown.y0;
    // Undo ShownRegion's steps in reverse: mirror within the shown sides, then exchange the axes.
    if (t.flipX)
        Mirror(u0, u1, shown.Width());
    if (t.flipY)
        Mirror(v0, v1, shown.Height());
    if (t.swap) {
        std::swap(u0, v0);
        std::swap(u1, v1);
    }
    return Rect{Clamp32(frame.x0 + u0), Clamp32(frame.y0 + v0), Clamp32(frame.x0 + u1), Clamp32(frame.y0 + v1)};
}

void ShownPoint(std::int64_t x, std::int64_t y, int orientation, const Rect& frame, std::int64_t& outX,
                std::int64_t& outY)
{
    const PictureTurn t = TurnOf(orientation);
    const Rect shown = ShownFrame(frame, orientation);
    std::int64_t u = x - frame.x0, v = y - frame.y0;
    if (t.swap)
        std::swap(u, v);
    // Pixels, unlike bounds, mirror with n - 1: in a 4-wide shown picture, column 0 maps to column
    // 3.
    if (t.flipX)
        u = shown.Width() - 1 - u;
    if (t.flipY)
        v = shown.Height() - 1 - v;
    outX = shown.x0 + u;
    outY = shown.y0 + v;
}

void FilePoint(std::int64_t x, std::int64_t y, int orientation, const Rect& frame, std::int64_t& outX,
               std::int64_t& outY)
{
    const PictureTurn t = TurnOf(orientation);
    const Rect shown = ShownFrame(frame, orientation);
    std::int64_t u = x - shown.x0, v = y - shown.y0;
    if (t.flipX)
        u = shown.Width() - 1 - u;
    if (t.flipY)
        v = shown.Height() - 1 - v;
    if (t.swap)
        std::swap(u, v);
    outX = frame.x0 + u;
    outY = frame.y0 + v;
}

void TurnForDisplay(const Image& picture, const Rect& region, int orientation, Image& shown)
{
    const Rect area = Rect::Intersect(region, picture.GetRect());
    // When the region misses the picture or Origin() gives nothing, there is nothing to copy, so
    // shown is reset.
    if (area.Empty() || !picture.Origin()) {
        shown.Reset();
        return;
    }
    const Rect& frame = picture.GetBounds();
    const Rect target = ShownRegion(area, orientation, frame);
    shown.CopyFormat(picture, target);
    shown.SetBounds(ShownFrame(frame, orientation));
    shown.SetAlpha(picture.HasAlpha());
    const std::int64_t bytes = picture.PixelBytes();
    // Along a shown row the file pixel moves by one fixed step.
    std::int64_t fx0, fy0, fx1, fy1;
    FilePoint(target.x0, target.y0, orientation, frame, fx0, fy0);
    FilePoint(target.x0 + 1, target.y0, orientation, frame, fx1, fy1);
    // For orientation 6, moving one shown pixel to the right lowers the file y by one and leaves x
    // alone, so step is minus the stride.
    const std::int64_t step = (fy1 - fy0) * picture.GetStride() + (fx1 - fx0) * bytes;
    for (std::int64_t y = target.y0; y < target.y1; ++y) {
        std::int64_t fx, fy;
        FilePoint(target.x0, y, orientation, frame, fx, fy);
        // Each shown row starts at its own file pixel and then advances by step, which may be
        // negative or span whole rows.
        const unsigned char* in = picture.Pixel(fx, fy);
        unsigned char* out = shown.Row(y);
        for (std::int64_t x = 0; x < target.Width(); ++x)
            std::memcpy(out + x * bytes, in + x * step, std::size_t(bytes));
    }
}

}  // namespace QV::Host::App
