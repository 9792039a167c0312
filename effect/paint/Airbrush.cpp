#include "effect/paint/Airbrush.h"

#include <algorithm>
#include <array>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/RankFilters.h"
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

FloatPlane ToFloat(const BytePlane& p)
{
    FloatPlane f(p.Rows(), p.Cols());
    for (std::size_t i = 0; i < p.Size(); ++i)
        f.Data()[i] = float(p.Data()[i]);
    return f;
}

}  // namespace

ByteImage PaintAirbrush(int brushSize, float lightMix, float strengthFactor, const ByteImage& image)
{
    HostCheckInterrupt();
    const int rows = image.height, cols = image.width;
    const BandPlan plan = PlanBandsForCurrentHost(rows, std::clamp(brushSize, 0, rows));
    const bool rgb = image.mode == "RGB";
    FloatImage ycc;
    BytePlane source;
    if (rgb) {
        ycc = RGBToYCbCr709(image);
        source = BytePlane(rows, cols);
        for (std::size_t i = 0; i < source.Size(); ++i)
            source.Data()[i] = TruncToByte(ycc.channel[0].Data()[i]);
    } else {
        source = BytePlane::Borrow(image.channel[0].Data(), rows, cols);
    }

    const float d = lightMix;
    FloatPlane mix;
    if (d == 0.0f || d == 1.0f) {
        mix = ToFloat(RunOrder(d == 0.0f ? kDilateFirst : kErodeFirst, plan, brushSize, source));
    } else {
        mix = ToFloat(RunOrder(kDilateFirst, plan, brushSize, source));
        const BytePlane eroded = RunOrder(kErodeFirst, plan, brushSize, source);
        float* const m = mix.Data();
        const unsigned char* const q = eroded.Data();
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
            StrengthExtrapolatePlane(mix, ycc.channel[0], strengthFactor);
        else
            StrengthExtrapolatePlane(mix, source, strengthFactor);
    }

    if (rgb) {
        const FloatImage luma("L", cols, rows, mix);
        const FloatImage cb("L", cols, rows, ycc.channel[1]);
        const FloatImage cr("L", cols, rows, ycc.channel[2]);
        return YCbCr709ToRGB(luma, cb, cr);
    }
    BytePlane out(rows, cols);
    for (std::size_t i = 0; i < out.Size(); ++i)
        out.Data()[i] = RoundToByte(mix.Data()[i]);
    return ByteImage("L", cols, rows, out);
}

}  // namespace Effect
