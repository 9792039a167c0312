// Every overlay mask drawn through the compositing kernels: the marker,
// stipple and scratchboard masks darken and colour exactly where they hold
// lines and leave the picture alone elsewhere; the Conte layers composited
// in their colours merge by the luma rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "OverlayTestSupport.h"
#include "effect/core/Colour.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/MaskCompositing.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/outlines/Scratchboard.h"
#include "effect/outlines/Stipple.h"
#include "tests/support/TestHost.h"

namespace {

using namespace Effect;
using ZintraTest::ScopedTestHost;

// The three channels come from different seeds, so the picture is not grey; ByteImage takes
// columns before rows.
ByteImage Picture(int rows, int cols)
{
    return ByteImage("RGB", cols, rows, OverlayTest::PictureLike(rows, cols, 1), OverlayTest::PictureLike(rows, cols, 2),
                     OverlayTest::PictureLike(rows, cols, 3));
}

TEST(OverlayCompositing, EveryMaskDrawsOnlyWhereItHoldsLines)
{
    ScopedTestHost h(2);
    const int rows = 90, cols = 110;
    const ByteImage picture = Picture(rows, cols);
    // The stipple takes separate planes rather than an image.
    const auto ch = picture.SplitChannels();
    struct Case {
        std::string name;
        std::function<ByteImage()> mask;
    };
    // Every case must give an "L" mask of the picture's size in which 0 marks a line and 255 marks
    // paper.
    const Case cases[] = {
        {"marker", [&] { return AdoptPlanes(cols, rows, MarkerEdges(2, 10, Luma709Plane(picture))); }},
        {"stipple", [&] { return RenderStipple(120, 30, 2.0f, -0.5f, 1, 0x77777777u, 0, 0, cols, ch[0], ch[1], ch[2]); }},
        {"stipple dots", [&] { return RenderStipple(120, 30, 2.0f, -0.5f, 2, 0x77777777u, 0, 0, cols, ch[0], ch[1], ch[2]); }},
        {"scratchboard", [&] { return RenderScratchboard(127.5f, 0, 0.0136f, 2, picture); }},
    };
    for (const Case& c : cases) {
        const ByteImage mask = c.mask();
        ASSERT_EQ(mask.Mode(), "L") << c.name;
        ASSERT_EQ(mask.width, cols);
        ASSERT_EQ(mask.height, rows);
        const ByteImage black = ApplyMaskDarken(picture, mask, 1.0f);
        const ByteImage red = CompositeOutlineColor(picture, mask, OutlineColorClass(1.0f, 0.0f, 0.0f), 255, 0, 0);
        // The canvas is light grey paper coloured through the mask with (0, 0, 90).
        const ByteImage canvas = CompositeColorByMask(ByteImage::Filled("RGB", cols, rows, {250, 250, 250}), mask, 0, 0, 90);
        int lines = 0, paper = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const int m = mask.channel[0](y, x);
                for (int k = 0; k < 3; ++k) {
                    const int v = picture.channel[k](y, x);
                    // On a line the darkening gives black, the red composite gives pure red and
                    // the canvas takes the mask colour.
                    if (m == 0) {
                        ASSERT_EQ(black.channel[k](y, x), 0) << c.name;
                        ASSERT_EQ(red.channel[k](y, x), k == 0 ? 255 : 0) << c.name;
                        ASSERT_EQ(canvas.channel[k](y, x), k == 2 ? 90 : 0) << c.name;
                    } else if (m == 255) {
                        ASSERT_EQ(black.channel[k](y, x), v) << c.name;
                        ASSERT_EQ(red.channel[k](y, x), v) << c.name;
                        ASSERT_EQ(canvas.channel[k](y, x), 250) << c.name;
                    } else {  // the antialiased rim of a stamped dot
                        ASSERT_EQ(black.channel[k](y, x), std::min(v, m)) << c.name;
                    }
                }
                lines += m == 0;
                paper += m == 255;
            }
        // Requiring both counts keeps a blank mask, or an all-line mask, from passing.
        EXPECT_GT(lines, 0) << c.name;
        EXPECT_GT(paper, 0) << c.name;
    }
}

TEST(OverlayCompositing, ConteLayersMergeByHowFarEachMovedTheLuma)
{
    ScopedTestHost h;
    const int rows = 6, cols = 6;
    const ByteImage base = ByteImage::Filled("RGB", cols, rows, {100, 100, 100});
    BytePlane darkMask(rows, cols, 255), lightMask(rows, cols, 255);
    darkMask(1, 1) = 0;                       // dark strokes only
    lightMask(2, 2) = 0;                      // light strokes only
    darkMask(3, 3) = 0, lightMask(3, 3) = 0;  // both: dark moved the luma 100, light 155
    // The dark strokes are composited in black and the light strokes in white, over the same grey
    // base.
    ByteImage dark = CompositeOutlineColor(base, AdoptPlanes(cols, rows, BytePlane(darkMask)), 2, 0, 0, 0);
    const ByteImage light =
        CompositeOutlineColor(base, AdoptPlanes(cols, rows, BytePlane(lightMask)), 1, 255, 255, 255);
    // The merged result is written back into dark.
    MergeConteStrokes(dark, light, base);
    // Both: A = 100 / (155 + 100); 255 x (1 - A) + 0 x A = 155.0 -> 155.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(dark.channel[k](1, 1), 0);
        EXPECT_EQ(dark.channel[k](2, 2), 255);
        EXPECT_EQ(dark.channel[k](3, 3), 155);
        // A pixel neither layer touched keeps the base grey.
        EXPECT_EQ(dark.channel[k](0, 5), 100);
    }
}

}  // namespace
