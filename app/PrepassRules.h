#pragma once
// When the product host needs a style's whole-picture prepare pass, and when
// a pass it keeps can serve new settings.
#include "plugin/ZintraSettings.h"

namespace Zintra {

// The most pixels the prepare pass works on, whatever the picture's size.
inline constexpr float kPrepassPixels = 1048576.0f;

// The scale of the prepare pass for a picture of width x height at preview
// scale p: sqrt(1048576 / (w * h)) in single precision, never above p.
float PrepassScale(std::int64_t width, std::int64_t height, float previewScale);

// Whether these settings make the style depend on a prepare pass at all.
bool SettingsNeedPrepass(const Plugin::ZintraSettings& settings);

// Whether a pass computed with `cached` may differ from one computed with
// `fresh` on the same picture: true at the first setting the style's prepare
// pass reads (directly or through a decision it takes) that differs. So a
// kept pass is reused only when a new pass would give the same result.
// Floats compare by value; NaN always differs.
bool SettingsDifferForPrepass(const Plugin::ZintraSettings& cached, const Plugin::ZintraSettings& fresh);

}  // namespace Zintra
