// The overlay mask recipes shared by the styles that draw outlines.
#include "plugin/OverlayRecipes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "effect/core/Blend.h"
#include "effect/core/Evaluators.h"
#include "effect/core/RowChunks.h"
#include "effect/filters/Smoothers.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/OutlineImages.h"
#include "effect/outlines/OutlineStrength.h"
#include "effect/outlines/Scratchboard.h"
#include "effect/outlines/Stipple.h"
#include "effect/outlines/ToneMasks.h"
#include "effect/paint/Crackle.h"
#include "plugin/BlurGroups.h"

namespace Plugin {

using Effect::ByteImage;
using Effect::BytePlane;

// Builds the overlay masks of the outline styles from their settings and an outline source. Small
// helpers derive thresholds, contrast scales and stroke exponents. The Comic, Woodcut and Conte
// recipes feed these to the median outline detectors, then cut or blend what they find. Marker
// lines pass between a plane with one byte per sample and a packed bit array, so a whole picture's
// lines can be cut up into tiles. Most per-sample loops run over row ranges through RunRowRanges,
// and each range writes only its own rows of the output.
void ComputeComicThresholdAndScale(float& threshold, float& scale, float sensitivity, float strength)
{
    // a is the inverted sensitivity. Sensitivity 0.6 gives a = 0.4, which is below one half, so
    // the threshold is 0.4 × 340 = 136. Sensitivity 0 gives a = 1 and 255, which is lowered to 254
    // below. A NaN fails all three tests and leaves the threshold untouched.
    const float a = 1.0f - sensitivity;
    if (a == 0.5f)
        threshold = 170.0f;
    else if (a < 0.5f)
        threshold = a * 340.0f;
    else if (a > 0.5f)
        threshold = (a - 0.5f) * 170.0f + 170.0f;
    // Only a = 1 (sensitivity 0) reaches 255 here, so this is the single case that is changed.
    if (threshold == 255.0f)
        threshold = 254.0f;
    // Strength 0 gives scale 1, strength 0.6 gives 10^1.2 ≈ 15.85, and strength 1 gives 100.
    scale = std::pow(10.0f, strength * 2.0f);
}

ByteImage LineToneImage(float threshold, LevelPair levels, const BlurGroupSettings* toneBlur, const float* ranges,
                        const ByteImage& input)
{
    // With no blur group, the curved tone image is returned as it is.
    ByteImage tone = Effect::ToneCurveForLines(threshold, {levels.level, levels.spread}, input);
    if (!toneBlur)
        return tone;
    return ApplyBlurGroup(*toneBlur, false, ranges, tone);
}

StrokeExponents SoftStrokeExponents(float strength)
{
    // Strength 0.5 gives p1 = 12 − 10/3 ≈ 8.67 and p2 = 6. Strength 1 gives 12 and 11.
    return {12.0f - (1.0f - strength) * 20.0f / 3.0f, 11.0f - (1.0f - strength) * 10.0f};
}

OutlinePair DetectOutlinePair(int thickness, const ByteImage& source, int quality, Effect::PictureOrigin origin)
{
    // The two detections differ only in thickness. Both take the same origin, so each agrees with
    // the whole picture's turned pass.
    return {Effect::DetectMedianOutlines(thickness, source, quality, origin),
            Effect::DetectMedianOutlines(thickness + 1, source, quality, origin)};
}

namespace {

// Lines of a tone image cut to two values.
ByteImage ThresholdedLines(float threshold, float scale, int thickness, const ByteImage& tone, int quality,
                           Effect::PictureOrigin origin)
{
    // Outlines are detected on the tone image first. The threshold and contrast scale are then
    // applied to those outlines, not to the tone.
    return Effect::ThresholdAfterMedian(scale, threshold,
                                        Effect::DetectMedianOutlines(thickness, tone, quality, origin));
}

ByteImage StrokeMask(float strength, int thickness, const ByteImage& source, int quality,
                     Effect::PictureOrigin origin)
{
    const StrokeExponents p = SoftStrokeExponents(strength);
    const OutlinePair lines = DetectOutlinePair(thickness, source, quality, origin);
    // The two exponents combine the thickness n and n + 1 outlines into one soft stroke mask.
    return Effect::OutlineStrengthParallel(p.p1, p.p2, lines.a, lines.b);
}

// 255 - v for every level v.
const Effect::ByteTable& Inverse()
{
    // The table is built on first use. C++ initialises a function-local static once, even with
    // concurrent callers, so every recipe shares one table.
    static const Effect::ByteTable table = [] {
        Effect::ByteTable t;
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = static_cast<unsigned char>(255 - v);
        return t;
    }();
    return table;
}

ByteImage GreyImage(BytePlane&& plane)
{
    const int w = plane.Cols(), h = plane.Rows();
    // Width is the plane's column count and height its row count.
    return Effect::AdoptPlanes(w, h, std::move(plane));
}

}  // namespace

ByteImage ComicMask(const ComicOutlineSettings& comic, const ByteImage& tone, Effect::PictureOrigin origin)
{
    float threshold = 0.0f, scale = 0.0f;
    ComputeComicThresholdAndScale(threshold, scale, comic.sensitivity, comic.strength);
    return ThresholdedLines(threshold, scale, comic.thickness, tone, comic.quality, origin);
}

BytePlane MarkerCrackPlane(const MarkerSettings& marker, const ByteImage& source)
{
    // Only the pair flatness 0 with crack size 1 is changed. Flatness 0 with any larger crack size
    // passes through as 0.
    const int flatness = marker.flatness == 0 && marker.crackSize == 1 ? 1 : marker.flatness;
    return Effect::CrackLineMask(flatness, marker.simplicity, marker.crackSize, source);
}

ByteImage MarkerMask(const MarkerSettings& marker, const BytePlane& edgesOf)
{
    return MarkerMaskOfLines(Effect::MarkerEdges(marker.thickness, marker.minimumDifference, edgesOf));
}

BytePlane TileMarkerLines(const PictureMarkerLines& lines, int left, int top, int rows, int cols)
{
    // This is the tile's offset inside the lines. A tile at picture (40, 10), over lines that
    // start at (32, 8), reads from column 8, row 2.
    const int x = left - lines.left, y = top - lines.top;
    // Rejects null bits, negative sizes, and any tile that starts before the lines or would reach
    // past their right or bottom edge.
    if (!lines.bits || rows < 0 || cols < 0 || x < 0 || y < 0 || x > lines.cols - cols || y > lines.rows - rows)
        throw std::invalid_argument("the picture's Marker lines do not cover the tile");
    BytePlane out(rows, cols);
    // Each row is padded to RowBytes(cols) bytes, the same stride that PackMarkerLines writes.
    const std::size_t stride = PictureMarkerLines::RowBytes(lines.cols);
    Effect::RunRowRanges(rows, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const unsigned char* in = lines.bits + std::size_t(y + r) * stride;
            unsigned char* o = out.Row(r);
            for (int c = 0; c < cols; ++c) {
                const int at = x + c;
                // Bits are packed low bit first, so column 10 is bit 2 of byte 1. A set bit is a
                // line and becomes 0; a clear bit becomes 255.
                o[c] = (in[at >> 3] >> (at & 7)) & 1 ? 0 : 255;
            }
        }
    });
    return out;
}

