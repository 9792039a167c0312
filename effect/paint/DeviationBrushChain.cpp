#include "effect/paint/DeviationBrushChain.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Geometry.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/DeviationWeighting.h"

namespace Effect {

using namespace PaintDetail;

namespace {

constexpr float kBlendPower = 7.5f;
constexpr int kDepartureLimit = 96;

// Resize of an "L" image never fails; should it ever, the chain stops with
// an error rather than reading a missing image.
std::unique_ptr<ByteImage> ResizeGrey(const ByteImage& grey, int width, int height)
{
    auto out = Resize(grey, width, height, kSampleBilinear);
    if (!out)
        throw std::runtime_error("the brush chain could not resize its working plane");
    return out;
}

// The last per-pixel steps of the window stage: the two blends mixed into the
// float mix F, the postsharpen against the byte mix, and the rounding.
inline unsigned char FinishPixel(float b1, float b2, unsigned char med, unsigned char dia, const BrushWeights& w,
                                 float b)
{
    float f = b1 * w.first + b2 * w.second;
    if (!(b == 1.0f)) {  // unordered: a factor that is not a number sharpens too
        const int mix = TruncToByte(float(med) * w.first + float(dia) * w.second);
        float i = (f - float(mix)) * b + float(mix);
        if (i > 255.0f)
            i = 255.0f;
        if (i < 0.0f)
            i = 0.0f;
        if (i > float(mix + kDepartureLimit))
            i = f;
        f = float(mix - kDepartureLimit) > i ? f : i;
    }
    return RoundToByte(f);
}

}  // namespace

int BrushWorkingSize(int size, BrushQuality quality)
{
    if (quality == BrushQuality::Fast)
        return size;
    return TruncToInt(float(size) * kBrushEnlargement, 0, std::numeric_limits<int>::max());
}

BrushWeights BrushMixWeights(int n)
{
    const float nf = float(n);
    return {1.0f / nf, (nf - 1.0f) / nf};
}

int BrushSmoothingRadius(int n, BrushQuality quality)
{
    if (n <= 2)
        return 0;
    if (quality == BrushQuality::Fast)
        return n - 2;
    return TruncToInt((float(n) - 2.0f) / kBrushEnlargement + 0.5f, 0, std::numeric_limits<int>::max());
}

BrushWeights BrushSmoothingWeights(int n)
{
    if (n <= 7)
        return {0.5f, 0.5f};
    const float nf = float(n);
    return {1.0f / (nf - 5.0f), (nf - 6.0f) / (nf - 5.0f)};
}

BandPlan BrushBandPlan(int rows, int n) { return PlanBands(rows, n, HostThreadCount()); }

BytePlane DeviationBrushChain(const BytePlane& s, int n, float b, BrushQuality quality, const BandPlan& plan)
{
    if (n < 1)
        throw std::invalid_argument("the brush radius must be at least 1");
    const int height = s.Rows(), width = s.Cols();
    const int threads = plan.count;

    // 1. The working plane: S itself, or S enlarged.
    std::unique_ptr<ByteImage> enlarged;
    if (quality == BrushQuality::High)
        enlarged = ResizeGrey(ByteImage("L", width, height, s), BrushWorkingSize(width, quality),
                              BrushWorkingSize(height, quality));
    const BytePlane& p = enlarged ? enlarged->channel[0] : s;
    const int rows = p.Rows(), cols = p.Cols();

    // 2. The window passes. The band count is the caller's, the rows per band
    // are those of the working plane (the enlarged plane has more rows than
    // the caller planned for; keeping its rows per band would give the last
    // band all the rows the enlargement added).
    const BandPlan windows = PlanBands(rows, n, std::uint64_t(threads));
    const BandPlan rowRanges = PlanBands(rows, 0, std::uint64_t(threads));
    BytePlane med, dia;
    FloatPlane d1, d2;
    if (windows.count <= 1) {
        med = MedianFilterInBands(windows, n, p);
        dia = DiamondMedianFilterInBands(windows, n, p);
        HostCheckInterrupt();
        d1 = MeanAbsDeviationMapInBands(windows, n, p, med);
        d2 = MeanAbsDeviationMap2InBands(windows, n, p, dia);
        HostCheckInterrupt();
    } else {
        med = MedianFilterInBands(windows, n, p);
        d1 = MeanAbsDeviationMapInBands(windows, n, p, med);
        HostCheckInterrupt();
        dia = DiamondMedianFilterInBands(windows, n, p);
        d2 = MeanAbsDeviationMap2InBands(windows, n, p, dia);
        HostCheckInterrupt();
    }

    // 3. Each map shifted so that its least value is 1 (no weight divides by
    // zero), then raised to the blend's power once per position.
    ShiftAndRaiseDeviations(rowRanges, d1, PlaneMinimum(rowRanges, d1), kBlendPower);
    ShiftAndRaiseDeviations(rowRanges, d2, PlaneMinimum(rowRanges, d2), kBlendPower);

    // 4-6. Blends, mixes, postsharpen and rounding, one row at a time. At High
    // the result goes into the enlarged plane, which nothing reads any more.
    const BrushWeights w = BrushMixWeights(n);
    BytePlane fastOut;
    if (!enlarged)
        fastOut = BytePlane(rows, cols);
    BytePlane& out = enlarged ? enlarged->channel[0] : fastOut;
    RunBandRowRanges(rowRanges, rows, [&](int y0, int y1) {
        FloatPlane square(1, cols), diamond(1, cols);
        for (int y = y0; y < y1; ++y) {
            BlendRow(BlendSamples::SquareCorners, n, med, d1, y, square.Data());
            BlendRow(BlendSamples::DiamondTips, n, dia, d2, y, diamond.Data());
            const unsigned char* m = med.Row(y);
            const unsigned char* d = dia.Row(y);
            unsigned char* o = out.Row(y);
            for (int x = 0; x < cols; ++x)
                o[x] = FinishPixel(square(0, x), diamond(0, x), m[x], d[x], w, b);
        }
    });
    med = BytePlane();
    dia = BytePlane();
    d1 = FloatPlane();
    d2 = FloatPlane();

    BytePlane result;
    if (enlarged) {
        auto reduced = ResizeGrey(*enlarged, width, height);
        enlarged.reset();
        result = std::move(reduced->channel[0]);
    } else {
        result = std::move(fastOut);
    }

    // 7. The closing median of larger brushes.
    const int radius = BrushSmoothingRadius(n, quality);
    if (radius > 0) {
        const BytePlane md = MedianFilterInBands(PlanBands(height, radius, std::uint64_t(threads)), radius, result);
        const BrushWeights c = BrushSmoothingWeights(n);
        RunBandRowRanges(PlanBands(height, 0, std::uint64_t(threads)), height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                unsigned char* o = result.Row(y);
                const unsigned char* m = md.Row(y);
                for (int x = 0; x < width; ++x)
                    o[x] = RoundToByte(float(o[x]) * c.first + float(m[x]) * c.second);
            }
        });
    }
    return result;
}

}  // namespace Effect
