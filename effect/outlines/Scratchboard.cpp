/*
 * Turns an image into a black-and-white scratchboard mask. RenderScratchboard takes a grey plane,
 * smooths it by median or binomial passes, thresholds each pixel against its smoothed value, then
 * whitens black pixels that are one pixel thin.
 */
#include "effect/outlines/Scratchboard.h"

#include <stdexcept>

#include "effect/core/Colour.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"

namespace Effect {

BytePlane ScratchboardThreshold(const BytePlane& grey, const BytePlane& smoothed, float threshold, float slope)
{
    RequireSameExtent(grey, smoothed);
    // k scales the pull toward the threshold. For example, threshold 128 and slope 1 give k =
    // 127.5; a smoothed 200 then puts the cut at 200 - 72·127.5/127 ≈ 127.7.
    const float a = threshold, k = slope * 127.5f;
    BytePlane out(grey.Rows(), grey.Cols());
    for (std::size_t i = 0; i < grey.Size(); ++i) {
        const unsigned char g = grey.Data()[i], s = smoothed.Data()[i];
        const float f = float(s), v = float(g);
        bool white;
        if (f > a)  // bright neighbourhood: the cut lies below the local value
            white = v >= ((a - f) * k) / (255.0f - a) + f;
        else if (f < a)  // dark neighbourhood: the cut lies above it
            white = v > ((a - f) * k) / a + f;
        else
            white = g > s;
        out.Data()[i] = white ? 255 : 0;
    }
    return out;
}

BytePlane ScratchboardCleanThin(const BytePlane& bw)
{
    BytePlane out(bw);
    const int rows = bw.Rows(), cols = bw.Cols();
    if (rows <= 4 || cols <= 4)
        return out;
    // The two outermost rows and columns are never changed.
    for (int y = 2; y <= rows - 3; ++y) {
        const unsigned char* up = bw.Row(y - 1);
        const unsigned char* mid = bw.Row(y);
        const unsigned char* down = bw.Row(y + 1);
        for (int x = 2; x <= cols - 3; ++x) {
            // Neighbours are read from bw, not from out, so whitening one pixel cannot expose
            // another in the same pass.
            if (mid[x] != 0)
                continue;
            // A black pixel with black above and below and white columns on both sides lies on a
            // one-pixel-wide vertical line; horizontal is the transposed case.
            const bool vertical = up[x] == 0 && down[x] == 0 && up[x - 1] == 255 && mid[x - 1] == 255 &&
                                  down[x - 1] == 255 && up[x + 1] == 255 && mid[x + 1] == 255 && down[x + 1] == 255;
            const bool horizontal = mid[x - 1] == 0 && mid[x + 1] == 0 && up[x - 1] == 255 && up[x] == 255 &&
                                    up[x + 1] == 255 && down[x - 1] == 255 && down[x] == 255 && down[x + 1] == 255;
            if (vertical || horizontal)
                out(y, x) = 255;
        }
    }
    return out;
}

ByteImage RenderScratchboard(float threshold, int style, float slope, int focus, const ByteImage& image)
{
    if (focus < 1)
        throw std::invalid_argument("scratchboard focus below 1");
    const BytePlane grey = image.mode == "RGB" ? ChannelMaxPlane(image) : BytePlane(image.channel[0]);
    const BytePlane smoothed = style == int(ScratchboardStyle::Rough) ? MedianFilterBanded(focus, grey)
                                                                      : SmoothBinomialBanded(focus, grey);
    return ByteImage("L", image.width, image.height,
                     ScratchboardCleanThin(ScratchboardThreshold(grey, smoothed, threshold, slope)));
}

}  // namespace Effect