void PackMarkerLines(const BytePlane& lines, unsigned char* bits)
{
    const int cols = lines.Cols();
    const std::size_t stride = PictureMarkerLines::RowBytes(cols);
    Effect::RunRowRanges(lines.Rows(), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const unsigned char* in = lines.Row(r);
            unsigned char* o = bits + std::size_t(r) * stride;
            // The row is cleared first because bits are only ever ORed in, and only for line
            // samples.
            std::memset(o, 0, stride);
            for (int c = 0; c < cols; ++c)
                if (in[c] == 0)
                    o[c >> 3] = static_cast<unsigned char>(o[c >> 3] | (1 << (c & 7)));
        }
    });
}

ByteImage MarkerMaskOfLines(const BytePlane& p)
{
    // Taking the smaller of each sample and its local mean spreads a line's darkness into its
    // neighbours, which thickens it.
    const BytePlane b = Effect::BoxMean3Banded(p);
    // min(p, b) squared: the square is a function of the level alone.
    const Effect::ByteTable square =
        Effect::TableOfLevels([](const BytePlane& levels) { return Effect::BlendMultiply(levels, levels); });
    BytePlane m(p.Rows(), p.Cols());
    const std::size_t cols = static_cast<std::size_t>(p.Cols());
    Effect::RunRowRanges(p.Rows(), [&](int begin, int end) {
        // The planes are contiguous, so a row range maps to one flat index range, from begin ×
        // cols up to end × cols.
        for (std::size_t i = std::size_t(begin) * cols, n = std::size_t(end) * cols; i < n; ++i)
            m.Data()[i] = square[std::min(p.Data()[i], b.Data()[i])];
    });
    return GreyImage(std::move(m));
}

ByteImage ConteDarkMask(const ConteSettings& conte, const ByteImage& source, Effect::PictureOrigin origin)
{
    return StrokeMask(conte.darkStrength, conte.darkThickness, source, conte.quality, origin);
}

ByteImage ConteLightMask(const ConteSettings& conte, const ByteImage& source, Effect::PictureOrigin origin)
{
    return StrokeMask(conte.lightStrength, conte.lightThickness, InvertImage(source), conte.quality, origin);
}

