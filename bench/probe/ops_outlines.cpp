// Probe operations of the outline kernels: mask compositing, median outline
// detection, outline strength and darkening, tone and threshold masks.
// Operations on images take grey=1 to work on the input's BT.601 luma as an
// "L" image instead of its colours. Masks and second images come from files
// of the input's size.
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/outlines/OutlineStrength.h"
#include "effect/outlines/ToneMasks.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

// The shared grey switch is the parameter GreyOrColour reads to choose the input's BT.601 luma or
// its colours.
const Probe::ParamSpec kGrey = Probe::GreyParam();
// The mask is read as one plane. Its polarity is 255 for no line and 0 for a full line, so lower
// values draw more.
const Probe::ParamSpec kMask{"mask", ParamType::PlaneFile, "", "overlay mask: 255 no line, 0 full line (file)"};
// The line colour is given in 0..255. CompositeOutlineColor divides it by 255 before classifying
// it.
const Probe::ParamSpec kRed{"red", ParamType::Double, "0", "line colour, red 0..255"};
const Probe::ParamSpec kGreen{"green", ParamType::Double, "0", "line colour, green 0..255"};
const Probe::ParamSpec kBlue{"blue", ParamType::Double, "0", "line colour, blue 0..255"};

using Probe::GreyOrColour;

// Wraps the "mask" file's plane as a one-plane image with like's width and height. The file must
// therefore have the size of the image it is used with.
ByteImage MaskOf(const ByteImage& like, const Args& a)
{
    return AdoptPlanes(like.width, like.height, BytePlane(a.PlaneFile("mask")));
}

// The key is "radius", although the variable is named for thickness. SoftEdges and the
// DetectMedianOutlines operation read it under that key.
const Probe::ParamSpec kThickness{"radius", ParamType::Int, "2", "outline thickness in pixels"};
// The value goes to DetectMedianOutlines as an int. The value 1 adds the diagonal pass, which
// makes detection slower.
const Probe::ParamSpec kQuality{"quality", ParamType::Int, "0", "0 Fast, 1 High (adds the pass turned by 45 degrees)"};

const Probe::ParamSpec kStrength{"strength", ParamType::Double, "0.6", "overlay strength 0..1"};

// The two outline images of a soft edge (radius and radius + 1) and the
// exponents the overlays derive from their strength.
struct SoftEdgeInputs {
    // a holds the outlines detected at radius, and b holds those at radius + 1.
    ByteImage a, b;
    // These are the exponents computed in SoftEdges from strength.
    float p1, p2;
};

// Runs two full outline detections one after the other and derives both exponents from strength.
// For s = 0.6, p1 = 12 - (0.4 x 20) / 3 ≈ 9.33 and p2 = 11 - 0.4 x 10 = 7. For s = 1 they are 12
// and 11, and for s = 0 they are about 5.33 and 1.
SoftEdgeInputs SoftEdges(const ByteImage& source, const Args& a)
{
    const float s = a.Float("strength");
    return {DetectMedianOutlines(a.Int("radius"), source, a.Int("quality")),
            DetectMedianOutlines(a.Int("radius") + 1, source, a.Int("quality")), 12.0f - ((1.0f - s) * 20.0f) / 3.0f,
            11.0f - (1.0f - s) * 10.0f};
}

// The threshold is on the 0..254 scale and is shared by both threshold operations.
const Probe::ParamSpec kLineThreshold{"threshold", ParamType::Double, "135.99998", "line threshold 0..254"};
const Probe::ParamSpec kLevel{"level", ParamType::Double, "", "the prepare pass's level"};

