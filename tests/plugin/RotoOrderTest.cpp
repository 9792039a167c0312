// The Roto render as its documented order of steps: the same picture made
// again from the blur, tone, painting, outline and overlay kernels, each
// called on its own (Gouache and Bristle from their own steps), must give the
// style's bytes. A step moved to another place, a mix turned round, an
// overlay drawn out of turn or a painting kind's colour put back wrongly
// changes them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "RotoStyleRig.h"
#include "effect/core/Blend.h"
#include "effect/core/Colour.h"
#include "effect/core/Evaluators.h"
#include "effect/filters/BlurStages.h"
#include "effect/filters/Smoothers.h"
#include "effect/filters/Supersmart.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/Halftone.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/OutlineStrength.h"
#include "effect/outlines/Scratchboard.h"
#include "effect/outlines/Stipple.h"
#include "effect/outlines/ToneMasks.h"
#include "effect/paint/Airbrush.h"
#include "effect/paint/Crackle.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatShaded.h"
#include "effect/paint/PosterPaint.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoRender.h"
#include "tests/effect/paint/ComposedKinds.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;
using Effect::ByteImage;
using Effect::BytePlane;
using Effect::FloatImage;
using Plugin::RotoStyleSettings;

// An overlay counts as on only when the reader made settings for it and its transparency is below
// 1. A fully transparent overlay (1.0) is skipped as if it were absent.
template <class Overlay>
bool Active(const Overlay* o)
{
    return o && o->transparency < 1.0f;
}

// Rounds to the nearest byte by adding 0.5 before truncating, so 0.95 * 255 = 242.25 gives 242.
// The value must already lie in 0..255, since nothing clamps it.
unsigned char Byte(float v) { return static_cast<unsigned char>(v + 0.5f); }

// Gives a separate image of the same mode and size, so later steps can change it while the
// original stays as it was.
ByteImage Copy(const ByteImage& image)
{
    ByteImage out(image.mode, image.width, image.height);
    image.CopyPixels(out);
    return out;
}

// A blur group's kernel by type and quality: per channel or on the luma.
ByteImage Blur(const Plugin::BlurGroupSettings& g, bool perChannel, const float* ranges, const ByteImage& image)
{
    // Gaussian and Box take radius and threshold and pick their High or Fast kernel by quality.
    // Supersmart ignores quality and reads its ranges through the given pointer. Any other type is
    // recorded as a test failure, and an unchanged copy is returned so the comparison can still
    // run.
    const bool high = g.quality == Plugin::QualityHigh;
    switch (g.type) {
    case Plugin::BlurGaussian:
        if (high)
            return perChannel ? Effect::BlurGaussianHighRGB(g.radius, g.thresh, image)
                              : Effect::BlurGaussianHighLuma(g.radius, g.thresh, image);
        return perChannel ? Effect::BlurGaussianFastRGB(g.radius, g.thresh, image)
                          : Effect::BlurGaussianFastLuma(g.radius, g.thresh, image);
    case Plugin::BlurBox:
        if (high)
            return perChannel ? Effect::BlurBoxHighRGB(g.radius, g.thresh, image)
                              : Effect::BlurBoxHighLuma(g.radius, g.thresh, image);
        return perChannel ? Effect::BlurBoxFastRGB(g.radius, g.thresh, image)
                          : Effect::BlurBoxFastLuma(g.radius, g.thresh, image);
    case Plugin::BlurSupersmart:
        return perChannel ? Effect::SupersmartApplyRGB(ranges, g.blurring, g.testRadius, g.blurRadius, image)
                          : Effect::SupersmartApplyGrey(ranges, g.blurring, g.testRadius, g.blurRadius, image);
    default: ADD_FAILURE() << "an active blur group of type " << g.type; return Copy(image);
    }
}

