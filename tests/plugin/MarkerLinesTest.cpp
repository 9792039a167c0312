// The whole picture's Marker lines lent to a tile: the plane a tile's Marker
// finds its edges in, the lines found in it, and a render that reads them
// giving exactly what the render that finds its own gives.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "RotoStyleRig.h"
#include "effect/core/CurrentHost.h"
#include "effect/outlines/MarkerEdges.h"
#include "plugin/OverlayRecipes.h"
#include "plugin/PluginErrors.h"
#include "tests/effect/paint/PaintTestPhotos.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;

std::vector<Look> MarkerLooks()
{
    // Every look turns Marker on at 20% transparency, then applies its own settings.
    auto marker = [](Adjust more) {
        return [more](EffectParameters& p) {
            p.Bool(P::Marker, true);
            p.Double(P::MarkerTransparency, 20.0);
            more(p);
        };
    };
    return {
        {"Flat Shaded", marker(WithRoto(P::RotoFlatShaded))},
        {"No Roto, main blur, outline from it",
         marker(WithRoto(P::RotoNoRoto, [](EffectParameters& p) {
             p.Group(P::Blur, 1, 2, 1);
             p.Bool(P::UseOutlineBlur, false);
         }))},
        {"Crackle reused", marker(WithRoto(P::RotoCrackle, [](EffectParameters& p) { p.Bool(P::ReuseCrackle, true); }))},
        {"Crackle not reused, tinted Shadow", marker(WithRoto(P::RotoCrackle, [](EffectParameters& p) {
             p.Bool(P::Shadow, true);
             p.Bool(P::ShadowTintForeground, true);
         }))},
        {"Outlines Only with an outline blur", marker([](EffectParameters& p) {
             p.Bool(P::OutlinesOnly, true);
             p.Bool(P::UseOutlineBlur, true);
             p.Group(P::OutlineBlur, 0, 2, 0);
         })},
    };
}

// Returns a w x h crop taken at (30, 20) of the test photo, or nullopt when the photo can't be
// loaded, which makes the callers skip; the static host outlives every photo.
std::optional<Effect::ByteImage> Photo(int w, int h)
{
    static CountingHost photoHost;
    const Effect::HostScope scope(&photoHost);
    auto photo = LoadTestPhoto("chelsea.png");
    if (!photo)
        return std::nullopt;
    return RotoRig::Crop(*photo, 30, 20, 30 + w, 20 + h);
}

TEST(MarkerLines, ARenderReadingThePicturesLinesGivesTheRenderThatFindsItsOwn)
{
    const auto photo = Photo(120, 90);
    if (!photo)
        GTEST_SKIP() << "no test photo";
    for (const Look& look : MarkerLooks()) {
        SCOPED_TRACE(look.name);
        RotoRig rig(3, look.adjust);
        // The whole render is the reference that the render reading lent lines must match.
        const Plugin::PrepassData prepass = rig.Prepare(*photo);
        const Effect::ByteImage whole = rig.RenderWhole(*photo, prepass);
        // index is set to 0 before each call, so every call starts from the same value.
        std::uint64_t index = 0;
        Effect::BytePlane plane =
            rig.Plugin().MarkerPlane(prepass, RotoRig::PlanesOf(*photo), index, 1.0f, 0, 0, photo->width,
                                     photo->height);
        ASSERT_EQ(plane.Rows(), photo->height);
        ASSERT_EQ(plane.Cols(), photo->width);
        // The lines are MarkerEdges' of the plane, bit for bit.
        const Effect::BytePlane expected = Effect::MarkerEdges(3, 10, plane);
        // The line bits are packed, RowBytes(cols) bytes per row, one row after another.
        std::vector<unsigned char> bits(std::size_t(plane.Rows()) * Plugin::PictureMarkerLines::RowBytes(plane.Cols()));
        index = 0;
        rig.Plugin().FindMarkerLines(plane, bits.data(), index, 1.0f);
        // The lines cover the whole picture, with their origin at (0, 0).
        const Plugin::PictureMarkerLines lines{bits.data(), 0, 0, plane.Rows(), plane.Cols()};
        const Effect::BytePlane unpacked = Plugin::TileMarkerLines(lines, 0, 0, plane.Rows(), plane.Cols());
        // Counts the samples the unpacked plane marks 0, the line samples; more than 1% must be
        // lined, or the comparison would prove little.
        std::size_t lined = 0;
        for (std::size_t i = 0; i < plane.Size(); ++i)
            lined += unpacked.Data()[i] == 0;
        EXPECT_TRUE(std::equal(unpacked.Data(), unpacked.Data() + unpacked.Size(), expected.Data()));
        EXPECT_GT(lined, plane.Size() / 100) << "no lines to compare";
        // A part of them, anywhere.
        const Effect::BytePlane part = Plugin::TileMarkerLines(lines, 13, 7, 20, 37);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(part(y, x), expected(7 + y, 13 + x)) << x << ", " << y;
        index = 0;
        const Effect::ByteImage read = rig.Adopt(
            rig.Plugin().RenderStyle(prepass, RotoRig::PlanesOf(*photo), index, 1.0f, 0, 0, photo->width,
                                     photo->height, &lines));
        ASSERT_EQ(read.mode, whole.mode);
        for (int c = 0; c < whole.channelCount; ++c)
            EXPECT_TRUE(read.channel[c].Array().size() == whole.channel[c].Array().size() &&
                        std::equal(read.channel[c].Data(), read.channel[c].Data() + read.channel[c].Size(),
                                   whole.channel[c].Data()))
                << "channel " << c;
    }
}

