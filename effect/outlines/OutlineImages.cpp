#include "effect/outlines/OutlineImages.h"

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"

namespace Effect {

BytePlane BandedLuma601Plane(const ByteImage& image)
{
    BytePlane y(image.height, image.width);
    RunRowRanges(image.height, [&](int begin, int end) {
        y.RowsView(begin, end).CopyFrom(Luma601Plane(BorrowImageRows(image, begin, end)));
    });
    return y;
}

ByteImage BandedLuma601Image(const ByteImage& image)
{
    return AdoptPlanes(image.width, image.height, BandedLuma601Plane(image));
}

}  // namespace Effect