// The render of one tile, step by step as documented, from the settings the
// reader made and the prepare pass's head.
class ComposedRoto {
public:
    // Works out once which overlays are on and the flags that steer later steps. The outline
    // colour is kept both as a class and as 0..255 floats, so 0.8 becomes 204.
    ComposedRoto(const RotoStyleSettings& settings, const float* prepassHead) : s(settings), head(prepassHead)
    {
        soft = Active(s.soft);
        comic = Active(s.comic);
        marker = Active(s.marker);
        shadow = Active(s.shadow);
        woodcut = Active(s.woodcut);
        scratchboard = Active(s.scratchboard);
        conte = Active(s.conte);
        stipple = Active(s.stipple);
        // Shadow, Woodcut and Scratchboard are the only overlays that can tint the foreground.
        const bool tintedOverlay = (shadow && s.shadow->tintForeground) || (woodcut && s.woodcut->tintForeground) ||
                                   (scratchboard && s.scratchboard->tintForeground);
        // Tinting applies only to a colour picture (no grey plane). When it applies, Lighter and
        // Paint are skipped and the colour step throws away brightness.
        tinted = s.planes.grey == nullptr && tintedOverlay;
        // Flat Detailed with zero strength is treated like no painting: Paint does nothing for it,
        // and Lighter then runs as usual.
        flatDetailed = s.rotoKind == Plugin::KindFlatDetailed && s.flatDetailed && s.flatDetailed->strength > 0.0f;
        // The main blur runs per channel in two cases. The first is Flat Detailed or Poster Paint
        // with no tinting overlay on. The second is a Shadow, Woodcut or Scratchboard overlay that
        // takes its source from the main blur. Otherwise the blur works on the luma.
        mainBlurPerChannel = ((flatDetailed || s.rotoKind == Plugin::KindPosterPaint) && !tintedOverlay) ||
                             ((shadow || woodcut || scratchboard) && s.outlineUsesMainBlur == 1);
        // Reuse also needs the picture not to be tinted, because tinting skips painting and
        // crackleLuma would never be filled.
        markerReusesCrackle =
            marker && s.rotoKind == Plugin::KindCrackle && s.marker->reuseCrackle != 0 && !tinted;
        const Plugin::ColorF& c = s.outlineColor;
        colorClass = Effect::OutlineColorClass(c.r, c.g, c.b);
        colour[0] = c.r * 255.0f;
        colour[1] = c.g * 255.0f;
        colour[2] = c.b * 255.0f;
    }

    ByteImage Render(const ByteImage& in, const Effect::FlatDetailedPalette* palette,
                     const Effect::PosterPaintLevelTables* tables)
    {
        // input stays untouched for Tone and OutlineSource. working must exist in its chosen mode
        // before the first Take, which copies pixels into it rather than replacing it.
        input = Copy(in);
        working = Plugin::ChooseOutputMode(colorClass, in.height, in.width, s);
        // Blur, tone, paint, colour, then the overlays in their fixed order
        // over the outline source.
        MainBlur();
        Lighter();
        Paint(palette, tables);
        TintDuotoneHalftone();
        // The outline source comes from the input or the main blur, not from the painted image.
        // Each overlay, though, reads and replaces working as the previous overlay left it, so
        // their order changes the bytes.
        const ByteImage source = OutlineSource();
        Soft(source);
        Comic();
        Marker(source);
        Conte(source);
        Shadow(source);
        Woodcut(source);
        Scratchboard(source);
        Stipple(source);
        return std::move(working);
    }

private:
    // Held by reference, so the settings must outlive this object. head points into the prepare
    // statistics: scalars at 0..7, Supersmart ranges from 8 for the main blur, 14 for the outline
    // blur, 20 for Comic's tone and 22 for Woodcut's.
    const RotoStyleSettings& s;
    const float* head;
    bool soft, comic, marker, shadow, woodcut, scratchboard, conte, stipple;
    bool tinted, flatDetailed, mainBlurPerChannel, markerReusesCrackle;
    int colorClass;
    float colour[3];
    // blurred is filled only when a main blur group exists, and OutlineSource reads it only then.
    ByteImage input, working, blurred;
    // crackleLuma is filled only when markerReusesCrackle is set, after Crackle has painted.
    BytePlane crackleLuma;

    // Copies into working's existing storage, keeping the mode that Render gave working.
    void Take(const ByteImage& r) { r.CopyPixels(working); }

    // With no main blur group, working starts as the unblurred input. Otherwise the blur result is
    // kept in blurred so the outline source can reuse it.
    void MainBlur()
    {
        if (!s.mainBlur) {
            Take(input);
            return;
        }
        blurred = Blur(*s.mainBlur, mainBlurPerChannel, head + 8, input);
        Take(blurred);
    }

    // The !(L > 0) test also skips NaN. Flat Detailed does its own lifting, and tinting discards
    // brightness, so both skip this step. Type 1 splits at 2/3. Below it, the power-1.5 lift is
    // mixed in: L = 0.4 gives 60 % lifted. Above it, the power falls: L = 0.9 gives p = 2 - (0.35
    // + 0.5) = 1.15. At exactly 2/3 both formulas give 1.5.
    void Lighter()
    {
        const float L = s.lighter, twoThirds = 0.6666667f;
        if (!(L > 0.0f) || tinted || flatDetailed)
            return;
        if (s.lighterType2 != 0) {
            Take(Plugin::ApplyLighter2(L, working));
            return;
        }
        if (L < twoThirds) {
            ByteImage r = Plugin::ApplyLighter(head[4], head[5], 1.5f, working);
            // Blend leaves the mix in its argument, so r becomes the weighted result before it is
            // taken.
            working.Blend(r, L / twoThirds);
            Take(r);
        } else if (L == twoThirds) {
            Take(Plugin::ApplyLighter(head[4], head[5], 1.5f, working));
        } else {
            const float p = 2.0f - ((L - twoThirds) / twoThirds + 0.5f);
            Take(Plugin::ApplyLighter(head[4], head[5], p, working));
        }
    }

