#pragma once
// How far each style looks beyond a tile: the input margin of a tile by style,
// and the terms it is built from. Pure functions of a settings record read at
// the tile's render scale with width and height 0 (no blur radius limited).
#include "plugin/ZintraSettings.h"

namespace Plugin {

// How far a blur group reaches (0 for a null group).
int BlurReach(const BlurGroupSettings* blur);

// The reach of the crackle painting and of the marker lines for flatness f
// and crack size c, with `extra` added to the small-crack form.
int CrackleTerm(int flatness, int crackSize, int extra);

// Style 0. The source is grey when the planes record's grey pointer is set.
int GetRotoStyleMargin(const RotoStyleSettings& roto);
int GetOutlinesOnlyStyleMargin(const OutlinesOnlySettings& outlines);
int GetBlacklightEdgesStyleMargin(const BlacklightEdgesSettings& edges);
int GetGothStyleMargin(const GothSettings& goth);
int GetHeatVisionStyleMargin(const HeatVisionSettings& heatVision);

}  // namespace Plugin
