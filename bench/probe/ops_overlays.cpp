// Probe operations of the line, screen and stroke overlays: marker edges
// (on the input plane, or on the crack-line plane as the renders draw them),
// stipple, halftone, scratchboard and the Conte merge. Each returns its mask
// (255 no line, 0 full line) or its picture; threads=N applies to the banded
// steps.
#include <cmath>
#include <cstdint>
#include <string>

#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/Halftone.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/Scratchboard.h"
#include "effect/outlines/Stipple.h"
#include "effect/paint/Crackle.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

// The shared grey switch works as in the outline operations, selecting BT.601 luma as an "L"
// image.
const Probe::ParamSpec kGrey = Probe::GreyParam();
// With the default of 3, lines are 2 x 3 - 1 = 5 pixels wide.
const Probe::ParamSpec kThickness{"thickness", ParamType::Int, "3", "line thickness: 2 x thickness - 1 pixels"};
// Steps between neighbouring patches smaller than this many levels get no line.
const Probe::ParamSpec kMinDiff{"mindiff", ParamType::Int, "10", "smallest step between patches that is lined"};
// Gives the tile's position in the whole picture, so screens and noise line up across tiles. A
// lone image keeps 0.
const Probe::ParamSpec kTop{"top", ParamType::Int, "0", "image row of the input's first row"};
const Probe::ParamSpec kLeft{"left", ParamType::Int, "0", "image column of the input's first column"};

using Probe::GreyOrColour;

// Copies the input and replaces at most its first three channels, each screened at the angle keyed
// by its index. A fourth channel is copied unscreened, and a one-channel image uses only the red
// angle.
Result HalftoneImage(const ByteImage& img, const Args& a)
{
    // The keys are indexed by channel number: 0 red, 1 green, 2 blue.
    const char* angles[3] = {"red", "green", "blue"};
    ByteImage out(img);
    for (int c = 0; c < img.channelCount && c < 3; ++c)
        out.channel[c] = HalftoneScreenBanded(img.channel[c], a.Float(angles[c]), a.Int("cell"), a.Int("quality"),
                                              a.Int("top"), a.Int("left"));
    return Result(std::move(out));
}