    // The lifted image is made from the image before palette mapping. Below 0.5 it is mixed in
    // with weight L + 0.5, so 0.3 gives 0.8. From 0.5 up, the power is 2 - L, so 0.7 gives 1.3,
    // and 0.5 gives the same 1.5. The mapped image then darkens the lifted one at half the
    // strength: 0.7 gives 0.35. A failed palette ASSERT returns from this step only.
    void FlatDetailed(const Effect::FlatDetailedPalette* palette)
    {
        const Plugin::FlatDetailedSettings& fd = *s.flatDetailed;
        ASSERT_NE(palette, nullptr);
        const float L = s.lighter;
        ByteImage lifted(working.mode, working.width, working.height);
        if (L < 0.5f) {
            Plugin::ApplyLighter(head[4], head[5], 1.5f, working).CopyPixels(lifted);
            working.Blend(lifted, L + 0.5f);
        } else {
            Plugin::ApplyLighter(head[4], head[5], L == 0.5f ? 1.5f : 2.0f - L, working).CopyPixels(lifted);
        }
        Take(fd.temporalFix ? Effect::FlatDetailedApplyTemporal(head[6], *palette, working)
                            : Effect::FlatDetailedApply(head[6], *palette, working));
        Take(Effect::ApplyMaskDarken(lifted, working, fd.strength * 0.5f));
    }

    // No Roto and tinting both leave working as Lighter left it. Quality is read only for Flat
    // Shaded, Bristle and Gouache. The brush quality is used only by the two composed kinds.
    void Paint(const Effect::FlatDetailedPalette* palette, const Effect::PosterPaintLevelTables* tables)
    {
        if (s.rotoKind == Plugin::KindNone || tinted)
            return;
        const ByteImage& w = working;
        const bool high = [&] {
            switch (s.rotoKind) {
            case Plugin::KindFlatShaded: return s.flatShaded->quality == Plugin::QualityHigh;
            case Plugin::KindBristle: return s.bristle->quality == Plugin::QualityHigh;
            case Plugin::KindGouache: return s.gouache->quality == Plugin::QualityHigh;
            default: return false;
            }
        }();
        const Effect::BrushQuality brush = high ? Effect::BrushQuality::High : Effect::BrushQuality::Fast;
        switch (s.rotoKind) {
        case Plugin::KindFlatShaded: {
            const auto& f = *s.flatShaded;
            Take(high ? Effect::FlatShadedHigh(f.flatness, f.simplicity, f.strength, w)
                      : Effect::FlatShadedFast(f.flatness, f.simplicity, f.strength, w));
            break;
        }
        case Plugin::KindFlatDetailed:
            if (flatDetailed)
                FlatDetailed(palette);
            break;
        case Plugin::KindAirbrush: {
            const auto& a = *s.airbrush;
            // Light mix is mapped by x * 5 - 2, so 0.5 gives 0.5, and strength is passed negated.
            Take(Effect::PaintAirbrush(a.brushSize, a.lightMix * 5.0f - 2.0f, a.strength * -1.0f, w));
            break;
        }
        case Plugin::KindBristle: {
            const auto& b = *s.bristle;
            // For example, a presharpen of 0.4 gives a sharpen of 5. Postsharpen is only offset by
            // 1.
            const float sharpen = b.presharpen * 10.0f + 1.0f, post = b.postsharpen + 1.0f;
            Take(ComposedBristle(sharpen, b.brushSize, post, brush, w));
            break;
        }
        case Plugin::KindCrackle: {
            const auto& c = *s.crackle;
            // Flatness 0 together with crack size 1 is raised to 1. Marker applies the same rule
            // to its own crack mask.
            const int flatness = c.flatness == 0 && c.crackSize == 1 ? 1 : c.flatness;
            Take(Effect::PaintCrackle(flatness, c.simplicity, c.crackSize, c.strength, w));
            break;
        }
        case Plugin::KindDroplet: Take(Effect::PaintDroplet(s.droplet->brushSize, s.droplet->strength, w)); break;
        case Plugin::KindGouache: {
            const auto& g = *s.gouache;
            const float sharpen = g.presharpen + 1.0f, post = g.postsharpen + 1.0f;
            Take(ComposedGouache(g.preblur + 2, sharpen, g.brushSize, post, brush, w));
            break;
        }
        case Plugin::KindPosterPaint: {
            const auto& p = *s.posterPaint;
            // Poster Paint needs the prepare pass's level tables. A null pointer fails the test
            // and ends this step.
            ASSERT_NE(tables, nullptr);
            Take(Effect::PaintPosterPaint(p.paint1, p.paint2, p.blend, p.foreground, p.radius, p.contrast, *tables,
                                          w));
            break;
        }
        case Plugin::KindNone: break;
        }
        // The luma is taken straight after painting, before Duotone or Halftone, so a reusing
        // Marker sees the painting alone.
        if (markerReusesCrackle)
            crackleLuma = Effect::Luma709Plane(working);
    }

