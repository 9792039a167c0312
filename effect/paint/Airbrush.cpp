#include "effect/paint/Airbrush.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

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
    // bytes, or channel 0 itself. The split is made again per pixel at the
    // end, where Y, Cb and Cr are needed, rather than kept in float planes.
    BytePlane source;
    if (rgb) {
        source = BytePlane(rows, cols);
        RunRowRanges(rows, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const unsigned char* r = image.channel[0].Row(y);
                const unsigned char* g = image.channel[1].Row(y);
                const unsigned char* b = image.channel[2].Row(y);
                unsigned char* s = source.Row(y);
                for (int x = 0; x < cols; ++x)
                    s[x] = TruncToByte(RGBToYCbCr709Pixel(r[x], g[x], b[x]).luma);
            }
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
    const bool strength = strengthFactor != 1.0f;
    RunRowRanges(rows, [&](int begin, int end) {
        std::vector<float> mix(static_cast<std::size_t>(cols));
        float* const m = mix.data();
        for (int y = begin; y < end; ++y) {
            // The light mix, then the strength against the unfiltered luma.
            const unsigned char* const p = first.Row(y);
            for (int x = 0; x < cols; ++x)
                m[x] = float(p[x]);
            if (both) {
                const unsigned char* const q = eroded.Row(y);
                if (d > 0.0f && d < 1.0f) {
                    for (int x = 0; x < cols; ++x)
                        m[x] = (float(q[x]) - m[x]) * d + m[x];
                } else if (d < 0.0f || d > 1.0f) {
                    for (int x = 0; x < cols; ++x)
                        m[x] = StrengthExtrapolate(float(q[x]), m[x], d);
                }
            }
            if (rgb) {
                // The new luma with the picture's own Cb and Cr.
                const unsigned char* r = image.channel[0].Row(y);
                const unsigned char* g = image.channel[1].Row(y);
                const unsigned char* b = image.channel[2].Row(y);
                unsigned char* o[3] = {out.channel[0].Row(y), out.channel[1].Row(y), out.channel[2].Row(y)};
                for (int x = 0; x < cols; ++x) {
                    const YCbCr709 ycc = RGBToYCbCr709Pixel(r[x], g[x], b[x]);
                    const float luma = strength ? StrengthExtrapolate(m[x], ycc.luma, strengthFactor) : m[x];
                    YCbCr709ToRGBPixel(luma, ycc.cb, ycc.cr, o[0][x], o[1][x], o[2][x]);
                }
            } else {
                const unsigned char* const s = source.Row(y);
                unsigned char* const o = out.channel[0].Row(y);
                for (int x = 0; x < cols; ++x)
                    o[x] = RoundToByte(strength ? StrengthExtrapolate(m[x], float(s[x]), strengthFactor) : m[x]);
            }
        }
    });
    return out;
}

}  // namespace Effect
