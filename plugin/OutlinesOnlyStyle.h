#pragma once
// The Outlines Only style: the outline overlays of the Roto style drawn one
// after the other onto a solid canvas of the background colour, without the
// painted photograph.
#include <array>

#include "effect/core/EffectImage.h"
#include "effect/core/PluginHost.h"
#include "plugin/LevelStatistics.h"
#include "plugin/StyleTable.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The class of the background colour (components 0..1, compared times 255):
// 0 coloured, 1 grey (black included), 3 white.
inline constexpr int kBackgroundColoured = 0, kBackgroundGrey = 1, kBackgroundWhite = 3;
int BackgroundColorClass(float red, float green, float blue);

// The canvas: "L" filled with red unless the outline colour, the background
// colour or an active Conte's light colour has unequal components (a class of
// 0), "RGB" filled with (red, green, blue) otherwise.
Effect::ByteImage MakeBackgroundImage(int backgroundClass, unsigned char red, unsigned char green,
                                      unsigned char blue, int outlineClass, int conteLightClass, int rows, int cols);

// The picture of the settings' planes, with the rule pixels (a colour
// picture, when Comic, Shadow, Woodcut or Stipple is active) and the level
// pair of the brightness (when Shadow, Woodcut or Stipple is active; levels
// is left as it is otherwise).
Effect::ByteImage WrapForPrepareOutlines(PixelSelection& selection, LevelPair& levels, int rows, int cols,
                                         const OutlinesOnlySettings& settings);

// Tone levels, the Scratchboard deviation and the Supersmart ranges the
// overlays need. A cancelled pass returns zeros.
std::array<float, OutlinesOnlyHeadCount> PrepareOutlinesOnlyStyle(const OutlinesOnlySettings* settings,
                                                                  Plugin::Host* host);

// The plane the tile's Marker finds its edges in, as the render makes it;
// empty when Marker does not draw. Throws Plugin::Interrupted when
// cancelled.
Effect::BytePlane OutlinesOnlyMarkerPlane(const float* prepassHead, const OutlinesOnlySettings* settings,
                                          Plugin::Host* host);

// One tile in the canvas's mode. A cancelled render returns the empty record.
PlanarImage RenderOutlinesOnlyStyle(const float* prepassHead, const OutlinesOnlySettings* settings,
                                    Plugin::Host* host);

}  // namespace Plugin
