/*
 * Computes an image's BT.601 luma plane or its RGB channel-maximum plane in row bands on the
 * current host's threads, converting each band separately and joining the bands into one full-size
 * plane.
 */
#include "effect/outlines/OutlineImages.h"

#include "effect/core/Colour.h"
#include "effect/core/RowChunks.h"

namespace Effect {

BytePlane BandedLuma601Plane(const ByteImage& image)
{
    BytePlane y(image.height, image.width);
    RunRowRanges(image.height, [&](int begin, int end) {
        // Each band converts only rows begin to end and copies them into the same rows of y, so
        // bands write disjoint rows.
        y.RowsView(begin, end).CopyFrom(Luma601Plane(ImageRows(image, begin, end)));
    });
    return y;
}

ByteImage BandedLuma601Image(const ByteImage& image)
{
    return AdoptPlanes(image.width, image.height, BandedLuma601Plane(image));
}

BytePlane BandedChannelMaxPlane(const ByteImage& rgb)
{
    if (rgb.channelCount < 3)
        return ChannelMaxPlane(rgb);  // reports the missing channels
    return PlaneInRowChunks<unsigned char>(rgb.height, rgb.width, [&](int begin, int end) {
        return ChannelMaxPlane(ImageRows(rgb, begin, end));
    });
}

}  // namespace Effect
