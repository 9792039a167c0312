#pragma once
// The decisions of the Roto style that its render and its prepare pass must
// take alike, so that the prepare pass measures what the render will see.
#include "plugin/ZintraSettings.h"

namespace Plugin {

// An overlay is active when it is on and not fully transparent.
template <class Overlay>
bool OverlayActive(const Overlay* o)
{
    return o && o->transparency < 1.0f;
}

struct RotoDecisions {
    bool grey = false;  // the input is one grey plane
    bool soft = false, comic = false, marker = false, shadow = false, woodcut = false, scratchboard = false,
         conte = false, stipple = false;
    bool tintedOverlay = false;    // an active Shadow, Woodcut or Scratchboard with Tint Foreground on
    bool tinted = false;           // the tinted case: a colour input with a tinted overlay
    bool flatDetailed = false;     // Flat Detailed with a strength above 0
    bool mainBlurPerChannel = false;
    bool outlineFromMainBlur = false;  // the outline reuses the main blur's result
    bool markerReusesCrackle = false;  // Marker draws from the painted Crackle's luma
    bool markerReadsSource = false;    // Marker draws from the outline source
    bool colourOverlay = false;        // Shadow, Woodcut or Scratchboard (read colour)
    bool lumaSourceOverlay = false;    // Soft, Marker from the source, Conte or Stipple

    explicit RotoDecisions(const RotoStyleSettings& s);

    // The blur group the Comic and Woodcut tone images are blurred with, or
    // null.
    static const BlurGroupSettings* ToneBlur(const RotoStyleSettings& s);
};

// The exponent of the Lighter lift at a Lighter amount: 1.5 up to 2/3 (in
// single precision), then falling to 1 at 1.
float LighterExponent(float lighter);
// The exponent of the Flat Detailed lifted copy: 1.5 up to one half, then
// 2 - lighter.
float FlatDetailedLiftExponent(float lighter);

}  // namespace Plugin
