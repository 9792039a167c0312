#pragma once
// The overlay masks of the outline overlays, made the same way by every style
// that draws them (the Roto style onto its painted picture, Outlines Only onto
// its canvas). A mask is an "L" image: 255 no line, 0 a full line. Each
// recipe reads the image its overlay is drawn from (the outline source) and
// the prepare pass's statistics; how the mask is then composited is the
// style's own.
#include "effect/core/EffectImage.h"
#include "effect/outlines/MedianOutlines.h"
#include "plugin/LevelStatistics.h"
#include "plugin/ZintraSettings.h"

namespace Plugin {

// The line threshold (0 at sensitivity 1 .. 254 at sensitivity 0, 170 at
// one half) and the contrast scale 10^(2 strength) of Comic and Woodcut. The
// caller zeroes both first; a sensitivity that is not a number leaves the
// threshold as it was.
void ComputeComicThresholdAndScale(float& threshold, float& scale, float sensitivity, float strength);

// The tone image Comic and Woodcut detect their lines on: the input's tones
// bent toward the threshold by the prepare pass's levels, then, when a tone
// blur group is given, blurred with its luma variant (ranges: its two
// Supersmart floats).
Effect::ByteImage LineToneImage(float threshold, LevelPair levels, const BlurGroupSettings* toneBlur,
                                const float* ranges, const Effect::ByteImage& input);

// The exponents of the soft strokes (Soft and both Conte strokes) at a
// strength: p1 = 12 - (1 - s) 20/3, p2 = 11 - (1 - s) 10.
struct StrokeExponents {
    float p1;
    float p2;
};
StrokeExponents SoftStrokeExponents(float strength);

// The outline recipes take the picture position of their image's first
// sample, which anchors the High-quality turned pass (see
// DetectMedianOutlines), so that tiles agree with the whole picture.

// The outlines at thickness n and n + 1 that the soft strokes are drawn from.
struct OutlinePair {
    Effect::ByteImage a;
    Effect::ByteImage b;
};
OutlinePair DetectOutlinePair(int thickness, const Effect::ByteImage& source, int quality,
                              Effect::PictureOrigin origin);

// Comic: the thresholded outlines of its tone image.
Effect::ByteImage ComicMask(const ComicOutlineSettings& comic, const Effect::ByteImage& tone,
                            Effect::PictureOrigin origin);

// The plane Marker finds its edges in when it does not reuse the painted
// Crackle: the crack lines of the source (flatness 0 with crack size 1 reads
// as flatness 1).
Effect::BytePlane MarkerCrackPlane(const MarkerSettings& marker, const Effect::ByteImage& source);
// Marker: the edges of that plane (or of the painted Crackle's luma),
// thickened by a three-tap mean and darkened by squaring.
Effect::ByteImage MarkerMask(const MarkerSettings& marker, const Effect::BytePlane& edgesOf);
// The same from lines already found (MarkerEdges' result).
Effect::ByteImage MarkerMaskOfLines(const Effect::BytePlane& lines);
// The part of the picture's lines under a tile of rows x cols whose first
// sample lies at picture position (left, top), as MarkerEdges gives lines (0
// line, 255 none); std::invalid_argument when the lines do not cover it.
Effect::BytePlane TileMarkerLines(const PictureMarkerLines& lines, int left, int top, int rows, int cols);
// Packs lines as MarkerEdges gives them into the bits of PictureMarkerLines
// (rows x RowBytes(cols) bytes at `bits`).
void PackMarkerLines(const Effect::BytePlane& lines, unsigned char* bits);
// The tile's Marker mask: from the picture's lines when the dispatcher lent
// them, else from the edges the tile finds in `edgesOf()` itself.
template <class EdgesOf>
Effect::ByteImage TileMarkerMask(const MarkerSettings& marker, const PictureMarkerLines* lines, int left, int top,
                                 int rows, int cols, EdgesOf&& edgesOf)
{
    if (lines)
        return MarkerMaskOfLines(TileMarkerLines(*lines, left, top, rows, cols));
    return MarkerMask(marker, edgesOf());
}

// The soft stroke masks of Conte: the dark strokes of the source and the light
// strokes of its inverse.
Effect::ByteImage ConteDarkMask(const ConteSettings& conte, const Effect::ByteImage& source,
                                Effect::PictureOrigin origin);
Effect::ByteImage ConteLightMask(const ConteSettings& conte, const Effect::ByteImage& source,
                                 Effect::PictureOrigin origin);

// Shadow: the source cut at the prepare pass's levels.
Effect::ByteImage ShadowMask(const ShadowSettings& shadow, LevelPair levels, const Effect::ByteImage& source);

// Woodcut: dark lines on the bright side of the Shadow cut, white lines on
// its dark side. The tone image is taken by value: its first channel is
// inverted for the second detection.
Effect::ByteImage WoodcutMask(const WoodcutSettings& woodcut, LevelPair levels, Effect::ByteImage tone,
                              const Effect::ByteImage& source, Effect::PictureOrigin origin);

// Scratchboard: deviation is the prepare pass's mean deviation of the luma
// from its mean, which scales the Detail slope.
Effect::ByteImage ScratchboardMask(const ScratchboardSettings& scratchboard, float deviation,
                                   const Effect::ByteImage& source);

// Stipple: dotted from the source's three channels (an "L" source three
// times), the noise keyed to the record's tile origin.
Effect::ByteImage StippleMask(const StippleSettings& stipple, LevelPair levels, const Effect::ByteImage& source);

// The antialiased mask of the colour path: (1 - a) mask + a smoothed + 0.5,
// smoothed by one [1 2 1] pass. A not above 0 leaves the mask as it is.
Effect::ByteImage AntialiasMask(const Effect::ByteImage& mask, float antialias);

// 255 - x for every sample of every channel.
Effect::ByteImage InvertImage(const Effect::ByteImage& image);

}  // namespace Plugin
