#include "effect/filters/StagePlanes.h"

#include <algorithm>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"

namespace Effect {
namespace {

bool IsRGB(const ByteImage& image) { return image.mode == "RGB"; }

// Rows [begin, end) of a plane, borrowed for reading only: no stage writes its
// unfiltered planes.
BytePlane BorrowRows(const BytePlane& p, int begin, int end)
{
    return BytePlane::Borrow(const_cast<unsigned char*>(p.Row(begin)), end - begin, p.Cols());
}

// Rows [begin, end) of an image, its planes borrowed in place.
ByteImage ImageRows(const ByteImage& image, int begin, int end)
{
    ByteImage part;
    part.Init(image.mode, image.width, end - begin, image.channelCount, image.bits);
    for (int c = 0; c < image.channelCount; ++c)
        part.channel[c] = BorrowRows(image.channel[c], begin, end);
    return part;
}

// Takes over an owned plane; a borrowed one is copied so the image never
// points into someone else's storage.
BytePlane Adopt(BytePlane&& p) { return p.Owns() ? std::move(p) : BytePlane(p); }

// The luma and the recombination are per-pixel, so they run on row ranges of
// the picture on the host's threads and give the whole-picture bytes; on a
// big picture they would otherwise be the larger part of a Fast stage.
// Each thread's rows go in small chunks, so that the conversions' working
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

BytePlane Luma709InRows(const ByteImage& image)
{
    BytePlane luma(image.height, image.width);
    RunRowChunks(image.height, [&](int begin, int end) {
        luma.RowsView(begin, end).CopyFrom(Luma709Plane(ImageRows(image, begin, end)));
    });
    return luma;
}

ByteImage RecombineInRows(const ByteImage& image, const BytePlane& oldLuma, const BytePlane& newLuma)
{
    ByteImage out("RGB", image.width, image.height);
    RunRowChunks(image.height, [&](int begin, int end) {
        const ByteImage part = LuminosityRecombine(ImageRows(image, begin, end), BorrowRows(oldLuma, begin, end),
                                                   BorrowRows(newLuma, begin, end));
        for (int c = 0; c < 3; ++c)
            out.channel[c].RowsView(begin, end).CopyFrom(part.channel[c]);
    });
    return out;
}

}  // namespace

std::vector<BytePlane> StageSources(StageForm form, const ByteImage& image)
{
    std::vector<BytePlane> sources;
    if (!IsRGB(image)) {
        sources.push_back(BorrowRows(image.channel[0], 0, image.height));
    } else if (form == StageForm::Luma) {
        sources.push_back(Luma709InRows(image));
    } else {
        for (int c = 0; c < 3; ++c)
            sources.push_back(BorrowRows(image.channel[c], 0, image.height));
    }
    return sources;
}

ByteImage StageResult(StageForm form, const ByteImage& image, const std::vector<BytePlane>& sources,
                      std::vector<BytePlane>&& filtered)
{
    if (IsRGB(image) && form == StageForm::Luma)
        return RecombineInRows(image, sources.at(0), filtered.at(0));
    ByteImage out;
    const int channels = IsRGB(image) ? 3 : 1;
    out.Init(channels == 3 ? "RGB" : "L", image.width, image.height, channels, 8);
    for (int c = 0; c < channels; ++c)
        out.channel[c] = Adopt(std::move(filtered.at(c)));
    return out;
}

}  // namespace Effect
