#pragma once
// Whole-image per-pixel steps of the painting kinds (colour conversions and
// recombinations) run over row bands: each band hands the core operation its
// rows as an image of their own, borrowed in place, and copies the band's
// result into the whole result. Per-pixel operations give the same bytes in
// any split.
#include "effect/core/Bands.h"
#include "effect/core/EffectImage.h"

namespace Effect::PaintDetail {

// Rows [begin, end) of every channel of img, borrowed in place (the caller
// reads them only, unless img is its own).
template <class T>
EffectImage<T> ImageRows(const EffectImage<T>& img, int begin, int end)
{
    EffectImage<T> rows;
    rows.Init(img.mode, img.width, end - begin, img.channelCount, img.bits);
    for (int c = 0; c < img.channelCount; ++c)
        rows.channel[std::size_t(c)] = const_cast<Plane<T>&>(img.channel[std::size_t(c)]).RowsView(begin, end);
    return rows;
}

// A plane as a single-channel image of `mode`, borrowed in place.
template <class T>
EffectImage<T> PlaneImage(const Plane<T>& plane, const char* mode)
{
    EffectImage<T> img;
    img.Init(mode, plane.Cols(), plane.Rows(), 1, 0);
    img.bits = EffectImage<T>().bits;
    img.channel[0] = const_cast<Plane<T>&>(plane).RowsView(0, plane.Rows());
    return img;
}

// Copies the channels of `part` into rows [begin, ...) of the channels of
// `whole` (as many channels as part has).
template <class T>
void CopyRowsInto(const EffectImage<T>& part, EffectImage<T>& whole, int begin)
{
    for (int c = 0; c < part.channelCount; ++c)
        whole.channel[std::size_t(c)].RowsView(begin, begin + part.height).CopyFrom(part.channel[std::size_t(c)]);
}

}  // namespace Effect::PaintDetail
