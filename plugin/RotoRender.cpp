// The Roto style's tile render: its frame, and the blur, tone and painting
// steps.
#include "plugin/RotoRender.h"

#include <algorithm>
#include <cmath>

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/RowChunks.h"
#include "effect/outlines/Halftone.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/paint/Airbrush.h"
#include "effect/paint/Bristle.h"
#include "effect/paint/Crackle.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatShaded.h"
#include "effect/paint/Gouache.h"
#include "effect/paint/PosterPaint.h"
#include "plugin/BlurGroups.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin {

using Effect::ByteImage;

namespace {
// Split point of the Lighter amount. Below it the 1.5 lift is mixed with the unlifted picture by
// the factor L / (2/3), so L = 0.3 gives 0.45. Above it the lift's exponent falls from 1.5 toward
// 1.0 at L = 1.
constexpr float kTwoThirds = 0.6666667f;
// Progress is reported as k of 10. The render reports 0 to 9 between its steps, and Flat Detailed
// also reports 3 just before its palette pass.
constexpr int kSteps = 10;

// A new image with the mode and size of `like`; the pixels of `like` are not copied.
ByteImage BlankLike(const ByteImage& like) { return ByteImage(like.mode, like.width, like.height); }
}  // namespace

ByteImage ChooseOutputMode(int outlineColorClass, int rows, int cols, const RotoStyleSettings& s)
{
    const RotoDecisions is(s);
    bool grey = false;
    // Grey output needs a grey input and overlays that can all be drawn in grey. With a grey or
    // black outline, only Conte can force colour, through a light colour whose channels differ.
    // With any other outline colour, any one of the eight overlays forces "RGB", e.g. a red
    // outline with Soft on.
    if (is.grey) {
        if (outlineColorClass == Effect::kOutlineGrey || outlineColorClass == Effect::kOutlineBlack) {
            const ColorF& light = s.conteRecord.lightColor;
            grey = !is.conte || (light.r == light.g && light.g == light.b);
        } else {
            grey = !(is.soft || is.comic || is.marker || is.shadow || is.woodcut || is.scratchboard || is.conte ||
                     is.stipple);
        }
    }
    return ByteImage(grey ? "L" : "RGB", cols, rows);
}

