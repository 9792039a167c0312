// Probe operations of the flattening painting kinds (Flat Shaded, Crackle,
// Droplet, Airbrush), the crack-line mask, the strength blend and the
// selective medians. The kinds take the picture as "RGB", or mode=L for its
// BT.601 grey; threads=N sets the bands' thread count.
#include <stdexcept>
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/Bands.h"
#include "effect/core/Colour.h"
#include "effect/paint/Airbrush.h"
#include "effect/paint/Crackle.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatShaded.h"
#include "effect/paint/SelectiveMedians.h"
#include "effect/paint/StrengthBlend.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

const Probe::ParamSpec kMode = Probe::ModeParam("paint the picture's BT.601 grey");
const Probe::ParamSpec kRadius{"radius", ParamType::Int, "10", "window radius in pixels"};
const Probe::ParamSpec kThresh{"thresh", ParamType::Int, "20", "candidates lie within thresh of the input's value"};
const Probe::ParamSpec kWork{"work", ParamType::PlaneFile, "", "the working plane whose values are selected (file)"};

using Probe::InMode;

using FlatKind = ByteImage (*)(int, int, float, const ByteImage&);

Probe::Operation FlatShadedOp(const char* name, FlatKind kind, const char* summary)
{
    return Probe::ImageOp(name,
                          {{"flatness", ParamType::Int, "10", "radius of the first pass; pass i adds i"},
                           {"simplicity", ParamType::Int, "20", "threshold of the first pass; pass i adds i"},
                           {"strength", ParamType::Double, "1", "0 keeps the picture, 1 the flattening, above 1 more"},
                           kMode},
                          summary, [kind](const ByteImage& img, const Args& a) {
                              return Result(kind(a.Int("flatness"), a.Int("simplicity"), a.Float("strength"),
                                                 InMode(img, a)));
                          });
}

const Probe::ParamSpec kCrackFlatness{"flatness", ParamType::Int, "10", "radius of the first pass; pass k adds k"};
const Probe::ParamSpec kCrackSimplicity{"simplicity", ParamType::Int, "10",
                                        "threshold of the first pass; pass k adds k"};

const Probe::Registrar registrar({
    Probe::PlaneOp("StrengthBlend",
                   {{"filtered", ParamType::PlaneFile, "", "the filtered plane (file); the input is its source"},
                    {"strength", ParamType::Double, "1.5", "below 1 interpolates, above 1 extrapolates"}},
                   "mix of a filtered plane with the input's grey plane by a strength",
                   [](const BytePlane& p, const Args& a) {
                       BytePlane f = a.PlaneFile("filtered");
                       StrengthBlend(f, p, a.Float("strength"));
                       return Result(std::move(f));
                   }),
    Probe::PlaneOp("SelectiveMedianHistogram", {kRadius, kThresh, kWork},
                   "square-window lower median of the working values within thresh of the input's value",
                   [](const BytePlane& p, const Args& a) {
                       const int r = a.Int("radius");
                       return Result(SelectiveMedianHistogramBanded(PlanBandsForCurrentHost(p.Rows(), std::max(r, 0)),
                                                                    r, p, a.PlaneFile("work"), a.Int("thresh")));
                   }),
    Probe::PlaneOp("SelectiveMedianQuickselect",
                   {kRadius, kThresh, {"horizontal", ParamType::Int, "1", "1 filters along rows, 0 along columns"}, kWork},
                   "line-window lower median of the working values within thresh of the input's value",
                   [](const BytePlane& p, const Args& a) {
                       const int r = a.Int("radius"), horizontal = a.Int("horizontal");
                       const BandPlan plan = PlanBandsForCurrentHost(p.Rows(), horizontal ? 0 : std::max(r, 0));
                       return Result(SelectiveMedianQuickselectBanded(plan, r, p, a.PlaneFile("work"),
                                                                      a.Int("thresh"), horizontal));
                   }),
    FlatShadedOp("FlatShadedHigh", FlatShadedHigh, "Flat Shaded painting, High quality (square windows)"),
    FlatShadedOp("FlatShadedFast", FlatShadedFast, "Flat Shaded painting, Fast quality (line windows)"),
    Probe::ImageOp("PaintCrackle",
                   {kCrackFlatness, kCrackSimplicity,
                    {"cracksize", ParamType::Int, "5", "number of selective-mode passes"},
                    {"strength", ParamType::Double, "1", "0 keeps the picture, 1 the patches, above 1 more"}, kMode},
                   "Crackle painting: flat patches with sharp boundaries, colours kept",
                   [](const ByteImage& img, const Args& a) {
                       return Result(PaintCrackle(a.Int("flatness"), a.Int("simplicity"), a.Int("cracksize"),
                                                  a.Float("strength"), InMode(img, a)));
                   }),
    Probe::ImageOp("CrackLineMask",
                   {{"flatness", ParamType::Int, "5", "radius of the first pass; pass k adds k"},
                    {"simplicity", ParamType::Int, "5", "threshold of the first pass; pass k adds k"},
                    {"cracksize", ParamType::Int, "8", "number of selective-mode passes"}, kMode},
                   "the patches of the Crackle chain on the BT.709 luma, as the Marker overlay reads them",
                   [](const ByteImage& img, const Args& a) {
                       return Result(
                           CrackLineMask(a.Int("flatness"), a.Int("simplicity"), a.Int("cracksize"), InMode(img, a)));
                   }),
    Probe::ImageOp("PaintDroplet",
                   {{"brush", ParamType::Int, "3", "radius of the mode and median passes"},
                    {"strength", ParamType::Double, "0.85", "0 keeps the picture, 1 the patches, above 1 more"}, kMode},
                   "Droplet painting: patches of one value, softened",
                   [](const ByteImage& img, const Args& a) {
                       return Result(PaintDroplet(a.Int("brush"), a.Float("strength"), InMode(img, a)));
                   }),
    Probe::ImageOp("PaintAirbrush",
                   {{"brush", ParamType::Int, "8", "radius of the morphology and box means"},
                    {"lightmix", ParamType::Double, "40",
                     "percent: 40 dilate-first alone, 60 erode-first alone, others mix both"},
                    {"strength", ParamType::Double, "1.5", "how far the luma moves away from the smoothing"}, kMode},
                   "Airbrush painting: the luma against its grey-scale morphology, colours kept",
                   [](const ByteImage& img, const Args& a) {
                       // As the render reads the settings: the fraction x 5 - 2, and the strength negated.
                       const float mix = a.Float("lightmix") / 100.0f * 5.0f - 2.0f;
                       return Result(PaintAirbrush(a.Int("brush"), mix, -a.Float("strength"), InMode(img, a)));
                   }),
});

}  // namespace
