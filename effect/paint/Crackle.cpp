#include "effect/paint/Crackle.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/StagePlanes.h"
#include "effect/paint/StrengthBlend.h"

namespace Effect {

namespace {

// The chain of selective modes from `base`; returns the last pass's plane
// (a copy of base when there is no pass).
BytePlane CrackChain(int flatness, int simplicity, int crackSize, const BytePlane& base)
{
    if (crackSize < 1)
        return base;
    // One band layout for every pass, for the last (widest) window.
    const int widest = flatness + crackSize - 1;
    const BandPlan plan = PlanBandsForCurrentHost(base.Rows(), std::clamp(widest, 0, base.Rows()));
    // The first pass counts the unfiltered plane itself: no working copy.
    BytePlane work;
    for (int k = 0; k < crackSize; ++k) {
        work = SelectiveModeFilterInBands(plan, flatness + k, base, k == 0 ? base : work, simplicity + k);
        HostCheckInterrupt();
    }
    return work;
}

}  // namespace

ByteImage PaintCrackle(int flatness, int simplicity, int crackSize, float strength, const ByteImage& image)
{
    HostCheckInterrupt();
    const std::vector<BytePlane> sources = StageSources(StageForm::Luma, image);
    std::vector<BytePlane> filtered;
    filtered.push_back(CrackChain(flatness, simplicity, crackSize, sources[0]));
    StrengthBlend(filtered[0], sources[0], strength);
    return StageResult(StageForm::Luma, image, sources, std::move(filtered));
}

BytePlane CrackLineMask(int flatness, int simplicity, int crackSize, const ByteImage& image)
{
    HostCheckInterrupt();
    return CrackChain(flatness, simplicity, crackSize, Luma709Plane(image));
}

}  // namespace Effect
