#include "effect/paint/Airbrush.h"

#include <algorithm>
#include <array>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/StagePlanes.h"
#include "effect/paint/StrengthBlend.h"

namespace Effect {

namespace {

using RankInBands = BytePlane (*)(const BandPlan&, int, const BytePlane&);
using StageOrder = std::array<RankInBands, 4>;

const StageOrder kDilateFirst = {MaxFilterInBands, MinFilterInBands, MinFilterInBands, MaxFilterInBands};
const StageOrder kErodeFirst = {MinFilterInBands, MaxFilterInBands, MaxFilterInBands, MinFilterInBands};

BytePlane RunOrder(const StageOrder& order, const BandPlan& plan, int radius, const BytePlane& source)
{
    // The first stage reads the source itself: no working copy.
    BytePlane p;
    for (std::size_t i = 0; i < order.size(); ++i) {
        p = BoxMeanFilterInBands(plan, radius, order[i](plan, radius, i == 0 ? source : p));
        HostCheckInterrupt();
    }
    return p;
}

}  // namespace

ByteImage PaintAirbrush(int brushSize, float lightMix, float strengthFactor, const ByteImage& image)
{
    HostCheckInterrupt();
    const int rows = image.height, cols = image.width;
    const BandPlan plan = PlanBandsForCurrentHost(rows, std::clamp(brushSize, 0, rows));
    const bool rgb = image.mode == "RGB";

    // The luma: Y of the Y'CbCr split (255 y + 0.5) filtered as its truncated
    // bytes, or channel 0 itself. The per-pixel conversions here and at the
    // end run in small chunks of rows on all threads.
    FloatPlane y, cb, cr;
    BytePlane source;
    if (rgb) {
        y = FloatPlane(rows, cols);
        cb = FloatPlane(rows, cols);
        cr = FloatPlane(rows, cols);
        source = BytePlane(rows, cols);
        RunRowChunks(rows, [&](int begin, int end) {
            const FloatImage ycc = RGBToYCbCr709(ImageRows(image, begin, end));
            y.RowsView(begin, end).CopyFrom(ycc.channel[0]);
            cb.RowsView(begin, end).CopyFrom(ycc.channel[1]);
            cr.RowsView(begin, end).CopyFrom(ycc.channel[2]);
            const float* py = ycc.channel[0].Data();
            unsigned char* ps = source.Row(begin);
            for (std::size_t i = 0; i < ycc.channel[0].Size(); ++i)
                ps[i] = TruncToByte(py[i]);
        });
    } else {
        source = BorrowRows(image.channel[0], 0, rows);
    }

    // The morphology: one order when the light mix picks one, else both.
    const float d = lightMix;
    const bool both = !(d == 0.0f || d == 1.0f);
    const BytePlane first = RunOrder(d == 1.0f ? kErodeFirst : kDilateFirst, plan, brushSize, source);
    const BytePlane eroded = both ? RunOrder(kErodeFirst, plan, brushSize, source) : BytePlane();

    ByteImage out(rgb ? "RGB" : "L", cols, rows);
    RunRowChunks(rows, [&](int begin, int end) {
        // The light mix, then the strength against the unfiltered luma.
        FloatPlane mix(end - begin, cols);
        float* const m = mix.Data();
        const unsigned char* const p = first.Row(begin);
        for (std::size_t i = 0; i < mix.Size(); ++i)
            m[i] = float(p[i]);
        if (both) {
            const unsigned char* const q = eroded.Row(begin);
            if (d > 0.0f && d < 1.0f) {
                for (std::size_t i = 0; i < mix.Size(); ++i)
                    m[i] = (float(q[i]) - m[i]) * d + m[i];
            } else if (d < 0.0f || d > 1.0f) {
                for (std::size_t i = 0; i < mix.Size(); ++i)
                    m[i] = StrengthExtrapolate(float(q[i]), m[i], d);
            }
        }
        if (strengthFactor != 1.0f) {
            if (rgb)
                StrengthExtrapolatePlane(mix, BorrowRows(y, begin, end), strengthFactor);
            else
                StrengthExtrapolatePlane(mix, BorrowRows(source, begin, end), strengthFactor);
        }
        if (rgb) {
            // The new luma with the picture's own Cb and Cr.
            FloatImage luma, partCb, partCr;
            for (FloatImage* part : {&luma, &partCb, &partCr})
                part->Init("L", cols, end - begin, 1, 32);
            luma.channel[0] = std::move(mix);
            partCb.channel[0] = BorrowRows(cb, begin, end);
            partCr.channel[0] = BorrowRows(cr, begin, end);
            const ByteImage part = YCbCr709ToRGB(luma, partCb, partCr);
            for (int c = 0; c < 3; ++c)
                out.channel[c].RowsView(begin, end).CopyFrom(part.channel[c]);
        } else {
            unsigned char* const o = out.channel[0].Row(begin);
            for (std::size_t i = 0; i < mix.Size(); ++i)
                o[i] = RoundToByte(m[i]);
        }
    });
    return out;
}

}  // namespace Effect