    // Tinting keeps hue and saturation but sets value to 255 everywhere. Duotone masks an RGB
    // image by its channel maximum and a grey one by itself. A grey fill uses only the lightest
    // colour's red. Halftone is skipped when absent or when transparency is not below 1.
    void TintDuotoneHalftone()
    {
        const int w = working.width, h = working.height;
        if (tinted) {
            const std::vector<FloatImage> hsv = Effect::RGBToHSV(working).SplitChannels();
            Take(Effect::HSVToRGB(hsv[0], hsv[1], FloatImage::Filled("L", w, h, {255.0f})));
        }
        if (const Plugin::DuotoneSettings* d = s.duotone) {
            const Plugin::ColorF& l = d->lightestColor;
            const float dr = d->darkestColor.r * 255.0f, dg = d->darkestColor.g * 255.0f,
                        db = d->darkestColor.b * 255.0f;
            if (working.mode == "RGB") {
                const ByteImage fill =
                    ByteImage::Filled("RGB", w, h, {Byte(l.r * 255.0f), Byte(l.g * 255.0f), Byte(l.b * 255.0f)});
                Take(Effect::CompositeColorByMask(fill, Effect::ChannelMaxImage(working), dr, dg, db));
            } else {
                const ByteImage fill = ByteImage::Filled("L", w, h, {Byte(l.r * 255.0f)});
                Take(Effect::CompositeColorByMask(fill, working, dr, dg, db));
            }
        }
        const Plugin::HalftoneSettings* ht = s.halftone;
        if (!ht || !(ht->transparency < 1.0f))
            return;
        const float A = ht->transparency;
        std::optional<ByteImage> unscreened;
        // A copy is kept only when some of the unscreened image must show through. At 0 the
        // screened image stands alone.
        if (A != 0.0f)
            unscreened = Copy(working);
        const bool rgb = working.mode == "RGB";
        // A grey image has one channel, so only the first angle is used, and that is the grey
        // angle.
        const float angles[3] = {rgb ? ht->redAngle : ht->greyAngle, ht->greenAngle, ht->blueAngle};
        for (int c = 0; c < working.channelCount; ++c)
            working.channel[c] = Effect::HalftoneScreen(working.channel[c], angles[c], ht->dotSize + 2,
                                                        ht->dotQuality, ht->tileTop, ht->tileLeft);
        // Blend writes into working: 30 % transparency leaves 70 % screened and 30 % unscreened.
        if (unscreened)
            unscreened->Blend(working, 1.0f - A);
    }

    // The order of choice is: the main blur's result when outlines use it, then the own outline
    // blur, then the plain input. The outline blur runs per channel when Shadow, Woodcut or
    // Scratchboard is on, and on luma otherwise. When no overlay reads the source, an empty image
    // is returned: Comic uses Tone and a reusing Marker uses crackleLuma.
    ByteImage OutlineSource() const
    {
        if (s.outlineUsesMainBlur && s.mainBlur)
            return Copy(blurred);
        if (s.outlineBlur) {
            if (shadow || woodcut || scratchboard)
                return Blur(*s.outlineBlur, true, head + 14, input);
            // A Marker that does not reuse the painted Crackle reads the
            // source too.
            if (soft || (marker && !markerReusesCrackle) || conte || stipple)
                return Blur(*s.outlineBlur, false, head + 14, input);
            return ByteImage();
        }
        return Copy(input);
    }

    // Mixes r back by the transparency and makes it the working image.
    void Commit(ByteImage r, float transparency)
    {
        if (transparency > 0.0f)
            working.Blend(r, 1.0f - transparency);
        Take(r);
    }

    // Paints the outline colour into working through the mask, in the way the colour class
    // chooses.
    ByteImage Lines(const ByteImage& mask) const
    {
        return Effect::CompositeOutlineColor(working, mask, colorClass, colour[0], colour[1], colour[2]);
    }

