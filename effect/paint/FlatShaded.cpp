#include "effect/paint/FlatShaded.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/ChainedPasses.h"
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
    // Pass i reads the rows within its radius of the pass before (a line
    // pass along the rows reads its own row only).
    std::vector<int> reach(kFlatShadedPasses);
    for (int i = 0; i < kFlatShadedPasses; ++i) {
        RequireSelectiveMedianArguments(flatness + i, guide, guide, simplicity + i);
        reach[std::size_t(i)] = window == Window::Line && i % 2 ? 0 : flatness + i;
    }
    // Every pass's value at a pixel stays within its threshold of the guide
    // and the next threshold is one larger, so no selection is ever empty.
    // The first pass reads the guide itself: no working copy. A pass's result
    // is let go once the pass after it has ended.
    std::vector<BytePlane> passes(kFlatShadedPasses);
    RunChainedRowPasses(
        plan, guide.Rows(), reach,
        [&](int i) { passes[std::size_t(i)] = BytePlane(guide.Rows(), guide.Cols()); },
        [&](int i, int y0, int y1) {
            const BytePlane& in = i == 0 ? guide : passes[std::size_t(i) - 1];
            BytePlane& out = passes[std::size_t(i)];
            if (window == Window::Square)
                SelectiveMedianHistogramRows(flatness + i, guide, in, simplicity + i, out, y0, y1);
            else
                SelectiveMedianQuickselectRows(flatness + i, guide, in, simplicity + i, i % 2, out, y0, y1);
        },
        [&](int i) {
            if (i > 0)
                passes[std::size_t(i) - 1] = BytePlane();
            HostCheckInterrupt();
        });
    std::vector<BytePlane> work(1);
    work[0] = std::move(passes.back());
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
