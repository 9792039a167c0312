// Tile margins by style and the minimum input size.
#include "plugin/TileMargins.h"

#include <algorithm>
#include <cmath>

#include "effect/core/ByteConvert.h"
#include "effect/outlines/Halftone.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatShaded.h"
#include "effect/outlines/Stipple.h"
#include "plugin/ZintraPlugin.h"

namespace Plugin {

namespace {

// Truncation toward zero of a float that is a pixel count.
int Trunc(float v) { return Effect::TruncToInt(v, -2147483647 - 1, 2147483647); }

// base raised to an integer power in single precision, by repeated squaring;
// the reciprocal for a negative exponent.
float PowerBySquaring(float base, int exponent)
{
    unsigned n = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    float result = 1.0f;
    float factor = base;
    while (n != 0) {
        if (n & 1u)
            result *= factor;
        factor *= factor;
        n >>= 1;
    }
    return exponent < 0 ? 1.0f / result : result;
}

float CrackWeight(int crackSize)
{
    const float j = static_cast<float>(crackSize - 1) / 29.0f;
    return j * j;
}

bool Active(const SoftOutlineSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const ComicOutlineSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const MarkerSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const ShadowSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const WoodcutSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const ScratchboardSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const ConteSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const StippleSettings* o) { return o && o->transparency < 1.0f; }
bool Active(const HalftoneSettings* o) { return o && o->transparency < 1.0f; }

int MarkerTerm(const MarkerSettings& m) { return std::max(CrackleTerm(m.flatness, m.crackSize, 20), m.thickness); }

// The overlay terms shared by styles 0 and 1 (each when its overlay is active).
struct Overlays {
    const SoftOutlineSettings* soft;
    const ComicOutlineSettings* comic;
    const ShadowSettings* shadow;
    const StippleSettings* stipple;
    const WoodcutSettings* woodcut;
    const ConteSettings* conte;
    const ScratchboardSettings* scratchboard;
};

// An outline overlay at a thickness: the detection's reach at thickness + 1
// (the soft strokes' second detection) and two pixels for the steps after it.
// At Fast quality this is 2 thickness + 4.
int OutlineTerm(int thickness, int quality) { return Effect::MedianOutlineReach(thickness + 1, quality) + 2; }

int SoftComic(int m, const Overlays& o)
{
    if (Active(o.soft))
        m = std::max(m, OutlineTerm(o.soft->thickness, o.soft->quality));
    if (Active(o.comic))
        m = std::max(m, OutlineTerm(o.comic->thickness, o.comic->quality));
    return m;
}

int AfterMarker(int m, const Overlays& o)
{
    if (Active(o.shadow))
        m = std::max(m, 1);
    if (Active(o.stipple))
        m = std::max(m, Effect::StippleTileMargin(o.stipple->dotSize));
    if (Active(o.woodcut))
        m = std::max(m, OutlineTerm(o.woodcut->thickness, o.woodcut->quality));
    if (Active(o.conte))
        m = std::max(m, OutlineTerm(std::max(o.conte->lightThickness, o.conte->darkThickness), o.conte->quality));
    if (Active(o.scratchboard))
        m = std::max(m, o.scratchboard->focus + 3);
    return m;
}

int KindTerm(const RotoStyleSettings& r)
{
    switch (r.rotoKind) {
    case KindFlatShaded: return 4 * std::max(r.flatShadedRecord.flatness, 6);
    case KindFlatDetailed: return 1;
    case KindAirbrush: return 5 * r.airbrushRecord.brushSize;
    case KindBristle: return 3 * r.bristleRecord.brushSize;
    case KindCrackle: return CrackleTerm(r.crackleRecord.flatness, r.crackleRecord.crackSize, 0);
    case KindDroplet: return 4 * r.dropletRecord.brushSize;
    case KindGouache: return 3 * r.gouacheRecord.brushSize + r.gouacheRecord.preblur + 2;
    case KindPosterPaint: return 2 * r.posterPaintRecord.radius;
    case KindNone: break;
    }
    return 0;
}

// The size a blur group asks of an input rectangle.
int BlurSize(const BlurGroupSettings* blur)
{
    if (!blur)
        return 0;
    if (blur->type == BlurSupersmart)
        return 2 * std::max(blur->testRadius, blur->blurRadius) + 1;
    return blur->radius;
}

}  // namespace

int BlurReach(const BlurGroupSettings* blur)
{
    if (!blur)
        return 0;
    const bool high = blur->quality == QualityHigh;
    const bool fast = blur->quality == QualityFast;
    switch (blur->type) {
    case BlurSupersmart:
        return blur->blurring > 0.0f ? std::max(blur->testRadius, blur->blurRadius) : 0;
    case BlurGaussian:
        return high ? 4 * blur->radius + 4 : fast ? 4 * blur->radius + 12 : 0;
    case BlurBox:
        return high ? 3 * blur->radius + 3 : fast ? 2 * blur->radius + 6 : 0;
    default:
        return 0;
    }
}

int CrackleTerm(int flatness, int crackSize, int extra)
{
    const int d = std::max(flatness, 6);
    const float j2 = CrackWeight(crackSize);
    const float p = PowerBySquaring(1.127f, crackSize);
    const int large = Trunc((static_cast<float>(d - 6) * 0.25f + 6.0f) * p + 0.5f);
    return Trunc(j2 * static_cast<float>(large) + (1.0f - j2) * static_cast<float>(crackSize * d + extra) + 0.5f);
}

namespace {

// How far the chained passes of a painting kind reach: each pass reads the
// result of the one before over its own window, so the windows add up.
int KindChainReach(const RotoStyleSettings& r)
{
    switch (r.rotoKind) {
    case KindFlatShaded: {
        const int f = r.flatShadedRecord.flatness;
        return Effect::kFlatShadedPasses * f + Effect::kFlatShadedPasses * (Effect::kFlatShadedPasses - 1) / 2;
    }
    case KindAirbrush: return 8 * r.airbrushRecord.brushSize;  // four filters, each with its box mean
    case KindDroplet: return (Effect::kDropletModePasses + 2) * r.dropletRecord.brushSize + 1;
    default: return KindTerm(r);
    }
}

// The reach of the overlays' own terms, over their source.
int OverlayTerms(const RotoStyleSettings& r, const Overlays& o, bool markerFromSource)
{
    int m = SoftComic(0, o);
    if (markerFromSource)
        m = std::max(m, MarkerTerm(*r.marker));
    return AfterMarker(m, o);
}

}  // namespace

int GetRotoStyleMargin(const RotoStyleSettings& r)
{
    const bool grey = r.planes.grey != nullptr;
    const bool tinted = (Active(r.shadow) && r.shadow->tintForeground) ||
                        (Active(r.woodcut) && r.woodcut->tintForeground) ||
                        (Active(r.scratchboard) && r.scratchboard->tintForeground);
    const bool painted = grey || !tinted;
    const Overlays o{r.soft, r.comic, r.shadow, r.stipple, r.woodcut, r.conte, r.scratchboard};
    const bool markerReuses = Active(r.marker) && r.rotoKind == KindCrackle && r.marker->reuseCrackle && painted;
    const bool markerFromSource = Active(r.marker) && !markerReuses;

    int m = BlurReach(r.mainBlur);
    if (r.rotoKind != KindNone && painted)
        m = std::max(m, KindTerm(r));

    const bool outlineOwnBlur = !(r.outlineUsesMainBlur && r.mainBlur);
    const bool outlineDrawn = Active(r.soft) || Active(r.comic) || markerFromSource || Active(r.conte) ||
                              Active(r.shadow) || Active(r.woodcut) || Active(r.scratchboard) || Active(r.stipple);
    if (outlineOwnBlur && r.outlineBlur && outlineDrawn)
        m = std::max(m, BlurReach(r.outlineBlur));

    m = SoftComic(m, o);
    if (Active(r.marker)) {
        if (markerReuses) {
            // The marker reuses the crackle's regions and grows the margin
            // instead of being compared with it.
            const float j2 = CrackWeight(r.crackleRecord.crackSize);
            m = std::max(m + Trunc((1.0f - j2) * 20.0f + 0.5f), r.marker->thickness);
        } else {
            m = std::max(m, MarkerTerm(*r.marker));
        }
    }
    m = AfterMarker(m, o);

    // The terms above compare the stages with each other, but each stage
    // reads the result of the stage before it: the painting reads the main
    // blur, the overlays read the blurred outline source, and a pixel of the
    // tile depends on everything the whole chain reaches. A margin below that
    // shows seams between tiles.
    int painting = BlurReach(r.mainBlur);
    if (r.rotoKind != KindNone && painted)
        painting += std::max(KindTerm(r), KindChainReach(r));
    if (Active(r.halftone))
        painting += Effect::HalftoneReach(r.halftone->dotQuality);
    if (markerReuses) {
        // The marker's lines of the painted crackle, widened to their
        // thickness and softened by a three-tap mean.
        const float j2 = CrackWeight(r.crackleRecord.crackSize);
        painting += Trunc((1.0f - j2) * 20.0f + 0.5f) + Effect::MarkerWidenReach(r.marker->thickness) + 1;
    }
    const int sourceBlur = outlineOwnBlur ? BlurReach(r.outlineBlur) : BlurReach(r.mainBlur);
    const int overlays = OverlayTerms(r, o, markerFromSource);
    const int outlines = overlays > 0 ? sourceBlur + overlays : 0;
    return std::max({m, painting, outlines});
}

int GetOutlinesOnlyStyleMargin(const OutlinesOnlySettings& s)
{
    const Overlays o{s.soft, s.comic, s.shadow, s.stipple, s.woodcut, s.conte, s.scratchboard};
    int m = SoftComic(BlurReach(s.outlineBlur), o);
    if (Active(s.marker))
        m = std::max(m, MarkerTerm(*s.marker));
    m = AfterMarker(m, o);
    // The overlays read the blurred picture, so their reach adds to the
    // blur's, as in the Roto style.
    int overlays = SoftComic(0, o);
    if (Active(s.marker))
        overlays = std::max(overlays, MarkerTerm(*s.marker));
    overlays = AfterMarker(overlays, o);
    return overlays > 0 ? std::max(m, BlurReach(s.outlineBlur) + overlays) : m;
}

int GetBlacklightEdgesStyleMargin(const BlacklightEdgesSettings& s)
{
    // Two smoothings of N rows each, the 5 x 5 Gaussian's two and the glow's
    // three-tap mean's one, after the blur.
    return 2 * s.edgeWidth + 3 + BlurReach(s.edgesBlur);
}

int GetGothStyleMargin(const GothSettings& s) { return 1 + BlurReach(s.gothBlur); }

int GetHeatVisionStyleMargin(const HeatVisionSettings& s) { return BlurReach(s.heatVisionBlur); }

int GetStyleMargin(const ZintraSettings& z)
{
    switch (z.style) {
    case StyleRoto: return GetRotoStyleMargin(z.roto);
    case StyleOutlinesOnly: return GetOutlinesOnlyStyleMargin(z.outlinesOnly);
    case StyleBlacklightEdges: return GetBlacklightEdgesStyleMargin(z.blacklightEdges);
    case StyleGoth: return GetGothStyleMargin(z.goth);
    case StyleHeatVision: return GetHeatVisionStyleMargin(z.heatVision);
    }
    return 0;
}

int ZintraPlugin::GetMinimumInputSize(std::uint64_t& index, float scale) const
{
    ZintraSettings z;
    ReadSettings(z, index, scale, 0, 0);
    switch (z.style) {
    case StyleRoto: {
        int n = 15;
        if (z.roto.rotoKind == KindGouache) {
            const int d = z.roto.gouacheRecord.preblur;
            const int g = z.roto.gouacheRecord.brushSize;
            n = std::max(n, 2 * d + 5);
            if (g <= (d + 1) / 2)
                n = std::max(n, 8 * d + 24);
            if (z.roto.gouacheRecord.quality == QualityFast)
                n = std::max(n, 2 * g + 1);
            else if (z.roto.gouacheRecord.quality == QualityHigh)
                n = std::max(n, Trunc(std::sqrt(2.0f) * (static_cast<float>(d) + 0.5f)) + 1);
        }
        return std::max({n, BlurSize(z.roto.outlineBlur), BlurSize(z.roto.mainBlur)});
    }
    case StyleOutlinesOnly: return BlurSize(z.outlinesOnly.outlineBlur);
    case StyleBlacklightEdges: return BlurSize(z.blacklightEdges.edgesBlur);
    case StyleGoth: return BlurSize(z.goth.gothBlur);
    case StyleHeatVision: return BlurSize(z.heatVision.heatVisionBlur);
    }
    return 0;
}

}  // namespace Plugin
