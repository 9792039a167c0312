/*
 * Builds the per-octant brightness palettes in one visit of the pixels. Each band of rows
 * classifies every pixel at one to three levels through OctantLookup tables. It counts the pixel's
 * channel maximum into a 256-bin histogram per octant and level, in its own slice of a shared
 * count array. PalettePasses then sums the slices and takes each histogram's lower median as the
 * palette byte.
 */
#include "effect/paint/FlatDetailedPalette.h"

#include <algorithm>
#include <stdexcept>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"

namespace Effect {

ByteImage EnsureRGBImage(const ByteImage& image)
{
    if (image.mode == "RGB")
        return ByteImage("RGB", image.width, image.height, image.channel[0], image.channel[1], image.channel[2]);
    return ByteImage("RGB", image.width, image.height, image.channel[0], image.channel[0], image.channel[0]);
}

unsigned char MedianOfBytes(std::vector<unsigned char>& list)
{
    if (list.empty())
        throw std::invalid_argument("the median of an empty list");
    std::stable_sort(list.begin(), list.end());
    // With n = 4 this takes index 1, the lower of the two middle values; with n = 5 it takes index
    // 2.
    return list[(list.size() - 1) / 2];
}

unsigned char MiddleOfSortedBytes(const std::vector<unsigned char>& list)
{
    if (list.empty())
        throw std::invalid_argument("the middle of an empty list");
    return list[(list.size() - 1) / 2];
}

int OctantOf(int r, int g, int b, float t) noexcept
{
    const float fr = float(r), fg = float(g), fb = float(b);
    // Both tests are strict, so a sample equal to t is neither above nor below. With t = 127.5,
    // (200, 50, 50) gives octant 1 and (200, 200, 200) falls through to 7.
    const bool ra = fr > t, rb = fr < t, ga = fg > t, gb = fg < t, ba = fb > t, bb = fb < t;
    if (rb && gb && bb)
        return 0;
    if (ra && gb && bb)
        return 1;
    if (rb && ga && bb)
        return 2;
    if (rb && gb && ba)
        return 3;
    if (ra && ga && bb)
        return 4;
    if (ra && gb && ba)
        return 5;
    if (rb && ga && ba)
        return 6;
    return 7;
}

OctantLookup::OctantLookup(float t) noexcept
{
    // A representative sample per code: one below t, one above, and one
    // that is neither (only a NaN level has such bytes; its octant is 7).
    int sample[3] = {-1, -1, -1};
    for (int v = 0; v < 256; ++v) {
        const float f = float(v);
        // Code 0 means below t, 1 above and 2 neither; sample ends up holding the last byte of
        // each code.
        const int c = f < t ? 0 : (f > t ? 1 : 2);
        code[std::size_t(v)] = std::uint8_t(c);
        sample[c] = v;
    }
    for (int cb = 0; cb < 3; ++cb)
        for (int cg = 0; cg < 3; ++cg)
            for (int cr = 0; cr < 3; ++cr) {
                // A code that no byte carries leaves its entries at 7. Octant never reaches them,
                // since it only indexes by codes some byte has, through the same cr + 3 cg + 9 cb.
                int octant = 7;
                if (sample[cr] >= 0 && sample[cg] >= 0 && sample[cb] >= 0)
                    octant = OctantOf(sample[cr], sample[cg], sample[cb], t);
                table[std::size_t(cr + 3 * cg + 9 * cb)] = std::uint8_t(octant);
            }
}

namespace {

template <int Levels>
void ClassifyRowsAt(const FlatDetailedClassifyJob& job, OctantCounts* counts, int y0, int y1)
{
    // Levels is a compile-time count, so the level loop has a fixed trip count. Lookups beyond it
    // are built at 0 and never read.
    std::array<OctantLookup, 3> lookups{OctantLookup(job.levels[0]),
                                        OctantLookup(Levels > 1 ? job.levels[1] : 0.0f),
                                        OctantLookup(Levels > 2 ? job.levels[2] : 0.0f)};
    const std::size_t cols = std::size_t(job.cols);
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = std::size_t(y) * cols;
        const unsigned char* r = job.red + row;
        const unsigned char* g = job.green + row;
        const unsigned char* b = job.blue + row;
        for (std::size_t x = 0; x < cols; ++x) {
            // This is the HSV value of the pixel, the brightness the palette is built from.
            const unsigned char value = std::max({r[x], g[x], b[x]});
            for (int i = 0; i < Levels; ++i)
                ++counts[i][std::size_t(lookups[std::size_t(i)].Octant(r[x], g[x], b[x]))][value];
        }
    }
}

void ClassifyRows(const FlatDetailedClassifyJob& job, OctantCounts* counts, int y0, int y1)
{
    switch (job.levelCount) {
    case 1: return ClassifyRowsAt<1>(job, counts, y0, y1);
    case 2: return ClassifyRowsAt<2>(job, counts, y0, y1);
    case 3: return ClassifyRowsAt<3>(job, counts, y0, y1);
    default: throw std::invalid_argument("a palette pass classifies at 1 to 3 levels");
    }
}

// The lower median of the values counted in one octant: the value at index
// floor((n - 1) / 2) of the ascending list; 0 for an empty octant.
std::uint8_t LowerMedian(const std::array<std::uint64_t, 256>& counts)
{
    std::uint64_t n = 0;
    for (std::uint64_t c : counts)
        n += c;
    if (n == 0)
        return 0;
    // Counts of 2 at value 3 and 1 at value 9 give n = 3 and index 1. seen reaches 2 at v = 3,
    // which is above 1, so 3 is returned.
    const std::uint64_t index = (n - 1) / 2;
    std::uint64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += counts[std::size_t(v)];
        if (seen > index)
            return std::uint8_t(v);
    }
    return 255;  // not reached: the counts add up to n
}

