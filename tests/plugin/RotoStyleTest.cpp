// The Roto style on photographs: the whole picture against tiles, thread
// counts, every painting kind, every overlay, cancellation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "RotoStyleRig.h"
#include "effect/core/CurrentHost.h"
#include "host/system/FreeImageHeader.h"
#include "tests/effect/paint/PaintTestPhotos.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Sanitized.h"

namespace {

using namespace ZintraTest;
namespace P = Plugin::ParamIndex;

// A crop whose width and height leave a one-pixel edge tile at tile sizes 61
// and 256 (367 = 6 x 61 + 1, 257 = 256 + 1; 123 = 2 x 61 + 1, 62 = 61 + 1);
// sanitizer builds run the same cases on the small one.
std::optional<Effect::ByteImage> Photo(bool grey = false, int w = kSanitized ? 123 : 367,
                                       int h = kSanitized ? 62 : 257)
{
    static CountingHost photoHost;  // outlives every photo
    const Effect::HostScope scope(&photoHost);
    // A missing photograph gives nullopt, and each test skips on that instead of failing.
    auto photo = LoadTestPhoto(grey ? "camera.png" : "coffee.png");
    if (!photo)
        return std::nullopt;
    // The crop starts 40 pixels in and 60 down. With the default size it spans columns 40 to 406
    // and rows 60 to 316.
    return RotoRig::Crop(*photo, 40, 60, 40 + w, 60 + h);
}

// Sets every outline overlay's detection to Fast, in the Adjust shape a Look takes.
void FastOutlines(EffectParameters& p) { OutlineQuality(p, 0); }


// Renders the picture whole and in tiles of 1024, 256 and 61 pixels with the
// style's margin; returns the differences found, or nothing.
std::string TileDifferences(const Effect::ByteImage& photo, const Look& look)
{
    // One prepass, made at three threads, is shared by the whole render and every tiled render, so
    // only the tiling can make them differ. The margin is read for the photo's own mode. Tiles of
    // 1024 are larger than the photo, so that pass is a single tile cut from the whole picture.
    RotoRig rig(3, look.adjust);
    const Plugin::PrepassData prepass = rig.Prepare(photo);
    const Effect::ByteImage whole = rig.RenderWhole(photo, prepass);
    const int margin = rig.Margin(photo.channelCount == 1);
    std::string found;
    for (int tile : {1024, 256, 61}) {
        const std::string d = FirstDifference(whole, rig.RenderTiled(photo, prepass, tile, margin));
        // Each failing tile size adds one line naming the look, the tile size and the margin, so
        // an empty string means every tiling matched.
        if (!d.empty())
            found += std::string(look.name) + ", tiles of " + std::to_string(tile) + ", margin " +
                     std::to_string(margin) + ": " + d + "\n";
    }
    return found;
}

TEST(RotoTiles, DefaultsAndEveryOverlayMatchTheWholePicture)
{
    // An entry with an empty adjust renders with every setting at its default.
    const Look looks[] = {
        {"defaults, Fast outlines", FastOutlines},
        {"defaults (High Comic lines)", {}},
        {"every overlay, Fast outlines", [](EffectParameters& p) { EveryOverlay(p); FastOutlines(p); }},
        {"every overlay, High outlines", [](EffectParameters& p) { EveryOverlay(p); OutlineQuality(p, 1); }},
        {"every overlay, coloured lines, own outline blur",
         [](EffectParameters& p) {
             EveryOverlay(p);
             FastOutlines(p);
             // A non-grey outline colour, so the lines are drawn in colour and the grey pass has
             // to widen its output to "RGB".
             p.set.SetColorRaw(0.8, 0.2, 0.1, P::OutlineColor);
             p.Bool(P::UseOutlineBlur, true);
             p.Group(P::OutlineBlur, 2, 3, 1, 25.0, 4, 6);
         }},
    };
    // The grey pass loads a different photograph. A skip here ends the whole test, including the
    // colour results already checked.
    for (bool grey : {false, true}) {
        const auto photo = Photo(grey);
        if (!photo)
            GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
        for (const Look& look : looks)
            EXPECT_EQ(TileDifferences(*photo, look), "") << (grey ? "grey" : "colour");
    }
}

TEST(RotoTiles, EveryPaintingKindMatchesTheWholePicture)
{
    // Only 130 rows at full size, keeping this broader table of looks quicker than the first test.
    const auto photo = Photo(false, kSanitized ? 123 : 367, kSanitized ? 62 : 130);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    const Look looks[] = {
        {"Flat Shaded Fast", WithRoto(P::RotoFlatShaded, [](auto& p) { p.Int(P::RotoQuality, 0); })},
        {"Flat Detailed", WithRoto(P::RotoFlatDetailed, [](auto& p) { p.Double(P::Roto2Strength, 100.0); })},
        {"Flat Detailed, temporal fix, Lighter 80",
         WithRoto(P::RotoFlatDetailed, [](auto& p) {
             p.Double(P::Roto2Strength, 70.0);
             p.Bool(P::TemporalFix, true);
             p.Double(P::Lighter, 80.0);
         })},
        {"Airbrush", WithRoto(P::RotoAirbrush)},
        {"Crackle with Marker reusing it",
         WithRoto(P::RotoCrackle, [](auto& p) { p.Bool(P::Marker, true); p.Bool(P::ReuseCrackle, true); })},
        {"Droplet", WithRoto(P::RotoDroplet)},
        {"Poster Paint, Supersmart blur",
         WithRoto(P::RotoPosterPaint, [](auto& p) { p.Group(P::Blur, 2, 3, 1, 25.0, 4, 6); })},
        {"No Roto, Lighter1 50, Halftone High",
         WithRoto(P::RotoNoRoto, [](auto& p) {
             p.Double(P::Lighter, 50.0);
             p.Int(P::LighterType, 0);
             p.Bool(P::Halftone, true);
             p.Int(P::DotQuality, 1);
         })},
        {"tinted Shadow with Duotone",
         WithRoto(P::RotoFlatShaded, [](auto& p) {
             p.Bool(P::Shadow, true);
             p.Bool(P::ShadowTintForeground, true);
             p.Bool(P::Duotone, true);
         })},
    };
    for (const Look& look : looks)
        EXPECT_EQ(TileDifferences(*photo, look), "");
}

// Gouache and Bristle depend on the tiling by design; their differences are
// measured, not asserted.
TEST(RotoTiles, TilingDependentPartsAreMeasured)
{
    const auto photo = Photo(false, kSanitized ? 123 : 245, kSanitized ? 62 : 130);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    const Look looks[] = {
        {"Gouache", WithRoto(P::RotoGouache)},
        {"Bristle", WithRoto(P::RotoBristle)},
    };
    // The differences are printed for a person to read. This test fails only if rendering throws.
    for (const Look& look : looks)
        std::printf("%s", TileDifferences(*photo, look).c_str());
}

TEST(RotoThreads, EveryThreadCountGivesTheOneThreadResult)
{
    // 15 rows: more threads than rows once the count passes 15.
    const auto photo = Photo(false, kSanitized ? 40 : 160, 15);
    const auto tall = Photo(false, kSanitized ? 40 : 120, kSanitized ? 40 : 100);
    if (!photo || !tall)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    const Look looks[] = {{"defaults", {}}, {"every overlay", EveryOverlay}};
    // The 15-row photo and a taller one are each checked against a one-thread reference, with its
    // prepass and render, at each thread count.
    for (const Effect::ByteImage* picture : {&*photo, &*tall})
        for (const Look& look : looks) {
            RotoRig one(1, look.adjust);
            const Plugin::PrepassData prepass = one.Prepare(*picture);
            const Effect::ByteImage reference = one.RenderWhole(*picture, prepass);
            // At 64 threads both pictures have fewer rows than threads.
            for (std::uint64_t threads : {2u, 3u, 8u, 64u}) {
                RotoRig rig(threads, look.adjust);
                const Plugin::PrepassData p = rig.Prepare(*picture);
                // Each rig makes its own prepass, so the statistics must match exactly before the
                // renders are compared byte for byte.
                EXPECT_EQ(p.head.statistics, prepass.head.statistics) << look.name << ", " << threads;
                EXPECT_EQ(FirstDifference(reference, rig.RenderWhole(*picture, p)), "")
                    << look.name << ", " << threads << " threads, " << picture->height << " rows";
            }
        }
}

// An image's mode and samples, kept on the ordinary heap.
std::string Bytes(const Effect::ByteImage& img)
{
    // The mode followed by every channel's bytes, so two renders compare as strings with EXPECT_EQ
    // and EXPECT_NE.
    std::string out = img.mode + ":";
    for (int c = 0; c < img.channelCount; ++c)
        out.append(reinterpret_cast<const char*>(img.channel[c].Data()), img.channel[c].Size());
    return out;
}

TEST(RotoOverlays, FullTransparencyEqualsTheOverlayOff)
{
    const auto photo = Photo(false, 64, 48);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    struct Case {
        std::uint64_t on, transparency;
    };
    // Each pair holds an overlay's on switch and its transparency parameter.
    const Case cases[] = {{P::Soft, P::SoftTransparency},     {P::Comic, P::ComicTransparency},
                          {P::Marker, P::MarkerTransparency}, {P::Shadow, P::ShadowTransparency},
                          {P::Woodcut, P::WoodcutTransparency}, {P::Scratchboard, P::ScratchboardTransparency},
                          {P::Conte, P::ConteTransparency},   {P::Stipple, P::StippleTransparency},
                          {P::Halftone, P::HalftoneTransparency}};
    for (const Case& c : cases) {
        // A fresh rig is made for every render, so no state passes from one render to the next.
        auto render = [&](bool on, double transparency) {
            RotoRig rig(2, [&](EffectParameters& p) {
                p.Bool(c.on, on);
                p.Double(c.transparency, transparency);
                if (c.on == P::Shadow)
                    p.Bool(P::ShadowTintForeground, true);  // no tint either at 100 %
            });
            return Bytes(rig.RenderWhole(*photo, rig.Prepare(*photo)));
        };
        const std::string off = render(false, 0.0);
        // At 100 % transparency the overlay must change no byte against the overlay turned off.
        EXPECT_EQ(render(true, 100.0), off) << c.on;
        // At 0 % the overlay must differ from off, which shows it draws something on this photo
        // and that the first check is not empty.
        EXPECT_NE(render(true, 0.0), off) << c.on << " draws nothing when opaque";
    }
}

// A tinted overlay on a colour picture paints nothing, so a Marker set to
// reuse the Crackle draws from the outline source exactly as one that is not.
TEST(RotoOverlays, TintedMarkerDrawsFromTheOutlineSource)
{
    const auto photo = Photo(false, 80, 60);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    // Renders Crackle with a Marker, reusing the Crackle or not, under a Shadow tinted to the
    // foreground. Each own-blur setting is compared separately.
    auto render = [&](bool reuse, bool ownBlur) {
        RotoRig rig(2, [&](EffectParameters& p) {
            p.Int(P::Roto, P::RotoCrackle);
            p.Bool(P::Comic, false);
            p.Bool(P::Marker, true);
            p.Bool(P::ReuseCrackle, reuse);
            p.Bool(P::Shadow, true);
            p.Bool(P::ShadowTintForeground, true);
            p.Bool(P::UseOutlineBlur, ownBlur);
        });
        return Bytes(rig.RenderWhole(*photo, rig.Prepare(*photo)));
    };
    for (bool ownBlur : {false, true})
        EXPECT_EQ(render(true, ownBlur), render(false, ownBlur)) << "own outline blur " << ownBlur;
}

// The prepass comes from the counting rig and is reused by every cancelled rig. Cancellation is
// tried at ticks 1 to 12, then every seventh tick (19, 26 and so on) up to the counted total.
TEST(RotoCancel, EveryStepGivesTheEmptyResultAndLeaksNothing)
{
    const auto photo = Photo(false, 48, 40);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    for (const Adjust& adjust : {Adjust(), Adjust(EveryOverlay)}) {
        // The ticks of a whole render, counted once.
        RotoRig counting(2, adjust);
        const Plugin::PrepassData prepass = counting.Prepare(*photo);
        const std::uint64_t before = counting.host.App().Ticks();
        counting.RenderWhole(*photo, prepass);
        const std::uint64_t ticks = counting.host.App().Ticks() - before;
        // At least ten ticks, so the loop cancels at several different points of the render.
        ASSERT_GE(ticks, 10u);
        for (std::uint64_t k = 1; k <= ticks; k += (k < 12 ? 1 : 7)) {
            RotoRig rig(2, adjust);
            const std::uint64_t outstanding = rig.host.Outstanding();
            // The current host before the render, which a cancelled render must restore.
            Plugin::Host* const previous = Effect::CurrentHost();
            rig.host.App().CancelAtTick(rig.host.App().Ticks() + k);
            std::uint64_t index = 0;
            const Plugin::PlanarImage r =
                rig.Plugin().RenderStyle(prepass, RotoRig::PlanesOf(*photo), index, 1.0f, 0, 0, photo->width,
                                         photo->height);
            // A cancelled render must return no planes and a 0 x 0 size.
            EXPECT_TRUE(!r.red && !r.green && !r.blue && !r.grey && r.rows == 0 && r.cols == 0) << "tick " << k;
            EXPECT_EQ(Effect::CurrentHost(), previous);
            // The host's outstanding count must be back where it started, so every plane allocated
            // before the cancel has been freed.
            EXPECT_EQ(rig.host.Outstanding(), outstanding) << "tick " << k;
        }
    }
}

bool SavePng(const Effect::ByteImage& img, const std::string& path)
{
    // A 24-bit bitmap, so grey images are written as three equal channels.
    FIBITMAP* dib = FreeImage_Allocate(img.width, img.height, 24);
    if (!dib)
        return false;
    const bool rgb = img.channelCount >= 3;
    for (int y = 0; y < img.height; ++y) {
        // FreeImage stores scan lines bottom-up, so picture row y goes to scan line height - 1 -
        // y.
        BYTE* row = FreeImage_GetScanLine(dib, img.height - 1 - y);
        for (int x = 0; x < img.width; ++x) {
            // The FI_RGBA offsets place each byte in the order the platform's FreeImage expects.
            row[3 * x + FI_RGBA_RED] = img.channel[0](y, x);
            row[3 * x + FI_RGBA_GREEN] = img.channel[rgb ? 1 : 0](y, x);
            row[3 * x + FI_RGBA_BLUE] = img.channel[rgb ? 2 : 0](y, x);
        }
    }
    // The bitmap is unloaded whether or not the save succeeded.
    const bool saved = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0) != 0;
    FreeImage_Unload(dib);
    return saved;
}

