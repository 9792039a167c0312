// Square median with per-column histograms (after Perreault and Hebert).
//
// Each column of the tile keeps a histogram of its pixels in the window's
// rows, at two levels: 16 coarse bins (the high nibble) and 256 fine bins.
// Moving down a row costs two counter updates per column. Along a row the
// window's coarse histogram is the sum of its columns' coarse histograms,
// kept by adding the entering column and subtracting the leaving one (16
// counters each); the fine counts of a coarse bin are brought up to date only
// when the rank falls in that bin, from the columns that entered or left
// since it was last used. Windows are clipped to the plane exactly as the
// rank rule wants, so every pixel, edge and corner included, comes from here.
#include "effect/filters/ConstantTimeMedian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace Effect::FilterDetail {

namespace {

constexpr int kBins = 16;    // coarse bins, and fine bins per coarse bin
constexpr int kTile = 256;  // output columns per tile

// Sixteen counters added or subtracted as one (two or four SSE registers, or
// one or two AVX ones).
typedef std::uint16_t Counts16x16 __attribute__((vector_size(kBins * 2)));
typedef std::uint32_t Counts16x32 __attribute__((vector_size(kBins * 4)));
template <class T>
struct Counts16;
template <>
struct Counts16<std::uint16_t> {
    using type = Counts16x16;
};
template <>
struct Counts16<std::uint32_t> {
    using type = Counts16x32;
};

// The bin of rank `rank` among sixteen counters, and the rank within it.
template <class V>
inline int FindBin(const V& h, std::uint32_t& rank)
{
    int bin = 0;
    while (rank >= h[bin]) {
        rank -= h[bin];
        ++bin;
    }
    return bin;
}

// Every counter holds at most the window's pixel count, which T must hold.
template <class T>
void MedianTiles(int r, const BytePlane& src, BytePlane& dst)
{
    using V = typename Counts16<T>::type;
    const int rows = src.Rows(), cols = src.Cols();
    // Tiles of output columns keep the column histograms in cache.
    const int tile = std::max(kTile, 2 * r);
    std::vector<V> fine, coarse;
    for (int t0 = 0; t0 < cols; t0 += tile) {
        const int t1 = std::min(cols, t0 + tile);
        const int c0 = std::max(0, t0 - r), c1 = std::min(cols, t1 + r);  // input columns [c0, c1)
        const int nc = c1 - c0;
        fine.assign(std::size_t(nc) * kBins, V{});
        coarse.assign(std::size_t(nc), V{});
        // Coarse bin b of column c: F[b * nc + c], so one bin's columns lie
        // side by side for the window sums.
        V* const F = fine.data();
        V* const K = coarse.data();  // column c: K[c]
        auto updateRow = [&](int v, T delta) {
            const unsigned char* p = src.Row(v) + c0;
            for (int c = 0; c < nc; ++c) {
                const int b = p[c] >> 4, i = p[c] & 15;
                F[std::size_t(b) * nc + c][i] += delta;
                K[c][b] += delta;
            }
        };
        for (int v = 0; v <= std::min(rows - 1, r); ++v)
            updateRow(v, T(1));

        for (int y = 0; y < rows; ++y) {
            if (y > 0) {
                if (y + r < rows)
                    updateRow(y + r, T(1));
                if (y - r - 1 >= 0)
                    updateRow(y - r - 1, T(-1));
            }
            const int nr = std::min(rows - 1, y + r) - std::max(0, y - r) + 1;
            const bool cornerRow = y < r || y >= rows - r;

            V kc{};
            V kf[kBins];
            // The window [s0, s1] (tile-relative input columns) whose counts
            // each coarse bin's fine counters hold; s0 > s1: none yet.
            int s0[kBins], s1[kBins];
            std::fill_n(s0, kBins, 1);
            std::fill_n(s1, kBins, 0);

            int w0 = std::max(0, t0 - r) - c0, w1 = std::min(cols - 1, t0 + r) - c0;
            for (int c = w0; c <= w1; ++c)
                kc += K[c];
            unsigned char* const out = dst.Row(y);
            for (int x = t0; x < t1; ++x) {
                if (x > t0) {
                    if (x + r < cols)
                        kc += K[++w1];
                    if (x - r - 1 >= 0)
                        kc -= K[w0++];
                }
                const std::uint32_t n = std::uint32_t(nr) * std::uint32_t(w1 - w0 + 1);
                const bool corner = cornerRow && (x < r || x >= cols - r);
                std::uint32_t rank = corner ? (n - 1) / 2 : n / 2;

                const int b = FindBin(kc, rank);
                const V* const column = F + std::size_t(b) * nc;
                V fb;
                if (s0[b] <= s1[b] && w0 <= s1[b] + 1 && (w0 - s0[b]) + (w1 - s1[b]) < w1 - w0 + 1) {
                    fb = kf[b];
                    for (int c = s0[b]; c < w0; ++c)
                        fb -= column[c];
                    for (int c = s1[b] + 1; c <= w1; ++c)
                        fb += column[c];
                } else {
                    fb = V{};
                    for (int c = w0; c <= w1; ++c)
                        fb += column[c];
                }
                kf[b] = fb;
                s0[b] = w0;
                s1[b] = w1;
                const int i = FindBin(fb, rank);
                out[x] = static_cast<unsigned char>(b * kBins + i);
            }
        }
    }
}

}  // namespace

BytePlane SquareMedianConstantTime(int radius, const BytePlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    BytePlane dst(rows, cols);
    if (dst.Empty())
        return dst;
    const int r = std::min(radius, std::max(rows, cols));
    const long long window = std::min<long long>(rows, 2LL * r + 1) * std::min<long long>(cols, 2LL * r + 1);
    if (window <= std::numeric_limits<std::uint16_t>::max())
        MedianTiles<std::uint16_t>(r, src, dst);
    else
        MedianTiles<std::uint32_t>(r, src, dst);
    return dst;
}

}  // namespace Effect::FilterDetail
