/*
 * Drives IsParameterEnabled through a reader backed by a map, so each case sets only the values it
 * needs and everything else reads 0. Each case lists inclusive index ranges with the result every
 * index in the range must give: 1 for enabled, 0 for disabled, and -1 where the case names say
 * there is no rule. Two more tests cover the reader's colour flag for a tint row and the
 * blur-group walk, which moves its cursor by a whole group of seven whatever index is asked about.
 */
#include "app/window/EnableRules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugin/ParameterIndex.h"

namespace {

namespace P = Plugin::ParamIndex;
using Zintra::IsParameterEnabled;

// Values by index; anything not set reads 0 (so "Roto" reads "Flat Shaded").
class MapReader : public Zintra::ParameterValueReader {
public:
    // Holds ints by index; the bool reads below go through the same map.
    std::map<std::uint64_t, std::int32_t> values;
    // True unless a test clears it; the grey test shows a tint row turning off when it is false.
    bool color = true;
    std::int32_t GetInt(std::uint64_t i) const override
    {
        const auto it = values.find(i);
        return it == values.end() ? 0 : it->second;
    }
    // Any non-zero int reads as true.
    bool GetBool(std::uint64_t i) const override { return GetInt(i) != 0; }
    bool IsColor() const override { return color; }
};

// Every index from first to last, both included, must give result.
struct Expect {
    std::uint64_t first, last;
    int result;
};

struct RuleCase {
    std::string name;
    std::map<std::uint64_t, std::int32_t> values;
    std::vector<Expect> expect;
};

// Positions in the blur type choice, set as the value of a group's first row.
constexpr std::int32_t Gaussian = 0, Box = 1, Supersmart = 2, NoBlur = 3;

// The blur cases show the group rule: a Gaussian or Box type enables the type, radius, threshold
// and quality rows and leaves the last three off; Supersmart enables the type and the last three;
// None leaves only the type; and a Gaussian radius of 0 also turns off threshold and quality.
const std::vector<RuleCase> kCases{
    {"GothEnablesOnlyItsBlockAndItsBlurGroup",
     {{P::Roto, P::RotoGoth}, {P::GothBlur, Box}, {P::GothBlur + 1, 4}, {P::Soft, 1}, {P::Halftone, 1}},
     {{0, 8, 0}, {9, 9, 1}, {10, 127, 0}, {128, 134, 1},
      {135, 138, 1}, {139, 141, 0}, {142, 151, 0}, {152, 152, -1}}},
    {"OutlinesOnlyKeepsOverlaysAndTheKindButNotTheRotoExtras",
     {{P::Roto, P::RotoFlatShaded}, {P::OutlinesOnly, 1}, {P::Blur, Gaussian}, {P::Blur + 1, 3},
      {P::Halftone, 1}, {P::Duotone, 1}, {P::Shadow, 1}},
     {{P::Lighter, P::LighterType, 0}, {P::Halftone, P::DotQuality, 0}, {P::Duotone, P::DuotoneDarkestColor, 0},
      {P::Flatness, P::RotoQuality, 1}, {P::OutlinesBackgroundColor, P::OutlinesBackgroundColor, 1},
      {P::Shadow, P::ShadowAntialias, 1}, {P::ShadowTintForeground, P::ShadowTintForeground, 0},
      {P::ShadowTransparency, P::ShadowTransparency, 1}, {P::Blur, P::Blur + 3, 1}, {P::Blur + 4, P::Blur + 6, 0},
      {P::UseOutlineBlur, P::OutlineColor, 1}, {P::OutlinesOnly, P::OutlinesOnly, 1}}},
    {"OutlinesOnlyWithTheOutlineBlurDropsTheMainBlur",
     {{P::OutlinesOnly, 1}, {P::UseOutlineBlur, 1}, {P::OutlineBlur, Box}, {P::OutlineBlur + 1, 2}},
     {{P::Blur, P::Blur + 6, 0}, {P::OutlineBlur, P::OutlineBlur + 3, 1}, {P::OutlineBlur + 4, P::OutlineBlur + 6, 0}}},
    {"GaussianWithRadiusZeroLeavesTypeAndRadius",
     {{P::Blur, Gaussian}, {P::Blur + 1, 0}},
     {{P::Blur, P::Blur + 1, 1}, {P::Blur + 2, P::Blur + 6, 0}}},
    {"SupersmartEnablesItsThreeRowsOnly",
     {{P::Blur, Supersmart}, {P::Blur + 1, 5}},
     {{P::Blur, P::Blur, 1}, {P::Blur + 1, P::Blur + 3, 0}, {P::Blur + 4, P::Blur + 6, 1}}},
    {"NoBlurLeavesOnlyTheType",
     {{P::Blur, NoBlur}, {P::Blur + 1, 5}},
     {{P::Blur, P::Blur, 1}, {P::Blur + 1, P::Blur + 6, 0}}},
    {"OutlineBlurNeedsItsCheckBox",
     {{P::OutlineBlur, Box}, {P::OutlineBlur + 1, 3}},
     {{P::OutlineBlur, P::OutlineBlur + 6, 0}, {P::UseOutlineBlur, P::UseOutlineBlur, 1}}},
    {"ReuseCrackleOnWithCrackleTakesTheMarkerToneRows",
     {{P::Roto, P::RotoCrackle}, {P::Marker, 1}, {P::ReuseCrackle, 1}},
     {{P::ReuseCrackle, P::ReuseCrackle, 1}, {P::MarkerFlatness, P::MarkerCrackSize, 0},
      {P::MarkerThickness, P::MarkerTransparency, 1}, {P::CrackleFlatness, P::CrackleStrength, 1}}},
    {"ReuseCrackleOffWithCrackleLeavesTheMarkerToneRows",
     {{P::Roto, P::RotoCrackle}, {P::Marker, 1}, {P::ReuseCrackle, 0}},
     {{P::ReuseCrackle, P::ReuseCrackle, 1}, {P::MarkerFlatness, P::MarkerCrackSize, 1}}},
    {"ReuseCrackleDoesNotApplyToAnotherKind",
     {{P::Roto, P::RotoGouache}, {P::Marker, 1}, {P::ReuseCrackle, 1}},
     {{P::ReuseCrackle, P::ReuseCrackle, 0}, {P::MarkerFlatness, P::MarkerTransparency, 1},
      {P::GouachePreblur, P::GouacheQuality, 1}, {P::CrackleFlatness, P::CrackleStrength, 0}}},
    {"MarkerOffDisablesItsRowsButNotItsCheckBox",
     {{P::Roto, P::RotoCrackle}, {P::Marker, 0}, {P::ReuseCrackle, 1}},
     {{P::Marker, P::Marker, 1}, {P::ReuseCrackle, P::MarkerTransparency, 0}}},
    {"OverlayCheckBoxesGateTheirRows",
     {{P::Comic, 1}, {P::Woodcut, 1}, {P::Scratchboard, 1}, {P::Conte, 1}, {P::Stipple, 1}},
     {{P::Soft, P::Soft, 1}, {P::SoftStrength, P::SoftOutlineQuality, 0},
      {P::ComicSensitivity, P::ComicOutlineQuality, 1}, {P::Shadow, P::Shadow, 1},
      {P::ShadowThreshold, P::ShadowTransparency, 0}, {P::WoodcutThreshold, P::WoodcutOutlineQuality, 1},
      {P::ScratchboardThreshold, P::ScratchboardTransparency, 1}, {P::ConteLightColor, P::ConteOutlineQuality, 1},
      {P::StippleDensity, P::StippleTransparency, 1}, {P::DotSize, P::DotQuality, 0}}},
    {"EachKindEnablesItsOwnRows",
     {{P::Roto, P::RotoPosterPaint}},
     {{P::PosterPaint1, P::PosterPaintContrast, 1}, {P::Flatness, P::TemporalFix, 0},
      {P::AirbrushBrushSize, P::GouacheQuality, 0}, {P::Lighter, P::Lighter, 1}}},
    {"NoRotoPaintsNoKind",
     {{P::Roto, P::RotoNoRoto}},
     {{P::Flatness, P::TemporalFix, 0}, {P::AirbrushBrushSize, P::PosterPaintContrast, 0},
      {P::Halftone, P::Halftone, 1}, {P::Soft, P::Soft, 1}}},
    {"AChoiceOutsideTheLabelsIsNoRoto",
     {{P::Roto, 40}},
     {{P::Flatness, P::TemporalFix, 0}, {P::AirbrushBrushSize, P::PosterPaintContrast, 0},
      {P::EdgeColor, P::OutlinesOnly - 1, 0},
      {P::Blur, P::Blur, 1}, {P::Lighter, P::Lighter, 1}}},
    {"BlacklightEdgesUsesItsBlockAndItsBlurGroup",
     {{P::Roto, P::RotoBlacklightEdges}, {P::EdgesBlur, Supersmart}, {P::OutlinesOnly, 1}},
     {{P::EdgeColor, P::Invert, 1}, {P::EdgesBlur, P::EdgesBlur, 1}, {P::EdgesBlur + 1, P::EdgesBlur + 3, 0},
      {P::EdgesBlur + 4, P::EdgesBlur + 6, 1}, {P::ColorFlow, P::ColorFlow, 1}, {P::Blur, P::Blur + 6, 0},
      {P::OutlinesOnly, P::OutlinesOnly, 0}, {P::OutlinesBackgroundColor, P::OutlinesBackgroundColor, 0}}},
    {"HeatVisionUsesItsOffsetAndItsBlurGroup",
     {{P::Roto, P::RotoHeatVision}, {P::HeatVisionBlur, Gaussian}, {P::HeatVisionBlur + 1, 1}},
     {{P::Offset, P::Offset, 1}, {P::HeatVisionBlur, P::HeatVisionBlur + 3, 1},
      {P::HeatVisionBlur + 4, P::HeatVisionBlur + 6, 0}, {P::GothBlur, P::GothBlur + 6, 0},
      {P::GothType, P::Antialias, 0}}},
    {"TintForegroundNeedsStyleRotoAndTheCheckBox",
     {{P::Shadow, 1}, {P::Woodcut, 1}, {P::Scratchboard, 0}},
     {{P::ShadowTintForeground, P::ShadowTintForeground, 1}, {P::WoodcutTintForeground, P::WoodcutTintForeground, 1},
      {P::ScratchboardTintForeground, P::ScratchboardTintForeground, 0}}},
    {"BlendWithOriginalAndBeyondHaveNoRule",
     {{P::Roto, P::RotoGoth}},
     {{152, 152, -1}, {153, 153, -1}, {100000, 100000, -1}}},
};

// Each case gets a new reader, so values from one case never carry into the next.
TEST(EnableRules, TableOfSettings)
{
    for (const RuleCase& c : kCases) {
        MapReader reader;
        reader.values = c.values;
        // Ranges are inclusive, so an entry such as {152, 152, -1} checks the single index 152.
        for (const Expect& e : c.expect)
            for (std::uint64_t i = e.first; i <= e.last; ++i)
                EXPECT_EQ(IsParameterEnabled(reader, i), e.result) << c.name << ", parameter " << i;
    }
}

// With the colour flag off, the Shadow tint row is disabled even with Shadow on, while a Shadow
// row without tint keeps its usual result.
TEST(EnableRules, TintForegroundNeedsAColourPicture)
{
    MapReader grey;
    grey.color = false;
    grey.values = {{P::Shadow, 1}};
    EXPECT_EQ(IsParameterEnabled(grey, P::ShadowTintForeground), 0);
    EXPECT_EQ(IsParameterEnabled(grey, P::ShadowThreshold), 1);
}

// The cursor is passed by reference and starts at the outline group, and whatever index is asked
// about, inside that group or not, the call must leave it at OutlineBlur + 7. With Box and radius
// 2, offsets 0 to 3 give 1 and offsets 4 to 6 give 0, while OutlineBlur + 7 and 152 give -1.
TEST(EnableRules, BlurGroupWalkAdvancesBySevenWhereverTheIndexFalls)
{
    MapReader reader;
    reader.values = {{P::OutlineBlur, Box}, {P::OutlineBlur + 1, 2}};
    const struct {
        std::uint64_t index;
        int result;
    } cases[] = {{P::Blur, 1}, {P::OutlineBlur - 1, 1}, {P::OutlineBlur, 1}, {P::OutlineBlur + 3, 1},
                 {P::OutlineBlur + 4, 0}, {P::OutlineBlur + 6, 0}, {P::OutlineBlur + 7, -1}, {152, -1}};
    for (const auto& c : cases) {
        // Reset for every case because each call moves it.
        std::uint64_t walk = P::OutlineBlur;
        EXPECT_EQ(Zintra::IsBlurGroupParameterEnabled(reader, walk, c.index), c.result) << c.index;
        EXPECT_EQ(walk, P::OutlineBlur + 7) << c.index;
    }
}

}  // namespace
