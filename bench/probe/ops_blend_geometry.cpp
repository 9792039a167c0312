// Probe operations of the blends, the gamma curve and the image geometry.
// Two-operand blends take their second plane from the file named by `other`
// (or `mask`); the float forms run on the byte planes converted exactly.
// Only the gamma curve runs in bands, so threads=N applies to it alone.
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/Blend.h"
#include "effect/core/BlendKernels.h"
#include "effect/core/Evaluators.h"
#include "effect/core/GammaCurve.h"
#include "effect/core/Geometry.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

// Empty default, so every operation that uses it requires other=FILE.
const Probe::ParamSpec kOther{"other", ParamType::PlaneFile, "", "the second operand (image file, grey plane)"};

// Plane operation for a byte kernel: the input plane and the grey plane of the `other` file go
// straight to fn.
Probe::Operation BytePair(const char* name, BytePlane (*fn)(const BytePlane&, const BytePlane&), const char* summary)
{
    return Probe::PlaneOp(name, {kOther}, summary,
                          [fn](const BytePlane& p, const Args& a) { return Result(fn(p, a.PlaneFile("other"))); });
}

Probe::Operation FloatPair(const char* name, FloatPlane (*fn)(const FloatPlane&, const FloatPlane&),
                           const char* summary)
{
    // Both planes are converted to float before fn runs, so the conversion is counted in the timed
    // section.
    return Probe::PlaneOp(name, {kOther}, summary, [fn](const BytePlane& p, const Args& a) {
        return Result(fn(ToFloatPlane(p), ToFloatPlane(a.PlaneFile("other"))));
    });
}

// A null result from the geometry functions is turned into an error instead of an empty image.
Result Unique(std::unique_ptr<ByteImage> img)
{
    if (!img)
        throw std::runtime_error("the operation failed (modes differ)");
    return Result(std::move(*img));
}

// Static object whose constructor adds these operations to the registry before main runs; a name
// used twice throws then.
const Probe::Registrar registrar({
    Probe::PlaneOp("BlendScaledMix",
                   {{"mask", ParamType::PlaneFile, "", "mask plane: 255 keeps the input, 0 gives x"},
                    {"x", ParamType::Double, "0", "the constant, 0..255"}},
                   "input x w + (1 - w) x x with w = mask / 255, rounded",
                   [](const BytePlane& p, const Args& a) {
                       // The constant is read as a float, so x=127.5 is passed through unrounded.
                       return Result(BlendScaledMix(p, a.Float("x"), a.PlaneFile("mask")));
                   }),
    FloatPair("AlphaMixInverted", &AlphaMixInverted, "w = 1 - input / 255; (1 - w) x other + w x input (float)"),
    FloatPair("AlphaMixHalf", &AlphaMixHalf, "w = input / 510; (1 - w) x other + w x input (float)"),
    BytePair("BlendMultiply", &BlendMultiply, "input x other / 255, rounded"),
    FloatPair("BlendMultiplyFloat", &BlendMultiplyFloat, "input x other / 255 (float)"),
    BytePair("BlendDodge", &BlendDodge, "colour dodge: input x 256 / (other + 1), at most 255"),
    BytePair("BlendSoftLight", &BlendSoftLight, "soft light weighted by the input, rounded"),
    FloatPair("BlendSoftLightFloat", &BlendSoftLightFloat, "soft light weighted by the input (float)"),
    Probe::PlaneOp("BlendSelectScale",
                   {kOther, {"x", ParamType::Double, "255", "divisor"}, {"k", ParamType::Double, "255", "factor"}},
                   "input x k / x where input > other, else other; rounded",
                   [](const BytePlane& p, const Args& a) {
                       return Result(BlendSelectScale(p, a.PlaneFile("other"), a.Float("x"), a.Float("k")));
                   }),
    Probe::PlaneOp("EvalSelectBelowScalar",
                   {{"k", ParamType::Int, "128", "threshold"},
                    {"u", ParamType::PlaneFile, "", "taken where input < k"},
                    {"v", ParamType::PlaneFile, "", "taken elsewhere"}},
                   "where(input < k, u, v)",
                   [](const BytePlane& p, const Args& a) {
                       // The destination is sized like the input before the evaluator writes into
                       // it.
                       BytePlane out(p.Rows(), p.Cols());
                       EvalSelectBelowScalar(out, p, a.PlaneFile("u"), a.PlaneFile("v"), a.Int("k"));
                       return Result(std::move(out));
                   }),
    Probe::PlaneOp("GammaCurve", {{"gamma", ParamType::Double, "2.2", "exponent g, finite and above 0"}},
                   "255 x x^g / 255^g + 0.5 per pixel, in bands over the threads",
                   [](const BytePlane& p, const Args& a) { return Result(GammaCurve(p, a.Double("gamma"))); }),
    Probe::ImageOp("Resize",
                   {{"width", ParamType::Int, "", "destination width"},
                    {"height", ParamType::Int, "", "destination height"},
                    {"sampler", ParamType::Int, "100", "0 nearest, 101 bicubic, any other bilinear"}},
                   "resampled copy read at the scaled top-left corner of each pixel",
                   [](const ByteImage& img, const Args& a) {
                       // Resize's result goes through Unique, which throws when it returns null.
                       return Unique(Resize(img, a.Int("width"), a.Int("height"), a.Int("sampler")));
                   }),
    Probe::ImageOp("Rotate", {{"degrees", ParamType::Double, "45", "angle, counter-clockwise"}},
                   "turned about the centre within the same size, bilinear",
                   [](const ByteImage& img, const Args& a) { return Unique(Rotate(img, a.Float("degrees"))); }),
    Probe::ImageOp("WarpAffine",
                   {{"width", ParamType::Int, "", "destination width"},
                    {"height", ParamType::Int, "", "destination height"},
                    {"sampler", ParamType::Int, "100", "101 bicubic, any other bilinear"},
                    {"m0", ParamType::Double, "0", "x offset"},
                    {"m1", ParamType::Double, "1", "x per column"},
                    {"m2", ParamType::Double, "0", "x per row"},
                    {"m3", ParamType::Double, "0", "y offset"},
                    {"m4", ParamType::Double, "0", "y per column"},
                    {"m5", ParamType::Double, "1", "y per row"}},
                   "destination pixel (i, j) reads the input at (j m1 + m0 + i m2, j m4 + m3 + i m5)",
                   [](const ByteImage& img, const Args& a) {
                       // Built in the order m0 to m5, which the summary formula follows: m0 and m3
                       // are offsets, m1 and m4 the steps per column, m2 and m5 the steps per row.
                       const AffineMatrix m{a.Float("m0"), a.Float("m1"), a.Float("m2"),
                                            a.Float("m3"), a.Float("m4"), a.Float("m5")};
                       // The destination keeps the input's mode and takes the requested size; the
                       // input has already been made RGB by main.
                       ByteImage out(img.mode, a.Int("width"), a.Int("height"));
                       // Any non-zero return from WarpAffine is reported as an error, and no image
                       // is written.
                       if (WarpAffine(img, out, out.width, out.height, a.Int("sampler"), m) != 0)
                           throw std::runtime_error("the modes differ");
                       return Result(std::move(out));
                   }),
});

}  // namespace
