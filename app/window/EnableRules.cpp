/*
 * Decides whether each effect parameter applies under the current values read through a
 * ParameterValueReader. A compile-time table maps contiguous, inclusive index ranges to one
 * condition and an optional argument, and a static_assert proves the ranges tile every effect
 * parameter exactly once. IsParameterEnabled derives style, kind and the overlay and blur flags
 * once per call through ReadSituation, then finds the row covering the index and evaluates its
 * condition in Holds. Blur rows also ask IsBlurGroupParameterEnabled, which judges a row within
 * its group from the group's Type and Radius values.
 */
#include "app/window/EnableRules.h"

#include <array>

#include "plugin/ParameterIndex.h"
#include "plugin/RotoChoice.h"

namespace Zintra {

namespace P = Plugin::ParamIndex;

namespace {

// Each value selects one branch in Holds; `arg` is a style or kind value for Style, Kind and
// StyleBlur, and a check box's parameter index for the On conditions.
enum class Condition {
    Always,
    Style,            // style equals `arg`
    Kind,             // painting kind equals `arg`
    Overlays,         // overlays allowed (Roto or Outlines Only)
    OnAndOverlays,    // check box `arg` on, overlays allowed
    OnAndRoto,        // check box `arg` on, style Roto
    TintOnAndRoto,    // the same, and a colour picture
    ReuseCrackle,     // Marker on, style Roto, kind Crackle
    MarkerTone,       // Marker on and overlays allowed, unless Reuse Crackle applies and is on
    MainBlur,         // blur group rule, main blur in use
    OutlineBlur,      // blur group rule, "Use Outline Blur" on, overlays allowed
    StyleBlur,        // blur group rule, style equals `arg`
};

// An inclusive index range [first, last] sharing one condition; `arg` stays 0 where the condition
// ignores it. Blur rows rely on `first` being their group's Type row, since GroupRule walks from
// it.
struct RuleRow {
    std::uint64_t first, last;
    Condition condition;
    std::int64_t arg = 0;
};

using C = Condition;

// Every effect parameter, in index order, exactly once.
constexpr std::array kRules{
    RuleRow{P::Blur, P::Blur + 6, C::MainBlur},
    RuleRow{P::Lighter, P::LighterType, C::Style, Plugin::StyleRoto},
    RuleRow{P::Roto, P::Roto, C::Always},
    RuleRow{P::Flatness, P::RotoQuality, C::Kind, Plugin::KindFlatShaded},
    RuleRow{P::Roto2Strength, P::TemporalFix, C::Kind, Plugin::KindFlatDetailed},
    RuleRow{P::Halftone, P::Halftone, C::Style, Plugin::StyleRoto},
    RuleRow{P::DotSize, P::DotQuality, C::OnAndRoto, P::Halftone},
    RuleRow{P::UseOutlineBlur, P::OutlineColor, C::Overlays},
    RuleRow{P::OutlineBlur, P::OutlineBlur + 6, C::OutlineBlur},
    RuleRow{P::Soft, P::Soft, C::Overlays},
    RuleRow{P::SoftStrength, P::SoftOutlineQuality, C::OnAndOverlays, P::Soft},
    RuleRow{P::Comic, P::Comic, C::Overlays},
    RuleRow{P::ComicSensitivity, P::ComicOutlineQuality, C::OnAndOverlays, P::Comic},
    RuleRow{P::Marker, P::Marker, C::Overlays},
    RuleRow{P::ReuseCrackle, P::ReuseCrackle, C::ReuseCrackle},
    RuleRow{P::MarkerFlatness, P::MarkerCrackSize, C::MarkerTone},
    RuleRow{P::MarkerThickness, P::MarkerTransparency, C::OnAndOverlays, P::Marker},
    RuleRow{P::Shadow, P::Shadow, C::Overlays},
    RuleRow{P::ShadowThreshold, P::ShadowAntialias, C::OnAndOverlays, P::Shadow},
    RuleRow{P::ShadowTintForeground, P::ShadowTintForeground, C::TintOnAndRoto, P::Shadow},
    RuleRow{P::ShadowTransparency, P::ShadowTransparency, C::OnAndOverlays, P::Shadow},
    RuleRow{P::Woodcut, P::Woodcut, C::Overlays},
    RuleRow{P::WoodcutThreshold, P::WoodcutAntialias, C::OnAndOverlays, P::Woodcut},
    RuleRow{P::WoodcutTintForeground, P::WoodcutTintForeground, C::TintOnAndRoto, P::Woodcut},
    RuleRow{P::WoodcutTransparency, P::WoodcutOutlineQuality, C::OnAndOverlays, P::Woodcut},
    RuleRow{P::Scratchboard, P::Scratchboard, C::Overlays},
    RuleRow{P::ScratchboardThreshold, P::ScratchboardAntialias, C::OnAndOverlays, P::Scratchboard},
    RuleRow{P::ScratchboardTintForeground, P::ScratchboardTintForeground, C::TintOnAndRoto, P::Scratchboard},
    RuleRow{P::ScratchboardTransparency, P::ScratchboardTransparency, C::OnAndOverlays, P::Scratchboard},
    RuleRow{P::Conte, P::Conte, C::Overlays},
    RuleRow{P::ConteLightColor, P::ConteOutlineQuality, C::OnAndOverlays, P::Conte},
    RuleRow{P::Stipple, P::Stipple, C::Overlays},
    RuleRow{P::StippleDensity, P::StippleTransparency, C::OnAndOverlays, P::Stipple},
    RuleRow{P::Duotone, P::Duotone, C::Style, Plugin::StyleRoto},
    RuleRow{P::DuotoneLightestColor, P::DuotoneDarkestColor, C::OnAndRoto, P::Duotone},
    RuleRow{P::AirbrushBrushSize, P::AirbrushStrength, C::Kind, Plugin::KindAirbrush},
    RuleRow{P::BristlePresharpen, P::BristleQuality, C::Kind, Plugin::KindBristle},
    RuleRow{P::CrackleFlatness, P::CrackleStrength, C::Kind, Plugin::KindCrackle},
    RuleRow{P::DropletBrushSize, P::DropletStrength, C::Kind, Plugin::KindDroplet},
    RuleRow{P::GouachePreblur, P::GouacheQuality, C::Kind, Plugin::KindGouache},
    RuleRow{P::PosterPaint1, P::PosterPaintContrast, C::Kind, Plugin::KindPosterPaint},
    RuleRow{P::EdgeColor, P::Invert, C::Style, Plugin::StyleBlacklightEdges},
    RuleRow{P::EdgesBlur, P::EdgesBlur + 6, C::StyleBlur, Plugin::StyleBlacklightEdges},
    RuleRow{P::ColorFlow, P::ColorFlow, C::Style, Plugin::StyleBlacklightEdges},
    RuleRow{P::GothType, P::Antialias, C::Style, Plugin::StyleGoth},
    RuleRow{P::GothBlur, P::GothBlur + 6, C::StyleBlur, Plugin::StyleGoth},
    RuleRow{P::Offset, P::Offset, C::Style, Plugin::StyleHeatVision},
    RuleRow{P::HeatVisionBlur, P::HeatVisionBlur + 6, C::StyleBlur, Plugin::StyleHeatVision},
    RuleRow{P::OutlinesOnly, P::OutlinesOnly, C::Overlays},
    RuleRow{P::OutlinesBackgroundColor, P::OutlinesBackgroundColor, C::Style, Plugin::StyleOutlinesOnly},
};

constexpr bool CoversEveryEffectParameterOnce()
{
    std::uint64_t next = 0;
    for (const RuleRow& row : kRules) {
        if (row.first != next || row.last < row.first)
            return false;
        next = row.last + 1;
    }
    return next == P::EffectParameterCount;
}
// Breaks the build on any gap, overlap, reordering or missing tail, so the linear search in
// IsParameterEnabled meets exactly one row per effect index.
static_assert(CoversEveryEffectParameterOnce());

// Style and kind as the settings reader derives them, and the flags that
// follow from them.
struct Situation {
    Plugin::EffectStyle style;
    Plugin::RotoKind kind;
    bool overlays;
    bool mainBlurInUse;
};

Situation ReadSituation(const ParameterValueReader& values)
{
    const Plugin::RotoChoiceMeaning meaning = Plugin::MeaningOfRotoChoice(values.GetInt(P::Roto));
    Situation s{meaning.style, meaning.kind, false, false};
    // Outlines Only counts only when the Roto choice already means Roto style; under any other
    // style the check box is ignored.
    if (s.style == Plugin::StyleRoto && values.GetBool(P::OutlinesOnly))
        s.style = Plugin::StyleOutlinesOnly;
    s.overlays = s.style == Plugin::StyleRoto || s.style == Plugin::StyleOutlinesOnly;
    // With Outlines Only, the main blur serves only while "Use Outline Blur" is off; under Roto it
    // is always in use.
    s.mainBlurInUse = s.style == Plugin::StyleRoto ||
                      (s.style == Plugin::StyleOutlinesOnly && !values.GetBool(P::UseOutlineBlur));
    return s;
}

// Walks from a local copy, so the advance of the walk position is discarded. Only a result of 1
// counts; 0 and -1 both make the rule fail.
bool GroupRule(const ParameterValueReader& values, std::uint64_t first, std::uint64_t index)
{
    std::uint64_t walk = first;
    return IsBlurGroupParameterEnabled(values, walk, index) == 1;
}

bool Holds(const ParameterValueReader& values, const Situation& s, const RuleRow& row, std::uint64_t index)
{
    // Casts `arg`, which holds a parameter index for the check-box conditions.
    const auto on = [&](std::int64_t checkBox) { return values.GetBool(static_cast<std::uint64_t>(checkBox)); };
    const bool roto = s.style == Plugin::StyleRoto;
    switch (row.condition) {
    case C::Always: return true;
    case C::Style: return s.style == row.arg;
    case C::Kind: return s.kind == row.arg;
    case C::Overlays: return s.overlays;
    case C::OnAndOverlays: return on(row.arg) && s.overlays;
    case C::OnAndRoto: return on(row.arg) && roto;
    // IsColor returns true unless the reader overrides it.
    case C::TintOnAndRoto: return on(row.arg) && roto && values.IsColor();
    case C::ReuseCrackle: return on(P::Marker) && roto && s.kind == Plugin::KindCrackle;
    case C::MarkerTone: {
        // E.g. Marker on, style Roto, kind Crackle and Reuse Crackle on gives reuses true, so the
        // tone rows are off; with Reuse Crackle off they follow Marker and overlays.
        const bool reuses = on(P::Marker) && roto && s.kind == Plugin::KindCrackle && on(P::ReuseCrackle);
        return on(P::Marker) && s.overlays && !reuses;
    }
    case C::MainBlur: return GroupRule(values, row.first, index) && s.mainBlurInUse;
    case C::OutlineBlur: return GroupRule(values, row.first, index) && on(P::UseOutlineBlur) && s.overlays;
    case C::StyleBlur: return GroupRule(values, row.first, index) && s.style == row.arg;
    }
    // Reached only for a condition value outside the enumerators.
    return false;
}

}  // namespace

// walkPosition is advanced before any check, so repeated calls step through consecutive groups.
// Radius applies for Gaussian or Box; Thresh and Quality also need a radius above 0; every other
// row in the group applies only for Supersmart. E.g. type Box with radius 0: Type 1, Radius 1,
// Thresh 0.
int IsBlurGroupParameterEnabled(const ParameterValueReader& values, std::uint64_t& walkPosition,
                                std::uint64_t index)
{
    const std::uint64_t g = walkPosition;
    walkPosition += P::GroupSize;
    if (index < g)
        return 1;
    if (index >= g + P::GroupSize)
        return -1;
    // Read only after the range checks, so an index outside the group reads no value.
    const std::int32_t type = values.GetInt(g + P::GroupType);
    const bool radiusType = type == Plugin::BlurGaussian || type == Plugin::BlurBox;
    switch (index - g) {
    case P::GroupType: return 1;
    case P::GroupRadius: return radiusType ? 1 : 0;
    case P::GroupThresh:
    case P::GroupQuality: return radiusType && values.GetInt(g + P::GroupRadius) > 0 ? 1 : 0;
    default: return type == Plugin::BlurSupersmart ? 1 : 0;
    }
}

int IsParameterEnabled(const ParameterValueReader& values, std::uint64_t index)
{
    // Out-of-range indices return before any value is read.
    if (index >= P::EffectParameterCount)
        return -1;
    // Recomputed on every call, so the answer follows the reader's current values.
    const Situation s = ReadSituation(values);
    for (const RuleRow& row : kRules)
        if (index >= row.first && index <= row.last)
            return Holds(values, s, row, index) ? 1 : 0;
    // Not reached for indices below EffectParameterCount, because the static_assert guarantees a
    // covering row.
    return -1;
}

}  // namespace Zintra
