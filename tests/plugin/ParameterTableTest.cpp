// Invariants of the effect's parameter table and the definer's entry rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "EffectParameters.h"
#include "plugin/FourCharCode.h"
#include "plugin/ParameterIndex.h"
#include "plugin/PluginErrors.h"

namespace {

using Plugin::FourCharCode;
using QV::Host::Param::ParameterEntry;
using QV::Host::Param::ParamFlag;
using QV::Host::Param::ParamKind;
namespace P = Plugin::ParamIndex;

// Unpacks a four-character key with its most significant byte first, giving the key's text for
// messages and for the two-character family prefix.
std::string KeyText(std::uint32_t key)
{
    return {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

// Each test builds a fresh EffectParameters, and E reads entry i of its set.
class ParameterTable : public ::testing::Test {
protected:
    const ParameterEntry& E(std::uint64_t i) const { return params.set.Entry(i); }
    ZintraTest::EffectParameters params;
};

// The table must hold exactly EffectParameterCount entries, no key may repeat (set::insert reports
// a duplicate by returning false), and each key must start with ZI or Zi unless it is one of the
// eight listed outside the family.
TEST_F(ParameterTable, HoldsTheEffectEntriesWithDistinctKeysInTheirFamilies)
{
    ASSERT_EQ(params.set.Count(), P::EffectParameterCount);
    const std::set<std::string> outsideFamily = {"Rds ", "Thsh", "Ang1", "Ang2", "Ang3", "AntA", "Ofst", "BckC"};
    std::set<std::uint32_t> keys;
    for (std::uint64_t i = 0; i < params.set.Count(); ++i) {
        const std::string key = KeyText(E(i).id);
        EXPECT_TRUE(keys.insert(E(i).id).second) << "repeated key " << key << " at " << i;
        // The family is the key's first two characters, so ZI and Zi are told apart by case.
        const std::string family = key.substr(0, 2);
        EXPECT_TRUE(family == "ZI" || family == "Zi" || outsideFamily.count(key)) << key << " at " << i;
    }
}

// Names are grouped by every index where they occur; comparing the whole map fails on any new
// repeat and on either pair moving, such as Level at 15 and 132.
TEST_F(ParameterTable, OnlyLevelAndBackgroundColorOccurTwice)
{
    std::map<std::string, std::vector<std::uint64_t>> byName;
    for (std::uint64_t i = 0; i < params.set.Count(); ++i)
        byName[E(i).name].push_back(i);
    std::map<std::string, std::vector<std::uint64_t>> repeated;
    for (const auto& [name, at] : byName)
        if (at.size() > 1)
            repeated[name] = at;
    const std::map<std::string, std::vector<std::uint64_t>> expected = {
        {"Level", {15, 132}}, {"Background Color", {117, 151}}};
    EXPECT_EQ(repeated, expected);
}

// Each of the five blur groups fills seven consecutive entries starting at its index, with fixed
// name suffixes and kinds; type, radius and thresh defaults differ per group, the other four
// defaults are shared.
TEST_F(ParameterTable, BlurGroupsAreSevenConsecutiveEntries)
{
    struct Group {
        std::uint64_t first;
        const char* name;
        const char* typeKey;
        const char* radiusKey;
        int type, radius, thresh;
    };
    const Group groups[] = {{P::Blur, "Blur", "ZIUt", "Rds ", 1, 3, 15},
                            {P::OutlineBlur, "Outline Blur", "ZINt", "ZINr", 1, 3, 15},
                            {P::EdgesBlur, "Edges Blur", "ZILt", "ZILr", 1, 4, 20},
                            {P::GothBlur, "Goth Blur", "ZIOt", "ZIOr", 0, 2, 18},
                            {P::HeatVisionBlur, "Heat Vision Blur", "ZIHt", "ZIHr", 1, 3, 15}};
    // Suffix k and kind k describe the entry at offset k, so both arrays must stay in the same
    // order.
    const char* suffixes[] = {" Type", " Radius", " Thresh", " Quality", " Blurring", " Test Radius", " Blur Radius"};
    const ParamKind kinds[] = {ParamKind::Choice, ParamKind::Int,    ParamKind::Int, ParamKind::Choice,
                               ParamKind::Double, ParamKind::Int, ParamKind::Int};
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(E(g.first + k).name, std::string(g.name) + suffixes[k]);
            EXPECT_EQ(E(g.first + k).kind, kinds[k]);
        }
        const ParameterEntry& type = E(g.first);
        EXPECT_EQ(type.id, FourCharCode(g.typeKey));
        // All five type entries share one choice type and the four labels, so a type value means
        // the same blur in every group.
        EXPECT_EQ(type.choiceType, std::int32_t(FourCharCode("ZITb")));
        EXPECT_EQ(type.choiceLabels, (std::vector<std::string>{"Gaussian", "Box", "Supersmart", "None"}));
        EXPECT_EQ(type.value.x.AsInt(), g.type);
        EXPECT_EQ(E(g.first + 1).id, FourCharCode(g.radiusKey));
        EXPECT_EQ(E(g.first + 1).value.x.AsInt(), g.radius);
        EXPECT_EQ(E(g.first + 2).value.x.AsInt(), g.thresh);
        // The quality entries share their own choice type and all default to 1.
        EXPECT_EQ(E(g.first + 3).choiceType, std::int32_t(FourCharCode("ZITq")));
        EXPECT_EQ(E(g.first + 3).value.x.AsInt(), 1);
        EXPECT_EQ(E(g.first + 4).value.x.AsDouble(), 25.0);
        EXPECT_EQ(E(g.first + 5).value.x.AsInt(), 5);
        EXPECT_EQ(E(g.first + 5).hardMax.x.AsInt(), 100);
        EXPECT_EQ(E(g.first + 6).value.x.AsInt(), 10);
        EXPECT_EQ(E(g.first + 6).sliderMax.x.AsInt(), 30);
    }
    // The main Blur group keeps the out-of-family keys Rds  and Thsh for its radius and thresh,
    // two of the eight exceptions allowed above.
    EXPECT_EQ(E(P::Blur + 2).id, FourCharCode("Thsh"));
}

// Every entry must start at its default, carry a choice type exactly when it is a Choice, and meet
// the range rules of its kind.
TEST_F(ParameterTable, EveryEntryStartsAtItsDefaultWithinItsRanges)
{
    for (std::uint64_t i = 0; i < params.set.Count(); ++i) {
        const ParameterEntry& e = E(i);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.value, e.defaultValue);
        EXPECT_EQ(e.choiceType != 0, e.kind == ParamKind::Choice);
        switch (e.kind) {
        case ParamKind::Double: {
            // For a Double, the flags must be exactly NotScaled or 0, and a NotScaled entry must
            // have both slider and hard ranges of 0 to 100.
            const bool percent = e.HasFlag(ParamFlag::NotScaled);
            EXPECT_EQ(e.flags, percent ? ParamFlag::NotScaled : 0u);
            if (percent) {
                EXPECT_EQ(e.sliderMin.x.AsDouble(), 0.0);
                EXPECT_EQ(e.sliderMax.x.AsDouble(), 100.0);
                EXPECT_EQ(e.hardMin.x.AsDouble(), 0.0);
                EXPECT_EQ(e.hardMax.x.AsDouble(), 100.0);
            }
            EXPECT_LE(e.hardMin.x.AsDouble(), e.value.x.AsDouble());
            EXPECT_GE(e.hardMax.x.AsDouble(), e.value.x.AsDouble());
            break;
        }
        // For an Int, the hard range must contain both the default and the slider range.
        case ParamKind::Int:
            EXPECT_LE(e.hardMin.x.AsInt(), e.value.x.AsInt());
            EXPECT_GE(e.hardMax.x.AsInt(), e.value.x.AsInt());
            EXPECT_LE(e.hardMin.x.AsInt(), e.sliderMin.x.AsInt());
            EXPECT_GE(e.hardMax.x.AsInt(), e.sliderMax.x.AsInt());
            break;
        // For a Choice, the default must be a valid label index, and both maxima equal the label
        // count rather than the last index, e.g. 12 for Roto's 12 labels; every code must be
        // nonzero.
        case ParamKind::Choice: {
            const auto count = static_cast<std::int32_t>(e.choiceLabels.size());
            EXPECT_GE(e.value.x.AsInt(), 0);
            EXPECT_LT(e.value.x.AsInt(), count);
            EXPECT_EQ(e.hardMax.x.AsInt(), count);
            EXPECT_EQ(e.sliderMax.x.AsInt(), count);
            ASSERT_EQ(e.choiceCodes.size(), e.choiceLabels.size());
            for (std::int32_t code : e.choiceCodes)
                EXPECT_NE(code, 0);
            // Entries of the quality choice type must carry exactly two codes, so they have
            // exactly two labels.
            if (e.choiceType == std::int32_t(FourCharCode("ZITq"))) {
                EXPECT_EQ(e.choiceCodes, (std::vector<std::int32_t>{std::int32_t(FourCharCode("ZIfa")),
                                                                     std::int32_t(FourCharCode("ZIhi"))}));
            }
            break;
        }
        case ParamKind::Bool:
            EXPECT_EQ(e.hardMax.x.AsBool(), true);
            break;
        // For a Color, all four bounds equal the default, so colours carry no range.
        case ParamKind::Color:
            for (const auto* r : {&e.sliderMin, &e.sliderMax, &e.hardMin, &e.hardMax})
                EXPECT_EQ(*r, e.defaultValue);
            break;
        default:
            ADD_FAILURE() << "unexpected kind";
        }
    }
}

