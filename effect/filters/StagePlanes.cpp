#include "effect/filters/StagePlanes.h"

#include <utility>

#include "effect/core/Colour.h"

namespace Effect {
namespace {

bool IsRGB(const ByteImage& image) { return image.mode == "RGB"; }

BytePlane BorrowChannel(const ByteImage& image, int c)
{
    const BytePlane& p = image.channel[c];
    // Borrowed for reading only: no stage writes its unfiltered planes.
    return BytePlane::Borrow(const_cast<unsigned char*>(p.Data()), p.Rows(), p.Cols());
}

// Takes over an owned plane; a borrowed one is copied so the image never
// points into someone else's storage.
BytePlane Adopt(BytePlane&& p) { return p.Owns() ? std::move(p) : BytePlane(p); }

}  // namespace

std::vector<BytePlane> StageSources(StageForm form, const ByteImage& image)
{
    std::vector<BytePlane> sources;
    if (!IsRGB(image)) {
        sources.push_back(BorrowChannel(image, 0));
    } else if (form == StageForm::Luma) {
        sources.push_back(Luma709Plane(image));
    } else {
        for (int c = 0; c < 3; ++c)
            sources.push_back(BorrowChannel(image, c));
    }
    return sources;
}

ByteImage StageResult(StageForm form, const ByteImage& image, const std::vector<BytePlane>& sources,
                      std::vector<BytePlane>&& filtered)
{
    if (IsRGB(image) && form == StageForm::Luma)
        return LuminosityRecombine(image, sources.at(0), filtered.at(0));
    ByteImage out;
    const int channels = IsRGB(image) ? 3 : 1;
    out.Init(channels == 3 ? "RGB" : "L", image.width, image.height, channels, 8);
    for (int c = 0; c < channels; ++c)
        out.channel[c] = Adopt(std::move(filtered.at(c)));
    return out;
}

}  // namespace Effect
