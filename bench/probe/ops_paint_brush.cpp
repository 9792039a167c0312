// Probe operations of the deviation-weighted brush chain, its kernels and the
// two painting kinds built on it (Gouache, Bristle). Everything runs in bands
// over the threads, so threads=N applies. Two-plane kernels take the second
// plane from the file named by a parameter.
#include <stdexcept>
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/paint/Bristle.h"
#include "effect/paint/DeviationBrushChain.h"
#include "effect/paint/DeviationWeighting.h"
#include "effect/paint/Gouache.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

const Probe::ParamSpec kRadius{"radius", ParamType::Int, "3", "window radius in pixels"};
const Probe::ParamSpec kBrush{"brush", ParamType::Int, "5", "brush radius n in pixels, 1 or more"};
const Probe::ParamSpec kPost{"postsharpen", ParamType::Double, "1", "postsharpen factor b (1: none)"};
const Probe::ParamSpec kGrey = Probe::GreyParam("1 paints the BT.601 grey \"L\" image instead of colour");
const Probe::ParamSpec kPower{"power", ParamType::Double, "7.5", "power of the deviation weights"};
const Probe::ParamSpec kDeviation{"deviation", ParamType::PlaneFile, "",
                                  "deviation plane (file); each byte d weighs as d + 1"};

BrushQuality QualityOf(const Args& a)
{
    const std::string& q = a.String("quality");
    if (q == "high")
        return BrushQuality::High;
    if (q == "fast")
        return BrushQuality::Fast;
    throw std::invalid_argument("quality must be high or fast");
}

const ByteImage& Painted(const ByteImage& img, const Args& a, ByteImage& grey)
{
    if (a.Int("grey") == 0)
        return img;
    grey = Luma601Image(img);
    return grey;
}

Probe::Operation BlendOp(const char* name, FloatPlane (*fn)(int, float, const BytePlane&, const FloatPlane&),
                         const char* summary)
{
    return Probe::PlaneOp(name, {kRadius, kPower, kDeviation}, summary, [fn](const BytePlane& p, const Args& a) {
        const FloatPlane d = EvalAddScalar(ToFloatPlane(a.PlaneFile("deviation")), 1.0f);
        return Result(fn(a.Int("radius"), a.Float("power"), p, d));
    });
}

Probe::Operation GouacheOp(const char* name, ByteImage (*fn)(int, float, int, float, const ByteImage&))
{
    return Probe::ImageOp(
        name,
        {{"preblur", ParamType::Int, "3", "pre-blur median radius (the setting plus 2)"},
         {"presharpen", ParamType::Double, "2", "presharpen factor x (the setting plus 1)"}, kBrush, kPost, kGrey},
        "Gouache painting: presharpened luma through the brush chain, recombined",
        [fn](const ByteImage& img, const Args& a) {
            ByteImage grey;
            return Result(fn(a.Int("preblur"), a.Float("presharpen"), a.Int("brush"), a.Float("postsharpen"),
                             Painted(img, a, grey)));
        });
}

Probe::Operation BristleOp(const char* name, ByteImage (*fn)(float, int, float, const ByteImage&))
{
    return Probe::ImageOp(
        name, {{"strength", ParamType::Double, "11", "sharpening strength s (setting x 10 + 1)"}, kBrush, kPost, kGrey},
        "Bristle painting: sharpened Y'CbCr luma through the brush chain",
        [fn](const ByteImage& img, const Args& a) {
            ByteImage grey;
            return Result(fn(a.Float("strength"), a.Int("brush"), a.Float("postsharpen"), Painted(img, a, grey)));
        });
}

const Probe::Registrar registrar({
    Probe::PlaneOp("MeanAbsDeviationMap2",
                   {kRadius, {"centre", ParamType::PlaneFile, "", "the plane of centre values (file)"}},
                   "mean absolute difference of the diamond window's values from the centre plane's value, as floats",
                   [](const BytePlane& p, const Args& a) {
                       return Result(MeanAbsDeviationMap2Banded(a.Int("radius"), p, a.PlaneFile("centre")));
                   }),
    BlendOp("InverseDeviationBlend", InverseDeviationBlend,
            "the input's values at the square's corners weighted by deviation^-power, as floats"),
    BlendOp("InverseDeviationBlend2", InverseDeviationBlend2,
            "the input's values at the diamond's tips weighted by deviation^-power, as floats"),
    Probe::PlaneOp("DeviationBrushChain",
                   {kBrush, kPost, {"quality", ParamType::String, "high", "high (enlarged 1.414213) or fast"}},
                   "the brush chain of Gouache and Bristle on the grey plane",
                   [](const BytePlane& p, const Args& a) {
                       const int n = a.Int("brush");
                       return Result(DeviationBrushChain(p, n, a.Float("postsharpen"), QualityOf(a),
                                                         BrushBandPlan(p.Rows(), n)));
                   }),
    GouacheOp("PaintGouacheHigh", PaintGouacheHigh),
    GouacheOp("PaintGouacheFast", PaintGouacheFast),
    BristleOp("PaintBristleHigh", PaintBristleHigh),
    BristleOp("PaintBristleFast", PaintBristleFast),
});

}  // namespace
