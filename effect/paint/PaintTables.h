// Whole-image data that the painting kinds prepare once per picture and read
// back for every tile: the Flat Detailed palette and the Poster Paint level
// tables. The plug-in's prepare-pass record holds one of each.
#pragma once

#include <array>
#include <cstdint>

namespace Effect {

// Three palettes of eight grey levels, one per colour octant: bytes 0-7 at the
// split level t, 8-15 at t + 2 and 16-23 at t - 2 (the last two only with the
// temporal fix on).
struct FlatDetailedPalette {
    std::array<std::uint8_t, 24> bytes{};

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
};

// Poster Paint's quantisation tables. The four pointers address int sequences
// owned by the prepare-pass record (paint1 - 1, paint1, paint2 - 1 and paint2
// entries). The tables also remember the settings they were prepared for, so
// a render can refuse tables that do not fit its own settings instead of
// reading past them.
struct PosterPaintLevelTables {
    std::int32_t* paint1Thresholds = nullptr;
    std::int32_t* paint1Levels = nullptr;
    std::int32_t* paint2Thresholds = nullptr;
    std::int32_t* paint2Levels = nullptr;
    std::int32_t planeMinimum = 0;
    std::int32_t planeMaximum = 0;
    float deviationMinimum = 0.0f;
    float deviationMaximum = 0.0f;

    // What the tables were prepared for (0 paint counts: never prepared).
    std::int32_t preparedPaint1 = 0;
    std::int32_t preparedPaint2 = 0;
    float preparedBlend = 0.0f;
    float preparedContrast = 0.0f;
};

} // namespace Effect