// The reader addresses entries by these indices; each must hold the entry it
// means.
TEST_F(ParameterTable, IndicesTheReaderUsesCarryTheirNames)
{
    // Each pair ties an index to the name its entry must carry; Goth's type is named just Type,
    // and two pairs share the name Background Color.
    const std::pair<std::uint64_t, const char*> named[] = {
        {P::Lighter, "Lighter"}, {P::LighterType, "Lighter Type"}, {P::Roto, "Roto"}, {P::Flatness, "Flatness"},
        {P::Simplicity, "Simplicity"}, {P::Roto1Strength, "Roto1 Strength"}, {P::RotoQuality, "Roto Quality"},
        {P::Roto2Strength, "Roto2 Strength"}, {P::Level, "Level"}, {P::TemporalFix, "Temporal Fix"},
        {P::Halftone, "Halftone"}, {P::DotSize, "Dot Size"}, {P::RedAngle, "Red Angle"},
        {P::GreenAngle, "Green Angle"}, {P::BlueAngle, "Blue Angle"},
        {P::HalftoneTransparency, "Halftone Transparency"}, {P::DotQuality, "Dot Quality"},
        {P::UseOutlineBlur, "Use Outline Blur"}, {P::OutlineColor, "Outline Color"}, {P::Soft, "Soft"},
        {P::SoftStrength, "Soft Strength"}, {P::SoftThickness, "Soft Thickness"},
        {P::SoftTransparency, "Soft Transparency"}, {P::SoftOutlineQuality, "Soft Outline Quality"},
        {P::Comic, "Comic"}, {P::ComicSensitivity, "Comic Sensitivity"}, {P::ComicStrength, "Comic Strength"},
        {P::ComicThickness, "Comic Thickness"}, {P::ComicAntialias, "Comic Antialias"},
        {P::ComicTransparency, "Comic Transparency"}, {P::ComicOutlineQuality, "Comic Outline Quality"},
        {P::Marker, "Marker"}, {P::ReuseCrackle, "Reuse Crackle"}, {P::MarkerFlatness, "Marker Flatness"},
        {P::MarkerSimplicity, "Marker Simplicity"}, {P::MarkerCrackSize, "Marker Crack Size"},
        {P::MarkerThickness, "Marker Thickness"}, {P::MarkerMinimumDifference, "Marker Minimum Difference"},
        {P::MarkerAntialias, "Marker Antialias"}, {P::MarkerTransparency, "Marker Transparency"},
        {P::Shadow, "Shadow"}, {P::ShadowThreshold, "Shadow Threshold"}, {P::ShadowAntialias, "Shadow Antialias"},
        {P::ShadowTintForeground, "Shadow Tint Foreground"}, {P::ShadowTransparency, "Shadow Transparency"},
        {P::Woodcut, "Woodcut"}, {P::WoodcutThreshold, "Woodcut Threshold"},
        {P::WoodcutSensitivity, "Woodcut Sensitivity"}, {P::WoodcutStrength, "Woodcut Strength"},
        {P::WoodcutThickness, "Woodcut Thickness"}, {P::WoodcutAntialias, "Woodcut Antialias"},
        {P::WoodcutTintForeground, "Woodcut Tint Foreground"}, {P::WoodcutTransparency, "Woodcut Transparency"},
        {P::WoodcutOutlineQuality, "Woodcut Outline Quality"}, {P::Scratchboard, "Scratchboard"},
        {P::ScratchboardThreshold, "Scratchboard Threshold"}, {P::ScratchboardStyle, "Scratchboard Style"},
        {P::ScratchboardDetail, "Scratchboard Detail"}, {P::ScratchboardFocus, "Scratchboard Focus"},
        {P::ScratchboardAntialias, "Scratchboard Antialias"},
        {P::ScratchboardTintForeground, "Scratchboard Tint Foreground"},
        {P::ScratchboardTransparency, "Scratchboard Transparency"}, {P::Conte, "Conte"},
        {P::ConteLightColor, "Conte Light Color"}, {P::ConteLightStrength, "Conte Light Strength"},
        {P::ConteLightThickness, "Conte Light Thickness"}, {P::ConteDarkStrength, "Conte Dark Strength"},
        {P::ConteDarkThickness, "Conte Dark Thickness"}, {P::ConteTransparency, "Conte Transparency"},
        {P::ConteOutlineQuality, "Conte Outline Quality"}, {P::Stipple, "Stipple"},
        {P::StippleDensity, "Stipple Density"}, {P::StippleThresh, "Stipple Thresh"},
        {P::StippleDotSize, "Stipple Dot Size"}, {P::StippleTransparency, "Stipple Transparency"},
        {P::Duotone, "Duotone"}, {P::DuotoneLightestColor, "Duotone Lightest Color"},
        {P::DuotoneDarkestColor, "Duotone Darkest Color"}, {P::AirbrushBrushSize, "Airbrush Brush Size"},
        {P::AirbrushLightMix, "Airbrush Light Mix"}, {P::AirbrushStrength, "Airbrush Strength"},
        {P::BristlePresharpen, "Bristle Presharpen"}, {P::BristleBrushSize, "Bristle Brush Size"},
        {P::BristlePostsharpen, "Bristle Postsharpen"}, {P::BristleQuality, "Bristle Quality"},
        {P::CrackleFlatness, "Crackle Flatness"}, {P::CrackleSimplicity, "Crackle Simplicity"},
        {P::CrackleCrackSize, "Crackle Crack Size"}, {P::CrackleStrength, "Crackle Strength"},
        {P::DropletBrushSize, "Droplet Brush Size"}, {P::DropletStrength, "Droplet Strength"},
        {P::GouachePreblur, "Gouache Preblur"}, {P::GouachePresharpen, "Gouache Presharpen"},
        {P::GouacheBrushSize, "Gouache Brush Size"}, {P::GouachePostsharpen, "Gouache Postsharpen"},
        {P::GouacheQuality, "Gouache Quality"}, {P::PosterPaint1, "Poster Paint1"},
        {P::PosterPaint2, "Poster Paint2"}, {P::PosterPaintBlend, "Poster Paint Blend"},
        {P::PosterPaintForeground, "Poster Paint Foreground"}, {P::PosterPaintRadius, "Poster Paint Radius"},
        {P::PosterPaintContrast, "Poster Paint Contrast"}, {P::EdgeColor, "Edge Color"},
        {P::EdgesBackgroundColor, "Background Color"}, {P::EdgeWidth, "Edge Width"}, {P::Invert, "Invert"},
        {P::ColorFlow, "Color Flow"}, {P::GothType, "Type"}, {P::LightColor, "Light Color"},
        {P::MidColor, "Mid Color"}, {P::DarkColor, "Dark Color"}, {P::GothLevel, "Level"},
        {P::ColorWidth, "Color Width"}, {P::Antialias, "Antialias"}, {P::Offset, "Offset"},
        {P::OutlinesOnly, "Outlines Only"}, {P::OutlinesBackgroundColor, "Background Color"},
        {P::Blur, "Blur Type"}, {P::OutlineBlur, "Outline Blur Type"}, {P::EdgesBlur, "Edges Blur Type"},
        {P::GothBlur, "Goth Blur Type"}, {P::HeatVisionBlur, "Heat Vision Blur Type"}};
    for (const auto& [index, name] : named)
        EXPECT_EQ(E(index).name, name) << "index " << index;
    // The two Background Colors are told apart by key.
    EXPECT_EQ(E(P::EdgesBackgroundColor).id, FourCharCode("ZIbc"));
    EXPECT_EQ(E(P::OutlinesBackgroundColor).id, FourCharCode("BckC"));
}

