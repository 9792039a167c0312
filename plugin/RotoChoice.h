#pragma once
// What each value of the "Roto" choice selects: the effect style and, for the
// Roto style, the painting kind. The settings reader and the window's enable
// rules both derive style and kind from this one table.
#include <array>
#include <cstdint>

#include "plugin/ParameterIndex.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

struct RotoChoiceMeaning {
    EffectStyle style;
    RotoKind kind;
};

// Indexed by the stored choice value (ParamIndex::RotoChoice order).
inline constexpr std::array<RotoChoiceMeaning, 12> kRotoChoiceMeanings{{
    {StyleRoto, KindFlatShaded},          // "Flat Shaded"
    {StyleRoto, KindFlatDetailed},        // "Flat Detailed"
    {StyleRoto, KindAirbrush},            // "Airbrush"
    {StyleBlacklightEdges, KindNone},     // "Blacklight Edges"
    {StyleRoto, KindBristle},             // "Bristle"
    {StyleRoto, KindCrackle},             // "Crackle"
    {StyleRoto, KindDroplet},             // "Droplet"
    {StyleGoth, KindNone},                // "Goth"
    {StyleRoto, KindGouache},             // "Gouache"
    {StyleHeatVision, KindNone},          // "Heat Vision"
    {StyleRoto, KindPosterPaint},         // "Poster Paint"
    {StyleRoto, KindNone},                // "No Roto"
}};

// Any value outside the labels paints nothing (Roto style, no kind).
inline constexpr RotoChoiceMeaning MeaningOfRotoChoice(std::int64_t choice)
{
    if (choice < 0 || choice >= static_cast<std::int64_t>(kRotoChoiceMeanings.size()))
        return {StyleRoto, KindNone};
    return kRotoChoiceMeanings[static_cast<std::size_t>(choice)];
}

static_assert(MeaningOfRotoChoice(ParamIndex::RotoGoth).style == StyleGoth);
static_assert(MeaningOfRotoChoice(ParamIndex::RotoPosterPaint).kind == KindPosterPaint);

}  // namespace Plugin