namespace RotoDetail {

// The input is a copy of the settings' planes, so later steps read the tile's own image. The
// outline colour is kept unrounded (0.5 becomes 127.5). The working image is made last because its
// mode depends on the colour class.
void SetUp(RotoTile& t)
{
    t.input = Effect::CopyInRows(ByteImage::BorrowPlanes(t.s.planes));
    const ColorF& c = t.s.outlineColor;
    t.colorClass = Effect::OutlineColorClass(c.r, c.g, c.b);
    t.colour[0] = c.r * 255.0f;
    t.colour[1] = c.g * 255.0f;
    t.colour[2] = c.b * 255.0f;
    t.working = ChooseOutputMode(t.colorClass, t.s.planes.rows, t.s.planes.cols, t.s);
}

void MainBlur(RotoTile& t)
{
    // Without a main blur the working image starts as a copy of the input. The const overload of
    // Take copies, so the input stays intact for the outline and tone steps.
    if (!t.s.mainBlur) {
        t.Take(t.input);
        return;
    }
    const bool perChannel = t.is.mainBlurPerChannel;
    // The memo's whole-picture blur is used when it fills t.blurred and returns true. Otherwise
    // the blur runs here with the head floats from 8 on. t.blurred is kept because OutlineSource
    // may lend it later.
    if (!t.memo || !t.memo->Take(t.input, *t.s.mainBlur, perChannel, t.head + 8, t.blurred))
        t.blurred = ApplyBlurGroup(*t.s.mainBlur, perChannel, t.head + 8, t.input);
    t.Take(t.blurred);
}

void Lighter(RotoTile& t)
{
    const float L = t.s.lighter;
    // The !(L > 0) form also skips a NaN amount. Tinted pictures are not lifted, and Flat Detailed
    // does its own lift in PaintFlatDetailed.
    if (!(L > 0.0f) || t.is.tinted || t.is.flatDetailed)
        return;
    if (t.s.lighterType2 != 0) {
        t.Take(ApplyLighter2(L, t.working));
        return;
    }
    // Head floats 4 and 5 are the m0 and m1 that set ApplyLighter's white point.
    const float m0 = t.head[4], m1 = t.head[5];
    if (L < kTwoThirds) {
        ByteImage r = ApplyLighter(m0, m1, 1.5f, t.working);
        Effect::BlendInRows(t.working, r, L / kTwoThirds);
        t.Take(std::move(r));
    } else {
        // Here the exponent is 2 - ((L - 2/3) / (2/3) + 0.5), so L = 0.8 gives 1.3 and L = 1 gives
        // 1.0. An L of exactly 2/3 takes this branch with 1.5.
        t.Take(ApplyLighter(m0, m1, L > kTwoThirds ? 2.0f - ((L - kTwoThirds) / kTwoThirds + 0.5f) : 1.5f,
                            t.working));
    }
}

namespace {

// Flat Detailed lifts with its own split at 0.5. Below it the 1.5 lift is mixed by L + 0.5 (L = 0
// gives 0.5); above it the exponent is 2 - L (L = 0.8 gives 1.2). The lifted copy is set aside
// while the palette is applied to the unlifted picture. The palette result then serves as the mask
// that darkens the lifted copy, with strength fd.strength * 0.5.
void PaintFlatDetailed(RotoTile& t, const Effect::FlatDetailedPalette* palette)
{
    const FlatDetailedSettings& fd = *t.s.flatDetailed;
    // Nothing is painted when the strength is not positive or the prepare pass gave no palette.
    if (!(fd.strength > 0.0f) || !palette)
        return;
    const float L = t.s.lighter;
    const float m0 = t.head[4], m1 = t.head[5];
    ByteImage lifted = BlankLike(t.working);
    if (L < 0.5f) {
        Effect::CopyPixelsInRows(ApplyLighter(m0, m1, 1.5f, t.working), lifted);
        Effect::BlendInRows(t.working, lifted, L + 0.5f);
    } else {
        Effect::CopyPixelsInRows(ApplyLighter(m0, m1, L > 0.5f ? 2.0f - L : 1.5f, t.working), lifted);
    }
    Effect::HostSetProgress(3, kSteps);
    Effect::HostCheckInterrupt();
    // Head float 6 goes to the palette pass. The Temporal Fix flag picks the temporal variant.
    t.Take(fd.temporalFix ? Effect::FlatDetailedApplyTemporal(t.head[6], *palette, t.working)
                          : Effect::FlatDetailedApply(t.head[6], *palette, t.working));
    t.Take(Effect::ApplyMaskDarken(lifted, t.working, fd.strength * 0.5f));
}

}  // namespace

void Paint(RotoTile& t, const Effect::FlatDetailedPalette* palette, const Effect::PosterPaintLevelTables* tables)
{
    const RotoStyleSettings& s = t.s;
    // Tinted pictures skip painting. Each kind below also skips when its record pointer is null,
    // and Poster Paint also skips when no tables were prepared.
    if (s.rotoKind == KindNone || t.is.tinted)
        return;
    const ByteImage& w = t.working;
    switch (s.rotoKind) {
    case KindFlatShaded:
        if (const FlatShadedSettings* f = s.flatShaded)
            t.Take(f->quality == QualityHigh ? Effect::FlatShadedHigh(f->flatness, f->simplicity, f->strength, w)
                                             : Effect::FlatShadedFast(f->flatness, f->simplicity, f->strength, w));
        break;
    case KindFlatDetailed:
        if (s.flatDetailed)
            PaintFlatDetailed(t, palette);
        break;
    case KindAirbrush:
        if (const AirbrushSettings* a = s.airbrush)
            t.Take(Effect::PaintAirbrush(a->brushSize, a->lightMix * 5.0f - 2.0f, a->strength * -1.0f, w));
        break;
    case KindBristle:
        if (const BristleSettings* b = s.bristle) {
            // A presharpen of 0.2 becomes 3.0; postsharpen is offset by 1.
            const float sharpen = b->presharpen * 10.0f + 1.0f, post = b->postsharpen + 1.0f;
            t.Take(b->quality == QualityHigh ? Effect::PaintBristleHigh(sharpen, b->brushSize, post, w)
                                             : Effect::PaintBristleFast(sharpen, b->brushSize, post, w));
        }
        break;
    case KindCrackle:
        if (const CrackleSettings* c = s.crackle) {
            // A flatness of 0 with crack size 1 is raised to 1.
            const int flatness = c->flatness == 0 && c->crackSize == 1 ? 1 : c->flatness;
            t.Take(Effect::PaintCrackle(flatness, c->simplicity, c->crackSize, c->strength, w));
        }
        break;
    case KindDroplet:
        if (const DropletSettings* d = s.droplet)
            t.Take(Effect::PaintDroplet(d->brushSize, d->strength, w));
        break;
    case KindGouache:
        if (const GouacheSettings* g = s.gouache) {
            // Preblur is offset by 2 and both sharpen amounts by 1.
            const int pre = g->preblur + 2;
            const float sharpen = g->presharpen + 1.0f, post = g->postsharpen + 1.0f;
            t.Take(g->quality == QualityHigh ? Effect::PaintGouacheHigh(pre, sharpen, g->brushSize, post, w)
                                             : Effect::PaintGouacheFast(pre, sharpen, g->brushSize, post, w));
        }
        break;
    case KindPosterPaint:
        if (const PosterPaintSettings* p = s.posterPaint; p && tables)
            t.Take(Effect::PaintPosterPaint(p->paint1, p->paint2, p->blend, p->foreground, p->radius, p->contrast,
                                            *tables, w));
        break;
    case KindNone: break;
    }
    // The painted Crackle's luma is kept for Marker, which takes it in MarkerAndConte or
    // RotoMarkerPlane.
    if (t.is.markerReusesCrackle)
        t.crackleLuma = Effect::Luma709Plane(t.working);
}

void TintDuotoneHalftone(RotoTile& t)
{
    const int w = t.working.width, h = t.working.height;
    // The tint keeps hue and saturation and sets every HSV value to 255, giving the picture's
    // fully bright colours.
    if (t.is.tinted) {
        Effect::FloatImage hsv = Effect::RGBToHSV(t.working);
        const Effect::FloatImage hue = Effect::AdoptPlanes(w, h, std::move(hsv.channel[0]));
        const Effect::FloatImage saturation = Effect::AdoptPlanes(w, h, std::move(hsv.channel[1]));
        const Effect::FloatImage full = Effect::FloatImage::Filled("L", w, h, {255.0f});
        t.Take(Effect::HSVToRGB(hue, saturation, full));
    }
    if (const DuotoneSettings* d = t.s.duotone) {
        const ColorF& l = d->lightestColor;
        const float dr = d->darkestColor.r * 255.0f, dg = d->darkestColor.g * 255.0f,
                    db = d->darkestColor.b * 255.0f;
        const unsigned char lr = Effect::RoundToByte(l.r * 255.0f);
        // Duotone masks an "RGB" picture by its banded channel maximum and an "L" picture by its
        // grey. The lightest colour is rounded to bytes for the fill; the darkest is passed
        // unrounded, times 255.
        if (t.working.mode == "RGB") {
            const ByteImage fill = ByteImage::Filled(
                "RGB", w, h, {lr, Effect::RoundToByte(l.g * 255.0f), Effect::RoundToByte(l.b * 255.0f)});
            t.Take(Effect::CompositeColorByMask(
                fill, Effect::AdoptPlanes(w, h, Effect::BandedChannelMaxPlane(t.working)), dr, dg, db));
        } else {
            const ByteImage fill = ByteImage::Filled("L", w, h, {lr});
            t.Take(Effect::CompositeColorByMask(fill, t.working, dr, dg, db));
        }
    }
    const HalftoneSettings* ht = t.s.halftone;
    // Halftone is skipped when it is off, or when its transparency is 1 or more or NaN.
    if (!ht || !(ht->transparency < 1.0f))
        return;
    const float A = ht->transparency;
    ByteImage unscreened;
    // The unscreened copy is needed only for a partial mix: A = 0.25 mixes the screened result
    // with it using weight 0.75.
    if (A != 0.0f)
        unscreened = Effect::CopyInRows(t.working);
    // The cell is two pixels wider than the dot size, so dot size 1 gives 3. A grey plane is
    // screened at the grey angle, and colour planes at the red, green and blue angles.
    const int cell = ht->dotSize + 2;
    const bool rgb = t.working.mode == "RGB";
    const float angles[3] = {rgb ? ht->redAngle : ht->greyAngle, ht->greenAngle, ht->blueAngle};
    for (int c = 0; c < t.working.channelCount && c < 3; ++c)
        t.working.channel[c] = Effect::HalftoneScreenBanded(t.working.channel[c], angles[c], cell, ht->dotQuality,
                                                            ht->tileTop, ht->tileLeft);
    if (A != 0.0f)
        Effect::BlendInRows(unscreened, t.working, 1.0f - A);
}

PlanarImage OutputPlanes(const ByteImage& working, Plugin::Host& host)
{
    PlanarImage out;
    // The pixel count is taken in size_t so that width times height cannot overflow int.
    const std::size_t n = std::size_t(working.width) * std::size_t(working.height);
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    const int count = working.mode == "RGB" ? 3 : 1;
    // The planes start null. If an allocation or copy throws, every entry is handed to host.Free
    // and the exception is rethrown.
    try {
        for (int c = 0; c < count; ++c)
            planes[c] = static_cast<unsigned char*>(host.Allocate(n));
        const std::size_t cols = std::size_t(working.width);
        // Each row range is copied as one block, because the output planes are packed at `cols`
        // bytes per row.
        Effect::RunRowRanges(working.height, [&](int begin, int end) {
            for (int c = 0; c < count; ++c)
                std::copy_n(working.channel[c].Row(begin), std::size_t(end - begin) * cols,
                            planes[c] + std::size_t(begin) * cols);
        });
    } catch (...) {
        for (unsigned char* p : planes)
            host.Free(p);
        throw;
    }
    if (count == 3) {
        out.red = planes[0];
        out.green = planes[1];
        out.blue = planes[2];
    } else {
        out.grey = planes[0];
    }
    out.rows = working.height;
    out.cols = working.width;
    return out;
}

}  // namespace RotoDetail

