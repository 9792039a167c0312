/*
 * Runs the Droplet chain on one work plane, reassigning it after each pass: the mode passes, one
 * or two medians, the strength mix, then a half mix with its own box mean.
 */
#include "effect/paint/Droplet.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/StagePlanes.h"
#include "effect/paint/StrengthBlend.h"

namespace Effect {

ByteImage PaintDroplet(int brushSize, float strength, const ByteImage& image)
{
    HostCheckInterrupt();
    // One band plan serves every pass, with its halo the brush size clamped into 0 .. height.
    const BandPlan plan = PlanBandsForCurrentHost(image.height, std::clamp(brushSize, 0, image.height));
    const std::vector<BytePlane> sources = StageSources(StageForm::Luma, image);
    const BytePlane& grey = sources[0];
    std::vector<BytePlane> work(1);
    BytePlane& w = work[0];
    for (int i = 0; i < kDropletModePasses; ++i) {
        // The first pass reads the grey plane directly, so no copy of it is made.
        w = ModeFilterInBands(plan, brushSize, i == 0 ? grey : w);
        HostCheckInterrupt();
    }
    w = MedianFilterInBands(plan, brushSize, w);
    HostCheckInterrupt();
    if (image.mode != "RGB")
        w = MedianFilterInBands(plan, brushSize, w);
    StrengthBlend(w, grey, strength);
    const BytePlane box = BoxMeanFilterInBands(plan, 1, w);
    // Each row range rewrites only its own rows of w and reads the separate box plane; for
    // example, p = 10 and b = 14 give 12.
    RunRowRanges(w.Rows(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            unsigned char* p = w.Row(y);
            const unsigned char* b = box.Row(y);
            for (int x = 0; x < w.Cols(); ++x)
                p[x] = RoundToByte(0.5f * float(p[x]) + 0.5f * float(b[x]));
        }
    });
    return StageResult(StageForm::Luma, image, sources, std::move(work));
}

}  // namespace Effect
