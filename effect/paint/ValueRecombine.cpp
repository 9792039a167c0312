/*
 * Repaints a picture's brightness with a given value plane. The rows are split into ranges for the
 * host threads, and each range into chunks of at most 16 rows. Each chunk is converted to HSV,
 * given the value plane's matching rows as its value, converted back (and reduced to luma when
 * asked), then copied into the same rows of the output.
 */
#include "effect/paint/ValueRecombine.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "effect/core/Bands.h"
#include "effect/core/Colour.h"

namespace Effect {

namespace {

// Rows per conversion: the chunk's float planes stay in cache.
constexpr int kChunkRows = 16;

}  // namespace

ByteImage RecombineHSVValue(const ByteImage& image, const FloatPlane& value, bool luma)
{
    const int rows = image.height, cols = image.width;
    if (value.Rows() != rows || value.Cols() != cols)
        throw std::invalid_argument("value plane and picture differ in size");
    const bool rgb = image.mode == "RGB";
    ByteImage out(luma ? "L" : "RGB", cols, rows);
    RunRowRanges(rows, [&](int y0, int y1) {
        for (int c0 = y0; c0 < y1; c0 += kChunkRows) {
            // n is the chunk's height; the last chunk of a range may be shorter, e.g. a range of
            // 40 rows gives chunks of 16, 16 and 8.
            const int c1 = std::min(y1, c0 + kChunkRows), n = c1 - c0;
            const BytePlane r = image.channel[0].RowsView(c0, c1);
            // For any mode but "RGB", channel 0 is used for all three colours, so the converted
            // chunk is grey.
            const BytePlane g = image.channel[rgb ? 1 : 0].RowsView(c0, c1);
            const BytePlane b = image.channel[rgb ? 2 : 0].RowsView(c0, c1);
            std::vector<FloatImage> hsv = RGBToHSV(ByteImage("RGB", cols, n, r, g, b)).SplitChannels();
            const FloatImage v("L", cols, n, value.RowsView(c0, c1));
            ByteImage colour = HSVToRGB(hsv[0], hsv[1], v);
            if (luma)
                colour = Luma601Image(colour);
            // Copies as many channels as the output has, each into the chunk's rows only, so
            // chunks of different threads never overlap.
            for (int c = 0; c < out.channelCount; ++c)
                out.channel[std::size_t(c)].RowsView(c0, c1).CopyFrom(colour.channel[std::size_t(c)]);
        }
    });
    return out;
}

}  // namespace Effect
