// Tile margins and minimum input sizes: the worked examples, from parameter
// values through the reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EffectParameters.h"
#include "plugin/ParameterIndex.h"
#include "plugin/TileMargins.h"

namespace {

using namespace Plugin;
namespace P = Plugin::ParamIndex;
using Adjust = std::function<void(ZintraTest::EffectParameters&)>;

// No blur, no painting kind, no overlay: every term starts from nothing.
void Bare(ZintraTest::EffectParameters& p)
{
    // Type 3 turns the main blur off, so every other case starts from a margin of 0 and adds its
    // own terms.
    p.Group(P::Blur, 3, 0);
    p.Int(P::Roto, P::RotoNoRoto);
    p.Bool(P::Comic, false);
}

// setup runs after Bare. greySource gives the read settings a grey source plane, which only the
// margin sees.
struct Case {
    const char* what;
    Adjust setup;
    bool greySource;
    int margin;
    int minimumSize;
};

TEST(TileMargins, WorkedExamples)
{
    // Minimum sizes default to 15. A Box Fast main blur of radius 20 raises it to 20, Gouache and
    // the Supersmart blurs set their own, and Blacklight Edges or Goth without a blur report 0.
    const Case cases[] = {
        {"nothing on", [](auto&) {}, false, 0, 15},
        {"main blur Box High radius 5",
         [](auto& p) { p.Group(P::Blur, 1, 5, 1); }, false, 18, 15},
        {"main blur Gaussian Fast radius 2", [](auto& p) { p.Group(P::Blur, 0, 2, 0); }, false, 20, 15},
        {"main blur Box Fast radius 20: the minimum size follows the radius",
         [](auto& p) { p.Group(P::Blur, 1, 20, 0); }, false, 46, 20},
        // Flat Shaded's eight passes each read the one before over radius
        // flatness + i: their windows add up to 8 x flatness + 28.
        {"Flat Shaded, flatness 3", [](auto& p) { p.Int(P::Roto, P::RotoFlatShaded); p.Int(P::Flatness, 3); },
         false, 52, 15},
        {"Flat Shaded, flatness 10", [](auto& p) { p.Int(P::Roto, P::RotoFlatShaded); p.Int(P::Flatness, 10); },
         false, 108, 15},
        {"Crackle with the defaults", [](auto& p) { p.Int(P::Roto, P::RotoCrackle); }, false, 49, 15},
        {"Gouache under a tinted Shadow, colour source",
         [](auto& p) {
             p.Int(P::Roto, P::RotoGouache);
             p.Bool(P::Shadow, true);
             p.Bool(P::ShadowTintForeground, true);
         },
         false, 1, 88},
        {"Gouache under a tinted Shadow, grey source",
         [](auto& p) {
             // Only the grey source changes the margin, from 1 to 19. The minimum size stays 88
             // because it is read from the parameters, not from z.
             p.Int(P::Roto, P::RotoGouache);
             p.Bool(P::Shadow, true);
             p.Bool(P::ShadowTintForeground, true);
         },
         true, 3 * 3 + 8 + 2, 88},
        {"Gouache preblur 8, brush 3, Fast",
         [](auto& p) { p.Int(P::Roto, P::RotoGouache); p.Int(P::GouacheQuality, 0); }, false, 19, 88},
        {"Gouache preblur 8, brush 5, Fast",
         [](auto& p) {
             p.Int(P::Roto, P::RotoGouache);
             p.Int(P::GouacheQuality, 0);
             p.Int(P::GouacheBrushSize, 5);
         },
         false, 25, 21},
        {"Marker reusing crackle, crack size 1",
         [](auto& p) {
             // The crackle terms here, 10 for crack size 1 and 253 for 30, match CrackleTerm(10,
             // 1, 0) and CrackleTerm(10, 30, 0).
             p.Int(P::Roto, P::RotoCrackle);
             p.Int(P::CrackleCrackSize, 1);
             p.Bool(P::Marker, true);
         },
         // The crackle's reach, the marker's growth of 20, its widening of
         // thickness 3 (16 rows) and its three-tap mean.
         false, 10 + 20 + 16 + 1, 15},
        {"Marker reusing crackle, crack size 30",
         [](auto& p) {
             p.Int(P::Roto, P::RotoCrackle);
             p.Int(P::CrackleCrackSize, 30);
             p.Bool(P::Marker, true);
         },
         false, 253 + 16 + 1, 15},
        {"Marker with reuse under a tinted Shadow, colour source: the marker's own term",
         [](auto& p) {
             // A tinted Shadow over a colour source gives 65, not the 47 that reuse gives without
             // Shadow.
             p.Int(P::Roto, P::RotoCrackle);
             p.Bool(P::Marker, true);
             p.Bool(P::Shadow, true);
             p.Bool(P::ShadowTintForeground, true);
         },
         false, 65, 15},
        {"Marker on its own",
         [](auto& p) { p.Bool(P::Marker, true); p.Int(P::MarkerCrackSize, 1); }, false, 26, 15},
        {"an overlay at full transparency counts nothing",
         [](auto& p) { p.Bool(P::Soft, true); p.Double(P::SoftTransparency, 100.0); }, false, 0, 15},
        {"Soft thickness 2 and Conte thicknesses 2 and 3, High",
         // The turned pass at thickness 4 reaches sqrt 2 (2 x 4 + 2) = 14.1
         // pixels: 14, and 2 for the steps after the detection.
         [](auto& p) { p.Bool(P::Soft, true); p.Bool(P::Conte, true); }, false, 16, 15},
        {"Soft thickness 2 and Conte thicknesses 2 and 3, Fast",
         [](auto& p) {
             // Fast quality brings the two outlines down from 16 to 10.
             p.Bool(P::Soft, true);
             p.Bool(P::Conte, true);
             p.Int(P::SoftOutlineQuality, 0);
             p.Int(P::ConteOutlineQuality, 0);
         },
         false, 10, 15},
        {"outline blur Box High 3 under Comic",
         [](auto& p) {
             p.Bool(P::UseOutlineBlur, true);
             p.Group(P::OutlineBlur, 1, 3, 1);
             p.Bool(P::Comic, true);
         },
         // Comic's lines are found in the blurred picture: the reaches add.
         // High at thickness 3: floor(sqrt 2 (2 x 3 + 2)) + 2 = 13.
         false, 12 + 13, 15},
        {"Blacklight Edges, width 5, Supersmart test 5 blur 10",
         [](auto& p) {
             // Blacklight Edges at width 5 reaches 23 with this Supersmart blur and 13 with no
             // blur, a difference of 10.
             p.Int(P::Roto, P::RotoBlacklightEdges);
             p.Int(P::EdgeWidth, 5);
             p.Group(P::EdgesBlur, 2, 4, 1, 25.0, 5, 10);
         },
         false, 23, 21},
        {"Blacklight Edges, width 5, no blur",
         [](auto& p) {
             p.Int(P::Roto, P::RotoBlacklightEdges);
             p.Int(P::EdgeWidth, 5);
             p.Group(P::EdgesBlur, 3, 4);
         },
         false, 13, 0},
        {"Goth, Supersmart test 5 blur 10",
         [](auto& p) { p.Int(P::Roto, P::RotoGoth); p.Group(P::GothBlur, 2, 2, 1, 25.0, 5, 10); }, false, 11, 21},
        {"Goth without a blur", [](auto& p) { p.Int(P::Roto, P::RotoGoth); p.Group(P::GothBlur, 3, 2); }, false,
         1, 0},
        {"Heat Vision, Box High radius 3",
         [](auto& p) { p.Int(P::Roto, P::RotoHeatVision); p.Group(P::HeatVisionBlur, 1, 3, 1); }, false, 12, 3},
        {"Heat Vision, Supersmart test 5 blur 10",
         [](auto& p) { p.Int(P::Roto, P::RotoHeatVision); p.Group(P::HeatVisionBlur, 2, 3, 1, 25.0, 5, 10); },
         false, 10, 21},
        {"Stipple dot size 1: the reach of its resampling",
         [](auto& p) { p.Bool(P::Stipple, true); p.Int(P::StippleDotSize, 1); }, false, 3, 15},
        {"Stipple dot size 4: the resampling and the dot radius",
         [](auto& p) { p.Bool(P::Stipple, true); p.Int(P::StippleDotSize, 4); }, false, 6, 15},
        {"Halftone Fast reads no neighbour",
         [](auto& p) { p.Bool(P::Halftone, true); p.Int(P::DotQuality, 0); }, false, 0, 15},
        {"Halftone High reads the row and column before",
         [](auto& p) { p.Bool(P::Halftone, true); p.Int(P::DotQuality, 1); }, false, 1, 15},
        // Marker reads the blurred picture: the two reaches add.
        {"Outlines Only: its blur and Marker's own term",
         [](auto& p) {
             // Outlines Only with Box High 5 adds that blur's 18 to Marker's 26, and its minimum
             // size of 5 follows the blur rather than the usual 15.
             p.Bool(P::OutlinesOnly, true);
             p.Group(P::Blur, 1, 5, 1);
             p.Bool(P::Marker, true);
             p.Int(P::MarkerCrackSize, 1);
         },
         false, 18 + 26, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZintraTest::EffectParameters p;
        Bare(p);
        c.setup(p);
        // Only a parameter set is given; no host is passed.
        ZintraPlugin plugin(&p.set);
        ZintraSettings z;
        std::uint64_t index = 0;
        // Reading at scale 1 with no picture means no radius is limited by picture size.
        plugin.ReadSettings(z, index, 1.0f, 0, 0);
        unsigned char pixel = 0;
        // The grey plane is set after reading, on z alone.
        if (c.greySource)
            z.roto.planes.grey = &pixel;
        // GetStyleMargin works from the read settings. GetMinimumInputSize reads the plugin's
        // parameters again through the running index, which must end at the count once more.
        EXPECT_EQ(GetStyleMargin(z), c.margin);
        index = 5;
        EXPECT_EQ(plugin.GetMinimumInputSize(index, 1.0f), c.minimumSize);
        EXPECT_EQ(index, P::EffectParameterCount);
    }
}

TEST(TileMargins, FollowTheRenderScale)
{
    struct Case {
        const char* what;
        Adjust setup;
        float scale;
        int margin, minimumSize;
    };
    // Box High radius 5 gives a margin of 12 at scale 0.5 and 6 at 0.1, while the minimum stays
    // 15.
    const auto boxBlur = [](ZintraTest::EffectParameters& p) { p.Group(P::Blur, 1, 5, 1); };
    // Flatness 10 scales to 5 and to 1, giving 8 x 5 + 28 = 68 and 8 x 1 + 28 = 36.
    const auto flatShaded = [](ZintraTest::EffectParameters& p) {
        p.Int(P::Roto, P::RotoFlatShaded);
        p.Int(P::Flatness, 10);
    };
    // Gouache's minimum falls with the scale as well, from 88 at scale 1 to 56 at 0.5 and 32 at
    // 0.1.
    const auto gouache = [](ZintraTest::EffectParameters& p) {
        p.Int(P::Roto, P::RotoGouache);
        p.Int(P::GouacheQuality, 0);
    };
    const Case cases[] = {
        {"Box High radius 5", boxBlur, 1.0f, 18, 15},
        {"Box High radius 5", boxBlur, 0.5f, 12, 15},
        {"Box High radius 5", boxBlur, 0.1f, 6, 15},
        {"Flat Shaded flatness 10", flatShaded, 0.5f, 8 * 5 + 28, 15},
        {"Flat Shaded flatness 10", flatShaded, 0.1f, 8 * 1 + 28, 15},
        {"Gouache preblur 8 brush 3 Fast", gouache, 0.5f, 3 * 2 + 4 + 2, 56},
        {"Gouache preblur 8 brush 3 Fast", gouache, 0.1f, 3 + 1 + 2, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.scale));
        ZintraTest::EffectParameters p;
        Bare(p);
        c.setup(p);
        ZintraPlugin plugin(&p.set);
        ZintraSettings z;
        std::uint64_t index = 0;
        plugin.ReadSettings(z, index, c.scale, 0, 0);
        EXPECT_EQ(GetStyleMargin(z), c.margin);
        // Unlike in the worked examples, this call continues from the index that ReadSettings left
        // rather than from a fresh one.
        EXPECT_EQ(plugin.GetMinimumInputSize(index, c.scale), c.minimumSize);
    }
}

TEST(TileMargins, CrackleTerm)
{
    struct Case {
        int flatness, crackSize, extra, term;
    };
    // With no extra, crack sizes 1, 5 and 30 give 10, 49 and 253 at flatness 10. An extra of 20
    // gives 26 with flatness 5 and crack size 1, and 217 with flatness 0 and crack size 30.
    for (const Case& c : {Case{10, 1, 0, 10}, Case{10, 30, 0, 253}, Case{10, 5, 0, 49}, Case{3, 1, 0, 6},
                          Case{5, 1, 20, 26}, Case{0, 30, 20, 217}}) {
        EXPECT_EQ(CrackleTerm(c.flatness, c.crackSize, c.extra), c.term)
            << c.flatness << ", " << c.crackSize << ", " << c.extra;
    }
}

TEST(TileMargins, BlurReach)
{
    struct Case {
        int type, quality, radius;
        float blurring;
        int reach;
    };
    // At radius 3 and 25 % blurring, Gaussian reaches 16 at High and 24 at Fast, and Box reaches
    // 12 at both. Supersmart reaches 10 and drops to 0 with no blurring, and type 3 reaches 0.
    for (const Case& c : {Case{0, 1, 3, 0.25f, 16}, Case{1, 1, 3, 0.25f, 12}, Case{0, 0, 3, 0.25f, 24},
                          Case{1, 0, 3, 0.25f, 12}, Case{2, 1, 3, 0.25f, 10}, Case{2, 1, 3, 0.0f, 0},
                          Case{3, 1, 3, 0.25f, 0}}) {
        // The remaining values, 15, 7 and 10, are the same in every case.
        const BlurGroupSettings g{c.type, c.radius, 15, c.quality, c.blurring, 7, 10};
        EXPECT_EQ(BlurReach(&g), c.reach) << "type " << c.type << " quality " << c.quality;
    }
    // A null group has no reach.
    EXPECT_EQ(BlurReach(nullptr), 0);
}

}  // namespace
