#pragma once
// The input wrapping of the Roto prepare pass (the pass itself is declared
// with the render in RotoRender.h).
#include "effect/core/EffectImage.h"
#include "plugin/LevelStatistics.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The settings' planes as an image ("L" for a grey plane, else "RGB"), with
// the rule pixels (a colour picture, when Flat Detailed paints or Comic,
// Shadow, Woodcut or Stipple is active) and the level pair of the channel
// maximum (when Shadow, Woodcut or Stipple is active; left as it is
// otherwise). A grey picture has no rule pixels and takes the rounded-mean
// rule.
Effect::ByteImage WrapForPrepare(PixelSelection& selection, LevelPair& levels, const RotoStyleSettings& settings);

}  // namespace Plugin
