#include "effect/paint/FlatShaded.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/StagePlanes.h"
#include "effect/paint/SelectiveMedians.h"
#include "effect/paint/StrengthBlend.h"

namespace Effect {

namespace {

enum class Window { Square, Line };

ByteImage FlatShaded(Window window, int flatness, int simplicity, float strength, const ByteImage& image)
{
    HostCheckInterrupt();
    // One band layout for all passes, for the last (widest) window.
    const int widest = flatness + kFlatShadedPasses - 1;
    const BandPlan plan = PlanBandsForCurrentHost(image.height, std::clamp(widest, 0, image.height));
    const std::vector<BytePlane> sources = StageSources(StageForm::Luma, image);
    const BytePlane& guide = sources[0];
    // Every pass's value at a pixel stays within its threshold of the guide
    // and the next threshold is one larger, so no selection is ever empty.
    // The first pass reads the guide itself: no working copy.
    std::vector<BytePlane> work(1);
    for (int i = 0; i < kFlatShadedPasses; ++i) {
        const BytePlane& in = i == 0 ? guide : work[0];
        work[0] = window == Window::Square
                      ? SelectiveMedianHistogramBanded(plan, flatness + i, guide, in, simplicity + i)
                      : SelectiveMedianQuickselectBanded(plan, flatness + i, guide, in, simplicity + i, i % 2);
        HostCheckInterrupt();
    }
    StrengthBlend(work[0], guide, strength);
    return StageResult(StageForm::Luma, image, sources, std::move(work));
}

}  // namespace

ByteImage FlatShadedHigh(int flatness, int simplicity, float strength, const ByteImage& image)
{
    return FlatShaded(Window::Square, flatness, simplicity, strength, image);
}

ByteImage FlatShadedFast(int flatness, int simplicity, float strength, const ByteImage& image)
{
    return FlatShaded(Window::Line, flatness, simplicity, strength, image);
}

}  // namespace Effect
