#include "effect/paint/PosterPaintLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"
#include "effect/core/CurrentHost.h"
#include "effect/filters/Medians.h"
#include "effect/filters/Smoothers.h"

namespace Effect {

namespace {

using Histogram = std::array<std::uint64_t, 256>;

// floor(S / C + 0.5) with the quotient in float; 0 for an empty range.
std::int32_t RangeLevel(std::uint64_t count, std::uint64_t sum)
{
    if (count == 0)
        return 0;
    return TruncToInt(float(sum) / float(count) + 0.5f, 0, 255);
}

// The level of the values lo..hi (inclusive; none when lo > hi).
std::int32_t RangeMean(const Histogram& h, int lo, int hi)
{
    std::uint64_t count = 0, sum = 0;
    for (int v = std::max(lo, 0); v <= std::min(hi, 255); ++v) {
        count += h[std::size_t(v)];
        sum += std::uint64_t(v) * h[std::size_t(v)];
    }
    return RangeLevel(count, sum);
}

// Equal population: each range collects values upward until it holds at
// least K = floor(N / paint1 + 0.5) pixels (or reaches 255); a range that
// overshoots does not shorten the next one. Once a threshold is 255 the
// ranges after it stay empty and their levels are left as they were.
void EqualPopulationTable(const Histogram& h, std::uint64_t pixels, int paint1, std::int32_t* thresholds,
                          std::int32_t* levels)
{
    const float target = std::floor(float(pixels) / float(paint1) + 0.5f);
    const std::uint64_t k = std::uint64_t(target);
    std::fill_n(thresholds, paint1 - 1, 255);
    // Walks from `first` upward; the range closes at the first value where it
    // holds k pixels, or at 255 when `stopAtTop`.
    auto walk = [&](int first, int slot, bool stopAtTop) {
        std::uint64_t count = 0, sum = 0;
        for (int v = first; v <= 255; ++v) {
            count += h[std::size_t(v)];
            sum += std::uint64_t(v) * h[std::size_t(v)];
            if (count >= k || (stopAtTop && v == 255)) {
                thresholds[slot] = v;
                levels[slot] = RangeLevel(count, sum);
                return;
            }
        }
    };
    walk(0, 0, false);
    for (int j = 0; j + 2 < paint1; ++j)
        if (thresholds[j] != 255)
            walk(thresholds[j] + 1, j + 1, true);
    levels[paint1 - 1] = RangeMean(h, thresholds[paint1 - 2] + 1, 255);
}

// Equal width: threshold i = floor((i + 1) * 255 / paint2 + 0.5) in float.
void EqualWidthTable(const Histogram& h, int paint2, std::int32_t* thresholds, std::int32_t* levels)
{
    for (int i = 0; i + 1 < paint2; ++i)
        thresholds[i] = TruncToInt(float((i + 1) * 255) / float(paint2) + 0.5f, 0, 255);
    int lo = 0;
    for (int i = 0; i < paint2; ++i) {
        const int hi = i + 1 < paint2 ? thresholds[i] : 255;
        levels[i] = RangeMean(h, lo, hi);
        lo = hi + 1;
    }
}

// The quantised (and, for a blend strictly between 0 and 1, mixed) value of
// every byte; contrast not applied.
std::array<unsigned char, 256> MixedLookup(int paint1, int paint2, float blend, const PosterPaintLevelTables& t)
{
    const PosterBlendCase which = PosterBlendCaseOf(blend);
    if (which == PosterBlendCase::Paint1)
        return QuantiseLookup(t.paint1Thresholds, t.paint1Levels, paint1);
    if (which == PosterBlendCase::Paint2)
        return QuantiseLookup(t.paint2Thresholds, t.paint2Levels, paint2);
    const auto q1 = QuantiseLookup(t.paint1Thresholds, t.paint1Levels, paint1);
    const auto q2 = QuantiseLookup(t.paint2Thresholds, t.paint2Levels, paint2);
    std::array<unsigned char, 256> out{};
    for (std::size_t v = 0; v < 256; ++v)
        out[v] = RoundToByte(float(q1[v]) * (1.0f - blend) + float(q2[v]) * blend);
    return out;
}

void RequirePaintCounts(int paint1, int paint2)
{
    if (paint1 < 2 || paint2 < 2)
        throw std::invalid_argument("Poster Paint needs at least 2 levels per table");
}

bool ReadsPaint1(float blend) { return PosterBlendCaseOf(blend) != PosterBlendCase::Paint2; }
bool ReadsPaint2(float blend) { return PosterBlendCaseOf(blend) != PosterBlendCase::Paint1; }

void RequireTablePointers(float blend, const PosterPaintLevelTables& t)
{
    if ((ReadsPaint1(blend) && (!t.paint1Thresholds || !t.paint1Levels)) ||
        (ReadsPaint2(blend) && (!t.paint2Thresholds || !t.paint2Levels)))
        throw std::invalid_argument("Poster Paint level tables without storage");
}

}  // namespace

std::array<unsigned char, 256> QuantiseLookup(const std::int32_t* thresholds, const std::int32_t* levels, int n)
{
    std::array<unsigned char, 256> out{};
    int range = 0;
    for (int v = 0; v < 256; ++v) {
        while (range < n - 1 && v > thresholds[range])
            ++range;
        out[std::size_t(v)] = static_cast<unsigned char>(std::clamp(levels[range], 0, 255));
    }
    return out;
}

void PreparePosterPaintLevels(int paint1, int paint2, float blend, float contrast, PosterPaintLevelTables& tables,
                              const ByteImage& image)
{
    HostCheckInterrupt();
    RequirePaintCounts(paint1, paint2);
    RequireTablePointers(blend, tables);

    const bool rgb = image.mode == "RGB";
    BytePlane value = rgb ? ChannelMaxPlane(image) : image.channel[0];
    Histogram h{};
    for (std::size_t i = 0; i < value.Size(); ++i)
        ++h[value.Data()[i]];
    const std::uint64_t pixels = value.Size();

    if (ReadsPaint1(blend))
        EqualPopulationTable(h, pixels, paint1, tables.paint1Thresholds, tables.paint1Levels);
    if (ReadsPaint2(blend))
        EqualWidthTable(h, paint2, tables.paint2Thresholds, tables.paint2Levels);

    if (contrast > 0.0f) {
        // The quantised plane's range, from the values present alone.
        const auto mixed = MixedLookup(paint1, paint2, blend, tables);
        int lo = 255, hi = 0;
        for (std::size_t v = 0; v < 256; ++v)
            if (h[v]) {
                lo = std::min<int>(lo, mixed[v]);
                hi = std::max<int>(hi, mixed[v]);
            }
        if (pixels) {
            tables.planeMinimum = lo;
            tables.planeMaximum = hi;
        }
    }

    // The deviation range is measured on the unquantised plane: the value
    // plane of a colour picture, the BT.601 luma otherwise (a grey plane's
    // own copy).
    const BytePlane luma = rgb || image.mode == "L" ? BytePlane() : Luma601Plane(image);
    const BytePlane& x = rgb || image.mode == "L" ? value : luma;
    const FloatPlane d = MeanAbsDeviationMapBanded(1, x, MedianFilterBanded(1, x));
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (std::size_t i = 0; i < d.Size(); ++i) {
        lo = std::min(lo, d.Data()[i]);
        hi = std::max(hi, d.Data()[i]);
    }
    tables.deviationMinimum = lo;
    tables.deviationMaximum = hi;

    tables.preparedPaint1 = paint1;
    tables.preparedPaint2 = paint2;
    tables.preparedBlend = blend;
    tables.preparedContrast = contrast;
}

void RequirePosterTablesFit(int paint1, int paint2, float blend, float contrast,
                            const PosterPaintLevelTables& tables)
{
    RequirePaintCounts(paint1, paint2);
    if (tables.preparedPaint1 != paint1 || tables.preparedPaint2 != paint2 ||
        PosterBlendCaseOf(tables.preparedBlend) != PosterBlendCaseOf(blend) ||
        (contrast > 0.0f && !(tables.preparedContrast > 0.0f)))
        throw std::invalid_argument("Poster Paint level tables were prepared for other settings");
    RequireTablePointers(blend, tables);
}

std::array<unsigned char, 256> PosterValueLookup(int paint1, int paint2, float blend, float contrast,
                                                 const PosterPaintLevelTables& tables)
{
    RequirePosterTablesFit(paint1, paint2, blend, contrast, tables);
    std::array<unsigned char, 256> out = MixedLookup(paint1, paint2, blend, tables);
    if (!(contrast > 0.0f))
        return out;
    const int m = tables.planeMinimum, M = tables.planeMaximum;
    for (auto& v : out) {
        int c = v;
        if (c < m)
            c = m;
        if (c > M)
            c = M;
        // Stretch over the prepared range; an empty range stretches to 0.
        const unsigned char stretched = M == m ? 0 : TruncToByte(float(c - m) * 255.0f / float(M - m));
        v = RoundToByte(float(c) * (1.0f - contrast) + float(stretched) * contrast);
    }
    return out;
}

}  // namespace Effect
