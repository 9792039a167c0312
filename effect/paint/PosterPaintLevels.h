#pragma once
// Poster Paint's level tables, prepared once over the whole picture: an
// equal-population table (paint1 levels) and an equal-width table (paint2
// levels) built from the histogram of the value plane (max(R, G, B), or the
// grey plane), the range of the quantised plane for the contrast stretch, and
// the range of the radius-1 deviation map for the foreground weight.
//
// A table of n levels splits 0..255 by its n - 1 non-decreasing thresholds t:
// range 0 is [0, t[0]], range d + 1 is (t[d], t[d + 1]], range n - 1 is
// (t[n - 2], 255]. The level of a range is the rounded mean of the values in
// it, floor(S / C + 0.5) with the quotient in float, or 0 when it is empty.
#include <array>
#include <cstdint>

#include "effect/core/EffectImage.h"
#include "effect/paint/PaintTables.h"

namespace Effect {

// Which tables a blend reads: exactly 0 only the paint1 table, exactly 1 only
// the paint2 table, anything else both.
enum class PosterBlendCase { Paint1, Paint2, Both };

inline PosterBlendCase PosterBlendCaseOf(float blend) noexcept
{
    if (blend == 0.0f)
        return PosterBlendCase::Paint1;
    if (blend == 1.0f)
        return PosterBlendCase::Paint2;
    return PosterBlendCase::Both;
}

// Fills `tables` through its pointers, which must address paint1 - 1, paint1,
// paint2 - 1 and paint2 ints (only those of the tables the blend reads are
// used). Writes the paint1 table unless blend is exactly 1, the paint2 table
// unless blend is exactly 0, the plane range only when contrast > 0, and the
// deviation range always; entries it does not write keep their contents (the
// levels of empty ranges after a threshold of 255 among them). Records the
// settings it prepared for. Counts and sums are 64-bit, so a picture of any
// size is measured exactly.
//
// Throws std::invalid_argument, before writing anything, for a paint count
// below 2 or a null pointer of a table it is to fill; asks the host for
// cancellation first.
void PreparePosterPaintLevels(int paint1, int paint2, float blend, float contrast, PosterPaintLevelTables& tables,
                              const ByteImage& image);

// Quantisation of every byte through a table of n levels: the level of the
// range that holds it, as a byte.
std::array<unsigned char, 256> QuantiseLookup(const std::int32_t* thresholds, const std::int32_t* levels, int n);

// The value every byte of the value plane is painted with before the detail
// mix: quantised through the tables the blend reads, mixed by
// trunc(q1 (1 - blend) + q2 blend + 0.5) when both are read, then, when
// contrast > 0, clamped to the prepared plane range, stretched over 0..255
// and mixed back by contrast. The tables must fit the settings
// (RequirePosterTablesFit).
std::array<unsigned char, 256> PosterValueLookup(int paint1, int paint2, float blend, float contrast,
                                                 const PosterPaintLevelTables& tables);

// Throws std::invalid_argument unless the tables were prepared for these
// paint counts, for a blend of the same case, and, when contrast > 0, with a
// contrast above 0 as well: otherwise a render would read entries that were
// never written, or read past the tables.
void RequirePosterTablesFit(int paint1, int paint2, float blend, float contrast,
                            const PosterPaintLevelTables& tables);

}  // namespace Effect