    // Black lines darken working through the mask. With antialiasing, a binomial-smoothed mask
    // blends the darkened and plain images. For other colours, the mask itself is mixed with its
    // smoothed copy before painting: antialias 0.25 gives 75 % sharp and 25 % smoothed. The mask
    // is passed by value so it can be edited.
    void Composite(ByteImage mask, float antialias, float transparency)
    {
        ByteImage r;
        if (colorClass == Effect::kOutlineBlack) {
            ByteImage dark = Effect::ApplyMaskDarken(working, mask, 1.0f);
            r = antialias > 0.0f
                    ? Effect::ApplyMaskAntialiased(working, Effect::SmoothBinomial(1, mask.channel[0]), dark,
                                                   antialias)
                    : std::move(dark);
        } else {
            if (antialias > 0.0f)
                mask.channel[0] = Effect::EvalWeightedSum2Round(
                    mask.channel[0], Effect::SmoothBinomial(1, mask.channel[0]), 1.0f - antialias, antialias, 0.5f);
            r = Lines(mask);
        }
        Commit(std::move(r), transparency);
    }

    // The tone curve uses head[2] and head[3] on the unblurred input. It is then blurred on luma
    // with the same group the outline source would prefer, using the ranges at rangesAt.
    ByteImage Tone(float threshold, int rangesAt) const
    {
        ByteImage tone = Effect::ToneCurveForLines(threshold, {head[2], head[3]}, input);
        const Plugin::BlurGroupSettings* group =
            s.outlineUsesMainBlur && s.mainBlur ? s.mainBlur : s.outlineBlur;
        if (group)
            tone = Blur(*group, false, head + rangesAt, tone);
        return tone;
    }

    // Outlines at widths n and n + 1 are merged by strength. Strength 1 gives 12 and 11; strength
    // 0.4 gives 12 - 4 = 8 and 11 - 6 = 5.
    static ByteImage Strokes(float strength, int n, const ByteImage& from, int quality)
    {
        const ByteImage a = Effect::DetectMedianOutlines(n, from, quality);
        const ByteImage b = Effect::DetectMedianOutlines(n + 1, from, quality);
        return Effect::OutlineStrengthParallel(12.0f - (1.0f - strength) * 20.0f / 3.0f,
                                               11.0f - (1.0f - strength) * 10.0f, a, b);
    }

    // Wraps the plane as a one-channel L image of the same size.
    static ByteImage GreyImage(const BytePlane& p) { return ByteImage("L", p.Cols(), p.Rows(), p); }

    static void Invert(BytePlane& p)
    {
        for (std::size_t i = 0; i < p.Size(); ++i)
            p.Data()[i] = static_cast<unsigned char>(255 - p.Data()[i]);
    }

    // Uses the same strength formula as Strokes: 0.6 gives about 9.33 and 7. Black lines darken
    // working directly. Any other colour first becomes a strength mask, which Lines then paints.
    void Soft(const ByteImage& source)
    {
        if (!soft)
            return;
        const auto& o = *s.soft;
        const float p1 = 12.0f - (1.0f - o.strength) * 20.0f / 3.0f, p2 = 11.0f - (1.0f - o.strength) * 10.0f;
        const ByteImage a = Effect::DetectMedianOutlines(o.thickness, source, o.quality);
        const ByteImage b = Effect::DetectMedianOutlines(o.thickness + 1, source, o.quality);
        Commit(colorClass == Effect::kOutlineBlack ? Effect::OutlineDarkenParallel(p1, p2, working, a, b)
                                                   : Lines(Effect::OutlineStrengthParallel(p1, p2, a, b)),
               o.transparency);
    }

    // Comic finds lines in Tone's curve, not in the outline source. Its threshold and scale come
    // from sensitivity and strength.
    void Comic()
    {
        if (!comic)
            return;
        const auto& o = *s.comic;
        float threshold = 0.0f, scale = 0.0f;
        Plugin::ComputeComicThresholdAndScale(threshold, scale, o.sensitivity, o.strength);
        const ByteImage lines = Effect::DetectMedianOutlines(o.thickness, Tone(threshold, 20), o.quality);
        Composite(Effect::ThresholdAfterMedian(scale, threshold, lines), o.antialias, o.transparency);
    }

    // Edges come from the painted Crackle's luma or from a crack-line mask of the source. Taking
    // the minimum with the 3x3 box mean lowers pixels brighter than their neighbourhood. The plane
    // is then multiplied with itself before compositing.
    void Marker(const ByteImage& source)
    {
        if (!marker)
            return;
        const auto& o = *s.marker;
        BytePlane p;
        if (markerReusesCrackle) {
            p = Effect::MarkerEdges(o.thickness, o.minimumDifference, crackleLuma);
        } else {
            const int flatness = o.flatness == 0 && o.crackSize == 1 ? 1 : o.flatness;
            p = Effect::MarkerEdges(o.thickness, o.minimumDifference,
                                    Effect::CrackLineMask(flatness, o.simplicity, o.crackSize, source));
        }
        const BytePlane b = Effect::BoxMean3(p);
        for (std::size_t i = 0; i < p.Size(); ++i)
            p.Data()[i] = std::min(p.Data()[i], b.Data()[i]);
        Composite(GreyImage(Effect::BlendMultiply(p, p)), o.antialias, o.transparency);
    }

