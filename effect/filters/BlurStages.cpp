#include "effect/filters/BlurStages.h"

#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/RangeMeanFilters.h"
#include "effect/filters/StagePlanes.h"

namespace Effect {
namespace {

enum class MeanKernel {
    Joint2D,  // square window, centre values from the unfiltered plane
    Joint1D,  // line window, centre values from the unfiltered plane
    Self2D,   // square window, self-guided
    Self1D,   // line window, self-guided
};

struct BlurStage {
    MeanKernel kernel;
    int passes;  // line passes alternate vertical, horizontal, ... from pass 0
};

constexpr BlurStage kGaussianHigh{MeanKernel::Joint2D, 3};
constexpr BlurStage kGaussianFast{MeanKernel::Joint1D, 4};
constexpr BlurStage kBoxHigh{MeanKernel::Self2D, 2};
constexpr BlurStage kBoxFast{MeanKernel::Self1D, 2};

// One pass over one plane, in bands. `guide` is the unfiltered plane, `work`
// the output of the previous pass.
BytePlane RunPass(const BlurStage& stage, const BandPlan& plan, int radius, int threshold, int pass,
                  const BytePlane& guide, const BytePlane& work)
{
    const int horizontal = pass % 2;
    switch (stage.kernel) {
    case MeanKernel::Joint2D:
        return JointRangeMeanFilter2DBanded(plan, radius, guide, work, threshold);
    case MeanKernel::Joint1D:
        return JointRangeMeanFilter1DBanded(plan, radius, guide, work, threshold, horizontal);
    case MeanKernel::Self2D:
        return RangeMeanFilter2DBanded(plan, radius, work, threshold);
    case MeanKernel::Self1D:
        return RangeMeanFilter1DBanded(plan, radius, work, threshold, horizontal);
    }
    return work;
}

ByteImage RunBlurStage(const BlurStage& stage, StageForm form, int radius, int threshold, const ByteImage& image)
{
    HostCheckInterrupt();
    // One band plan for every pass, the halo-free horizontal passes included.
    const BandPlan plan = PlanBandsForCurrentHost(image.height, RangeMeanHalo(radius, image.height));
    const std::vector<BytePlane> sources = StageSources(form, image);
    // The first pass reads the unfiltered planes themselves: kernels never
    // write their inputs, so no working copy is needed before it.
    std::vector<BytePlane> work(sources.size());
    for (int pass = 0; pass < stage.passes; ++pass) {
        for (std::size_t c = 0; c < work.size(); ++c)
            work[c] = RunPass(stage, plan, radius, threshold, pass, sources[c], pass == 0 ? sources[c] : work[c]);
        HostCheckInterrupt();
    }
    return StageResult(form, image, sources, std::move(work));
}

}  // namespace

ByteImage BlurGaussianHighLuma(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kGaussianHigh, StageForm::Luma, radius, threshold, image);
}
ByteImage BlurGaussianHighRGB(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kGaussianHigh, StageForm::PerChannel, radius, threshold, image);
}
ByteImage BlurGaussianFastLuma(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kGaussianFast, StageForm::Luma, radius, threshold, image);
}
ByteImage BlurGaussianFastRGB(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kGaussianFast, StageForm::PerChannel, radius, threshold, image);
}
ByteImage BlurBoxHighLuma(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kBoxHigh, StageForm::Luma, radius, threshold, image);
}
ByteImage BlurBoxHighRGB(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kBoxHigh, StageForm::PerChannel, radius, threshold, image);
}
ByteImage BlurBoxFastLuma(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kBoxFast, StageForm::Luma, radius, threshold, image);
}
ByteImage BlurBoxFastRGB(int radius, int threshold, const ByteImage& image)
{
    return RunBlurStage(kBoxFast, StageForm::PerChannel, radius, threshold, image);
}

}  // namespace Effect
