/*
 * Chooses the planes a blur stage filters and builds the stage's image from the filtered ones.
 * StageSources either borrows the image's channels or, for a luma stage on "RGB", computes a
 * BT.709 luma plane chunk by chunk. The caller filters those planes and passes both lists back to
 * StageResult, which either recombines the new luma into the colours or wraps the filtered planes
 * as an "RGB" or "L" image.
 */
#include "effect/filters/StagePlanes.h"

#include <algorithm>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"

namespace Effect {
namespace {

bool IsRGB(const ByteImage& image) { return image.mode == "RGB"; }

// Takes over an owned plane; a borrowed one is copied so the image never
// points into someone else's storage.
BytePlane Adopt(BytePlane&& p) { return p.Owns() ? std::move(p) : BytePlane(p); }

BytePlane Luma709InRows(const ByteImage& image)
{
    BytePlane luma(image.height, image.width);
    RunRowChunks(image.height, [&](int begin, int end) {
        // Each chunk computes the luma of its own rows and writes only those rows of the shared
        // plane.
        luma.RowsView(begin, end).CopyFrom(Luma709Plane(ImageRows(image, begin, end)));
    });
    return luma;
}

ByteImage RecombineInRows(const ByteImage& image, const BytePlane& oldLuma, const BytePlane& newLuma)
{
    ByteImage out("RGB", image.width, image.height);
    RunRowChunks(image.height, [&](int begin, int end) {
        // The old and new lumas are borrowed over the same rows, so each chunk recombines only its
        // slice; its three channels are then copied into the matching rows of out.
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
    // at(0) throws std::out_of_range if either list is empty.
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
