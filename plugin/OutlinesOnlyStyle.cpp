// The Outlines Only style's canvas, prepare pass and tile render.
#include "plugin/OutlinesOnlyStyle.h"

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/OutlineStrength.h"
#include "effect/outlines/ToneMasks.h"
#include "plugin/BlurGroups.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/RotoRenderSteps.h"

namespace Plugin {

using Effect::ByteImage;

namespace {
// Progress is reported as k of 6, with steps 0 through 5.
constexpr int kSteps = 6;

// Reports progress, then checks for cancellation. A cancel surfaces as the Plugin::Interrupted
// that the callers catch.
void Step(int k)
{
    Effect::HostSetProgress(static_cast<std::uint64_t>(k), kSteps);
    Effect::HostCheckInterrupt();
}

template <class T>
const T* Active(const T* overlay)
{
    // An overlay that is absent or fully transparent (transparency 1 or more) is treated as off.
    return overlay && overlay->transparency < 1.0f ? overlay : nullptr;
}

// Which overlays draw, once per call.
struct ActiveOverlays {
    const SoftOutlineSettings* soft;
    const ComicOutlineSettings* comic;
    const MarkerSettings* marker;
    const ShadowSettings* shadow;
    const WoodcutSettings* woodcut;
    const ScratchboardSettings* scratchboard;
    const ConteSettings* conte;
    const StippleSettings* stipple;

    explicit ActiveOverlays(const OutlinesOnlySettings& s)
        : soft(Active(s.soft)), comic(Active(s.comic)), marker(Active(s.marker)), shadow(Active(s.shadow)),
          woodcut(Active(s.woodcut)), scratchboard(Active(s.scratchboard)), conte(Active(s.conte)),
          stipple(Active(s.stipple))
    {
    }
    // Shadow, Woodcut and Scratchboard read colour detail, so they make the overlay source a
    // per-channel blur.
    bool NeedColourDetail() const { return shadow || woodcut || scratchboard; }
    bool NeedLuma() const { return soft || marker || conte || stipple; }
    bool NeedLevels() const { return shadow || woodcut || stipple; }
};

// A null group is never Supersmart.
bool Supersmart(const BlurGroupSettings* g) { return g && g->type == BlurSupersmart; }

// The canvas and how masks are laid onto it.
struct Canvas {
    ByteImage image;
    int outlineClass;
    int backgroundClass;
    float colour[3];  // the outline colour times 255

