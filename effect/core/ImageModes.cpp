/*
 * Looks a mode name up by linear comparison in a fixed table of six modes and gives its channel
 * count.
 */
#include "effect/core/ImageModes.h"

#include <array>
#include <utility>

namespace Effect {

int ModeChannelCount(std::string_view mode) noexcept
{
    static constexpr std::array<std::pair<std::string_view, int>, 6> kModes{{
        {"1", 1}, {"L", 1}, {"RGB", 3}, {"RGBA", 4}, {"HSV", 3}, {"F", 1},
    }};
    for (const auto& [name, channels] : kModes)
        if (name == mode)
            return channels;
    // A name that matches no table entry gives 0, which IsKnownMode reads as not a mode.
    return 0;
}

}  // namespace Effect
