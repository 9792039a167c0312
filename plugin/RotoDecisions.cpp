// Shared decisions of the Roto render and prepare pass.
#include "plugin/RotoDecisions.h"

namespace Plugin {

namespace {
// The single-precision 2/3 at which LighterExponent leaves its flat 1.5 and starts to fall.
constexpr float kTwoThirds = 0.6666667f;
}

RotoDecisions::RotoDecisions(const RotoStyleSettings& s)
{
    grey = s.planes.grey != nullptr;
    soft = OverlayActive(s.soft);
    comic = OverlayActive(s.comic);
    marker = OverlayActive(s.marker);
    shadow = OverlayActive(s.shadow);
    woodcut = OverlayActive(s.woodcut);
    scratchboard = OverlayActive(s.scratchboard);
    conte = OverlayActive(s.conte);
    stipple = OverlayActive(s.stipple);
    // Each flag tested here already includes OverlayActive, so only active overlays count, and the
    // pointer is read only after its flag is true.
    tintedOverlay = (shadow && s.shadow->tintForeground) || (woodcut && s.woodcut->tintForeground) ||
                    (scratchboard && s.scratchboard->tintForeground);
    // A grey input is never in the tinted case, even with a tinted overlay.
    tinted = !grey && tintedOverlay;
    flatDetailed = s.rotoKind == KindFlatDetailed && s.flatDetailed && s.flatDetailed->strength > 0.0f;
    colourOverlay = shadow || woodcut || scratchboard;
    outlineFromMainBlur = s.outlineUsesMainBlur != 0 && s.mainBlur != nullptr;
    // Only an outlineUsesMainBlur of exactly 1 makes a colour overlay force a per-channel main
    // blur; other non-zero values still reuse the blur but do not force this.
    mainBlurPerChannel = ((flatDetailed || s.rotoKind == KindPosterPaint) && !tintedOverlay) ||
                         (colourOverlay && s.outlineUsesMainBlur == 1);
    markerReusesCrackle = marker && s.rotoKind == KindCrackle && s.marker->reuseCrackle != 0 && !tinted;
    // A Marker that cannot reuse the painted Crackle (the tinted case paints
    // nothing) draws from the outline source, which must then be made.
    markerReadsSource = marker && !markerReusesCrackle;
    lumaSourceOverlay = soft || markerReadsSource || conte || stipple;
}

// Any non-zero outlineUsesMainBlur picks the main blur when there is one; otherwise it falls back
// to the outline blur, which may be null.
const BlurGroupSettings* RotoDecisions::ToneBlur(const RotoStyleSettings& s)
{
    if (s.outlineUsesMainBlur && s.mainBlur)
        return s.mainBlur;
    return s.outlineBlur;
}

float LighterExponent(float lighter)
{
    if (lighter <= kTwoThirds)
        return 1.5f;
    return 2.0f - ((lighter - kTwoThirds) / kTwoThirds + 0.5f);
}

float FlatDetailedLiftExponent(float lighter) { return lighter <= 0.5f ? 1.5f : 2.0f - lighter; }

}  // namespace Plugin
