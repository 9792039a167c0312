#pragma once
// The Heat Vision style: brightness mapped through three colour ramps placed
// around the picture's measured level, like a thermal camera, then turned in
// hue by the offset.
#include <array>

#include "effect/core/PluginHost.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The ramps' break points for a level and spread (spread 0 reads as 15).
struct HeatRamp {
    float level = 0.0f;  // L
    float width = 0.0f;  // W, 0 at levels 0 and 255
};
HeatRamp MakeHeatRamp(float level, float spread);

// The colour of one brightness through the ramps: red, green, blue.
std::array<unsigned char, 3> HeatColour(const HeatRamp& ramp, float brightness);

// Level and spread of the brightness (channel maximum over the rule pixels;
// the grey plane of a grey picture), then the Supersmart ranges when the blur
// is Supersmart. A cancelled pass returns zeros.
std::array<float, HeatVisionHeadCount> PrepareHeatVisionStyle(const HeatVisionSettings* settings,
                                                              Plugin::Host* host);

// One tile, always as colour planes. A cancelled render returns the empty
// record.
PlanarImage RenderHeatVisionStyle(const float* prepassHead, const HeatVisionSettings* settings, Plugin::Host* host);

}  // namespace Plugin
