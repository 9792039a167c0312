// The Roto style's prepare pass: the render's early decisions repeated over
// the whole picture, measuring what every tile will need.
#include <array>

#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/RowChunks.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/outlines/ToneMasks.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "effect/paint/PosterPaintLevels.h"
#include "plugin/BlurGroups.h"
#include "plugin/LevelStatistics.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoDecisions.h"
#include "plugin/RotoPrepare.h"
#include "plugin/RotoRender.h"

namespace Plugin {

using Effect::ByteImage;
using Effect::BytePlane;

// Copies the planes into an owned image. A grey image measures its levels over its one plane with
// an empty selection and collects no pixels. A colour image collects rule pixels only when Flat
// Detailed, Comic or a levels overlay needs them, and measures levels over that selection on the
// banded channel maximum.
ByteImage WrapForPrepare(PixelSelection& selection, LevelPair& levels, const RotoStyleSettings& s)
{
    const RotoDecisions is(s);
    const PlanarImage& p = s.planes;
    // Only Shadow, Woodcut and Stipple read the picture's level pair.
    const bool levelsNeeded = is.shadow || is.woodcut || is.stipple;
    ByteImage d = Effect::CopyInRows(ByteImage::BorrowPlanes(p));
    if (is.grey) {
        if (levelsNeeded)
            levels = MeasurePlaneLevels({}, d.channel[0]);
        return d;
    }
    if (is.flatDetailed || is.comic || levelsNeeded)
        selection = CollectRulePixels(d.channel[0], d.channel[1], d.channel[2]);
    if (levelsNeeded)
        levels = MeasurePlaneLevels(selection, Effect::BandedChannelMaxPlane(d));
    return d;
}

namespace {

using Head = std::array<float, RotoHeadCount>;

// The head's layout is as follows. Slots 0-1 hold the picture levels, 2-3 the Comic/Woodcut luma
// levels, 4-5 the Lighter statistics, 6 the Flat Detailed M and 7 the Scratchboard deviation. The
// main blur ranges start at 8 and the outline blur ranges at 14. Slots 20-21 hold the Comic tone
// ranges and 22-23 the Woodcut tone ranges.
void Put(Head& head, int at, LevelPair pair)
{
    head[at] = pair.level;
    head[at + 1] = pair.spread;
}

// The blur group whose Supersmart ranges the tone images are blurred with:
// the one the render uses, or a Box group that measures nothing.
BlurGroupSettings ToneGroupInForce(const RotoStyleSettings& s)
{
    if (const BlurGroupSettings* g = RotoDecisions::ToneBlur(s))
        return *g;
    // This Box group is returned only when ToneBlur is null, and the tone block below then
    // measures nothing.
    BlurGroupSettings box;
    box.type = BlurBox;
    box.quality = QualityFast;
    box.blurring = 0.25f;
    box.testRadius = 5;
    box.blurRadius = 10;
    return box;
}

// The mean deviation of the source's luma from its mean, which scales the
// Scratchboard's detail.
float ScratchboardDeviation(const ByteImage& source)
{
    const BytePlane w = Effect::BandedLuma601Plane(source);
    // PlaneMean runs twice: first for the mean luma, then over the absolute differences from that
    // mean.
    return PlaneMean(EvalAbsDifferenceOffset(w, PlaneMean(w), 0.5f));
}

// Runs the render's steps in the render's order, checking for cancellation between stages. A
// cancellation throws out of here to PrepareRotoStyle.
void Prepare(Head& head, Effect::FlatDetailedPalette* palette, Effect::PosterPaintLevelTables* tables,
             const RotoStyleSettings& s, MainBlurMemo* memo)
{
    const RotoDecisions is(s);
    Effect::HostCheckInterrupt();
    PixelSelection selection;
    LevelPair levels;
    const ByteImage d = WrapForPrepare(selection, levels, s);
    Put(head, 0, levels);
    if (is.comic || is.woodcut)
        Put(head, 2, MeasureImageLevels(selection, is.grey ? d : Effect::BandedLuma601Image(d)));

    const ColorF& c = s.outlineColor;
    // The working image takes the output mode that the render picks from the outline colour's
    // class.
    ByteImage working = ChooseOutputMode(Effect::OutlineColorClass(c.r, c.g, c.b), d.height, d.width, s);
    ByteImage blurred;
    Effect::HostCheckInterrupt();

    // The main blur, as the render runs it.
    if (s.mainBlur) {
        // The ranges go from slot 8 onward. The memo keeps the picture and its blur so that a
        // render of this same picture can reuse them.
        blurred = MeasureBlurGroup(*s.mainBlur, is.mainBlurPerChannel, head.data() + 8, d);
        if (memo)
            memo->Keep(d, blurred, *s.mainBlur, is.mainBlurPerChannel, head.data() + 8);
        Effect::CopyPixelsInRows(blurred, working);
    } else {
        Effect::CopyPixelsInRows(d, working);
    }
    Effect::HostCheckInterrupt();

    const float L = s.lighter;
    // Flat Detailed with a strength above 0 writes its own lift statistics into the same slots 4-5
    // below, so the two never both apply.
    if (L > 0.0f && !is.tinted && !is.flatDetailed) {
        Put(head, 4, MeasureLighterStats(LighterExponent(L), working));
        Effect::HostCheckInterrupt();
    }

    if (s.rotoKind == KindFlatDetailed && s.flatDetailed && !is.tinted) {
        // The lifted copy of the render is made only with a strength above 0,
        // at this exponent; otherwise the render lifts by the Lighter alone.
        if (is.flatDetailed) {
            Put(head, 4, MeasureLighterStats(FlatDetailedLiftExponent(L), working));
            Effect::HostCheckInterrupt();
        }
        // For a level of 0.5, S = -0.5 and the fallback M = -0.5 * 15 + 112 = 104.5.
        const float S = s.flatDetailed->level * 4.0f - 2.5f;
        // The share is the selected pixels over all pixels. The double product keeps a large width
        // times height from overflowing int.
        const float share = static_cast<float>(selection.size()) /
                            static_cast<float>(static_cast<double>(working.height) * working.width);
        float M = S * 15.0f + 112.0f;
        // Written as a negation, so that a NaN share (0/0 on an empty image) also takes the
        // measured branch.
        if (!(share < 0.1f)) {
            const LevelPair luma = MeasurePlaneLevels(selection, Effect::BandedLuma601Plane(working));
            M = luma.spread * S + luma.level;
        }
        head[6] = M;
        // Without a palette pointer only M is recorded. temporalFix chooses the temporal builder.
        if (palette) {
            if (s.flatDetailed->temporalFix)
                Effect::FlatDetailedPaletteTemporal(M, *palette, working);
            else
                Effect::FlatDetailedPaletteBuild(M, *palette, working);
        }
    }

    // The tables are filled in place through the caller's pointer.
    if (s.rotoKind == KindPosterPaint && s.posterPaint && tables) {
        const PosterPaintSettings& pp = *s.posterPaint;
        Effect::PreparePosterPaintLevels(pp.paint1, pp.paint2, pp.blend, pp.contrast, *tables, working);
    }

    // The outline sources' own blur ranges.
    const bool ownOutlineBlur = !is.outlineFromMainBlur && s.outlineBlur;
    // Scratchboard draws from the main blur's result, from its own outline blur (measured per
    // channel into slot 14 onward) or from the unblurred picture. Its deviation goes to slot 7.
    if (is.scratchboard) {
        ByteImage f;
        if (is.outlineFromMainBlur)
            f = blurred;
        else if (s.outlineBlur)
            f = MeasureBlurGroup(*s.outlineBlur, true, head.data() + 14, d);
        else
            f = d;
        head[7] = ScratchboardDeviation(f);
    } else if (ownOutlineBlur && s.outlineBlur->type == BlurSupersmart) {
        if (is.shadow || is.woodcut)
            MeasureBlurGroup(*s.outlineBlur, true, head.data() + 14, d);
        else if (is.lumaSourceOverlay)
            MeasureBlurGroup(*s.outlineBlur, false, head.data() + 14, d);
    }
    Effect::HostCheckInterrupt();

    // The ranges of the Comic and Woodcut tone blurs.
    const BlurGroupSettings toneGroup = ToneGroupInForce(s);
    // Tone ranges are measured only when a tone blur exists and it is Supersmart.
    if (RotoDecisions::ToneBlur(s) && toneGroup.type == BlurSupersmart) {
        const LevelPair toneLevels{head[2], head[3]};
        // Each tone image is the picture curved at the threshold that the overlay's sensitivity
        // and strength give, using the levels in slots 2-3.
        auto measureTone = [&](float sensitivity, float strength, int at) {
            float threshold = 0.0f, scale = 0.0f;
            ComputeComicThresholdAndScale(threshold, scale, sensitivity, strength);
            const ByteImage g = Effect::ToneCurveForLines(threshold, {toneLevels.level, toneLevels.spread}, d);
            MeasureBlurGroup(toneGroup, false, head.data() + at, g);
            Effect::HostCheckInterrupt();
        };
        if (is.comic)
            measureTone(s.comic->sensitivity, s.comic->strength, 20);
        if (is.woodcut)
            measureTone(s.woodcut->sensitivity, s.woodcut->strength, 22);
    }
}

}  // namespace

// settings must not be null, since it is dereferenced. The memo is cleared before the pass and
// again on cancellation, so no blur from an earlier or unfinished pass is left for a render.
std::array<float, RotoHeadCount> PrepareRotoStyle(Effect::FlatDetailedPalette* palette,
                                                  Effect::PosterPaintLevelTables* tables,
                                                  const RotoStyleSettings* settings, Plugin::Host* host,
                                                  MainBlurMemo* memo)
{
    // The scope makes host the current host for the interrupt checks during this call.
    const Effect::HostScope scope(host);
    Head head{};
    if (memo)
        memo->Clear();
    try {
        Prepare(head, palette, tables, *settings, memo);
    } catch (const Plugin::Interrupted&) {
        if (memo)
            memo->Clear();
        // A cancelled pass returns an all-zero head. Palette or table entries written before the
        // cancellation are not reset here, and exceptions other than Interrupted pass through.
        return Head{};
    }
    return head;
}

}  // namespace Plugin
