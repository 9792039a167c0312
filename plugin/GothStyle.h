#pragma once
// The Goth style: a three-tone poster. Each channel is cut hard at a level
// taken from the whole picture, the luma of the cut picture splits light
// from dark, a band of the mid colour lies between them, and the light and
// dark colours replace white and black.
#include <array>

#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The power S-curve through 0, t and 255: below t, t - (t - x)^p t / t^p;
// from t, (x - t)^p (255 - t) / (255 - t)^p + t; rounded. With p near 0 it is
// almost a hard cut at t.
Effect::BytePlane ApplyPowerSCurve(const Effect::BytePlane& plane, float exponent, float threshold);
// x 255 / v and (x - v) 255 / (255 - v), clamped to 0..255 and rounded.
Effect::BytePlane ScaleArray(const Effect::BytePlane& plane, float v);
Effect::BytePlane OffsetScaleArray(const Effect::BytePlane& plane, float v);

// The Goth Blur's picture measured: level and spread of red, green and blue
// over the rule pixels of the unblurred picture, then the Supersmart ranges.
// A cancelled pass returns zeros.
std::array<float, GothHeadCount> PrepareGothStyle(const GothSettings* settings, Plugin::Host* host);

// One tile, always as colour planes. A cancelled render returns the empty
// record.
PlanarImage RenderGothStyle(const float* prepassHead, const GothSettings* settings, Plugin::Host* host);

}  // namespace Plugin