    // Dark strokes come from the source in the outline colour. Light strokes come from the
    // inverted source in the light colour. A grey working image uses the grey class for both. dark
    // is the image handed to MergeConteStrokes to change, and it is what gets committed.
    void Conte(const ByteImage& source)
    {
        if (!conte)
            return;
        const auto& o = *s.conte;
        const bool grey = working.mode != "RGB";
        const Plugin::ColorF& lc = o.lightColor;
        ByteImage dark = Effect::CompositeOutlineColor(
            working, Strokes(o.darkStrength, o.darkThickness, source, o.quality),
            grey ? Effect::kOutlineGrey : colorClass, colour[0], colour[1], colour[2]);
        ByteImage inverse = Copy(source);
        for (int c = 0; c < inverse.channelCount; ++c)
            Invert(inverse.channel[c]);
        const ByteImage light = Effect::CompositeOutlineColor(
            working, Strokes(o.lightStrength, o.lightThickness, inverse, o.quality),
            grey ? Effect::kOutlineGrey : Effect::OutlineColorClass(lc.r, lc.g, lc.b), lc.r * 255.0f,
            lc.g * 255.0f, lc.b * 255.0f);
        Effect::MergeConteStrokes(dark, light, working);
        Commit(dark, o.transparency);
    }

    // The user threshold is mapped by x * 10 - 6, so 0.5 gives -1, and it is used with the level
    // statistics head[0] and head[1].
    void Shadow(const ByteImage& source)
    {
        if (!shadow)
            return;
        const auto& o = *s.shadow;
        Composite(Effect::ThresholdByLevels(head[0], head[1], o.threshold * 10.0f - 6.0f, source), o.antialias,
                  o.transparency);
    }

    // The shadow cut picks, pixel by pixel, between two line sets. Where the cut is nonzero, the
    // dark lines from the tone are used. Elsewhere, light lines are used: they are found on the
    // inverted tone and inverted back.
    void Woodcut(const ByteImage& source)
    {
        if (!woodcut)
            return;
        const auto& o = *s.woodcut;
        float threshold = 0.0f, scale = 0.0f;
        Plugin::ComputeComicThresholdAndScale(threshold, scale, o.sensitivity, o.strength);
        ByteImage tone = Tone(threshold, 22);
        ByteImage cut = Effect::ThresholdByLevels(head[0], head[1], o.threshold * 10.0f - 6.0f, source);
        const ByteImage dark =
            Effect::ThresholdAfterMedian(scale, threshold, Effect::DetectMedianOutlines(o.thickness, tone, o.quality));
        Invert(tone.channel[0]);
        ByteImage light =
            Effect::ThresholdAfterMedian(scale, threshold, Effect::DetectMedianOutlines(o.thickness, tone, o.quality));
        Invert(light.channel[0]);
        BytePlane& m = cut.channel[0];
        for (std::size_t i = 0; i < m.Size(); ++i)
            m.Data()[i] = m.Data()[i] > 0 ? dark.channel[0].Data()[i] : light.channel[0].Data()[i];
        Composite(std::move(cut), o.antialias, o.transparency);
    }

    void Scratchboard(const ByteImage& source)
    {
        if (!scratchboard)
            return;
        const auto& o = *s.scratchboard;
        // Detail 5 gives slope 0. Detail 0 gives (10 - 1) * 10 / 9 / 200 = 0.05, scaled by
        // head[7].
        const float slope = (std::pow(10.0f, (5.0f - o.detail) / 5.0f) - 1.0f) * 10.0f / 9.0f / 200.0f * head[7];
        Composite(Effect::RenderScratchboard(o.threshold * 255.0f, o.style, slope, o.focus, source), o.antialias,
                  o.transparency);
    }

    void Stipple(const ByteImage& source)
    {
        if (!stipple)
            return;
        const auto& o = *s.stipple;
        // Density 1 gives a factor of 0 and density 0 gives 7.5. A threshold of 0.5 gives a cut of
        // -0.5.
        const float factor = (1.0f - o.density) * 7.5f, cut = o.thresh * 10.0f - 5.5f;
        const std::vector<ByteImage> c =
            source.mode == "RGB" ? source.SplitChannels() : std::vector<ByteImage>{source, source, source};
        const ByteImage mask = Effect::RenderStipple(head[0], head[1], factor, cut, o.dotSize, o.seed, o.tileTop,
                                                     o.tileLeft, o.fullWidth, c[0], c[1], c[2]);
        Commit(colorClass == Effect::kOutlineBlack ? Effect::ApplyMaskDarken(working, mask, 1.0f) : Lines(mask),
               o.transparency);
    }
};

