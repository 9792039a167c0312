// The prepare-pass cache: when it loads its reduced source, when it reruns
// the pass, and that a pass it keeps always equals a freshly computed one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "AppTestSupport.h"
#include "app/PrepassRules.h"
#include "plugin/StyleTable.h"

namespace {

using namespace ZintraAppTest;
using Adjust = std::function<void(TestHost&)>;

// Two passes count as equal only when the statistics bytes, the palette, each of the listed
// tables, and the paint thresholds and levels all match.
bool SamePass(const Plugin::PrepassData& a, const Plugin::PrepassData& b)
{
    const auto& ta = a.head.tables;
    const auto& tb = b.head.tables;
    // memcmp compares the raw bytes of the whole statistics array, so even a bit-level difference
    // in a stored value counts.
    return std::memcmp(a.head.statistics.data(), b.head.statistics.data(), sizeof a.head.statistics) == 0 &&
           a.head.palette.bytes == b.head.palette.bytes && ta.planeMinimum == tb.planeMinimum &&
           ta.planeMaximum == tb.planeMaximum && ta.deviationMinimum == tb.deviationMinimum &&
           ta.deviationMaximum == tb.deviationMaximum && ta.preparedPaint1 == tb.preparedPaint1 &&
           ta.preparedPaint2 == tb.preparedPaint2 && ta.preparedBlend == tb.preparedBlend &&
           ta.preparedContrast == tb.preparedContrast && a.paint1Thresholds == b.paint1Thresholds &&
           a.paint1Levels == b.paint1Levels && a.paint2Thresholds == b.paint2Thresholds &&
           a.paint2Levels == b.paint2Levels;
}

class PrepassCache : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is made even without the photograph, so TearDownTestSuite always has a folder
        // to delete.
        folder_ = new TempFolder;
        if (!HavePhotos({"coffee.png"}))
            return;
        const auto picture = MakePicture("coffee.png", 256, 192, false);
        SaveBitmap(picture.get(), *folder_ / "picture.png");
    }
    void SetUp() override { ZINTRA_NEED_PHOTOS("coffee.png"); }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static std::filesystem::path Picture() { return *folder_ / "picture.png"; }

    // Runs both steps, PrepareRender and then SetupRender, over the whole image, as each render in
    // these tests needs.
    static void Prepare(TestHost& host)
    {
        const Rect r = host.GetImageRect();
        host.PrepareRender(host.Set(), r);
        host.SetupRender(host.Set(), r);
    }

    // Reads the current settings at scale 1 and asks whether they need a prepare pass at all; a
    // kept pass can be compared with a fresh one only when they do.
    static bool NeedsPass(TestHost& host)
    {
        Plugin::ZintraSettings z;
        std::uint64_t index = 0;
        Plugin::ZintraPlugin(&host.Set()).ReadSettings(z, index, 1.0f, 0, 0);
        return Zintra::SettingsNeedPrepass(z);
    }

    static TempFolder* folder_;
};

TempFolder* PrepassCache::folder_ = nullptr;

// Reuse and Rebuild are asserted. Either asserts neither outcome, but a reused pass is still
// checked against a fresh one.
enum class Expect { Reuse, Rebuild, Either };

// Turns on the outline group's own blur with type 2 and switches Comic off, so the pass depends on
// the outline blur's settings.
void UseOutlineSupersmart(TestHost& h)
{
    h.Bool(P::UseOutlineBlur, true);
    h.Set().SetIntRaw(2, P::OutlineBlur + P::GroupType);
    h.Bool(P::Comic, false);
}

void MainSupersmart(TestHost& h) { h.Int(P::Blur + P::GroupType, 2); }