TEST_F(ParameterTable, RotoChoiceAndPercentDefaults)
{
    const ParameterEntry& roto = E(P::Roto);
    // Roto has 12 labels, so by the choice rule its hard maximum is 12; label 3 and label 11 are
    // checked by name and code 9 by key.
    ASSERT_EQ(roto.choiceLabels.size(), 12u);
    EXPECT_EQ(roto.choiceLabels[3], "Blacklight Edges");
    EXPECT_EQ(roto.choiceLabels[11], "No Roto");
    EXPECT_EQ(roto.choiceCodes[9], std::int32_t(FourCharCode("ZIHV")));
    EXPECT_EQ(roto.value.x.AsInt(), 0);
    EXPECT_EQ(roto.hardMin.x.AsInt(), 0);
    EXPECT_EQ(roto.hardMax.x.AsInt(), 12);

    // Roto2 Strength defaults to 100 and is a percent entry, whose flags must be NotScaled alone.
    EXPECT_EQ(E(P::Roto2Strength).value.x.AsDouble(), 100.0);
    EXPECT_EQ(E(P::Roto2Strength).flags, ParamFlag::NotScaled);
    // Defaults given in single precision keep their widened value.
    EXPECT_EQ(E(P::ComicSensitivity).value.x.AsDouble(), 60.00000238418579);
    EXPECT_EQ(E(P::ComicStrength).value.x.AsDouble(), 60.00000238418579);
    EXPECT_EQ(E(P::AirbrushLightMix).value.x.AsDouble(), 40.00000059604645);
    EXPECT_EQ(E(P::PosterPaintForeground).value.x.AsDouble(), 85.00000238418579);
    // Each exact double is the single-precision value widened, e.g. 0.85 in single precision
    // widens to 0.8500000238418579.
    EXPECT_EQ(E(P::DropletStrength).value.x.AsDouble(), 0.8500000238418579);
    EXPECT_EQ(E(P::EdgeColor).value.z, 0.3499999940395355);
    EXPECT_EQ(E(P::MidColor).value.y, 0.10000000149011612);
    EXPECT_EQ(E(P::MidColor).value.z, 0.15000000596046448);
    // Flatness shows the Int rule allows a slider maximum below the hard maximum, 50 against 100.
    EXPECT_EQ(E(P::Flatness).sliderMax.x.AsInt(), 50);
    EXPECT_EQ(E(P::Flatness).hardMax.x.AsInt(), 100);
}

