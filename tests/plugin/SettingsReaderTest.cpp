// The reader's decisions, scaling and blur limits, its choice clamping and
// its errors.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "EffectParameters.h"
#include "plugin/ParameterIndex.h"
#include "plugin/PluginErrors.h"

namespace {

using namespace Plugin;
namespace P = Plugin::ParamIndex;

// Each test writes values into p and then calls Read, which fills z from them; both members last
// for the whole test, so a later Read sees every value set before it and must overwrite whatever
// the earlier read left in z.
class SettingsReader : public ::testing::Test {
protected:
    // Reads the record; the running index must come back at 152.
    void Read(float scale = 1.0f, int width = 0, int height = 0)
    {
        // The starting value is far from both zero and the parameter count, so the check below
        // shows that the reader leaves the index at the count whatever it was given, rather than
        // adding to it or leaving it alone.
        std::uint64_t index = 987654;
        // A width and height of 0 stand for no picture, which the blur cases show lifts the
        // picture limit on the radii.
        ZintraPlugin(&p.set).ReadSettings(z, index, scale, width, height);
        EXPECT_EQ(index, P::EffectParameterCount);
    }
    ZintraTest::EffectParameters p;
    ZintraSettings z;
};

TEST_F(SettingsReader, RotoChoicePicksStyleAndKind)
{
    struct Case {
        int roto;
        bool outlinesOnly;
        EffectStyle style;
        RotoKind kind;
    };
    // Choices 3, 7 and 9 pick their own styles with no painting kind, and 11, 12 and -1 stay in
    // the Roto style with no kind. Outlines Only replaces the style only when the choice is not
    // one of those three, and it keeps any kind the choice gave, as 5 keeps Crackle.
    const Case cases[] = {
        {0, false, StyleRoto, KindFlatShaded},        {1, false, StyleRoto, KindFlatDetailed},
        {2, false, StyleRoto, KindAirbrush},          {3, false, StyleBlacklightEdges, KindNone},
        {4, false, StyleRoto, KindBristle},           {5, false, StyleRoto, KindCrackle},
        {6, false, StyleRoto, KindDroplet},           {7, false, StyleGoth, KindNone},
        {8, false, StyleRoto, KindGouache},           {9, false, StyleHeatVision, KindNone},
        {10, false, StyleRoto, KindPosterPaint},      {11, false, StyleRoto, KindNone},
        {12, false, StyleRoto, KindNone},             {-1, false, StyleRoto, KindNone},
        {3, true, StyleBlacklightEdges, KindNone},    {7, true, StyleGoth, KindNone},
        {9, true, StyleHeatVision, KindNone},         {11, true, StyleOutlinesOnly, KindNone},
        {5, true, StyleOutlinesOnly, KindCrackle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Roto " + std::to_string(c.roto) + (c.outlinesOnly ? " with Outlines Only" : ""));
        p.Int(P::Roto, c.roto);
        p.Bool(P::OutlinesOnly, c.outlinesOnly);
        Read();
        EXPECT_EQ(z.style, c.style);
        EXPECT_EQ(z.roto.rotoKind, c.kind);
        const RotoStyleSettings& r = z.roto;
        // The order here must follow the kind values, since pointer k is expected to be set
        // exactly when k equals the kind; with KindNone no pointer is set at all.
        const void* kindPointers[] = {r.flatShaded, r.flatDetailed, r.airbrush, r.bristle,
                                      r.crackle,    r.droplet,      r.gouache,  r.posterPaint};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(kindPointers[k] != nullptr, k == c.kind) << "kind pointer " << k;
    }
    // Each kind pointer points at its own record.
    p.Int(P::Roto, 10);
    // Outlines Only is switched off again because the last case left it on.
    p.Bool(P::OutlinesOnly, false);
    Read();
    EXPECT_EQ(z.roto.posterPaint, &z.roto.posterPaintRecord);
}

TEST_F(SettingsReader, MarkerReusesCrackleOnlyWithCrackle)
{
    // Both switches stay on through the second read and only the painting choice changes, so the 0
    // read then comes from Roto 0 not being Crackle, which is choice 5.
    p.Bool(P::Marker, true);
    p.Bool(P::ReuseCrackle, true);
    p.Int(P::Roto, 5);
    Read();
    EXPECT_EQ(z.roto.marker, &z.roto.markerRecord);
    EXPECT_EQ(z.roto.markerRecord.reuseCrackle, 1);
    p.Int(P::Roto, 0);
    Read();
    EXPECT_EQ(z.roto.markerRecord.reuseCrackle, 0);
}

TEST_F(SettingsReader, SizesFollowTheScale)
{
    p.Int(P::SoftThickness, 3);   // scaled, at least 1
    p.Int(P::Flatness, 3);        // scaled, at least 0
    p.Int(P::MarkerCrackSize, 9); // never scaled
    p.Int(P::CrackleCrackSize, 7);
    // Density is stored as a percentage: 50 reads as 0.5 at scale 1 and is then multiplied by the
    // scale, giving 0.25 at 0.5.
    p.Double(P::StippleDensity, 50.0);
    p.Int(P::GouachePreblur, 8);
    struct Case {
        float scale;
        int thickness, flatness, preblur;
        float density;
    };
    // Traced at 0.5, thickness 3 gives 1.5 and reads as 2, and preblur 8 gives 4. At 0.1,
    // thickness 0.3 is lifted to its floor of 1, flatness 0.3 falls to 0, and preblur 0.8 reads as
    // 1.
    const Case cases[] = {{1.0f, 3, 3, 8, 0.5f}, {0.5f, 2, 2, 4, 0.25f}, {0.1f, 1, 0, 1, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Read(c.scale);
        EXPECT_EQ(z.roto.softRecord.thickness, c.thickness);
        EXPECT_EQ(z.roto.flatShadedRecord.flatness, c.flatness);
        EXPECT_EQ(z.roto.gouacheRecord.preblur, c.preblur);
        EXPECT_EQ(z.roto.markerRecord.crackSize, 9);
        EXPECT_EQ(z.roto.crackleRecord.crackSize, 7);
        EXPECT_EQ(z.roto.stippleRecord.density, 0.5f * c.scale);
        // The seed is expected to be the same value at every scale.
        EXPECT_EQ(z.roto.stippleRecord.seed, 0x77777777u);
    }
}

TEST_F(SettingsReader, BlurRadiiAreScaledThenLimitedByThePicture)
{
    struct Case {
        int type, radius, blurringPercent, testRadius, blurRadius;
        float scale;
        int width, height;
        bool active;
        int radiusRead, testRead, blurRead;
    };
    // The picture cases fit a limit of (smaller side - 1) / 2 in integer division: 9 gives 4, and
    // sides of 1 or 2 give 0, which turns the blur off. Type 2 leaves its main radius alone and
    // limits only its test and blur radii, and it is inactive with no blurring. Type 3 is
    // inactive, with its radii kept as read.
    const Case cases[] = {
        {1, 10, 25, 5, 10, 1.0f, 9, 40, true, 4, 5, 10},     // lim = 4
        {1, 10, 25, 5, 10, 1.0f, 40, 9, true, 4, 5, 10},
        {1, 10, 25, 5, 10, 1.0f, 1, 40, false, 0, 5, 10},    // lim = 0
        {1, 10, 25, 5, 10, 1.0f, 2, 40, false, 0, 5, 10},
        {1, 10, 25, 5, 10, 1.0f, 0, 0, true, 10, 5, 10},     // no picture: no limit
        {1, 10, 25, 5, 10, 0.5f, 0, 0, true, 5, 3, 5},
        {1, 10, 25, 5, 10, 0.5f, 9, 40, true, 4, 3, 5},
        {1, 10, 25, 5, 10, 0.1f, 0, 0, true, 1, 1, 1},
        {1, 4, 25, 5, 10, 0.1f, 0, 0, false, 0, 1, 1},      // 0.9 truncates to 0: inactive
        {0, 0, 25, 5, 10, 1.0f, 100, 100, false, 0, 5, 10},  // radius 0
        {2, 10, 25, 5, 10, 1.0f, 9, 40, true, 10, 4, 4},     // Supersmart limits its own radii
        {2, 10, 25, 5, 10, 0.5f, 9, 40, true, 5, 3, 4},
        {2, 10, 25, 5, 10, 0.1f, 9, 40, true, 1, 1, 1},
        {2, 10, 0, 5, 10, 1.0f, 100, 100, false, 10, 5, 10}, // Supersmart without blurring
        {2, 10, 25, 0, 10, 1.0f, 0, 0, true, 10, 1, 10},     // test radius at least 1
        {3, 10, 25, 5, 10, 1.0f, 100, 100, false, 10, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " radius " + std::to_string(c.radius) + " at scale " +
                     std::to_string(c.scale) + " on " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        // The third value is the same 1 in every case.
        p.Group(P::Blur, c.type, c.radius, 1, c.blurringPercent, c.testRadius, c.blurRadius);
        Read(c.scale, c.width, c.height);
        // A group counts as active exactly when mainBlur is set. The record itself is filled
        // either way, so its radii are checked even for inactive groups.
        EXPECT_EQ(z.roto.mainBlur != nullptr, c.active);
        const BlurGroupSettings& g = z.roto.mainBlurRecord;
        EXPECT_EQ(g.radius, c.radiusRead);
        EXPECT_EQ(g.testRadius, c.testRead);
        EXPECT_EQ(g.blurRadius, c.blurRead);
    }
}

TEST_F(SettingsReader, OutlineBlurFollowsUseOutlineBlur)
{
    // Without UseOutlineBlur the outline group is read but not used, and the Outlines Only block
    // borrows the main blur pointer instead.
    p.Group(P::OutlineBlur, 1, 4);
    Read();
    EXPECT_EQ(z.roto.outlineBlur, nullptr);
    EXPECT_EQ(z.roto.outlineUsesMainBlur, 1);
    ASSERT_NE(z.roto.mainBlur, nullptr);
    EXPECT_EQ(z.outlinesOnly.outlineBlur, z.roto.mainBlur);

    p.Bool(P::UseOutlineBlur, true);
    Read();
    EXPECT_EQ(z.roto.outlineUsesMainBlur, 0);
    EXPECT_EQ(z.roto.outlineBlur, &z.roto.outlineBlurRecord);
    EXPECT_EQ(z.outlinesOnly.outlineBlur, &z.roto.outlineBlurRecord);

    // UseOutlineBlur is still on here, so the null pointers come from the type alone.
    p.Group(P::OutlineBlur, 3, 4);  // None: inactive
    Read();
    EXPECT_EQ(z.roto.outlineBlur, nullptr);
    EXPECT_EQ(z.outlinesOnly.outlineBlur, nullptr);
}

TEST_F(SettingsReader, OutlinesOnlyBlockSharesTheRotoOverlays)
{
    // The Outlines Only block holds pointers into the Roto records rather than its own copies, and
    // an overlay that is off leaves its pointer null.
    p.Bool(P::Soft, true);
    p.Bool(P::Stipple, true);
    p.Bool(P::Comic, false);
    p.set.SetColorRaw(0.25, 0.5, 0.75, P::OutlineColor);
    Read();
    EXPECT_EQ(z.outlinesOnly.soft, &z.roto.softRecord);
    EXPECT_EQ(z.outlinesOnly.stipple, &z.roto.stippleRecord);
    EXPECT_EQ(z.outlinesOnly.comic, nullptr);
    EXPECT_EQ(z.outlinesOnly.outlineColor, (ColorF{0.25f, 0.5f, 0.75f}));
    // Both background colours are expected to be fixed, white for Outlines Only and black for
    // Blacklight Edges, with no parameter set for them here.
    EXPECT_EQ(z.outlinesOnly.backgroundColor, (ColorF{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(z.blacklightEdges.backgroundColor, (ColorF{0.0f, 0.0f, 0.0f}));
}

// Stored choices outside their labels (an old preset, a hand-edited settings
// file) read as a valid choice.
TEST_F(SettingsReader, ChoicesOutsideTheirLabelsAreClamped)
{
    // The three choices hold 0 or 1: 7 and 2 read as 1, -3 reads as 0, and 1 stays 1.
    struct Case {
        int stored, style;
    };
    for (const Case& c : {Case{7, 1}, Case{-3, 0}, Case{1, 1}, Case{2, 1}}) {
        p.Int(P::ScratchboardStyle, c.stored);
        p.Int(P::GothType, c.stored);
        p.Int(P::RotoQuality, c.stored);
        Read();
        EXPECT_EQ(z.roto.scratchboardRecord.style, c.style) << c.stored;
        EXPECT_EQ(z.goth.type, c.style) << c.stored;
        EXPECT_EQ(z.roto.flatShadedRecord.quality, c.style) << c.stored;
    }
    // P::Blur + P::GroupType addresses the type entry inside the blur group.
    p.Int(P::Blur + P::GroupType, 9);  // beyond "None": inactive
    Read();
    EXPECT_EQ(z.roto.mainBlurRecord.type, BlurNone);
    EXPECT_EQ(z.roto.mainBlur, nullptr);
}

TEST_F(SettingsReader, ColourNotAllowedReadsGrey)
{
    p.set.SetColorRaw(1.0, 0.5, 0.0, P::EdgeColor);
    // The colour switch is set on this plugin object, not in the parameter set, so only this
    // instance reads grey.
    ZintraPlugin plugin(&p.set);
    plugin.SetColorAllowed(false);
    double r, g, b;
    plugin.GetColor(P::EdgeColor, r, g, b);
    // For this input all three channels come back as 0.6.
    EXPECT_DOUBLE_EQ(r, 0.6);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
}

TEST_F(SettingsReader, AnIndexBeyondTheSetThrowsAnError)
{
    // The first 100 entries are copied, so index 99 is the last one that can be read.
    QV::Host::Param::Parameters shortSet;
    for (std::uint64_t i = 0; i < 100; ++i)
        shortSet.Append(p.set.Entry(i));
    ZintraPlugin plugin(&shortSet);
    std::uint64_t index = 0;
    try {
        plugin.ReadSettings(z, index, 1.0f, 0, 0);
        FAIL() << "a short set was read";
    } catch (const ParameterError& e) {
        // The message is checked only for the word "index".
        EXPECT_NE(std::string(e.what()).find("index"), std::string::npos);
    }
    EXPECT_THROW(plugin.GetInt(100), ParameterError);
    // A plugin over no set at all throws the same error on its first read.
    EXPECT_THROW(ZintraPlugin(nullptr).GetBool(0), ParameterError);
    EXPECT_NO_THROW(plugin.GetInt(99));
}

TEST_F(SettingsReader, SettingsCompareByValue)
{
    // Settings can be neither copied nor moved, so comparing values needs two objects, each filled
    // by its own read. Their pointers, such as roto.posterPaint, lead into different objects, yet
    // that must not make them differ.
    static_assert(!std::is_copy_constructible_v<ZintraSettings> && !std::is_move_constructible_v<ZintraSettings>);
    ZintraSettings other;
    std::uint64_t index = 0;
    ZintraPlugin(&p.set).ReadSettings(other, index, 1.0f, 0, 0);
    Read();
    EXPECT_TRUE(SameSettingValues(z, other));  // equal values, different addresses

    struct Change {
        const char* what;
        std::uint64_t index;
        double value;
    };
    const Change changes[] = {{"a painting kind", P::Roto, 10},   {"an overlay switched on", P::Soft, 1},
                              {"a blur radius", P::Blur + 1, 5},  {"a Goth colour width", P::ColorWidth, 10},
                              {"the heat vision offset", P::Offset, 30}};
    // Each change starts from a fresh default set, so exactly one value differs from z. The
    // entry's kind decides whether it is written as a Double, a Bool or an Int.
    for (const Change& c : changes) {
        ZintraTest::EffectParameters changed;
        const auto kind = changed.set.Entry(c.index).kind;
        if (kind == QV::Host::Param::ParamKind::Double)
            changed.Double(c.index, c.value);
        else if (kind == QV::Host::Param::ParamKind::Bool)
            changed.Bool(c.index, c.value != 0);
        else
            changed.Int(c.index, static_cast<int>(c.value));
        ZintraSettings differs;
        index = 0;
        ZintraPlugin(&changed.set).ReadSettings(differs, index, 1.0f, 0, 0);
        EXPECT_FALSE(SameSettingValues(z, differs)) << c.what;
    }
    // The planes are not settings.
    unsigned char pixel = 0;
    // Image planes given to one object after reading are left out of the comparison.
    other.SetPlanes(PlanarImage{nullptr, nullptr, nullptr, &pixel, 1, 1});
    EXPECT_TRUE(SameSettingValues(z, other));
}

}  // namespace