// One palette of eight entries per level, all levels in one visit of the
// pixels, written to out[8 * i .. 8 * i + 7] for level i.
void PalettePasses(const ByteImage& image, const float* levels, int levelCount, std::uint8_t* out)
{
    const bool rgb = image.mode == "RGB";
    const int rows = image.height, cols = image.width;
    // The halo is 0 because classifying a row reads only that row.
    const BandPlan plan = PlanBandsForCurrentHost(rows, 0);
    std::vector<OctantCounts> counts(std::size_t(plan.count) * std::size_t(levelCount));
    for (auto& table : counts)
        for (auto& octant : table)
            octant.fill(0);
    FlatDetailedClassifyJob job{rows,
                                cols,
                                counts.data(),
                                levelCount,
                                levels,
                                image.channel[0].Data(),
                                image.channel[rgb ? 1 : 0].Data(),
                                image.channel[rgb ? 2 : 0].Data(),
                                plan.rowsPerBand};
    // An empty image counts nothing, so every octant gets 0.
    if (rows > 0 && cols > 0) {
        // A single band runs inline, without asking the host for threads.
        if (plan.count <= 1)
            ClassifyRows(job, counts.data(), 0, rows);
        else
            RequireHost().RunParallel(&FlatDetailedClassifyBandWorker, &job, std::uint64_t(plan.count));
    }
    for (int i = 0; i < levelCount; ++i)
        for (std::size_t k = 0; k < 8; ++k) {
            std::array<std::uint64_t, 256> whole{};
            // Summing the bands' counts does not depend on how the rows were split, so the palette
            // is the same for every band count.
            for (int b = 0; b < plan.count; ++b) {
                const auto& band = counts[std::size_t(b) * std::size_t(levelCount) + std::size_t(i)][k];
                for (std::size_t v = 0; v < 256; ++v)
                    whole[v] += band[v];
            }
            out[8 * std::size_t(i) + k] = LowerMedian(whole);
        }
}

}  // namespace

int FlatDetailedClassifyBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands,
                                   void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const FlatDetailedClassifyJob*>(data);
    // Rebuilds this band's rows from the same plan fields PalettePasses used, with halo 0.
    const BandRows rows = BandRowsFor(BandPlan{int(bands), job.rowsPerBand}, job.rows, 0, int(band));
    ClassifyRows(job, job.counts + band * std::uint64_t(job.levelCount), rows.outBegin, rows.outEnd);
    return 0;
}

void FlatDetailedPaletteBuild(float level, FlatDetailedPalette& palette, const ByteImage& image)
{
    const float t = OctantLevel(level);
    // Zeroes bytes 8 to 23, which a single-level pass leaves unwritten.
    palette.bytes.fill(0);
    PalettePasses(image, &t, 1, palette.data());
}

void FlatDetailedPaletteTemporal(float level, FlatDetailedPalette& palette, const ByteImage& image)
{
    const float t = OctantLevel(level);
    // The order t, t + 2, t - 2 puts the palettes at bytes 0, 8 and 16, the offsets
    // FlatDetailedApplyTemporal reads.
    const float levels[3] = {t, t + 2.0f, t - 2.0f};
    palette.bytes.fill(0);
    PalettePasses(image, levels, 3, palette.data());
}

}  // namespace Effect
