#include "effect/filters/Supersmart.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/filters/StagePlanes.h"
#include "effect/filters/SupersmartWeights.h"

namespace Effect {
namespace {

struct Pair {
    float offset;
    float divisor;
};

// The smallest deviation, and the largest one floored at 1e-6 so that it
// can divide. Each row's extremes are found on the host's threads, then
// combined here.
Pair MeasurePair(const FloatPlane& deviations)
{
    const int rows = deviations.Rows(), cols = deviations.Cols();
    std::vector<float> rowMin(std::size_t(rows), 0.0f), rowMax(std::size_t(rows), 0.0f);
    if (cols > 0)
        RunRowRanges(rows, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const auto [mn, mx] = std::minmax_element(deviations.Row(y), deviations.Row(y) + cols);
                rowMin[std::size_t(y)] = *mn;
                rowMax[std::size_t(y)] = *mx;
            }
        });
    float lo = 0.0f, hi = 0.0f;
    if (rows > 0) {
        lo = *std::min_element(rowMin.begin(), rowMin.end());
        hi = *std::max_element(rowMax.begin(), rowMax.end());
    }
    if (!(hi > 1e-6f))
        hi = 1e-6f;
    return {lo, hi};
}

// The blend of one plane, in place in its blur median, on row ranges.
void Blend(BytePlane& median, const BytePlane& source, const FloatPlane& weights)
{
    RunRowRanges(median.Rows(), [&](int begin, int end) {
        BytePlane rows = median.RowsView(begin, end);
        EvalWeightBlend(rows, source.RowsView(begin, end), weights.RowsView(begin, end), 1.0f, 0.5f);
    });
}

ByteImage CopyPath(const ByteImage& image)
{
    if (image.mode == "RGB")
        return ByteImage("RGB", image.width, image.height, image.channel[0], image.channel[1], image.channel[2]);
    return Luma601Image(image);
}

// The one body of the four operations. Exactly one of `given` (Apply) and
// `measured` (Measure) is set; both hold `pairFloats` values.
ByteImage RunSupersmart(StageForm form, const float* given, float* measured, int pairFloats, float blurring,
                        int testRadius, int blurRadius, const ByteImage& image)
{
    HostCheckInterrupt();
    if (!(blurring > 0.0f))
        return CopyPath(image);

    // The medians and the deviation map run in bands by the band rule for
    // their radius; the weights and the blend by rows on every thread.
    const std::vector<BytePlane> sources = StageSources(form, image);
    const std::size_t planes = sources.size();

    std::vector<BytePlane> testMedian(planes);
    for (std::size_t c = 0; c < planes; ++c)
        testMedian[c] = MedianFilterBanded(testRadius, sources[c]);
    HostCheckInterrupt();

    // Deviations, turned into weights in place below.
    std::vector<FloatPlane> weights(planes);
    for (std::size_t c = 0; c < planes; ++c)
        weights[c] = MeanAbsDeviationMapBanded(testRadius, sources[c], testMedian[c]);
    HostCheckInterrupt();

    for (std::size_t c = 0; c < planes; ++c) {
        const float* g = given ? given + 2 * c : nullptr;
        const Pair pair = g && g[1] > 0.0f ? Pair{g[0], g[1]} : MeasurePair(weights[c]);
        if (measured) {
            measured[2 * c] = pair.offset;
            measured[2 * c + 1] = pair.divisor;
        }
        SupersmartWeights(weights[c], pair.offset, pair.divisor, blurring);
    }
    if (measured)
        std::fill(measured + 2 * planes, measured + pairFloats, 0.0f);
    HostCheckInterrupt();

    std::vector<BytePlane> blurred;
    if (testRadius == blurRadius) {
        blurred = std::move(testMedian);
    } else {
        for (std::size_t c = 0; c < planes; ++c)
            blurred.push_back(MedianFilterBanded(blurRadius, sources[c]));
    }
    testMedian.clear();

    // Weight 1 keeps the pixel, weight 0 takes the median.
    for (std::size_t c = 0; c < planes; ++c)
        Blend(blurred[c], sources[c], weights[c]);
    weights.clear();
    return StageResult(form, image, sources, std::move(blurred));
}

}  // namespace

ByteImage SupersmartApplyGrey(const float* pairs, float blurring, int testRadius, int blurRadius,
                              const ByteImage& image)
{
    return RunSupersmart(StageForm::Luma, pairs, nullptr, 2, blurring, testRadius, blurRadius, image);
}

ByteImage SupersmartMeasureGrey(float* pairs, float blurring, int testRadius, int blurRadius, const ByteImage& image)
{
    return RunSupersmart(StageForm::Luma, nullptr, pairs, 2, blurring, testRadius, blurRadius, image);
}

ByteImage SupersmartApplyRGB(const float* pairs, float blurring, int testRadius, int blurRadius,
                             const ByteImage& image)
{
    return RunSupersmart(StageForm::PerChannel, pairs, nullptr, 6, blurring, testRadius, blurRadius, image);
}

ByteImage SupersmartMeasureRGB(float* pairs, float blurring, int testRadius, int blurRadius, const ByteImage& image)
{
    return RunSupersmart(StageForm::PerChannel, nullptr, pairs, 6, blurring, testRadius, blurRadius, image);
}

}  // namespace Effect