TEST_F(PrepassCache, AKeptPassAlwaysEqualsAFreshOne)
{
    struct Case {
        const char* what;
        Adjust base, change;
        Expect expect;
    };
    const Adjust comicShadow = [](TestHost& h) { h.Bool(P::Shadow, true); };
    const Adjust flatDetailed = [](TestHost& h) { h.Int(P::Roto, 1); };
    const Adjust flatDetailedTemporal = [](TestHost& h) {
        h.Int(P::Roto, 1);
        h.Bool(P::TemporalFix, true);
    };
    const Adjust flatDetailedPlain = [](TestHost& h) {
        h.Int(P::Roto, 1);
        h.Bool(P::TemporalFix, false);
    };
    const Adjust poster = [](TestHost& h) { h.Int(P::Roto, 10); };
    const Adjust lighter1 = [](TestHost& h) {
        h.Int(P::LighterType, 0);
        h.Double(P::Lighter, 30);
    };
    // Each case prepares with `base`, applies `change`, prepares again, and says whether the
    // second preparation must reuse the pass, must rerun it, or may do either.
    const Case cases[] = {
        {"Comic Strength", comicShadow, [](TestHost& h) { h.Double(P::ComicStrength, 80); }, Expect::Reuse},
        {"outline colour", comicShadow, [](TestHost& h) { h.Set().SetColorRaw(0.5, 0.2, 0.1, P::OutlineColor); },
         Expect::Reuse},
        {"Shadow Transparency staying active", comicShadow, [](TestHost& h) { h.Double(P::ShadowTransparency, 50); },
         Expect::Reuse},
        {"Comic made fully transparent beside Shadow", comicShadow,
         [](TestHost& h) { h.Double(P::ComicTransparency, 100); }, Expect::Rebuild},
        {"Shadow Threshold", comicShadow, [](TestHost& h) { h.Double(P::ShadowThreshold, 70); }, Expect::Either},
        {"Temporal Fix turned on", flatDetailedPlain, [](TestHost& h) { h.Bool(P::TemporalFix, true); },
         Expect::Rebuild},
        {"Temporal Fix turned off", flatDetailedTemporal, [](TestHost& h) { h.Bool(P::TemporalFix, false); },
         Expect::Either},
        {"Flat Detailed Level", flatDetailed, [](TestHost& h) { h.Double(P::Level, 80); }, Expect::Rebuild},
        {"Roto2 Strength", flatDetailed, [](TestHost& h) { h.Double(P::Roto2Strength, 20); }, Expect::Reuse},
        {"Roto2 Strength to 0", flatDetailed, [](TestHost& h) { h.Double(P::Roto2Strength, 0); }, Expect::Either},
        {"main blur radius under Flat Detailed", flatDetailed, [](TestHost& h) { h.Int(P::Blur + 1, 6); },
         Expect::Rebuild},
        {"Poster Paint Radius", poster, [](TestHost& h) { h.Int(P::PosterPaintRadius, 4); }, Expect::Reuse},
        {"Poster Paint Foreground", poster, [](TestHost& h) { h.Double(P::PosterPaintForeground, 10); },
         Expect::Reuse},
        {"Poster Paint1", poster, [](TestHost& h) { h.Int(P::PosterPaint1, 3); }, Expect::Rebuild},
        {"Poster Paint Contrast", poster, [](TestHost& h) { h.Double(P::PosterPaintContrast, 10); },
         Expect::Either},
        {"Lighter amount under Lighter1", lighter1, [](TestHost& h) { h.Double(P::Lighter, 40); }, Expect::Rebuild},
        {"Lighter Type to Lighter2 beside Comic", lighter1, [](TestHost& h) { h.Int(P::LighterType, 1); },
         Expect::Either},
        // What the written rules missed: the outline group's Supersmart
        // settings, the active state of Soft, Marker and Conte, and the
        // Comic and Woodcut sensitivities under a Supersmart tone blur.
        {"Outline Blur test radius", UseOutlineSupersmart,
         [](TestHost& h) { h.Int(P::OutlineBlur + P::GroupTestRadius, 3); }, Expect::Rebuild},
        {"Outline Blur blurring", UseOutlineSupersmart,
         [](TestHost& h) { h.Double(P::OutlineBlur + P::GroupBlurring, 60); }, Expect::Rebuild},
        {"Outline Blur blur radius", UseOutlineSupersmart,
         [](TestHost& h) { h.Int(P::OutlineBlur + P::GroupBlurRadius, 4); }, Expect::Rebuild},
        {"Soft turned on", UseOutlineSupersmart, [](TestHost& h) { h.Bool(P::Soft, true); }, Expect::Rebuild},
        {"Marker turned on", UseOutlineSupersmart, [](TestHost& h) { h.Bool(P::Marker, true); }, Expect::Rebuild},
        {"Conte turned on", UseOutlineSupersmart, [](TestHost& h) { h.Bool(P::Conte, true); }, Expect::Rebuild},
        {"Comic Sensitivity under a Supersmart blur", MainSupersmart,
         [](TestHost& h) { h.Double(P::ComicSensitivity, 20); }, Expect::Rebuild},
        {"Woodcut Sensitivity under a Supersmart blur",
         [](TestHost& h) {
             MainSupersmart(h);
             h.Bool(P::Woodcut, true);
         },
         [](TestHost& h) { h.Double(P::WoodcutSensitivity, 90); }, Expect::Rebuild},
        {"main Supersmart blur radius", MainSupersmart, [](TestHost& h) { h.Int(P::Blur + P::GroupBlurRadius, 4); },
         Expect::Rebuild},
        {"Comic Strength under a Supersmart blur", MainSupersmart,
         [](TestHost& h) { h.Double(P::ComicStrength, 90); }, Expect::Reuse},
        {"Halftone on", comicShadow, [](TestHost& h) { h.Bool(P::Halftone, true); }, Expect::Reuse},
        {"Stipple on", comicShadow, [](TestHost& h) { h.Bool(P::Stipple, true); }, Expect::Rebuild},
        {"painting kind to Airbrush", comicShadow, [](TestHost& h) { h.Int(P::Roto, 2); }, Expect::Either},
        {"to Outlines Only", comicShadow, [](TestHost& h) { h.Bool(P::OutlinesOnly, true); }, Expect::Either},
    };
    // The built style table tells whether Outlines Only has a prepare step; when it has none, the
    // case that switches to that style is skipped.
    const Plugin::StyleTable& built = Plugin::BuiltStyles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.AddFile(wxString::FromUTF8(Picture().string()));
        c.base(host);
        // The base settings must need a pass; otherwise there would be no kept pass to reuse or
        // compare.
        ASSERT_TRUE(NeedsPass(host));
        Prepare(host);
        ASSERT_TRUE(host.PrepassValid());
        // PrepassRuns counts the passes run, so an unchanged count after the second Prepare means
        // the kept pass was reused.
        const std::uint64_t runs = host.PrepassRuns();
        c.change(host);
        Plugin::ZintraSettings z;
        std::uint64_t index = 0;
        // The settings are read after the change only to learn which style is now chosen.
        Plugin::ZintraPlugin(&host.Set()).ReadSettings(z, index, 1.0f, 0, 0);
        if (z.style == Plugin::StyleOutlinesOnly && !built.outlinesOnly.prepare)
            continue;
        Prepare(host);
        const bool reused = host.PrepassRuns() == runs;
        // A reused pass is checked only while the new settings still need one; a fresh pass
        // computed from the same reduced source must then match it in every compared part.
        if (reused && NeedsPass(host)) {
            Plugin::PrepassData fresh;
            host.RunPrepass(host.Set(), host.PrepassSource(), fresh);
            EXPECT_TRUE(SamePass(fresh, host.Prepass())) << "a kept pass differs from a fresh one";
        }
        if (c.expect == Expect::Reuse) {
            EXPECT_TRUE(reused);
        } else if (c.expect == Expect::Rebuild) {
            EXPECT_FALSE(reused);
        }
    }
}