// The default look of a photo, written for a person to review.
TEST(RotoLook, DefaultLookOfAPhotoIsWritten)
{
    const auto photo = Photo(false, kSanitized ? 160 : 520, kSanitized ? 100 : 330);
    if (!photo)
        GTEST_SKIP() << "no test photographs (ZINTRA_PHOTOS)";
    // Four threads and every setting at its default.
    RotoRig rig(4);
    const Effect::ByteImage look = rig.RenderWhole(*photo, rig.Prepare(*photo));
    ASSERT_EQ(look.mode, "RGB");
    const std::string path = ZintraTest::ArtefactPath("roto_default_look.png").string();
    ASSERT_TRUE(SavePng(look, path)) << path;
    std::printf("wrote %s\n", path.c_str());
    // Black Comic lines: some pixels are drawn black, most are not.
    std::size_t black = 0;
    for (int y = 0; y < look.height; ++y)
        for (int x = 0; x < look.width; ++x)
            black += look.channel[0](y, x) < 16 && look.channel[1](y, x) < 16 && look.channel[2](y, x) < 16;
    // The pixel count is taken as size_t before multiplying. The test expects between 1 % and half
    // of the pixels to be black.
    const std::size_t n = std::size_t(look.width) * look.height;
    EXPECT_GT(black, n / 100);
    EXPECT_LT(black, n / 2);
}

}  // namespace