// 48 x 40: colour gradients under a dark disc, a bright bar and a red block,
// with some noise, so that every step has edges and tones to work on.
ByteImage Picture(bool grey)
{
    const int w = 48, h = 40;
    ByteImage img("RGB", w, h);
    // The fixed seed makes the noise, and so the picture, the same on every run.
    std::mt19937 rng(4501);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int rgb[3] = {40 + 4 * x, 60 + 3 * y, 200 - 3 * x};
            // The disc has radius 9 and is centred at (16, 20). It takes precedence over the bar
            // in columns 30..35, and the red block fills x ≥ 36 from row 28 down.
            if ((x - 16) * (x - 16) + (y - 20) * (y - 20) < 81)
                rgb[0] = 30, rgb[1] = 25, rgb[2] = 60;
            else if (x >= 30 && x < 36)
                rgb[0] = 240, rgb[1] = 220, rgb[2] = 90;
            else if (x >= 36 && y >= 28)
                rgb[0] = 200, rgb[1] = 40, rgb[2] = 30;
            for (int c = 0; c < 3; ++c)
                img.channel[c](y, x) = static_cast<unsigned char>(std::clamp(rgb[c] + noise(rng), 0, 255));
        }
    if (!grey)
        return img;
    // The grey picture is the Rec. 601 luma of the colour one.
    return ByteImage("L", w, h, Effect::Luma601Plane(img));
}

struct OrderCase {
    const char* name;
    bool grey;
    // The change made to the parameters before the rig reads them. An empty one keeps the
    // defaults.
    Adjust adjust;
};

// Sets each listed parameter index to true.
void TurnOn(EffectParameters& p, std::initializer_list<std::uint64_t> on)
{
    for (std::uint64_t i : on)
        p.Bool(i, true);
}