PlanarImage RenderRotoStyle(const float* prepassHead, const Effect::FlatDetailedPalette* palette,
                            const Effect::PosterPaintLevelTables* tables, const RotoStyleSettings* settings,
                            Plugin::Host* host, const MainBlurMemo* memo)
{
    using namespace RotoDetail;
    const Effect::HostScope scope(host);
    try {
        RotoTile t(*settings, prepassHead);
        t.memo = memo;
        // Each step boundary reports k of 10 and then checks for cancel, so a cancel surfaces only
        // between steps.
        auto step = [](int k) {
            Effect::HostSetProgress(static_cast<std::uint64_t>(k), kSteps);
            Effect::HostCheckInterrupt();
        };
        step(0);
        SetUp(t);
        step(1);
        MainBlur(t);
        step(2);
        Lighter(t);
        step(3);
        Paint(t, palette, tables);
        step(4);
        TintDuotoneHalftone(t);
        {
            // The block ends the outline source before output, because the source may lend the
            // tile's input or blur.
            step(5);
            const ByteImage source = OutlineSource(t);
            step(6);
            SoftAndComic(t, source);
            step(7);
            MarkerAndConte(t, source);
            step(8);
            ShadowToStipple(t, source);
        }
        step(9);
        return OutputPlanes(t.working, *host);
    } catch (const Plugin::Interrupted&) {
        return PlanarImage{};
    }
}

