// Scratchboard: the pulled threshold, the thin-piece clean-up and the whole
// mask on grey and colour pictures at any thread count.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "OverlayTestSupport.h"
#include "effect/core/Colour.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/Scratchboard.h"
#include "tests/support/RandomPlanes.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::PlanesEqual;
using ZintraTest::ScopedTestHost;

TEST(ScratchboardThreshold, CutPulledTowardTheThreshold)
{
    ScopedTestHost h;
    // a = threshold, k = slope x 127.5.
    struct Case {
        unsigned char grey, smoothed;
        float threshold, slope;
        unsigned char out;
    };
    const Case cases[] = {
        // slope 0: the cut is the smoothed value, inclusive above the
        // threshold, strict at or below it.
        {150, 150, 100, 0, 255},
        {149, 150, 100, 0, 0},
        {80, 80, 100, 0, 0},
        {81, 80, 100, 0, 255},
        {100, 100, 100, 0, 0},
        {101, 100, 100, 0, 255},
        // bright neighbourhood: T = ((100 - 200) x 25.5) / 155 + 200 = 183.548...
        {184, 200, 100, 0.2f, 255},
        {183, 200, 100, 0.2f, 0},
        // dark neighbourhood: T = ((100 - 50) x 25.5) / 100 + 50 = 62.75
        {63, 50, 100, 0.2f, 255},
        {62, 50, 100, 0.2f, 0},
        // threshold 0 and 255 never divide by zero
        {0, 0, 0, 1, 0},
        {10, 5, 0, 1, 255},
        {255, 255, 255, 1, 0},
        {248, 240, 255, 1, 255},  // T = (15 x 127.5) / 255 + 240 = 247.5
        {247, 240, 255, 1, 0},
    };
    for (const Case& c : cases) {
        // A 1 x 1 plane makes the cut depend only on the one grey and smoothed pair; a grey above
        // the pulled cut T gives 255, so 184 against T = 183.548 is white and 183 is black.
        const BytePlane out =
            ScratchboardThreshold(BytePlane(1, 1, c.grey), BytePlane(1, 1, c.smoothed), c.threshold, c.slope);
        EXPECT_EQ(out(0, 0), c.out) << int(c.grey) << " vs " << int(c.smoothed) << " a " << c.threshold << " slope "
                                    << c.slope;
    }
}

// '#' becomes a line (0) and any other character paper (255); the width comes from the first row,
// so all rows must be as long as it.
BytePlane FromRows(const std::vector<std::string>& rows)
{
    BytePlane p(int(rows.size()), int(rows[0].size()));
    for (int y = 0; y < p.Rows(); ++y)
        for (int x = 0; x < p.Cols(); ++x)
            p(y, x) = rows[y][x] == '#' ? 0 : 255;
    return p;
}

TEST(ScratchboardCleanThin, RemovesOnePixelPiecesOnly)
{
    ScopedTestHost h;
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
    };
    // Each case pairs an input with the expected output; in a one-pixel line of five only the two
    // end pixels survive.
    const Case cases[] = {
        {"vertical line of five: inner three go",
         {".......", ".......", "...#...", "...#...", "...#...", "...#...", "...#...", ".......", "......."},
         {".......", ".......", "...#...", ".......", ".......", ".......", "...#...", ".......", "......."}},
        {"horizontal line of five",
         {".........", ".........", "..#####..", ".........", "........."},
         {".........", ".........", "..#...#..", ".........", "........."}},
        {"two pixels wide stays",
         {"........", "........", "...##...", "...##...", "...##...", "...##...", "........", "........"},
         {"........", "........", "...##...", "...##...", "...##...", "...##...", "........", "........"}},
        {"outermost rows and columns are never touched",
         {"#......", "#......", "#......", "#......", "#......"},
         {"#......", "#......", "#......", "#......", "#......"}},
        {"height 4 or less is not cleaned",
         {".........", "..#####..", ".........", "........."},
         {".........", "..#####..", ".........", "........."}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(PlanesEqual(ScratchboardCleanThin(FromRows(c.in)), FromRows(c.out))) << c.name;
}

TEST(Scratchboard, UniformPicturesAndTheRejectedFocus)
{
    ScopedTestHost h;
    struct Case {
        unsigned char grey;
        float threshold;
        unsigned char out;
    };
    // The uniform results follow the slope-0 rule: 180 lies above 127.5 and is white, 127 is
    // black, and grey equal to the threshold (100) is black while 101 is white, for both styles.
    for (const Case c : {Case{180, 127.5f, 255}, Case{127, 127.5f, 0}, Case{100, 100, 0}, Case{101, 100, 255}})
        for (int style : {0, 1}) {
            const ByteImage img = ByteImage::Filled("L", 12, 10, {c.grey});
            const ByteImage m = RenderScratchboard(c.threshold, style, 0.001f, 2, img);
            ASSERT_EQ(m.Mode(), "L");
            EXPECT_TRUE(PlanesEqual(m.channel[0], BytePlane(10, 12, c.out))) << int(c.grey) << " style " << style;
        }
    const ByteImage img = ByteImage::Filled("L", 5, 5, {3});
    // A focus of 0 is refused with invalid_argument.
    EXPECT_THROW(RenderScratchboard(100, 0, 0, 0, img), std::invalid_argument);
}

TEST(Scratchboard, ColourIsJudgedByItsBrightestChannel)
{
    ScopedTestHost h;
    // Saturated blue is bright.
    const ByteImage blue = ByteImage::Filled("RGB", 8, 8, {0, 0, 255});
    // The brightest channel of pure blue is 255, which is above 127.5, so the whole mask is white;
    // a luma weighting would judge it dark.
    EXPECT_TRUE(PlanesEqual(RenderScratchboard(127.5f, 0, 0, 1, blue).channel[0], BytePlane(8, 8, 255)));
}

TEST(Scratchboard, IsTheThresholdedCleanedSmoothingAtAnyThreadCount)
{
    ScopedTestHost h;
    // The blue plane is random noise, so the threshold and the clean-up have scattered detail to
    // work on.
    const BytePlane r = OverlayTest::PictureLike(67, 45, 1), g = OverlayTest::PictureLike(67, 45, 2),
                    b = ZintraTest::RandomBytePlane(67, 45, 3);
    const ByteImage img("RGB", 45, 67, r, g, b);
    const BytePlane grey = ChannelMaxPlane(img);
    for (int style : {0, 1})
        for (int focus : {1, 3}) {
            // Style 0 smooths with a median of the focus and style 1 with a binomial filter, and
            // the expected mask is built from the same steps in order.
            const BytePlane smooth = style == 0 ? MedianFilter(focus, grey) : SmoothBinomial(focus, grey);
            const BytePlane want = ScratchboardCleanThin(ScratchboardThreshold(grey, smooth, 140, 0.01f));
            for (int threads : {1, 2, 3, 8, 100}) {
                // The thread count is changed on the same host; 100 threads is more than the 67
                // rows.
                h.host.SetThreadCount(threads);
                EXPECT_TRUE(PlanesEqual(RenderScratchboard(140, style, 0.01f, focus, img).channel[0], want))
                    << "style " << style << " focus " << focus << " threads " << threads;
            }
        }
}

}  // namespace