const Probe::Registrar registrar({
    Probe::ImageOp("ToneCurveForLines", {kGrey, kLineThreshold, kLevel},
                   "tone image: the gamma curve that carries the level onto the threshold (luma of the curved channels)",
                   [](const ByteImage& rgb, const Args& a) {
                       // The level is the first of a two-value brace initialiser whose second
                       // value is fixed at 0.
                       return Result(
                           ToneCurveForLines(a.Float("threshold"), {a.Float("level"), 0.0f}, GreyOrColour(rgb, a)));
                   }),
    Probe::ImageOp("ThresholdAfterMedian",
                   {kLineThreshold, {"k", ParamType::Double, "15.848933", "power curve exponent 1..100"}},
                   "two-valued mask of the input's luma read as an outline image",
                   [](const ByteImage& rgb, const Args& a) {
                       // This operation has no grey switch: it always thresholds the input's
                       // BT.601 luma as an "L" image.
                       return Result(ThresholdAfterMedian(a.Float("k"), a.Float("threshold"), Luma601Image(rgb)));
                   }),
    Probe::ImageOp("ThresholdByLevels",
                   {kGrey, kLevel, {"spread", ParamType::Double, "20", "the prepare pass's spread (0 reads as 15)"},
                    {"c", ParamType::Double, "-1", "placement of the cut in spreads, -6..4"}},
                   "two-valued mask: 255 above floor(spread x c + level) + 0.5, held in 1.5..253.5",
                   [](const ByteImage& rgb, const Args& a) {
                       // By the summary's rule, level 128, spread 20 and c = -1 put the cut at
                       // floor(-20 + 128) + 0.5 = 108.5. Brighter pixels become 255.
                       return Result(
                           ThresholdByLevels(a.Float("level"), a.Float("spread"), a.Float("c"), GreyOrColour(rgb, a)));
                   }),
    Probe::ImageOp("OutlineStrengthParallel", {kGrey, kThickness, kQuality, kStrength},
                   "soft edge mask from the outlines at radius and radius + 1 (the outlines are not timed apart)",
                   [](const ByteImage& rgb, const Args& a) {
                       // The grey or colour source is chosen once and passed to both detections.
                       const SoftEdgeInputs in = SoftEdges(GreyOrColour(rgb, a), a);
                       return Result(OutlineStrengthParallel(in.p1, in.p2, in.a, in.b));
                   }),
    Probe::ImageOp("OutlineDarkenParallel", {kGrey, kThickness, kQuality, kStrength},
                   "the image darkened by the soft edge of its outlines at radius and radius + 1",
                   [](const ByteImage& rgb, const Args& a) {
                       // The image is built once and used for both the outlines and the darkening,
                       // so the darkened picture matches the source the outlines were found in.
                       const ByteImage image = GreyOrColour(rgb, a);
                       const SoftEdgeInputs in = SoftEdges(image, a);
                       return Result(OutlineDarkenParallel(in.p1, in.p2, image, in.a, in.b));
                   }),
    Probe::ImageOp("DetectMedianOutlines", {kGrey, kThickness, kQuality},
                   "grey outline image: 255 no outline, darker along dark lines and the dark side of edges",
                   [](const ByteImage& rgb, const Args& a) {
                       // A single detection at radius gives the raw outline image behind the soft
                       // edges.
                       return Result(DetectMedianOutlines(a.Int("radius"), GreyOrColour(rgb, a), a.Int("quality")));
                   }),
    Probe::PlaneOp("OutlineColorClass",
                   {{"red", ParamType::Double, "", "0..1"},
                    {"green", ParamType::Double, "", "0..1"},
                    {"blue", ParamType::Double, "", "0..1"}},
                   "prints 0 coloured, 1 grey or 2 black (the input image is not used)",
                   [](const BytePlane&, const Args& a) {
                       // These colour components are in 0..1. CompositeOutlineColor instead takes
                       // 0..255 and scales it down before calling the same classifier.
                       return Result(Probe::Text{
                           std::to_string(OutlineColorClass(a.Float("red"), a.Float("green"), a.Float("blue")))});
                   }),
    Probe::ImageOp("ApplyMaskDarken",
                   {kGrey, {"mask", ParamType::ImageFile, "", "mask or second picture (file, used in colour)"},
                    {"maskgrey", ParamType::Int, "1", "1 reads the mask file as an \"L\" mask"},
                    {"amount", ParamType::Double, "1", "1 or more draws fully, below 1 mixes back"}},
                   "per-channel minimum of the image and the mask, mixed back below amount 1",
                   [](const ByteImage& rgb, const Args& a) {
                       // The reference is kept, since the mask is used twice in the next
                       // statement.
                       const ByteImage& m = a.ImageFile("mask");
                       // With maskgrey non-zero the mask is reduced to BT.601 luma, so it darkens
                       // every channel equally. With 0 its own channels are used as given.
                       return Result(ApplyMaskDarken(GreyOrColour(rgb, a), a.Int("maskgrey") ? Luma601Image(m) : m,
                                                     a.Float("amount")));
                   }),
    Probe::ImageOp("ApplyMaskAntialiased",
                   {kGrey, kMask, {"amount", ParamType::Double, "0.5", "antialias 0..1"}},
                   "black lines multiplied by the once-smoothed mask, mixed with the hard darken by amount",
                   [](const ByteImage& rgb, const Args& a) {
                       // The grey switch is resolved first, so the mask, the hard darken and the
                       // antialiased result all work on the same picture.
                       const ByteImage image = GreyOrColour(rgb, a);
                       const ByteImage mask = MaskOf(image, a);
                       // The hard darken is computed at full amount. It is what the antialiased
                       // lines are mixed with.
                       const ByteImage hard = ApplyMaskDarken(image, mask, 1.0f);
                       // The smoothed mask comes from one [1 2 1] pass over the mask's only
                       // channel.
                       return Result(
                           ApplyMaskAntialiased(image, SmoothBinomial(1, mask.channel[0]), hard, a.Float("amount")));
                   }),
    Probe::ImageOp("CompositeOutlineColor",
                   {kGrey, kMask, kRed, kGreen, kBlue,
                    {"class", ParamType::Int, "-1", "colour class; -1 computes it from the colour"}},
                   "lines in the colour: v x f + (1 - f) x k with f = mask / 255",
                   [](const ByteImage& rgb, const Args& a) {
                       const ByteImage image = GreyOrColour(rgb, a);
                       const float r = a.Float("red"), g = a.Float("green"), b = a.Float("blue");
                       // A class of 0 or more is passed through unchanged. Only -1 or below
                       // classifies the colour, after scaling it to 0..1: red 255, green 0, blue 0
                       // is classified as 1, 0, 0.
                       const int cls = a.Int("class") >= 0 ? a.Int("class")
                                                           : OutlineColorClass(r / 255.0f, g / 255.0f, b / 255.0f);
                       return Result(CompositeOutlineColor(image, MaskOf(image, a), cls, r, g, b));
                   }),
    Probe::ImageOp("CompositeColorByMask", {kGrey, kMask, kRed, kGreen, kBlue},
                   "the colour mapped through the mask plane as weights (grey images take red only)",
                   [](const ByteImage& rgb, const Args& a) {
                       // The grey switch decides the channel count, and with a grey image only red
                       // is used, by the summary.
                       const ByteImage image = GreyOrColour(rgb, a);
                       return Result(CompositeColorByMask(image, MaskOf(image, a), a.Float("red"), a.Float("green"),
                                                          a.Float("blue")));
                   }),
});

}  // namespace
