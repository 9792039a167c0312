#pragma once
// Flat Detailed's palette: one brightness per colour octant, built once over
// the whole picture. A pixel's octant says which of its red, green and blue
// samples lie above the comparison level t = floor(M) + 0.5 of the split
// level M (so no byte is ever equal to t); its brightness is the lower median
// of the channel maxima (max(R, G, B)) of every pixel of that octant.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effect/core/EffectImage.h"
#include "effect/core/PluginHost.h"
#include "effect/paint/PaintTables.h"

namespace Effect {

// An "RGB" form of an 8-bit image: a deep copy of an "RGB" image, and for any
// other mode an "RGB" image whose three channels copy the first channel.
ByteImage EnsureRGBImage(const ByteImage& image);

// Sorts the list ascending (stable) and returns its element at index
// floor((n - 1) / 2): the lower median. An empty list throws
// std::invalid_argument.
unsigned char MedianOfBytes(std::vector<unsigned char>& list);
// The element at floor((n - 1) / 2) of a list already in ascending order.
// An empty list throws std::invalid_argument.
unsigned char MiddleOfSortedBytes(const std::vector<unsigned char>& list);

// The comparison level of a split level: floor(M) + 0.5, in float.
inline float OctantLevel(float splitLevel) noexcept;

// Octant 0..7 of a pixel against a comparison level t: the first matching row
// of (R, G, B) = (below, below, below), (above, below, below),
// (below, above, below), (below, below, above), (above, above, below),
// (above, below, above), (below, above, above); every other pixel goes to 7.
// "above" is sample > t and "below" sample < t.
int OctantOf(int r, int g, int b, float t) noexcept;

// The octants of every byte triple at one level, as a lookup:
// octant = table[code[r] + 3 * code[g] + 9 * code[b]].
struct OctantLookup {
    explicit OctantLookup(float t) noexcept;
    int Octant(unsigned char r, unsigned char g, unsigned char b) const noexcept
    {
        return table[std::size_t(code[r] + 3 * code[g] + 9 * code[b])];
    }
    std::array<std::uint8_t, 256> code{};  // 0 below, 1 above, 2 neither (a NaN level)
    std::array<std::uint8_t, 27> table{};
};

// The sorted value lists of the octants, held as counts: counts[k][v] is how
// many pixels of octant k have the channel maximum v. The band passes fill
// one per band and level; summing them is the merge of sorted lists.
using OctantCounts = std::array<std::array<std::uint64_t, 256>, 8>;

// Job of FlatDetailedClassifyBandWorker. Band b of n takes rows
// [b * rowsPerBand, (b + 1) * rowsPerBand), the last band up to `rows`, and
// fills counts[b * levelCount + i] for each level i; it writes nothing else.
struct FlatDetailedClassifyJob {
    int rows;
    int cols;
    OctantCounts* counts;  // bands x levelCount tables, zeroed by the caller
    int levelCount;        // 1 to 3
    const float* levels;   // comparison levels
    const unsigned char* red;
    const unsigned char* green;
    const unsigned char* blue;
    int rowsPerBand;
};

int FlatDetailedClassifyBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band,
                                   std::uint64_t bands, void* job);

// The main palette at the split level (bytes 0 to 7); bytes 8 to 23 are set
// to 0. `image` is an 8-bit "L" or "RGB" image (any other mode is read
// through its first channel). Any level is accepted: below 0 every pixel
// falls into octant 7, from 255 on into octant 0. An octant without pixels
// gets 0. The same bytes for every thread count of the current host.
void FlatDetailedPaletteBuild(float level, FlatDetailedPalette& palette, const ByteImage& image);

// All three palettes: at t (bytes 0-7), t + 2 (8-15) and t - 2 (16-23).
void FlatDetailedPaletteTemporal(float level, FlatDetailedPalette& palette, const ByteImage& image);

inline float OctantLevel(float splitLevel) noexcept { return std::floor(splitLevel) + 0.5f; }

}  // namespace Effect
