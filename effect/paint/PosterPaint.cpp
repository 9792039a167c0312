/*
 * Paints one tile with Poster Paint. The lookup is built from the whole-picture tables, and it
 * throws if the tables do not fit the settings. Every pixel of the value plane is quantised
 * through that lookup. A foreground weight comes from the radius-1 deviation map of the
 * unquantised plane. It mixes the quantised plane with its iterated smoothing. A colour picture's
 * new value is recombined into HSV.
 */
#include "effect/paint/PosterPaint.h"

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"
#include "effect/paint/PosterPaintLevels.h"
#include "effect/paint/PosterSmooth.h"
#include "effect/paint/ValueRecombine.h"

namespace Effect {

ByteImage PaintPosterPaint(int paint1, int paint2, float blend, float foreground, int radius, float contrast,
                           const PosterPaintLevelTables& tables, const ByteImage& image)
{
    HostCheckInterrupt();
    // Throws std::invalid_argument here, before any pixel is read.
    const std::array<unsigned char, 256> paint = PosterValueLookup(paint1, paint2, blend, contrast, tables);

    const bool rgb = image.mode == "RGB";
    // The unquantised value plane: max(R, G, B) (the HSV value) of a colour
    // picture, the grey plane otherwise.
    const BytePlane original = rgb ? ChannelMaxPlane(image) : image.channel[0];
    BytePlane value(original.Rows(), original.Cols());
    for (std::size_t i = 0; i < value.Size(); ++i)
        value.Data()[i] = paint[original.Data()[i]];

    // Detail: the radius-1 deviation map of the unquantised plane (the luma
    // for a picture that is neither colour nor grey), turned into the weight.
    const BytePlane luma = rgb || image.mode == "L" ? BytePlane() : Luma601Plane(image);
    const BytePlane& x = rgb || image.mode == "L" ? original : luma;
    // This is the same unquantised plane the prepare pass measured, so the tile's deviations fall
    // within the prepared deviation range.
    FloatPlane weight = MeanAbsDeviationMapBanded(1, x, MedianFilterBanded(1, x));
    // The exponent is 1 - foreground, and the map is overwritten in place by the 0..255 weight.
    PosterWeightInPlace(weight, tables.deviationMinimum, tables.deviationMaximum, 1.0f - foreground);

    const BytePlane smooth = PosterSmoothBanded(radius, value);
    BytePlane mixed(value.Rows(), value.Cols());
    RunRowRanges(value.Rows(), [&](int y0, int y1) {
        const std::size_t end = std::size_t(y1) * std::size_t(value.Cols());
        for (std::size_t i = std::size_t(y0) * std::size_t(value.Cols()); i < end; ++i) {
            // The weight is rounded to a byte first. For example, w = 128, s = 100 and v = 200
            // give 0.498 * 100 + 25600 / 255 = 150.2, which rounds to 150. A weight of 255 keeps
            // v, and 0 takes s.
            const unsigned char w = RoundToByte(weight.Data()[i]);
            const int v = value.Data()[i];
            const float s = float(smooth.Data()[i]);
            mixed.Data()[i] = RoundToByte((1.0f - float(w) / 255.0f) * s + float(v * w) / 255.0f);
        }
    });

    if (!rgb)
        return ByteImage("L", image.width, image.height, mixed);
    FloatPlane newValue(mixed.Rows(), mixed.Cols());
    for (std::size_t i = 0; i < mixed.Size(); ++i)
        newValue.Data()[i] = float(mixed.Data()[i]);
    return RecombineHSVValue(image, newValue, false);
}

}  // namespace Effect