TEST(MarkerLines, WithoutMarkerThereIsNoPlaneAndNoLines)
{
    const ScopedTestHost pictureHost;
    const Effect::ByteImage picture = Effect::ByteImage::Filled("RGB", 40, 30, {10, 120, 200});
    RotoRig rig(1);
    const Plugin::PrepassData prepass = rig.Prepare(picture);
    std::uint64_t index = 0;
    // With Marker off there is no plane to find lines in.
    EXPECT_TRUE(rig.Plugin().MarkerPlane(prepass, RotoRig::PlanesOf(picture), index, 1.0f, 0, 0, 40, 0).Empty());
    Effect::BytePlane plane(30, 40, 0);
    std::vector<unsigned char> bits(30 * 5, 7);
    index = 0;
    // Finding lines with Marker off is an error, and the bits stay untouched, still 7.
    EXPECT_THROW(rig.Plugin().FindMarkerLines(plane, bits.data(), index, 1.0f), QV::Exception);
    EXPECT_EQ(bits[0], 7);
}

TEST(MarkerLines, LinesThatDoNotCoverTheTileAreRefused)
{
    const ScopedTestHost pictureHost;
    const Effect::ByteImage picture = Effect::ByteImage::Filled("RGB", 40, 30, {10, 120, 200});
    RotoRig rig(1, [](EffectParameters& p) { p.Bool(P::Marker, true); });
    const Plugin::PrepassData prepass = rig.Prepare(picture);
    const std::vector<unsigned char> bits(30 * 5, 0);
    // Taken after the prepare pass, so only what the refused render holds is counted.
    const std::uint64_t outstanding = rig.host.Outstanding();
    // Lines of the picture at (0, 0), a tile at (5, 0) reaching past them.
    const Plugin::PictureMarkerLines lines{bits.data(), 0, 0, 30, 40};
    std::uint64_t index = 0;
    EXPECT_THROW(rig.Plugin().RenderStyle(prepass, RotoRig::PlanesOf(picture), index, 1.0f, 5, 0, 45, 0, &lines),
                 std::invalid_argument);
    EXPECT_EQ(rig.host.Outstanding(), outstanding);
}

TEST(MarkerLines, ACancelledPlaneOrLineSearchThrowsAndLeaksNothing)
{
    const auto photo = Photo(60, 40);
    if (!photo)
        GTEST_SKIP() << "no test photo";
    for (const Look& look : MarkerLooks()) {
        SCOPED_TRACE(look.name);
        RotoRig counting(2, look.adjust);
        const Plugin::PrepassData prepass = counting.Prepare(*photo);
        // A first run counts the ticks the plane and its line search take; at least two are needed
        // so that both calls can be cancelled.
        const std::uint64_t before = counting.host.App().Ticks();
        std::uint64_t index = 0;
        Effect::BytePlane plane =
            counting.Plugin().MarkerPlane(prepass, RotoRig::PlanesOf(*photo), index, 1.0f, 0, 0, photo->width,
                                     photo->height);
        std::vector<unsigned char> bits(std::size_t(plane.Rows()) * Plugin::PictureMarkerLines::RowBytes(plane.Cols()));
        index = 0;
        counting.Plugin().FindMarkerLines(plane, bits.data(), index, 1.0f);
        const std::uint64_t ticks = counting.host.App().Ticks() - before;
        ASSERT_GE(ticks, 2u);
        // For each tick k, a fresh rig cancels k ticks in; either call must throw Interrupted, put
        // back the current host, and release all it held.
        for (std::uint64_t k = 1; k <= ticks; ++k) {
            RotoRig rig(2, look.adjust);
            const std::uint64_t outstanding = rig.host.Outstanding();
            Plugin::Host* const previous = Effect::CurrentHost();
            rig.host.App().CancelAtTick(rig.host.App().Ticks() + k);
            EXPECT_THROW(
                {
                    std::uint64_t i = 0;
                    Effect::BytePlane p =
                        rig.Plugin().MarkerPlane(prepass, RotoRig::PlanesOf(*photo), i, 1.0f, 0, 0, photo->width,
                                                         photo->height);
                    i = 0;
                    rig.Plugin().FindMarkerLines(p, bits.data(), i, 1.0f);
                },
                QV::Interrupted)
                << "tick " << k;
            EXPECT_EQ(Effect::CurrentHost(), previous);
            EXPECT_EQ(rig.host.Outstanding(), outstanding) << "tick " << k;
        }
    }
}

}  // namespace
