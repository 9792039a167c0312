#pragma once
// The Marker lines of the whole picture a render works on. Marker's thinning
// and pruning can take a line away over any distance, so a tile cannot find
// its own lines; they are found once over the picture and every tile reads
// its part. The product host keeps one set for its renders: the preview's
// tiles and strips and the final render's tiles all read the lines of the
// picture at their scale.
//
// The lines are kept with what they came from, compared by value: the
// settings at the render's scale, the prepare pass's statistics, the
// picture's rectangle, bounds and scale, and the picture serial, which the
// host moves on whenever the picture may differ under the same rectangle and
// scale (another file chosen, a final render's fresh load). A final render
// writes its tiles back into the picture it renders from; the lines are
// found at its first tile, before anything is written, and kept for the
// rest.
#include <array>
#include <cstdint>
#include <vector>

#include "host/app/Rect.h"
#include "plugin/LevelStatistics.h"
#include "plugin/PrepassData.h"
#include "plugin/ZintraSettings.h"

namespace Zintra {

struct MarkerLinesCache {
    using Samples = std::vector<unsigned char, Plugin::UninitialisedAllocator<unsigned char>>;

    // Moves the picture serial on: the kept lines no longer match anything.
    void Forget() noexcept { ++serial; }

    Samples bits;  // the lines of `rect`, as PictureMarkerLines holds them
    Plugin::PictureMarkerLines lines;
    bool valid = false;
    Plugin::ZintraSettings settings;
    std::array<float, Plugin::PrepassStatisticsCount> statistics{};
    QV::Host::App::Rect rect;
    QV::Host::App::Rect bounds;
    float scale = 0.0f;
    std::uint64_t serial = 0;
    std::uint64_t madeAt = 0;  // the serial the lines were found at
    std::uint64_t finds = 0;   // how many times lines were found (for tests)
};

}  // namespace Zintra
