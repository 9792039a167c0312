#pragma once
// What the blur stages filter and how their results are put together, shared
// by the Gaussian, Box and Supersmart stages.
//
// A luma stage filters the BT.709 luma of an "RGB" image and puts the change
// back into the colours; a per-channel stage filters R, G and B each on its
// own. Every other mode is filtered from channel 0 and gives an "L" image.
#include <algorithm>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/EffectImage.h"

namespace Effect {

// Rows [begin, end) of a plane, borrowed in place for reading only.
template <class T>
Plane<T> BorrowRows(const Plane<T>& p, int begin, int end)
{
    return Plane<T>::Borrow(const_cast<T*>(p.Row(begin)), end - begin, p.Cols());
}

// Rows [begin, end) of an image, its planes borrowed in place for reading.
template <class T>
EffectImage<T> ImageRows(const EffectImage<T>& image, int begin, int end)
{
    EffectImage<T> part;
    part.Init(image.mode, image.width, end - begin, image.channelCount, image.bits);
    for (int c = 0; c < image.channelCount; ++c)
        part.channel[c] = BorrowRows(image.channel[c], begin, end);
    return part;
}

// fn(begin, end) over chunks of at most 16 rows of [0, rows), each thread of
// the current host taking the chunks of its own row range. For per-pixel
// conversions on big pictures: they run on all threads and their working
// planes stay in cache.
template <class Fn>
void RunRowChunks(int rows, Fn&& fn)
{
    constexpr int kChunkRows = 16;
    RunRowRanges(rows, [&](int begin, int end) {
        for (int y = begin; y < end; y += kChunkRows)
            fn(y, std::min(end, y + kChunkRows));
    });
}

enum class StageForm { Luma, PerChannel };

// The unfiltered planes: one for a luma stage or a non-"RGB" image, three
// (R, G, B) for a per-channel stage on "RGB". Channels of the image are
// borrowed, so the image must outlive them; they are only ever read.
std::vector<BytePlane> StageSources(StageForm form, const ByteImage& image);

// The stage's image from its filtered planes, which it takes over: the luma
// recombined into the colours, the three channels as "RGB", or one plane as
// "L". `sources` are the planes StageSources gave for the same call.
ByteImage StageResult(StageForm form, const ByteImage& image, const std::vector<BytePlane>& sources,
                      std::vector<BytePlane>&& filtered);

}  // namespace Effect
