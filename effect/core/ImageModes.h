#pragma once
// The image modes an EffectImage can have and their channel counts. The table
// is constant: nothing fills or empties it at run time.
#include <string_view>

namespace Effect {

// The channel count of a mode ("1", "L", "RGB", "RGBA", "HSV", "F"), or 0 for
// a name that is not a mode.
int ModeChannelCount(std::string_view mode) noexcept;

inline bool IsKnownMode(std::string_view mode) noexcept { return ModeChannelCount(mode) > 0; }

}  // namespace Effect
