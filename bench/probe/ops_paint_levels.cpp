// Probe operations of the prepared painting kinds: Flat Detailed (palette,
// then paint) and Poster Paint (level tables, then paint), each preparing
// over the input picture and painting it in one call; the prepared data
// alone can be printed; and the Poster Paint smoothing kernel.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/probe/Probe.h"
#include "effect/core/Colour.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "effect/paint/PosterPaint.h"
#include "effect/paint/PosterPaintLevels.h"
#include "effect/paint/PosterSmooth.h"

namespace {

using namespace Effect;
using Probe::Args;
using Probe::ParamType;
using Probe::Result;

const Probe::ParamSpec kMode = Probe::ModeParam("paint the picture's BT.601 grey");
const Probe::ParamSpec kLevel{"level", ParamType::Double, "128", "split level M (0..255)"};
const Probe::ParamSpec kTemporal{"temporal", ParamType::Int, "0", "1 builds and paints three palettes"};
const std::vector<Probe::ParamSpec> kPosterLevels{
    {"paint1", ParamType::Int, "6", "equal-population levels (2..25)"},
    {"paint2", ParamType::Int, "6", "equal-width levels (2..25)"},
    {"blend", ParamType::Double, "0.5", "0 equal population .. 1 equal width"},
    {"contrast", ParamType::Double, "0.5", "stretch over the quantised range, 0..1"},
    kMode,
};

using Probe::InMode;

FlatDetailedPalette Palette(const ByteImage& img, const Args& a)
{
    FlatDetailedPalette palette;
    if (a.Int("temporal"))
        FlatDetailedPaletteTemporal(a.Float("level"), palette, img);
    else
        FlatDetailedPaletteBuild(a.Float("level"), palette, img);
    return palette;
}

// The storage the prepare-pass record keeps for the tables.
struct PosterTables {
    std::vector<std::int32_t> t1, l1, t2, l2;
    PosterPaintLevelTables tables;

    PosterTables(const ByteImage& img, const Args& a)
    {
        const int paint1 = a.Int("paint1"), paint2 = a.Int("paint2");
        if (paint1 < 2 || paint2 < 2 || paint1 > 256 || paint2 > 256)
            throw std::invalid_argument("paint1 and paint2 must be 2 to 256");
        t1.resize(std::size_t(paint1 - 1));
        l1.resize(std::size_t(paint1));
        t2.resize(std::size_t(paint2 - 1));
        l2.resize(std::size_t(paint2));
        tables = {t1.data(), l1.data(), t2.data(), l2.data()};
        PreparePosterPaintLevels(paint1, paint2, a.Float("blend"), a.Float("contrast"), tables, img);
    }
};

std::string Join(const std::vector<std::int32_t>& v)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? "," : "") << v[i];
    return out.str();
}

const Probe::Registrar registrar({
    Probe::ImageOp("FlatDetailedPalette", {kLevel, kTemporal, kMode},
                   "prints the palette bytes (main; with temporal=1 also upper and lower)",
                   [](const ByteImage& img, const Args& a) {
                       const FlatDetailedPalette p = Palette(InMode(img, a), a);
                       std::ostringstream out;
                       for (std::size_t i = 0; i < (a.Int("temporal") ? 24u : 8u); ++i)
                           out << (i % 8 ? "," : (i ? "\n" : "")) << int(p.bytes[i]);
                       return Result(Probe::Text{out.str()});
                   }),
    Probe::ImageOp("FlatDetailed", {kLevel, kTemporal, kMode},
                   "builds the palette over the picture, then paints the picture with it",
                   [](const ByteImage& img, const Args& a) {
                       const ByteImage in = InMode(img, a);
                       const FlatDetailedPalette p = Palette(in, a);
                       const float level = a.Float("level");
                       return Result(a.Int("temporal") ? FlatDetailedApplyTemporal(level, p, in)
                                                       : FlatDetailedApply(level, p, in));
                   }),
    Probe::ImageOp("PosterPaintLevels", kPosterLevels,
                   "prints the level tables, the plane range and the deviation range",
                   [](const ByteImage& img, const Args& a) {
                       const PosterTables t(InMode(img, a), a);
                       std::ostringstream out;
                       out << "paint1 thresholds " << Join(t.t1) << "\npaint1 levels " << Join(t.l1)
                           << "\npaint2 thresholds " << Join(t.t2) << "\npaint2 levels " << Join(t.l2)
                           << "\nplane range " << t.tables.planeMinimum << " " << t.tables.planeMaximum
                           << "\ndeviation range " << t.tables.deviationMinimum << " "
                           << t.tables.deviationMaximum;
                       return Result(Probe::Text{out.str()});
                   }),
    Probe::ImageOp("PosterPaint",
                   [] {
                       auto params = kPosterLevels;
                       params.push_back({"foreground", ParamType::Double, "0.5", "detail kept unsmoothed, 0..1"});
                       params.push_back({"radius", ParamType::Int, "4", "smoothing iterations"});
                       return params;
                   }(),
                   "prepares the level tables over the picture, then paints the picture with them",
                   [](const ByteImage& img, const Args& a) {
                       const ByteImage in = InMode(img, a);
                       const PosterTables t(in, a);
                       return Result(PaintPosterPaint(a.Int("paint1"), a.Int("paint2"), a.Float("blend"),
                                                      a.Float("foreground"), a.Int("radius"), a.Float("contrast"),
                                                      t.tables, in));
                   }),
    Probe::PlaneOp("PosterSmooth", {{"iterations", ParamType::Int, "4", "number of smoothing rounds"}},
                   "iterated two-neighbour smoothing (banded)",
                   [](const BytePlane& p, const Args& a) { return Result(PosterSmoothBanded(a.Int("iterations"), p)); }),
});

}  // namespace
