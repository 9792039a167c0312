// The product host's sizing rules: the input rectangle of a region, the
// prepare-pass scale, the tile size and its own parameter.
#include <gtest/gtest.h>

#include <cmath>

#include "AppTestSupport.h"
#include "app/PrepassRules.h"
#include "plugin/FourCharCode.h"
#include "plugin/TileMargins.h"

namespace {

using namespace ZintraAppTest;

// Reads the current parameter set into settings at scale 1 and returns the style margin those
// settings need, which is how far an interior tile's input rectangle grows on each side.
std::int64_t MarginOf(TestHost& host)
{
    Plugin::ZintraSettings z;
    std::uint64_t index = 0;
    Plugin::ZintraPlugin(&host.Set()).ReadSettings(z, index, 1.0f, 0, 0);
    return Plugin::GetStyleMargin(z);
}

TEST(InputRect, GrowsByTheMarginClampsAndWidensToTheMinimum)
{
    // Roto without painting, blur or overlays: a margin of 0 and the Roto
    // minimum of 15, so every widening rule shows.
    TestHost host;
    // The assertions below check that these three settings give a margin under 5 and a minimum of
    // 15, so the strip cases widen to the minimum rather than growing by the margin.
    host.Int(P::Roto, 11);
    host.Int(P::Blur + P::GroupType, 3);
    host.Bool(P::Comic, false);
    const std::int64_t c = MarginOf(host);
    ASSERT_LT(c, 5);
    std::uint64_t index = 0;
    ASSERT_EQ(Plugin::ZintraPlugin(&host.Set()).GetMinimumInputSize(index, 1.0f), 15);
    // k is the growth on each side that does not touch the picture's edge.
    const std::int32_t k = static_cast<std::int32_t>(c);

    struct Case {
        const char* what;
        Rect requested, limits, expected;
    };
    const Rect image{0, 0, 200, 100};
    // Inside the picture the rectangle grows by k. At an edge it is clamped. A strip narrower than
    // 15 pixels is widened to 15 away from the edge it touches; for the strip 190 to 200 at the
    // right edge, x0 becomes 200 - 15 = 185. When the limits themselves are under 15, the limits
    // are returned.
    const Case cases[] = {
        {"interior tile", {50, 40, 80, 60}, image, {50 - k, 40 - k, 80 + k, 60 + k}},
        {"left edge", {0, 40, 30, 60}, image, {0, 40 - k, 30 + k, 60 + k}},
        {"right edge", {170, 40, 200, 60}, image, {170 - k, 40 - k, 200, 60 + k}},
        {"strip 10 wide at the right edge", {190, 40, 200, 60}, image, {185, 40 - k, 200, 60 + k}},
        {"strip 10 wide at the left edge", {0, 40, 10, 60}, image, {0, 40 - k, 15, 60 + k}},
        {"strip 5 high at the top", {50, 0, 80, 5}, image, {50 - k, 0, 80 + k, 15}},
        {"strip 6 high at the bottom", {50, 94, 80, 100}, image, {50 - k, 85, 80 + k, 100}},
        {"limits smaller than the minimum", {0, 0, 10, 8}, {0, 0, 10, 8}, {0, 0, 10, 8}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // GetInputRect must give the same rectangle that InputRectAt gives at scale 1.
        EXPECT_EQ(host.InputRectAt(host.Set(), t.requested, t.limits, 1.0f), t.expected);
        EXPECT_EQ(host.GetInputRect(host.Set(), t.requested, t.limits, nullptr), t.expected);
    }
}

TEST(InputRect, UsesTheStyleMarginOfTheDefaultsAtTheScale)
{
    TestHost host;
    const std::int32_t c = static_cast<std::int32_t>(MarginOf(host));
    ASSERT_GT(c, 0);
    const Rect image{0, 0, 4000, 3000};
    EXPECT_EQ(host.InputRectAt(host.Set(), {1000, 1000, 1100, 1100}, image, 1.0f),
              (Rect{1000 - c, 1000 - c, 1100 + c, 1100 + c}));
    // At a smaller preview scale the margin shrinks with the pixel sizes.
    host.SetPreviewScale(0.25f);
    // At preview scale 0.25 the margin is smaller, so x0 lies above 1000 - c and no further right
    // than the requested 1000.
    const Rect small = host.GetInputRect(host.Set(), {1000, 1000, 1100, 1100}, image, nullptr);
    EXPECT_GT(small.x0, 1000 - c);
    EXPECT_LE(small.x0, 1000);
}

TEST(PrepassScale, IsAboutAMegapixelAndNeverAboveThePreviewScale)
{
    struct Case {
        std::int64_t w, h;
        float preview, expected;
        std::int64_t sourceW, sourceH;
    };
    // The scale that reduces 4000 x 3000 to 1048576 pixels is about 0.2956. Rect::Scale then gives
    // 4000 * 0.2956 = 1182.4, which becomes 1182, and 3000 * 0.2956 = 886.8, which becomes 886, so
    // the result is rounded down.
    const float big = std::sqrt(1048576.0f / (4000.0f * 3000.0f));
    // The expected scale is the smaller of the megapixel scale and the preview scale. 1024 x 1024
    // is exactly 1048576 pixels and keeps scale 1, and an empty picture keeps its preview scale.
    const Case cases[] = {
        {4000, 3000, 1.0f, big, 1182, 886},
        {4000, 3000, 0.25f, 0.25f, 1000, 750},
        {800, 600, 0.5f, 0.5f, 400, 300},
        {1024, 1024, 1.0f, 1.0f, 1024, 1024},
        {0, 0, 0.7f, 0.7f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.preview));
        const float t = Zintra::PrepassScale(c.w, c.h, c.preview);
        // The scale is compared exactly, so PrepassScale must reach the same float value that
        // `big` does.
        EXPECT_EQ(t, c.expected);
        EXPECT_EQ((Rect{0, 0, std::int32_t(c.w), std::int32_t(c.h)}.Scale(t)),
                  (Rect{0, 0, std::int32_t(c.sourceW), std::int32_t(c.sourceH)}));
    }
    EXPECT_LT(big, 0.3f);
}

TEST(ZintHostParameters, BlendWithOriginalFollowsTheEffectsParameters)
{
    TestHost host;
    const auto& set = host.Set();
    // The host's set holds the effect's parameters followed by Blend With Original as its last
    // entry.
    ASSERT_EQ(set.Count(), Zintra::kBlendWithOriginal + 1);
    const auto& entry = set.Entry(Zintra::kBlendWithOriginal);
    EXPECT_EQ(entry.name, "Blend With Original");
    EXPECT_EQ(entry.id, Plugin::FourCharCode("ZIbl"));
    EXPECT_EQ(Plugin::ZintraPlugin(&set).GetFraction(Zintra::kBlendWithOriginal), 0.0);
}

TEST(ZintHostTiles, TheFinalRenderUsesTilesOf1024)
{
    Zintra::ZintHost host;
    // The starting values of 256 show that GetTileSize overwrites both outputs for a 5000 x 3000
    // picture.
    std::int64_t w = 256, h = 256;
    host.GetTileSize(Rect{0, 0, 5000, 3000}, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
}

}  // namespace
