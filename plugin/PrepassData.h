#pragma once
// A style's whole-image prepare-pass result, computed once per image and
// settings and read by every tile render: 24 statistics (their meaning by
// style), the Flat Detailed palette and the Poster Paint level tables, whose
// entries live in the record's own four vectors.
//
// A new record is all zeros (its head is valid from the start, and every
// style accepts a zeroed head). Only ZintraPlugin::PrepareStyle changes it,
// at its very end, so it holds either the previous result or the complete
// new one. The table pointers are re-derived from the record's own vectors
// after every pass and again by every render, so a moved record never makes
// a render read freed memory. The Roto pass also leaves its main blur of the
// picture here, for a render of that same picture.
#include <array>
#include <cstdint>
#include <vector>

#include "effect/paint/PaintTables.h"
#include "plugin/MainBlurMemo.h"

namespace Plugin {

inline constexpr int PrepassStatisticsCount = 24;

struct PrepassHead {
    std::array<float, PrepassStatisticsCount> statistics{};
    Effect::FlatDetailedPalette palette{};
    Effect::PosterPaintLevelTables tables{};
};

struct PrepassData {
    PrepassHead head{};
    std::vector<std::int32_t> paint1Thresholds;
    std::vector<std::int32_t> paint1Levels;
    std::vector<std::int32_t> paint2Thresholds;
    std::vector<std::int32_t> paint2Levels;
    MainBlurMemo mainBlur;

    PrepassData() = default;
    PrepassData(const PrepassData&) = delete;
    PrepassData& operator=(const PrepassData&) = delete;
    PrepassData(PrepassData&&) = default;
    PrepassData& operator=(PrepassData&&) = default;

    // Zeroes the head (statistics, palette, table scalars and pointers); the
    // vectors keep their entries.
    void ZeroHead() noexcept { head = PrepassHead{}; }

    // The head's tables with their four pointers aimed at this record's own
    // vectors (null for an empty vector).
    Effect::PosterPaintLevelTables TablesOverOwnVectors() const noexcept;
    // Points the head's table pointers at the record's own vectors.
    void RepointTables() noexcept;
};

}  // namespace Plugin
