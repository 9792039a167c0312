// Conte stroke merge: the per-pixel rule in colour and grey, band
// independence, and the cancellation check before anything changes.
#include <gtest/gtest.h>

#include "effect/core/Colour.h"
#include "effect/outlines/ConteStrokes.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

// When both strokes moved away from base, each is weighted by its own distance: the last case
// gives 130 * 30 / 40 + 90 * 10 / 40 = 97.5 + 22.5 = 120.
TEST(ConteMerge, GreyRule)
{
    ScopedTestHost h;
    struct Case {
        const char* name;
        unsigned char dark, light, base, out;
    };
    const Case cases[] = {
        {"neither changed", 90, 90, 90, 90},
        {"only light", 90, 170, 90, 170},
        {"only dark", 40, 90, 90, 40},
        {"equal moves: half each", 60, 200, 130, 130},
        {"dark moved 30, light 10: three parts dark", 130, 90, 100, 120},
    };
    for (const Case& c : cases) {
        // The merge writes into `dark`, so a fresh one-pixel plane is built for every case.
        BytePlane dark(1, 1, c.dark);
        ConteMergeStep(dark, BytePlane(1, 1, c.light), BytePlane(1, 1, c.base));
        EXPECT_EQ(dark(0, 0), c.out) << c.name;
    }
}

// One-pixel RGB image for the colour cases.
ByteImage Rgb(unsigned char r, unsigned char g, unsigned char b) { return ByteImage::Filled("RGB", 1, 1, {r, g, b}); }

// Lumas decide which case of the rule applies, but the output takes its colour from the chosen
// inputs, so a dark pixel whose luma matches base keeps its own colour.
TEST(ConteMerge, ColourRuleReadsLumas)
{
    ScopedTestHost h;
    struct Case {
        const char* name;
        ByteImage dark, light, base;
        unsigned char r, g, b;
    };
    // (100, 100, 100) has luma 100, as do (100, 100, 100) and (138, 81, 100)
    // luma trunc(41.262 + 47.547 + 11.4 + 0.5) = 100.
    const Case cases[] = {
        {"neither changed: dark keeps its own colour of equal luma", Rgb(138, 81, 100), Rgb(100, 100, 100),
         Rgb(100, 100, 100), 138, 81, 100},
        {"only light: its colour exactly", Rgb(100, 100, 100), Rgb(10, 200, 30), Rgb(100, 100, 100), 10, 200, 30},
        {"only dark", Rgb(0, 0, 0), Rgb(100, 100, 100), Rgb(100, 100, 100), 0, 0, 0},
        {"equal moves: half each", Rgb(60, 60, 60), Rgb(200, 200, 200), Rgb(130, 130, 130), 130, 130, 130},
        {"dark 30 down, light 10 up", Rgb(70, 70, 70), Rgb(110, 110, 110), Rgb(100, 100, 100), 80, 80, 80},
    };
    for (const Case& c : cases) {
        // A copy, because the merge overwrites its first argument.
        ByteImage dark(c.dark);
        MergeConteStrokes(dark, c.light, c.base);
        EXPECT_EQ(dark.channel[0](0, 0), c.r) << c.name;
        EXPECT_EQ(dark.channel[1](0, 0), c.g) << c.name;
        EXPECT_EQ(dark.channel[2](0, 0), c.b) << c.name;
    }
}

TEST(ConteMerge, AnyBandCountGivesTheOneBandResult)
{
    ScopedTestHost h;
    for (const char* mode : {"RGB", "L"})
        for (int rows : {1, 5, 61}) {
            const int cols = 23;
            auto image = [&](std::uint32_t seed) {
                // Values near each other so that all four cases of the rule occur.
                const BytePlane a = ZintraTest::RandomBytePlane(rows, cols, seed, 100, 103);
                const BytePlane b = ZintraTest::RandomBytePlane(rows, cols, seed + 1, 100, 103);
                const BytePlane c = ZintraTest::RandomBytePlane(rows, cols, seed + 2, 100, 103);
                return std::string(mode) == "RGB" ? ByteImage("RGB", cols, rows, a, b, c)
                                                  : ByteImage("L", cols, rows, a);
            };
            const ByteImage dark = image(1), light = image(11), base = image(21);
            ByteImage one(dark);
            // The one-thread result is the reference. Row counts of 1 and 5 leave fewer rows than
            // most thread counts.
            h.host.SetThreadCount(1);
            MergeConteStrokes(one, light, base);
            for (int threads : {2, 3, 8, 64}) {
                h.host.SetThreadCount(threads);
                // Each thread count starts from a fresh copy of `dark`, since the merge works in
                // place.
                ByteImage many(dark);
                MergeConteStrokes(many, light, base);
                for (int c = 0; c < one.channelCount; ++c)
                    EXPECT_TRUE(PlanesEqual(many.channel[c], one.channel[c]))
                        << mode << " rows " << rows << " threads " << threads;
            }
        }
}

// With cancellation at the first check, the merge throws and `dark` keeps 10 everywhere, although
// light moved to 200.
TEST(ConteMerge, CancelledBeforeAnythingChanges)
{
    ScopedTestHost h;
    h.host.App().CancelAtTick(1);
    ByteImage dark = ByteImage::Filled("L", 3, 3, {10});
    const ByteImage light = ByteImage::Filled("L", 3, 3, {200}), base = ByteImage::Filled("L", 3, 3, {10});
    EXPECT_THROW(MergeConteStrokes(dark, light, base), Plugin::Interrupted);
    EXPECT_TRUE(PlanesEqual(dark.channel[0], BytePlane(3, 3, 10)));
}

}  // namespace