ByteImage ShadowMask(const ShadowSettings& shadow, LevelPair levels, const ByteImage& source)
{
    // Threshold 0.5 gives a cut of −1; threshold 0 gives −6 and threshold 1 gives 4.
    return Effect::ThresholdByLevels(levels.level, levels.spread, shadow.threshold * 10.0f - 6.0f, source);
}

ByteImage WoodcutMask(const WoodcutSettings& woodcut, LevelPair levels, ByteImage tone, const ByteImage& source,
                      Effect::PictureOrigin origin)
{
    float threshold = 0.0f, scale = 0.0f;
    ComputeComicThresholdAndScale(threshold, scale, woodcut.sensitivity, woodcut.strength);
    // This is the same cut as ShadowMask, and it decides which side each sample falls on.
    ByteImage bright = Effect::ThresholdByLevels(levels.level, levels.spread, woodcut.threshold * 10.0f - 6.0f, source);
    const ByteImage dark = ThresholdedLines(threshold, scale, woodcut.thickness, tone, woodcut.quality, origin);
    // Inverting this copy's first channel lets the same detector find light lines as if they were
    // dark ones. The caller's tone stays unchanged because it was passed by value.
    tone.channel[0] = Effect::MapBytesInRows(tone.channel[0], Inverse());
    const ByteImage light = ThresholdedLines(threshold, scale, woodcut.thickness, tone, woodcut.quality, origin);
    // Dark lines on white where the cut is bright, white lines on black
    // (the inverted second mask) where it is dark.
    BytePlane& m = bright.channel[0];
    const unsigned char* d = dark.channel[0].Data();
    const unsigned char* l = light.channel[0].Data();
    const std::size_t cols = static_cast<std::size_t>(m.Cols());
    Effect::RunRowRanges(m.Rows(), [&](int begin, int end) {
        for (std::size_t i = std::size_t(begin) * cols, n = std::size_t(end) * cols; i < n; ++i)
            m.Data()[i] = m.Data()[i] > 0 ? d[i] : static_cast<unsigned char>(255 - l[i]);
    });
    return bright;
}

ByteImage ScratchboardMask(const ScratchboardSettings& s, float deviation, const ByteImage& source)
{
    // Detail 5 gives 10^0 − 1 = 0, so there is no slope. Detail 0 gives (10 − 1) × 10/9 / 200 =
    // 0.05 times the deviation.
    const float slope = (std::pow(10.0f, (5.0f - s.detail) / 5.0f) - 1.0f) * 10.0f / 9.0f / 200.0f * deviation;
    return Effect::RenderScratchboard(s.threshold * 255.0f, s.style, slope, s.focus, source);
}

ByteImage StippleMask(const StippleSettings& s, LevelPair levels, const ByteImage& source)
{
    // Density 0.5 gives factor 3.75, and thresh 0.5 gives a cut of −0.5. Density 1 gives factor 0.
    const float factor = (1.0f - s.density) * 7.5f;
    const float cut = s.thresh * 10.0f - 5.5f;
    // Any mode other than "RGB" passes the single source image as all three channels.
    if (source.mode == "RGB") {
        const std::vector<ByteImage> c = source.SplitChannels();
        return Effect::RenderStipple(levels.level, levels.spread, factor, cut, s.dotSize, s.seed, s.tileTop,
                                     s.tileLeft, s.fullWidth, c[0], c[1], c[2]);
    }
    return Effect::RenderStipple(levels.level, levels.spread, factor, cut, s.dotSize, s.seed, s.tileTop, s.tileLeft,
                                 s.fullWidth, source, source, source);
}

ByteImage AntialiasMask(const ByteImage& mask, float antialias)
{
    // The negated test sends NaN here as well as values of 0 or less. The mask is copied, so the
    // caller gets its own image on either path.
    if (!(antialias > 0.0f))
        return Effect::CopyInRows(mask);
    const BytePlane& m = mask.channel[0];
    const BytePlane smoothed = Effect::SmoothBinomialBanded(1, m);
    // Each chunk mixes the original and smoothed rows. Antialias 1 gives the smoothed mask; 0.25
    // gives 0.75 of the original plus 0.25 of the smoothed, rounded by the + 0.5.
    return GreyImage(Effect::PlaneInRowChunks<unsigned char>(m.Rows(), m.Cols(), [&](int begin, int end) {
        return Effect::EvalWeightedSum2Round(Effect::BorrowRows(m, begin, end), Effect::BorrowRows(smoothed, begin, end),
                                             1.0f - antialias, antialias, 0.5f);
    }));
}

ByteImage InvertImage(const ByteImage& image)
{
    ByteImage out;
    // The result keeps the source's mode, size, channel count and bit depth. Each channel then
    // goes through the 255 − v table.
    out.Init(image.mode, image.width, image.height, image.channelCount, image.bits);
    for (int c = 0; c < out.channelCount; ++c)
        out.channel[c] = Effect::MapBytesInRows(image.channel[c], Inverse());
    return out;
}

}  // namespace Plugin