// There is no catch here, so a cancel reaches the caller. Only the steps that Marker's plane
// depends on are run.
Effect::BytePlane RotoMarkerPlane(const float* prepassHead, const RotoStyleSettings* settings, Plugin::Host* host,
                                  const MainBlurMemo* memo)
{
    using namespace RotoDetail;
    const Effect::HostScope scope(host);
    RotoTile t(*settings, prepassHead);
    if (!t.is.marker)
        return Effect::BytePlane();
    t.memo = memo;
    SetUp(t);
    Effect::HostCheckInterrupt();
    // Reusing Crackle needs the painted picture, so the blur, Lighter and painting steps are
    // replayed and their luma is returned.
    if (t.is.markerReusesCrackle) {
        MainBlur(t);
        Effect::HostCheckInterrupt();
        Lighter(t);
        Effect::HostCheckInterrupt();
        // The kind is Crackle here: neither the palette nor the tables are read.
        Paint(t, nullptr, nullptr);
        return std::move(t.crackleLuma);
    }
    // The main blur runs only when the outline source will lend it.
    if (t.is.outlineFromMainBlur)
        MainBlur(t);
    Effect::HostCheckInterrupt();
    return MarkerCrackPlane(*settings->marker, OutlineSource(t));
}

}  // namespace Plugin
