/*
 * Paints the picture's lightness as flat patches. The grey plane is the BT.709 luma of an "RGB"
 * image, or else its first channel. That plane is median-blurred and then unsharp-masked against
 * the median. The result goes through the deviation brush chain. An "RGB" image takes the painted
 * plane back as its luminosity. All per-pixel and per-row work runs in row bands, using the band
 * count of the brush chain's plan.
 */
#include "effect/paint/Gouache.h"

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Medians.h"
#include "effect/paint/DeviationBrushChain.h"
#include "effect/paint/ImageRows.h"

namespace Effect {
namespace {

constexpr float kDepartureLimit = 96.0f;

// The sharpened value of a pixel of grey level l whose pre-blur median is m.
inline unsigned char PresharpenPixel(unsigned char l, unsigned char m, float x)
{
    const float lf = float(l), mf = float(m);
    // Equals m + x (l - m), the unsharp mask. For example, l = 100, m = 80 and x = 2 give 140.
    float j = (lf * x + mf) - mf * x;
    if (j > 255.0f)
        j = 255.0f;
    if (j < 0.0f)
        j = 0.0f;
    // The clamp comes before this test, so a clipped value can still fall back. For example, l =
    // 100, m = 20 and x = 3 give 260, which is clamped to 255. That is still more than 196, so the
    // median 20 is taken.
    if (j > lf + kDepartureLimit)
        j = mf;
    if (lf - kDepartureLimit > j)
        j = mf;
    return RoundToByte(j);
}

BytePlane PreBlur(int pre, const BytePlane& grey, const BandPlan& plan)
{
    // The pre-blur takes fewer bands when its own radius needs taller ones.
    return MedianFilterInBands(PlanBands(grey.Rows(), pre, std::uint64_t(plan.count)), pre, grey);
}

void Presharpen(float x, const BytePlane& grey, BytePlane& sharpened, const BandPlan& plan)
{
    const int rows = grey.Rows();
    // Radius 0 means no halo, because each pixel reads only its own grey value and median.
    RunBandRowRanges(PlanBands(rows, 0, std::uint64_t(plan.count)), rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char* l = grey.Row(y);
            // Each pixel's median is read before it is overwritten, so the median plane can safely
            // become the result in place.
            unsigned char* m = sharpened.Row(y);  // the median, overwritten pixel by pixel
            for (int c = 0; c < grey.Cols(); ++c)
                m[c] = PresharpenPixel(l[c], m[c], x);
        }
    });
}

ByteImage PaintGouache(int pre, float x, int n, float b, const ByteImage& image, BrushQuality quality)
{
    using namespace PaintDetail;
    HostCheckInterrupt();
    const int rows = image.height;
    const BandPlan plan = BrushBandPlan(rows, n);
    // These bands have radius 0 and no halo, for the per-pixel luma and recombination steps.
    const BandPlan rowRanges = PlanBands(rows, 0, std::uint64_t(plan.count));
    const bool colour = image.mode == "RGB";
    // The luma and, at the end, the recombination run over row bands.
    BytePlane luma;
    if (colour) {
        luma = BytePlane(rows, image.width);
        RunBandRowRanges(rowRanges, rows, [&](int y0, int y1) {
            luma.RowsView(y0, y1).CopyFrom(Luma709Plane(ImageRows(image, y0, y1)));
        });
    }
    // A reference, so `luma` must stay alive until the recombination, which reads it again.
    const BytePlane& grey = colour ? luma : image.channel[0];

    BytePlane sharpened = PreBlur(pre, grey, plan);
    if (colour)
        HostCheckInterrupt();
    Presharpen(x, grey, sharpened, plan);

    const BytePlane painted = DeviationBrushChain(sharpened, n, b, quality, plan);
    if (!colour)
        return ByteImage("L", image.width, image.height, painted);
    ByteImage out("RGB", image.width, rows);
    // Recombines from the original image rows, the old luma and the painted plane, band by band.
    RunBandRowRanges(rowRanges, rows, [&](int y0, int y1) {
        CopyRowsInto(LuminosityRecombine(ImageRows(image, y0, y1), luma.RowsView(y0, y1), painted.RowsView(y0, y1)),
                     out, y0);
    });
    return out;
}

}  // namespace

ByteImage PaintGouacheHigh(int pre, float x, int n, float b, const ByteImage& image)
{
    return PaintGouache(pre, x, n, b, image, BrushQuality::High);
}

ByteImage PaintGouacheFast(int pre, float x, int n, float b, const ByteImage& image)
{
    return PaintGouache(pre, x, n, b, image, BrushQuality::Fast);
}

namespace PaintDetail {

BytePlane GouachePresharpened(int pre, float x, const BytePlane& grey, const BandPlan& plan)
{
    BytePlane sharpened = PreBlur(pre, grey, plan);
    Presharpen(x, grey, sharpened, plan);
    return sharpened;
}

}  // namespace PaintDetail

}  // namespace Effect