TEST_F(PrepassCache, NoPassNeededLoadsNothingAndKeepsTheOldPass)
{
    TestHost host;
    host.AddFile(wxString::FromUTF8(Picture().string()));
    // Flat Shaded, no active overlay, a Gaussian main blur, the outlines on
    // the main blur, Lighter2: nothing to prepare.
    host.Bool(P::Comic, false);
    host.Int(P::Blur + P::GroupType, 0);
    host.Int(P::LighterType, 1);
    ASSERT_FALSE(NeedsPass(host));
    Prepare(host);
    // When no pass is needed, no reduced source is loaded (Origin is null) and no pass runs.
    EXPECT_EQ(host.PrepassSource().Origin(), nullptr);
    EXPECT_EQ(host.PrepassRuns(), 0u);

    // Comic as the only reason: once it is made fully transparent nothing is
    // rebuilt and the old pass stays in place.
    host.Bool(P::Comic, true);
    Prepare(host);
    // Comic alone brings back the need, and the first pass runs.
    ASSERT_EQ(host.PrepassRuns(), 1u);
    const auto statistics = host.Prepass().head.statistics;
    host.Double(P::ComicTransparency, 100);
    Prepare(host);
    EXPECT_EQ(host.PrepassRuns(), 1u);
    // After Comic is made fully transparent, the kept statistics are unchanged and the pass is
    // still marked valid.
    EXPECT_EQ(host.Prepass().head.statistics, statistics);
    EXPECT_TRUE(host.PrepassValid());
}

