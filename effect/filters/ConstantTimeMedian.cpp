// Square median with per-column histograms (after Perreault and Hebert), on
// the shared column scan.
//
// Each column of a tile keeps a histogram of its pixels in the window's rows
// at two levels: 16 coarse bins (the high nibble) and, per coarse bin, 16
// fine bins (the low nibble). Counts are kept cumulative (counter j holds the
// pixels of bins 0 to j), so a pixel entering a column adds one step vector
// per level, and finding the bin of a rank is one comparison of sixteen
// counters with the rank. Along a row the window's coarse counts are the sum
// of its columns'; the fine counts of a coarse bin are brought up to date only
// when the rank falls in that bin, from the columns that entered or left
// since it was last used.
#include "effect/filters/ConstantTimeMedian.h"
#include "effect/filters/Median5x5.h"

#include <algorithm>
#include <vector>
#include <cstdint>

#include "effect/filters/ColumnScan.h"

namespace Effect::FilterDetail {

namespace {

#define ZINTRA_INLINE __attribute__((always_inline)) inline

// Every counter holds at most the window's pixel count, which T must hold.
template <class T>
struct MedianPolicy {
    using V = typename Counts16<T>::type;
    static constexpr int kBins = 16;

    int rows, cols, r;
    V step[kBins];  // step[b]: 1 in counters b to 15, what one pixel of bin b adds
    ZeroedBlock fineBlock, coarseBlock;
    V* F = nullptr;  // fine counts of coarse bin b, column c: F[b * nc + c]
    V* K = nullptr;  // coarse counts of column c: K[c]
    int nc = 0;
    V kc{};          // the window's coarse counts
    V kf[kBins] = {};  // the window's fine counts, per coarse bin, as of columns s0..s1
    int s0[kBins], s1[kBins];

    MedianPolicy(int rows_, int cols_, int r_) : rows(rows_), cols(cols_), r(r_)
    {
        for (int b = 0; b < kBins; ++b)
            for (int j = 0; j < kBins; ++j)
                step[b][j] = T(j >= b ? 1 : 0);
    }

    ZINTRA_INLINE void BeginTile(int columns)
    {
        nc = columns;
        F = fineBlock.Reset<V>(std::size_t(nc) * kBins);
        K = coarseBlock.Reset<V>(std::size_t(nc));
    }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v)
    {
        F[std::size_t(v >> 4) * nc + c] += step[v & 15];
        K[c] += step[v >> 4];
    }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v)
    {
        F[std::size_t(v >> 4) * nc + c] -= step[v & 15];
        K[c] -= step[v >> 4];
    }
    ZINTRA_INLINE void BeginRow()
    {
        kc = V{};
        std::fill_n(s0, kBins, 1);  // s0 > s1: nothing held yet
        std::fill_n(s1, kBins, 0);
    }
    ZINTRA_INLINE void AddColumn(int c) { kc += K[c]; }
    ZINTRA_INLINE void RemoveColumn(int c) { kc -= K[c]; }

    ZINTRA_INLINE unsigned char Read(int y, int x, int n, int w0, int w1)
    {
        const bool corner = (y < r || y >= rows - r) && (x < r || x >= cols - r);
        T rank = T(corner ? (n - 1) / 2 : n / 2);
        const int b = BinOfRank(kc, rank);
        if (b > 0)
            rank = T(rank - kc[b - 1]);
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
        return static_cast<unsigned char>(b * kBins + BinOfRank(fb, rank));
    }
};

#undef ZINTRA_INLINE

template <class T>
void RunMedian(int r, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    MedianPolicy<T> policy(src.Rows(), src.Cols(), r);
    RunColumnScan(src, r, policy, dst, y0, y1);
}

}  // namespace

unsigned char ClippedMedianAt(const BytePlane& src, int r, int y, int x)
{
    const int rows = src.Rows(), cols = src.Cols();
    unsigned char v[kClippedMedianMaxWindow];
    int n = 0;
    for (int yy = std::max(y - r, 0); yy <= std::min(y + r, rows - 1); ++yy)
        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, cols - 1); ++xx)
            v[n++] = src(yy, xx);
    const bool corner = (y < r || y >= rows - r) && (x < r || x >= cols - r);
    const int rank = corner ? (n - 1) / 2 : n / 2;
    std::nth_element(v, v + rank, v + n);
    return v[rank];
}

namespace {

// Radius 1: a full window's median is the middle of (the largest column
// minimum, the middle column middle, the smallest column maximum) of its
// three sorted columns, so each column is sorted once for the three windows
// that hold it. Only pixels on the plane's edge take the clipped rule.
void Median3x3Rows(const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    const std::size_t n = static_cast<std::size_t>(cols);
    std::vector<unsigned char> lo(n), mid(n), hi(n);
    for (int y = y0; y < y1; ++y) {
        unsigned char* out = dst.Row(y);
        if (y < 1 || y >= rows - 1 || cols < 3) {
            for (int x = 0; x < cols; ++x)
                out[x] = ClippedMedianAt(src, 1, y, x);
            continue;
        }
        const unsigned char* a = src.Row(y - 1);
        const unsigned char* b = src.Row(y);
        const unsigned char* c = src.Row(y + 1);
        for (int x = 0; x < cols; ++x) {
            const unsigned char l = std::min(a[x], b[x]), h = std::max(a[x], b[x]);
            lo[std::size_t(x)] = std::min(l, c[x]);
            hi[std::size_t(x)] = std::max(h, c[x]);
            mid[std::size_t(x)] = std::max(l, std::min(h, c[x]));
        }
        for (int x = 1; x + 1 < cols; ++x) {
            const std::size_t i = std::size_t(x);
            const unsigned char p = std::max(std::max(lo[i - 1], lo[i]), lo[i + 1]);
            const unsigned char r = std::min(std::min(hi[i - 1], hi[i]), hi[i + 1]);
            const unsigned char ml = std::min(mid[i - 1], mid[i]), mh = std::max(mid[i - 1], mid[i]);
            const unsigned char q = std::max(ml, std::min(mh, mid[i + 1]));
            const unsigned char pl = std::min(p, q), ph = std::max(p, q);
            out[x] = std::max(pl, std::min(ph, r));
        }
        out[0] = ClippedMedianAt(src, 1, y, 0);
        out[cols - 1] = ClippedMedianAt(src, 1, y, cols - 1);
    }
}

}  // namespace

void SquareMedianRows(int radius, const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    if (radius == 1) {
        Median3x3Rows(src, dst, y0, y1);
        return;
    }
    if (radius == 2 && Median5x5Applies(src.Cols())) {
        Median5x5Rows(src, dst, y0, y1);
        return;
    }
    const int r = std::min(radius, std::max(src.Rows(), src.Cols()));
    if (NeedsWideCounters(r, src.Rows(), src.Cols()))
        RunMedian<std::uint32_t>(r, src, dst, y0, y1);
    else
        RunMedian<std::uint16_t>(r, src, dst, y0, y1);
}

BytePlane SquareMedianConstantTime(int radius, const BytePlane& src)
{
    BytePlane dst(src.Rows(), src.Cols());
    SquareMedianRows(radius, src, dst, 0, src.Rows());
    return dst;
}

BytePlane SquareMedianConstantTimeWide(int radius, const BytePlane& src)
{
    BytePlane dst(src.Rows(), src.Cols());
    RunMedian<std::uint32_t>(std::min(radius, std::max(src.Rows(), src.Cols())), src, dst, 0, src.Rows());
    return dst;
}

}  // namespace Effect::FilterDetail