// The definer appends to the set passed last; of the codes 11, 0, 33, every code from the first
// zero on is stored as 0, and a null code array gives all zeros.
TEST(ParameterDefiner, ChoiceCodesEndAtTheFirstZero)
{
    QV::Host::Param::Parameters set;
    Plugin::ZintraPlugin definer(&set, nullptr, &set);
    const std::int32_t codes[] = {11, 0, 33};
    // The label list ends at the null pointer, so three labels are defined and the hard maximum
    // becomes 3.
    const char* labels[] = {"a", "b", "c", nullptr};
    // AddChoiceV reports success with true; the second call reuses the labels without codes.
    ASSERT_TRUE(definer.AddChoiceV(1, 2, codes, "x", 7, labels));
    ASSERT_TRUE(definer.AddChoiceV(1, 2, nullptr, "y", 0, labels));
    EXPECT_EQ(set.Entry(0).choiceCodes, (std::vector<std::int32_t>{11, 0, 0}));
    EXPECT_EQ(set.Entry(1).choiceCodes, (std::vector<std::int32_t>{0, 0, 0}));
    // The default is stored as given; only readers clamp it.
    EXPECT_EQ(set.Entry(0).value.x.AsInt(), 7);
    EXPECT_EQ(set.Entry(0).hardMax.x.AsInt(), 3);
}

