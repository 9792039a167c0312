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

constexpr int kCoarse = 16;
constexpr int kFine = 256;

// Column counters hold at most min(rows, 2r + 1).
template <class Count>
void MedianTiles(int r, const BytePlane& src, BytePlane& dst)
{
    const int rows = src.Rows(), cols = src.Cols();
    // Tiles of output columns keep the column histograms in cache.
    const int tile = std::max(1024, 2 * r);
    std::vector<Count> fine, coarse;
    for (int t0 = 0; t0 < cols; t0 += tile) {
        const int t1 = std::min(cols, t0 + tile);
        const int c0 = std::max(0, t0 - r), c1 = std::min(cols, t1 + r);  // input columns [c0, c1)
        const int nc = c1 - c0;
        fine.assign(std::size_t(nc) * kFine, 0);
        coarse.assign(std::size_t(nc) * kCoarse, 0);
        Count* const F = fine.data();
        Count* const K = coarse.data();
        auto addRow = [&](int v) {
            const unsigned char* p = src.Row(v) + c0;
            for (int c = 0; c < nc; ++c) {
                ++F[std::size_t(c) * kFine + p[c]];
                ++K[std::size_t(c) * kCoarse + (p[c] >> 4)];
            }
        };
        auto removeRow = [&](int v) {
            const unsigned char* p = src.Row(v) + c0;
            for (int c = 0; c < nc; ++c) {
                --F[std::size_t(c) * kFine + p[c]];
                --K[std::size_t(c) * kCoarse + (p[c] >> 4)];
            }
        };
        for (int v = 0; v <= std::min(rows - 1, r); ++v)
            addRow(v);

        for (int y = 0; y < rows; ++y) {
            if (y > 0) {
                if (y + r < rows)
                    addRow(y + r);
                if (y - r - 1 >= 0)
                    removeRow(y - r - 1);
            }
            const int nr = std::min(rows - 1, y + r) - std::max(0, y - r) + 1;
            const bool cornerRow = y < r || y >= rows - r;

            std::uint32_t kc[kCoarse] = {};
            std::uint32_t kf[kFine];
            // The window [s0, s1] (input columns, tile-relative) each coarse
            // bin's fine counts stand for; s0 > s1 when not yet filled.
            int s0[kCoarse], s1[kCoarse];
            std::fill_n(s0, kCoarse, 1);
            std::fill_n(s1, kCoarse, 0);

            int w0 = std::max(0, t0 - r) - c0, w1 = std::min(cols - 1, t0 + r) - c0;
            for (int c = w0; c <= w1; ++c) {
                const Count* k = K + std::size_t(c) * kCoarse;
                for (int b = 0; b < kCoarse; ++b)
                    kc[b] += k[b];
            }
            unsigned char* const out = dst.Row(y);
            for (int x = t0; x < t1; ++x) {
                if (x > t0) {
                    if (x + r < cols) {
                        const Count* k = K + std::size_t(x + r - c0) * kCoarse;
                        for (int b = 0; b < kCoarse; ++b)
                            kc[b] += k[b];
                        ++w1;
                    }
                    if (x - r - 1 >= 0) {
                        const Count* k = K + std::size_t(x - r - 1 - c0) * kCoarse;
                        for (int b = 0; b < kCoarse; ++b)
                            kc[b] -= k[b];
                        ++w0;
                    }
                }
                const std::uint32_t n = std::uint32_t(nr) * std::uint32_t(w1 - w0 + 1);
                const bool corner = cornerRow && (x < r || x >= cols - r);
                std::uint32_t rank = corner ? (n - 1) / 2 : n / 2;

                int b = 0;
                while (rank >= kc[b]) {
                    rank -= kc[b];
                    ++b;
                }
                std::uint32_t* const fb = kf + b * kCoarse;
                if (s0[b] <= s1[b] && w0 <= s1[b] + 1 && (w0 - s0[b]) + (w1 - s1[b]) < w1 - w0 + 1) {
                    for (int c = s0[b]; c < w0; ++c) {
                        const Count* f = F + std::size_t(c) * kFine + b * kCoarse;
                        for (int i = 0; i < kCoarse; ++i)
                            fb[i] -= f[i];
                    }
                    for (int c = s1[b] + 1; c <= w1; ++c) {
                        const Count* f = F + std::size_t(c) * kFine + b * kCoarse;
                        for (int i = 0; i < kCoarse; ++i)
                            fb[i] += f[i];
                    }
                } else {
                    std::fill_n(fb, kCoarse, 0u);
                    for (int c = w0; c <= w1; ++c) {
                        const Count* f = F + std::size_t(c) * kFine + b * kCoarse;
                        for (int i = 0; i < kCoarse; ++i)
                            fb[i] += f[i];
                    }
                }
                s0[b] = w0;
                s1[b] = w1;
                int i = 0;
                while (rank >= fb[i]) {
                    rank -= fb[i];
                    ++i;
                }
                out[x] = static_cast<unsigned char>(b * kCoarse + i);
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
    if (std::min<long long>(rows, 2LL * r + 1) <= std::numeric_limits<std::uint16_t>::max())
        MedianTiles<std::uint16_t>(r, src, dst);
    else
        MedianTiles<std::uint32_t>(r, src, dst);
    return dst;
}

}  // namespace Effect::FilterDetail