TEST_F(PrepassCache, AnotherFileEmptiesTheSourceAndForcesARebuild)
{
    TestHost host;
    host.AddFile(wxString::FromUTF8(Picture().string()));
    Prepare(host);
    ASSERT_NE(host.PrepassSource().Origin(), nullptr);
    // 256 x 192 is under a megapixel, so the reduced source covers the whole picture, at 8 bits.
    EXPECT_EQ(host.PrepassSource().GetRect(), (Rect{0, 0, 256, 192}));
    EXPECT_EQ(host.PrepassSource().GetBits(), 8);
    // A second preparation with nothing changed reuses the pass, so the count stays at 1.
    Prepare(host);
    EXPECT_EQ(host.PrepassRuns(), 1u);

    // Selecting a file releases the reduced source and invalidates the pass; the next Prepare
    // loads the source again and runs a second pass.
    host.OnFileSelected();
    EXPECT_EQ(host.PrepassSource().Origin(), nullptr);
    EXPECT_FALSE(host.PrepassValid());
    Prepare(host);
    EXPECT_NE(host.PrepassSource().Origin(), nullptr);
    EXPECT_EQ(host.PrepassRuns(), 2u);
}

TEST_F(PrepassCache, ALargePictureIsPreparedAtAboutAMegapixel)
{
    ZINTRA_NEED_PHOTOS("rocket.jpg");
    TempFolder folder;
    const auto picture = MakePicture("rocket.jpg", 2000, 1000, false);
    SaveBitmap(picture.get(), folder / "large.png");
    TestHost host;
    host.AddFile(wxString::FromUTF8((folder / "large.png").string()));
    Prepare(host);
    // 2000 x 1000 is 2000000 pixels, so the scale is sqrt(1048576 / 2000000), about 0.724. The
    // source rectangle is the picture's rectangle scaled by it and holds at most 1048576 pixels.
    const float t = Zintra::PrepassScale(2000, 1000, 1.0f);
    EXPECT_EQ(host.PrepassSource().GetScale(), t);
    EXPECT_EQ(host.PrepassSource().GetRect(), (Rect{0, 0, 2000, 1000}.Scale(t)));
    EXPECT_LE(host.PrepassSource().Width() * host.PrepassSource().Height(), 1048576);

    // A smaller preview scale reloads the source at that scale.
    host.SetPreviewScale(0.25f);
    // 0.25 is below the megapixel scale of about 0.724, so it wins: 2000 x 1000 becomes 500 x 250,
    // and the change of scale makes the pass run a second time.
    Prepare(host);
    EXPECT_EQ(host.PrepassSource().GetRect(), (Rect{0, 0, 500, 250}));
    EXPECT_EQ(host.PrepassRuns(), 2u);
}

TEST_F(PrepassCache, AFileChangeWaitsForThePassThatReadsTheSource)
{
    TestHost host;
    host.AddFile(wxString::FromUTF8(Picture().string()));
    const Rect r = host.GetImageRect();
    // PrepareRender runs first on this thread; SetupRender then runs on the worker while
    // OnFileSelected runs here.
    host.PrepareRender(host.Set(), r);
    // The change of file arrives from another thread while the pass runs;
    // either order is fine, a release under the pass is not.
    std::thread worker([&] { host.SetupRender(host.Set(), r); });
    host.OnFileSelected();
    worker.join();
    // After both threads finish, whichever call ran first, the reduced source must be released.
    EXPECT_EQ(host.PrepassSource().Origin(), nullptr);
}

}  // namespace