    // A black line over a canvas that is not coloured darkens it; every other
    // line is drawn in the outline colour. A colour canvas (a coloured Conte
    // light over a grey background) darkens channel by channel, so the
    // colours Conte drew stay.
    ByteImage Lines(const ByteImage& mask) const
    {
        // Only a black outline over a white or grey canvas uses darkening; every other case
        // composites the outline colour.
        if (outlineClass == Effect::kOutlineBlack && backgroundClass != kBackgroundColoured)
            return Effect::ApplyMaskDarken(image, mask, 1.0f);
        return Effect::CompositeColorByMask(image, mask, colour[0], colour[1], colour[2]);
    }
    // Mixes a composite back by its transparency and makes it the canvas.
    void Commit(ByteImage& composite, float transparency)
    {
        // At transparency 0 the blend is skipped and the composite becomes the canvas as drawn.
        if (transparency > 0.0f)
            image.Blend(composite, 1.0f - transparency);
        composite.CopyPixels(image);
    }
    void Draw(const ByteImage& mask, float transparency)
    {
        ByteImage r = Lines(mask);
        Commit(r, transparency);
    }
};

// The image the overlays other than Comic and Woodcut are detected on: the
// input, or its outline blur (per channel when Shadow, Woodcut or
// Scratchboard reads colour detail; empty when no overlay reads it).
ByteImage OverlaySource(const ActiveOverlays& is, const BlurGroupSettings* group, const float* head,
                        const ByteImage& input)
{
    // With no blur group, every overlay works on the input itself.
    if (!group)
        return input;
    // head + 5 is where the prepare pass stored this group's measured ranges.
    if (is.NeedColourDetail())
        return ApplyBlurGroup(*group, true, head + 5, input);
    if (is.NeedLuma())
        return ApplyBlurGroup(*group, false, head + 5, input);
    // When no overlay reads the source, no blur is made and an empty image is returned.
    return ByteImage();
}

unsigned char ColourByte(float component) { return Effect::RoundToByte(component * 255.0f); }

float ScratchboardDeviation(const ByteImage& image)
{
    const Effect::BytePlane y = Effect::Luma601Plane(image);
    // Mean absolute deviation of the 601 luma from its mean: each |y − mean| + 0.5 is truncated to
    // a byte, which rounds it, and the bytes are then averaged.
    return PlaneMean(EvalAbsDifferenceOffset(y, PlaneMean(y), 0.5f));
}
}  // namespace

// Compares the colour scaled to 0–255. Any unequal component makes it coloured. An equal grey is
// white only at exactly 255, so black counts as grey.
int BackgroundColorClass(float red, float green, float blue)
{
    const float r = red * 255.0f, g = green * 255.0f, b = blue * 255.0f;
    if (r != g || g != b)
        return kBackgroundColoured;
    return r == 255.0f ? kBackgroundWhite : kBackgroundGrey;
}

ByteImage MakeBackgroundImage(int backgroundClass, unsigned char red, unsigned char green, unsigned char blue,
                              int outlineClass, int conteLightClass, int rows, int cols)
{
    // The background is a one-channel L image filled with `red` only when all three classes are
    // non-zero; otherwise it is an RGB fill.
    if (outlineClass != 0 && backgroundClass != 0 && conteLightClass != 0)
        return ByteImage::Filled("L", cols, rows, {red});
    return ByteImage::Filled("RGB", cols, rows, {red, green, blue});
}

ByteImage WrapForPrepareOutlines(PixelSelection& selection, LevelPair& levels, int rows, int cols,
                                 const OutlinesOnlySettings& s)
{
    const ActiveOverlays is(s);
    ByteImage image = ByteImage::CopyFromPlanes(s.planes);
    // The planes must match the picture size the caller passes.
    if (image.height != rows || image.width != cols)
        throw std::invalid_argument("planes of another size than the picture's");
    // A non-RGB picture measures its first channel with the incoming selection; the prepare pass
    // passes it empty, so the rounded-mean rule applies.
    if (image.mode != "RGB") {
        if (is.NeedLevels())
            levels = MeasurePlaneLevels(selection, image.channel[0]);
        return image;
    }
    // Rule pixels are collected only when something reads them. Comic needs them for the luma
    // levels, and Shadow, Woodcut and Stipple need them for the levels.
    if (is.comic || is.NeedLevels())
        selection = CollectRulePixels(image.channel[0], image.channel[1], image.channel[2]);
    if (is.NeedLevels())
        levels = MeasurePlaneLevels(selection, Effect::ChannelMaxPlane(image));
    return image;
}

std::array<float, OutlinesOnlyHeadCount> PrepareOutlinesOnlyStyle(const OutlinesOnlySettings* settings,
                                                                  Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    // Starts as zeros, so unused slots stay 0. An interrupted pass returns all zeros instead.
    std::array<float, OutlinesOnlyHeadCount> head{};
    try {
        const OutlinesOnlySettings& s = *settings;
        const ActiveOverlays is(s);
        const BlurGroupSettings* group = s.outlineBlur;
        Effect::HostCheckInterrupt();
        PixelSelection selection;
        LevelPair levels{0.0f, 0.0f};
        const ByteImage image = WrapForPrepareOutlines(selection, levels, s.planes.rows, s.planes.cols, s);
        // Head layout: 0–1 channel-maximum levels, 2–3 luma levels, 4 Scratchboard deviation, 5
        // onward the outline blur's ranges, 11 the Comic tone ranges, 13 the Woodcut tone ranges.
        head[0] = levels.level;
        head[1] = levels.spread;
        if (is.comic || is.woodcut) {
            const LevelPair luma =
                MeasureImageLevels(selection, image.mode == "RGB" ? Effect::Luma601Image(image) : image);
            head[2] = luma.level;
            head[3] = luma.spread;
        }
        Effect::HostCheckInterrupt();
        if (is.scratchboard) {
            // MeasureBlurGroup writes the ranges at head + 5 and returns the image its deviation
            // is measured on.
            head[4] = ScratchboardDeviation(group ? MeasureBlurGroup(*group, true, head.data() + 5, image) : image);
        } else if (is.shadow || is.woodcut) {
            // Shadow and Woodcut measure ranges only for a Supersmart group; the blurred image
            // itself is not kept.
            if (Supersmart(group))
                MeasureBlurGroup(*group, true, head.data() + 5, image);
        } else if (is.NeedLuma() && Supersmart(group)) {
            MeasureBlurGroup(*group, false, head.data() + 5, image);
        }
        Effect::HostCheckInterrupt();
        // Cuts the tone image at the threshold computed from sensitivity and strength, using the
        // luma levels in head[2] and head[3], so it must run after they are stored. It then
        // measures the group's ranges into head[at].
        auto measureTone = [&](float sensitivity, float strength, int at) {
            float threshold = 0.0f, scale = 0.0f;
            ComputeComicThresholdAndScale(threshold, scale, sensitivity, strength);
            const ByteImage tone = Effect::ToneCurveForLines(threshold, {head[2], head[3]}, image);
            MeasureBlurGroup(*group, false, head.data() + at, tone);
            Effect::HostCheckInterrupt();
        };
        if (is.comic && Supersmart(group))
            measureTone(is.comic->sensitivity, is.comic->strength, 11);
        if (is.woodcut && Supersmart(group))
            measureTone(is.woodcut->sensitivity, is.woodcut->strength, 13);
        return head;
    } catch (const Plugin::Interrupted&) {
        return {};
    }
}

PlanarImage RenderOutlinesOnlyStyle(const float* head, const OutlinesOnlySettings* settings, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    try {
        const OutlinesOnlySettings& s = *settings;
        const ActiveOverlays is(s);
        const BlurGroupSettings* group = s.outlineBlur;
        const int rows = s.planes.rows, cols = s.planes.cols;
        // Where the tile sits in the whole picture, passed to the detectors and the marker mask.
        const Effect::PictureOrigin origin{s.tileTop, s.tileLeft, s.pictureRows, s.pictureCols};
        Step(0);
        const ByteImage input = ByteImage::CopyFromPlanes(s.planes);
        // Values measured once by the prepare pass, so every tile cuts at the same levels.
        const LevelPair levels{head[0], head[1]}, lumaLevels{head[2], head[3]};

        const ColorF& oc = s.outlineColor;
        const ColorF& bg = s.backgroundColor;
        Canvas canvas;
        canvas.outlineClass = Effect::OutlineColorClass(oc.r, oc.g, oc.b);
        canvas.backgroundClass = BackgroundColorClass(bg.r, bg.g, bg.b);
        canvas.colour[0] = oc.r * 255.0f;
        canvas.colour[1] = oc.g * 255.0f;
        canvas.colour[2] = oc.b * 255.0f;
        // Class 2 unless Conte draws with a coloured light, which gives 0 and so an RGB
        // background.
        int conteLightClass = 2;
        if (is.conte) {
            const ColorF& l = is.conte->lightColor;
            const float r = l.r * 255.0f, g = l.g * 255.0f, b = l.b * 255.0f;
            if (r != g || g != b)
                conteLightClass = 0;
        }
        canvas.image = MakeBackgroundImage(canvas.backgroundClass, ColourByte(bg.r), ColourByte(bg.g),
                                           ColourByte(bg.b), canvas.outlineClass, conteLightClass, rows, cols);

        Step(1);
        const ByteImage working = OverlaySource(is, group, head, input);

        Step(2);
        // Soft outlines: a black line on a white canvas keeps the strength mask itself as the
        // composite; any other pair is composited in the outline colour.
        if (const SoftOutlineSettings* soft = is.soft) {
            const StrokeExponents p = SoftStrokeExponents(soft->strength);
            const OutlinePair lines = DetectOutlinePair(soft->thickness, working, soft->quality, origin);
            ByteImage m = Effect::OutlineStrength(p.p1, p.p2, lines.a, lines.b);
            if (!(canvas.outlineClass == Effect::kOutlineBlack && canvas.backgroundClass == kBackgroundWhite))
                m = Effect::CompositeColorByMask(canvas.image, m, canvas.colour[0], canvas.colour[1],
                                                 canvas.colour[2]);
            canvas.Commit(m, soft->transparency);
        }
        if (const ComicOutlineSettings* comic = is.comic) {
            float threshold = 0.0f, scale = 0.0f;
            ComputeComicThresholdAndScale(threshold, scale, comic->sensitivity, comic->strength);
            // Comic reads its tone from the input, using the luma levels and the ranges stored at
            // head + 11.
            const ByteImage tone = LineToneImage(threshold, lumaLevels, group, head + 11, input);
            canvas.Draw(AntialiasMask(ComicMask(*comic, tone, origin), comic->antialias), comic->transparency);
        }

        Step(3);
        if (const MarkerSettings* marker = is.marker) {
            // The crack plane is built only through the lambda, from the overlay source.
            const ByteImage mask = TileMarkerMask(*marker, s.markerLines, origin.left, origin.top, rows, cols,
                                                  [&] { return MarkerCrackPlane(*marker, working); });
            canvas.Draw(AntialiasMask(mask, marker->antialias), marker->transparency);
        }
        if (const ConteSettings* conte = is.conte) {
            const float* c = canvas.colour;
            // Dark strokes in the outline colour and light strokes in the light colour are each
            // composited over the same canvas, then merged into `dark`, which is committed.
            ByteImage dark = Effect::CompositeColorByMask(canvas.image, ConteDarkMask(*conte, working, origin), c[0], c[1], c[2]);
            const ColorF& l = conte->lightColor;
            const ByteImage light = Effect::CompositeColorByMask(canvas.image, ConteLightMask(*conte, working, origin),
                                                                 l.r * 255.0f, l.g * 255.0f, l.b * 255.0f);
            Effect::MergeConteStrokes(dark, light, canvas.image);
            canvas.Commit(dark, conte->transparency);
        }

        Step(4);
        if (const ShadowSettings* shadow = is.shadow)
            canvas.Draw(AntialiasMask(ShadowMask(*shadow, levels, working), shadow->antialias), shadow->transparency);
        if (const WoodcutSettings* woodcut = is.woodcut) {
            float threshold = 0.0f, scale = 0.0f;
            ComputeComicThresholdAndScale(threshold, scale, woodcut->sensitivity, woodcut->strength);
            // Woodcut's tone uses the ranges at head + 13 and is moved into the mask.
            ByteImage tone = LineToneImage(threshold, lumaLevels, group, head + 13, input);
            canvas.Draw(AntialiasMask(WoodcutMask(*woodcut, levels, std::move(tone), working, origin), woodcut->antialias),
                        woodcut->transparency);
        }
        if (const ScratchboardSettings* sb = is.scratchboard)
            canvas.Draw(AntialiasMask(ScratchboardMask(*sb, head[4], working), sb->antialias), sb->transparency);
        if (const StippleSettings* stipple = is.stipple)
            canvas.Draw(StippleMask(*stipple, levels, working), stipple->transparency);

        Step(5);
        return RotoDetail::OutputPlanes(canvas.image, *host);
    } catch (const Plugin::Interrupted&) {
        // An interrupted render returns the empty record.
        return PlanarImage{};
    }
}

// Returns an empty plane when Marker is off. There is no catch here, so an interrupt propagates to
// the caller.
Effect::BytePlane OutlinesOnlyMarkerPlane(const float* head, const OutlinesOnlySettings* settings, Plugin::Host* host)
{
    const Effect::HostScope scope(host);
    const OutlinesOnlySettings& s = *settings;
    const ActiveOverlays is(s);
    if (!is.marker)
        return Effect::BytePlane();
    const ByteImage input = ByteImage::CopyFromPlanes(s.planes);
    Effect::HostCheckInterrupt();
    return MarkerCrackPlane(*is.marker, OverlaySource(is, s.outlineBlur, head, input));
}

}  // namespace Plugin
