/*
 * Paints a picture's Y with the deviation brush chain after a bounded sharpening, leaving Cb and
 * Cr as they are. PaintBristle splits an "RGB" picture into Y, Cb and Cr float planes band by
 * band. It hands BristlePresharpened's byte plane to DeviationBrushChain under one band plan, then
 * rebuilds RGB rows from the painted Y and the stored Cb and Cr. Other modes go through their
 * first plane only, and High and Fast differ only in the quality passed to the chain.
 */
#include "effect/paint/Bristle.h"

#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Evaluators.h"
#include "effect/filters/RankFilters.h"
#include "effect/paint/DeviationBrushChain.h"
#include "effect/paint/ImageRows.h"

namespace Effect {
namespace {

constexpr int kDepartureLimit = 96;

// The byte handed to the chain for a pixel of Y y whose sharpened value is i.
inline unsigned char Limit(float y, float i)
{
    if (i > 255.0f)
        i = 255.0f;
    if (i < 0.0f)
        i = 0.0f;
    // The clamp runs before the departure test, so the departure is measured from the clamped
    // value: y 250 with i 400 clamps to 255, which is within 96, so it is kept; y 100 with i 230
    // is above 196, so it falls back to 100.
    if (i > float(kDepartureLimit) + y)
        i = y;
    if (y - float(kDepartureLimit) > i)
        i = y;
    return RoundToByte(i);
}

}  // namespace

namespace PaintDetail {

BytePlane BristlePresharpened(float s, const FloatPlane& y, const BandPlan& plan)
{
    const int rows = y.Rows(), cols = y.Cols();
    // The sharpening in bands: each band's rows see their eight neighbours
    // through a halo of one row, so the bands give the whole plane's values.
    const FloatPlane sharpened = RunBandsWith<float>(
        PlanBands(rows, 1, std::uint64_t(plan.count)), 1,
        [s](const FloatPlane& band) { return Sharpen3x3(s, band); }, y);
    BytePlane limited(rows, cols);
    // The limit is per pixel, so these bands need no halo; they keep the caller's band count.
    RunBandRowRanges(PlanBands(rows, 0, std::uint64_t(plan.count)), rows, [&](int y0, int y1) {
        for (int r = y0; r < y1; ++r) {
            const float* yr = y.Row(r);
            const float* ir = sharpened.Row(r);
            unsigned char* out = limited.Row(r);
            for (int c = 0; c < cols; ++c)
                out[c] = Limit(yr[c], ir[c]);
        }
    });
    return limited;
}

}  // namespace PaintDetail

namespace {

ByteImage PaintBristle(float s, int n, float b, const ByteImage& image, BrushQuality quality)
{
    using namespace PaintDetail;
    HostCheckInterrupt();
    const int rows = image.height, cols = image.width;
    const BandPlan plan = BrushBandPlan(rows, n);
    // Same band count as the halo-n plan, without a halo, for the per-pixel colour conversions.
    const BandPlan rowRanges = PlanBands(rows, 0, std::uint64_t(plan.count));
    const bool colour = image.mode == "RGB";
    // Y, Cb and Cr as "L" float images; the conversion runs over row bands.
    FloatImage y("L", cols, rows), cb, cr;
    if (colour) {
        cb = FloatImage("L", cols, rows);
        cr = FloatImage("L", cols, rows);
        RunBandRowRanges(rowRanges, rows, [&](int y0, int y1) {
            const FloatImage ycc = RGBToYCbCr709(ImageRows(image, y0, y1));
            int k = 0;
            // k walks the conversion's channels 0, 1, 2 into Y, Cb and Cr in that order, each
            // copied into only this band's rows.
            for (FloatImage* part : {&y, &cb, &cr}) {
                part->channel[0].RowsView(y0, y1).CopyFrom(ycc.channel[std::size_t(k)]);
                ++k;
            }
        });
    } else {
        y.channel[0] = ToFloatPlane(image.channel[0]);
    }

    const BytePlane painted =
        DeviationBrushChain(BristlePresharpened(s, y.channel[0], plan), n, b, quality, plan);
    if (!colour)
        return ByteImage("L", cols, rows, painted);
    ByteImage out("RGB", cols, rows);
    RunBandRowRanges(rowRanges, rows, [&](int y0, int y1) {
        const FloatPlane lumaRows = ToFloatPlane(painted.RowsView(y0, y1));
        const FloatImage luma = PlaneImage(lumaRows, "L");
        CopyRowsInto(YCbCr709ToRGB(luma, ImageRows(cb, y0, y1), ImageRows(cr, y0, y1)), out, y0);
    });
    return out;
}

}  // namespace

ByteImage PaintBristleHigh(float s, int n, float b, const ByteImage& image)
{
    return PaintBristle(s, n, b, image, BrushQuality::High);
}

ByteImage PaintBristleFast(float s, int n, float b, const ByteImage& image)
{
    return PaintBristle(s, n, b, image, BrushQuality::Fast);
}

}  // namespace Effect
