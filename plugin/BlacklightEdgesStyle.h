#pragma once
// The Blacklight Edges style: bright coloured edges on a dark ground. The
// edges are the difference of two successive smoothings of the luma,
// normalised by its mean size over the whole picture; each channel lights in
// proportion to the edge colour, the background colour fills the dark, and a
// soft glow is added to the brightness.
#include <array>

#include "effect/core/EffectImage.h"
#include "effect/core/PluginHost.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The band-pass signal of a picture: N [1 2 1] smoothings of its luma minus
// N more of those, as ints.
Effect::Plane<int> BlacklightEdgeSignal(int edgeWidth, const Effect::ByteImage& image);

// One channel's edges from the signal: the bright half of
// D c 50 / statistic + 128, stretched and softened by the 5 x 5 Gaussian, on
// the host's threads. A statistic of 0 lights exactly the positive signal.
Effect::BytePlane BlacklightChannel(const Effect::Plane<int>& signal, float component, float statistic);

// The planes a channel starts from: with colour flow the picture's channels
// (a grey picture's plane in all three), else black.
void FillChannels(const Effect::ByteImage& image, Effect::BytePlane& red, Effect::BytePlane& green,
                  Effect::BytePlane& blue, bool colourFlow);

// The mean size of the signal over the whole picture, then the Supersmart
// ranges. A cancelled pass returns zeros.
std::array<float, BlacklightEdgesHeadCount> PrepareBlacklightEdgesStyle(const BlacklightEdgesSettings* settings,
                                                                        Plugin::Host* host);

// One tile, always as colour planes. A cancelled render returns the empty
// record.
PlanarImage RenderBlacklightEdgesStyle(const float* prepassHead, const BlacklightEdgesSettings* settings,
                                       Plugin::Host* host);

}  // namespace Plugin