// Constructed with only the set, the plugin has no target: AddChoiceV returns false, every other
// Add method and DefineParameters throw ParameterError, and the set stays empty.
TEST(ParameterDefiner, WithoutATargetAppendsNothingAndSaysWhy)
{
    QV::Host::Param::Parameters set;
    Plugin::ZintraPlugin reader(&set);
    const char* labels[] = {"a", nullptr};
    EXPECT_FALSE(reader.AddChoiceV(1, 2, nullptr, "x", 0, labels));
    EXPECT_THROW(reader.AddChoice(1, 2, nullptr, "x", 0, {"a"}), Plugin::ParameterError);
    EXPECT_THROW(reader.AddInt(1, "x", 0, 0, 1, 0, 1), Plugin::ParameterError);
    EXPECT_THROW(reader.AddDouble(1, "x", 0, 0, 1, 0, 1), Plugin::ParameterError);
    EXPECT_THROW(reader.AddPercent(1, "x", 0.5), Plugin::ParameterError);
    EXPECT_THROW(reader.AddBool(1, "x", true), Plugin::ParameterError);
    EXPECT_THROW(reader.AddColor(1, "x", 0, 0, 0), Plugin::ParameterError);
    EXPECT_THROW(reader.DefineParameters(), Plugin::ParameterError);
    EXPECT_EQ(set.Count(), 0u);
}

}  // namespace