// Registered when this namespace-scope object is constructed.
const Probe::Registrar registrar({
    Probe::PlaneOp("MarkerEdges", {kThickness, kMinDiff}, "marker lines along the steps of the input plane",
                   [](const BytePlane& p, const Args& a) {
                       // Draws lines along the input plane's own steps, without the crack chain.
                       return Result(MarkerEdges(a.Int("thickness"), a.Int("mindiff"), p));
                   }),
    Probe::ImageOp("MarkerOverlay",
                   {kThickness, kMinDiff, {"flatness", ParamType::Int, "4", "crack chain: first window radius"},
                    {"simplicity", ParamType::Int, "10", "crack chain: first value range"},
                    {"cracks", ParamType::Int, "3", "crack chain: number of passes"}},
                   "marker lines drawn from the crack-line plane of the picture, as the renders draw them",
                   [](const ByteImage& img, const Args& a) {
                       // The crack chain turns the picture into flat patches first. The markers
                       // then follow the patch borders instead of every small step.
                       const BytePlane patches =
                           CrackLineMask(a.Int("flatness"), a.Int("simplicity"), a.Int("cracks"), img);
                       return Result(MarkerEdges(a.Int("thickness"), a.Int("mindiff"), patches));
                   }),
    Probe::ImageOp("RenderStipple",
                   {kGrey,
                    {"level", ParamType::Double, "128", "typical brightness 0..255"},
                    {"spread", ParamType::Double, "30", "typical deviation of the brightness (0 reads as 15)"},
                    {"density", ParamType::Double, "0.5", "Stipple Density 0..1"},
                    {"thresh", ParamType::Double, "0.5", "Stipple Thresh 0..1"},
                    {"dotsize", ParamType::Int, "1", "dot size in pixels, 1 or more"},
                    {"seed", ParamType::Int, "2004318071", "noise seed (0x77777777 by default)"},
                    kTop,
                    kLeft,
                    {"fullwidth", ParamType::Int, "0", "width of the whole picture; 0: the input's"}},
                   "stipple mask: ink dots, many where the picture is dark",
                   [](const ByteImage& rgb, const Args& a) {
                       const ByteImage img = GreyOrColour(rgb, a);
                       // A non-positive fullwidth falls back to the input's width, which is
                       // correct when the input is the whole picture.
                       const int fullWidth = a.Int("fullwidth") > 0 ? a.Int("fullwidth") : img.width;
                       // Density is mapped inversely: 0.5 gives 3.75, 1 gives 0 and 0 gives 7.5.
                       const float dfactor = (1.0f - a.Float("density")) * 7.5f;
                       // Thresh is mapped linearly: 0.5 gives -0.5, 0 gives -5.5 and 1 gives 4.5.
                       const float tfactor = a.Float("thresh") * 10.0f - 5.5f;
                       // The seed is read as a double and converted, so it must lie within the
                       // uint32 range.
                       const auto seed = std::uint32_t(a.Double("seed"));
                       // Any picture that is not "RGB", such as the "L" image from grey=1, is
                       // passed as all three colour inputs.
                       if (img.mode != "RGB")
                           return Result(RenderStipple(a.Float("level"), a.Float("spread"), dfactor, tfactor,
                                                       a.Int("dotsize"), seed, a.Int("top"), a.Int("left"),
                                                       fullWidth, img, img, img));
                       // An RGB picture is split so each of its planes goes in as a separate
                       // input.
                       const auto ch = img.SplitChannels();
                       return Result(RenderStipple(a.Float("level"), a.Float("spread"), dfactor, tfactor,
                                                   a.Int("dotsize"), seed, a.Int("top"), a.Int("left"), fullWidth,
                                                   ch[0], ch[1], ch[2]));
                   }),
    Probe::PlaneOp("HalftoneScreen",
                   {{"angle", ParamType::Double, "45", "screen angle in degrees"},
                    {"cell", ParamType::Int, "7", "cell size in pixels (Dot Size + 2), 2 or more"},
                    {"quality", ParamType::Int, "0", "0 Fast (0 or 255), 1 High (antialiased edges)"},
                    kTop,
                    kLeft},
                   "halftone screen of the input plane",
                   [](const BytePlane& p, const Args& a) {
                       // Screens one plane, offset by top and left, so tiles of one picture share
                       // a single screen.
                       return Result(HalftoneScreenBanded(p, a.Float("angle"), a.Int("cell"), a.Int("quality"),
                                                          a.Int("top"), a.Int("left")));
                   }),
    Probe::ImageOp("HalftoneImage",
                   {{"red", ParamType::Double, "15", "red screen angle"},
                    {"green", ParamType::Double, "75", "green screen angle"},
                    {"blue", ParamType::Double, "0", "blue screen angle"},
                    {"cell", ParamType::Int, "7", "cell size in pixels (Dot Size + 2), 2 or more"},
                    {"quality", ParamType::Int, "0", "0 Fast, 1 High"},
                    kTop,
                    kLeft},
                   "each colour plane screened at its own angle", HalftoneImage),
    Probe::ImageOp("RenderScratchboard",
                   {kGrey,
                    {"threshold", ParamType::Double, "0.5", "Scratchboard Threshold 0..1"},
                    {"style", ParamType::Int, "0", "0 Rough (median), 1 Smooth (binomial)"},
                    {"detail", ParamType::Double, "4.75", "Scratchboard Detail 0..5"},
                    {"contrast", ParamType::Double, "20", "mean absolute deviation of the luma"},
                    {"focus", ParamType::Int, "3", "smoothing size in pixels, 1 or more"}},
                   "scratchboard mask: strokes where the picture is darker than its surroundings",
                   [](const ByteImage& rgb, const Args& a) {
                       // For detail 4.75 the factor is (10^0.05 - 1) x 10 / 9 / 200 ≈ 0.000678.
                       // Detail 5 gives 0 and detail 0 gives 0.05.
                       const double factor =
                           (std::pow(10.0, (5.0 - a.Double("detail")) / 5.0) - 1.0) * 10.0 / 9.0 / 200.0;
                       // Contrast scales the factor. With the defaults the slope is about 0.000678
                       // x 20 ≈ 0.0136.
                       const float slope = float(factor * a.Double("contrast"));
                       // The threshold is scaled from 0..1 to 0..255, so 0.5 becomes 127.5.
                       return Result(RenderScratchboard(a.Float("threshold") * 255.0f, a.Int("style"), slope,
                                                        a.Int("focus"), GreyOrColour(rgb, a)));
                   }),
    Probe::ImageOp("MergeConteStrokes",
                   {kGrey,
                    {"dark", ParamType::ImageFile, "", "the dark stroke layer (file of the input's size)"},
                    {"light", ParamType::ImageFile, "", "the light stroke layer (file of the input's size)"}},
                   "the two Conte stroke layers merged over the input as the base picture",
                   [](const ByteImage& rgb, const Args& a) {
                       // The grey switch is read directly as well, so both stroke layers are
                       // converted to luma like the base. All three pictures then share one mode.
                       const bool grey = a.Int("grey") != 0;
                       // dark is a modifiable copy, because the merged result is read back from it
                       // after MergeConteStrokes returns.
                       ByteImage dark = grey ? Luma601Image(a.ImageFile("dark")) : a.ImageFile("dark");
                       const ByteImage light = grey ? Luma601Image(a.ImageFile("light")) : a.ImageFile("light");
                       MergeConteStrokes(dark, light, GreyOrColour(rgb, a));
                       // dark is moved into the result, which avoids a second copy of the merged
                       // picture.
                       return Result(std::move(dark));
                   }),
});

}  // namespace