// Each case renders the picture through the plugin rig and through ComposedRoto from the same
// settings and prepare pass. The two results must agree byte for byte.
TEST(RotoOrder, TheDocumentedStepsGiveTheStyleBytes)
{
    // The cases vary blur type and quality, Lighter type and amount, painting kind, tinting,
    // Duotone, Halftone and overlays, on colour and grey pictures.
    const OrderCase cases[] = {
        {"defaults", false, {}},
        {"defaults, grey picture", true, {}},
        {"Fast: Gaussian Fast blur, Flat Shaded Fast, Fast Comic lines", false,
         [](EffectParameters& p) {
             p.Group(P::Blur, Plugin::BlurGaussian, 2, Plugin::QualityFast);
             p.Int(P::RotoQuality, 0);
             OutlineQuality(p, 0);
         }},
        {"no blur, Lighter1 40, Soft and Shadow in a colour, Comic 30 % transparent", false,
         [](EffectParameters& p) {
             p.Group(P::Blur, Plugin::BlurNone, 0);
             p.Int(P::LighterType, 0);
             p.Double(P::Lighter, 40.0);
             p.set.SetColorRaw(0.8, 0.2, 0.1, P::OutlineColor);
             TurnOn(p, {P::Soft, P::Shadow});
             p.Double(P::SoftStrength, 60.0);
             p.Double(P::ComicTransparency, 30.0);
         }},
        {"Lighter1 90, Gouache High, Duotone, Halftone 30 % transparent", false,
         WithRoto(P::RotoGouache,
                  [](EffectParameters& p) {
                      p.Int(P::LighterType, 0);
                      p.Double(P::Lighter, 90.0);
                      TurnOn(p, {P::Duotone, P::Halftone});
                      p.set.SetColorRaw(0.95, 0.9, 0.6, P::DuotoneLightestColor);
                      p.set.SetColorRaw(0.1, 0.0, 0.3, P::DuotoneDarkestColor);
                      p.Double(P::HalftoneTransparency, 30.0);
                  })},
        {"Lighter2 60, Gouache Fast, Marker and Conte", false,
         WithRoto(P::RotoGouache,
                  [](EffectParameters& p) {
                      p.Double(P::Lighter, 60.0);
                      p.Int(P::GouacheQuality, 0);
                      p.Double(P::GouachePresharpen, 4.0);
                      TurnOn(p, {P::Marker, P::Conte});
                      p.Int(P::MarkerCrackSize, 3);
                      p.set.SetColorRaw(1.0, 0.8, 0.2, P::ConteLightColor);
                  })},
        {"Bristle High, Supersmart blur as outline source, Woodcut and Scratchboard", false,
         WithRoto(P::RotoBristle,
                  [](EffectParameters& p) {
                      p.Group(P::Blur, Plugin::BlurSupersmart, 3, Plugin::QualityHigh, 25.0, 4, 6);
                      p.Bool(P::UseOutlineBlur, false);
                      TurnOn(p, {P::Woodcut, P::Scratchboard});
                      p.Double(P::ScratchboardTransparency, 40.0);
                  })},
        {"Bristle Fast, own Box outline blur, Stipple, Halftone High", false,
         WithRoto(P::RotoBristle,
                  [](EffectParameters& p) {
                      p.Int(P::BristleQuality, 0);
                      p.Double(P::BristlePostsharpen, 2.0);
                      p.Bool(P::UseOutlineBlur, true);
                      p.Group(P::OutlineBlur, Plugin::BlurBox, 2, Plugin::QualityFast);
                      TurnOn(p, {P::Stipple, P::Halftone});
                      p.Int(P::DotQuality, 1);
                  })},
        {"Flat Detailed, Lighter 30", false,
         WithRoto(P::RotoFlatDetailed,
                  [](EffectParameters& p) {
                      p.Double(P::Roto2Strength, 70.0);
                      p.Double(P::Lighter, 30.0);
                  })},
        {"Poster Paint, Supersmart blur", false,
         WithRoto(P::RotoPosterPaint, [](EffectParameters& p) { p.Group(P::Blur, 2, 3, 1, 25.0, 4, 6); })},
        {"Crackle with Marker reusing it", false,
         WithRoto(P::RotoCrackle, [](EffectParameters& p) { TurnOn(p, {P::Marker, P::ReuseCrackle}); })},
        {"tinted Shadow, Lighter 50, Duotone", false,
         [](EffectParameters& p) {
             TurnOn(p, {P::Shadow, P::ShadowTintForeground, P::Duotone});
             p.Double(P::Lighter, 50.0);
         }},
        {"every overlay, High lines, grey picture in grey lines", true,
         [](EffectParameters& p) {
             EveryOverlay(p);
             OutlineQuality(p, 1);
             p.set.SetColorRaw(0.4, 0.4, 0.4, P::OutlineColor);
         }},
        {"every overlay, Fast lines, coloured lines, own Supersmart outline blur, No Roto", false,
         WithRoto(P::RotoNoRoto,
                  [](EffectParameters& p) {
                      EveryOverlay(p);
                      OutlineQuality(p, 0);
                      p.set.SetColorRaw(0.1, 0.3, 0.7, P::OutlineColor);
                      p.Bool(P::UseOutlineBlur, true);
                      p.Group(P::OutlineBlur, Plugin::BlurSupersmart, 3, 1, 25.0, 4, 6);
                  })},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One thread: the bands are held to one thread's bytes elsewhere.
        RotoRig rig(1, c.adjust);
        const ByteImage picture = Picture(c.grey);
        // The prepare pass supplies the head statistics, Flat Detailed's palette and Poster
        // Paint's tables to both renders.
        const Plugin::PrepassData prepass = rig.Prepare(picture);
        const ByteImage rendered = rig.RenderWhole(picture, prepass);

        Plugin::ZintraSettings z;
        std::uint64_t index = 0;
        rig.Plugin().ReadSettings(z, index, 1.0f, picture.width, picture.height);
        // ASSERT_EQ ends the whole test here, not only this case.
        ASSERT_EQ(z.style, Plugin::StyleRoto);
        z.SetPlanes(RotoRig::PlanesOf(picture));
        // The row, column and stipple widths are set to the whole picture's size, matching the
        // single whole-picture render it is compared with.
        z.roto.stippleRecord.fullWidth = picture.width;
        z.roto.pictureRows = picture.height;
        z.roto.pictureCols = picture.width;
        // The tables are built over the prepare data's own vectors, so prepass must stay alive
        // while they are used. It does, within this loop pass.
        const Effect::PosterPaintLevelTables tables = prepass.TablesOverOwnVectors();
        // The palette and tables are passed only when the settings hold Flat Detailed or Poster
        // Paint. Otherwise they are null.
        const ByteImage composed =
            ComposedRoto(z.roto, prepass.head.statistics.data())
                .Render(picture, z.roto.flatDetailed ? &prepass.head.palette : nullptr,
                        z.roto.posterPaint ? &tables : nullptr);
        // An empty string means identical bytes. Anything else describes the first place the two
        // images differ.
        EXPECT_EQ(FirstDifference(composed, rendered), "");
    }
}

}  // namespace
