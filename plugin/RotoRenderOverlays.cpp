// The Roto style's tile render: the outline source and the overlays drawn
// onto the painted picture, in the order Soft, Comic, Marker, Conte, Shadow,
// Woodcut, Scratchboard, Stipple.
#include "effect/filters/Smoothers.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/OutlineStrength.h"
#include "plugin/BlurGroups.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin::RotoDetail {

using Effect::ByteImage;

namespace {

ByteImage Colour(const RotoTile& t, const ByteImage& mask)
{
    return Effect::CompositeOutlineColor(t.working, mask, t.colorClass, t.colour[0], t.colour[1], t.colour[2]);
}

// Mixes a composite back by the overlay's transparency and makes it the
// working image.
void Commit(RotoTile& t, ByteImage& r, float transparency)
{
    if (transparency > 0.0f)
        Effect::BlendInRows(t.working, r, 1.0f - transparency);
    t.Take(std::move(r));
}

// The compositing of the mask overlays: black lines darken (softened by the
// antialias), grey and coloured lines are blended in the outline colour.
void Composite(RotoTile& t, const ByteImage& mask, float antialias, float transparency)
{
    ByteImage r;
    if (t.colorClass == Effect::kOutlineBlack) {
        ByteImage dark = Effect::ApplyMaskDarken(t.working, mask, 1.0f);
        if (antialias > 0.0f)
            r = Effect::ApplyMaskAntialiased(t.working, Effect::SmoothBinomialBanded(1, mask.channel[0]), dark,
                                             antialias);
        else
            r = std::move(dark);
    } else {
        r = Colour(t, AntialiasMask(mask, antialias));
    }
    Commit(t, r, transparency);
}

LevelPair HeadPair(const RotoTile& t, int first) { return {t.head[first], t.head[first + 1]}; }

ByteImage Tone(const RotoTile& t, float sensitivity, float strength, int rangesAt)
{
    float threshold = 0.0f, scale = 0.0f;
    ComputeComicThresholdAndScale(threshold, scale, sensitivity, strength);
    return LineToneImage(threshold, HeadPair(t, 2), RotoDecisions::ToneBlur(t.s), t.head + rangesAt, t.input);
}

}  // namespace

ByteImage OutlineSource(const RotoTile& t)
{
    // The tile's own images are lent, not copied: they outlive the overlays.
    if (t.is.outlineFromMainBlur)
        return Effect::ImageRows(t.blurred, 0, t.blurred.height);
    if (t.s.outlineBlur) {
        if (t.is.colourOverlay)
            return ApplyBlurGroup(*t.s.outlineBlur, true, t.head + 14, t.input);
        if (t.is.lumaSourceOverlay)
            return ApplyBlurGroup(*t.s.outlineBlur, false, t.head + 14, t.input);
        return ByteImage();  // nothing reads it
    }
    return Effect::ImageRows(t.input, 0, t.input.height);
}

// Where the tile's first sample lies in the picture (the dispatcher sets it
// in the Halftone record with the others).
namespace {
Effect::PictureOrigin Origin(const RotoTile& t)
{
    return {t.s.halftoneRecord.tileTop, t.s.halftoneRecord.tileLeft, t.s.pictureRows, t.s.pictureCols};
}
}  // namespace

void SoftAndComic(RotoTile& t, const ByteImage& source)
{
    if (t.is.soft) {
        const SoftOutlineSettings& soft = *t.s.soft;
        const StrokeExponents p = SoftStrokeExponents(soft.strength);
        const OutlinePair lines = DetectOutlinePair(soft.thickness, source, soft.quality, Origin(t));
        ByteImage r = t.colorClass == Effect::kOutlineBlack
                          ? Effect::OutlineDarkenParallel(p.p1, p.p2, t.working, lines.a, lines.b)
                          : Colour(t, Effect::OutlineStrengthParallel(p.p1, p.p2, lines.a, lines.b));
        Commit(t, r, soft.transparency);
    }
    if (t.is.comic) {
        const ComicOutlineSettings& comic = *t.s.comic;
        const ByteImage mask = ComicMask(comic, Tone(t, comic.sensitivity, comic.strength, 20), Origin(t));
        Composite(t, mask, comic.antialias, comic.transparency);
    }
}

void MarkerAndConte(RotoTile& t, const ByteImage& source)
{
    if (t.is.marker) {
        const MarkerSettings& marker = *t.s.marker;
        const Effect::PictureOrigin at = Origin(t);
        const ByteImage mask =
            TileMarkerMask(marker, t.s.markerLines, at.left, at.top, t.working.height, t.working.width, [&] {
                return t.is.markerReusesCrackle ? std::move(t.crackleLuma) : MarkerCrackPlane(marker, source);
            });
        Composite(t, mask, marker.antialias, marker.transparency);
    }
    if (t.is.conte) {
        const ConteSettings& conte = *t.s.conte;
        // An "L" working image holds only grey or black colours: both strokes
        // are drawn as grey levels so that they stay "L".
        const bool grey = t.working.mode != "RGB";
        const ColorF& lc = conte.lightColor;
        const int lightClass = grey ? Effect::kOutlineGrey : Effect::OutlineColorClass(lc.r, lc.g, lc.b);
        const int darkClass = grey ? Effect::kOutlineGrey : t.colorClass;
        ByteImage dark = Effect::CompositeOutlineColor(t.working, ConteDarkMask(conte, source, Origin(t)), darkClass,
                                                       t.colour[0], t.colour[1], t.colour[2]);
        const ByteImage light = Effect::CompositeOutlineColor(t.working, ConteLightMask(conte, source, Origin(t)), lightClass,
                                                              lc.r * 255.0f, lc.g * 255.0f, lc.b * 255.0f);
        Effect::MergeConteStrokes(dark, light, t.working);
        Commit(t, dark, conte.transparency);
    }
}

void ShadowToStipple(RotoTile& t, const ByteImage& source)
{
    if (t.is.shadow) {
        const ShadowSettings& shadow = *t.s.shadow;
        Composite(t, ShadowMask(shadow, HeadPair(t, 0), source), shadow.antialias, shadow.transparency);
    }
    if (t.is.woodcut) {
        const WoodcutSettings& w = *t.s.woodcut;
        const ByteImage mask = WoodcutMask(w, HeadPair(t, 0), Tone(t, w.sensitivity, w.strength, 22), source, Origin(t));
        Composite(t, mask, w.antialias, w.transparency);
    }
    if (t.is.scratchboard) {
        const ScratchboardSettings& sb = *t.s.scratchboard;
        Composite(t, ScratchboardMask(sb, t.head[7], source), sb.antialias, sb.transparency);
    }
    if (t.is.stipple) {
        const StippleSettings& st = *t.s.stipple;
        const ByteImage mask = StippleMask(st, HeadPair(t, 0), source);
        ByteImage r = t.colorClass == Effect::kOutlineBlack ? Effect::ApplyMaskDarken(t.working, mask, 1.0f)
                                                            : Colour(t, mask);
        Commit(t, r, st.transparency);
    }
}

}  // namespace Plugin::RotoDetail
