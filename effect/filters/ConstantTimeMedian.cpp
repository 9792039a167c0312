// Square median with per-column histograms (after Perreault and Hebert).
//
// Each column of a tile keeps a histogram of its pixels in the window's rows
// at two levels: 16 coarse bins (the high nibble) and, per coarse bin, 16
// fine bins (the low nibble). Counts are kept cumulative (counter j holds the
// pixels of bins 0 to j), so moving down a row adds one step vector per
// column and level, and finding the bin of a rank is one comparison of
// sixteen counters with the rank. Along a row the window's coarse counts are
// the sum of its columns', kept by adding the entering column and subtracting
// the leaving one; the fine counts of a coarse bin are brought up to date only
// when the rank falls in that bin, from the columns that entered or left
// since it was last used. Windows are clipped to the plane exactly as the
// rank rule wants, so every pixel, edge and corner included, comes from here.
#include "effect/filters/ConstantTimeMedian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Effect::FilterDetail {

namespace {

constexpr int kBins = 16;   // coarse bins, and fine bins per coarse bin
constexpr int kTile = 512;  // output columns per tile: its histograms stay in cache

// Sixteen counters added, subtracted or compared as one. Aligned as their
// elements: heap blocks and the stack need not honour a vector-sized
// alignment, and unaligned loads cost nothing extra here.
typedef std::uint16_t Counts16x16 __attribute__((vector_size(kBins * 2), aligned(2)));
typedef std::uint32_t Counts16x32 __attribute__((vector_size(kBins * 4), aligned(4)));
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

// Zeroed heap storage for the column histograms (a plain block, as the
// counter vectors' alignment attribute does not survive a template argument).
struct ZeroedBlock {
    void* data;
    explicit ZeroedBlock(std::size_t bytes) : data(::operator new(bytes)) { std::memset(data, 0, bytes); }
    ~ZeroedBlock() { ::operator delete(data); }
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;
};

// The number of cumulative counters at or below `rank`: the bin that holds
// the value of that rank. The counters that pass form a prefix (cumulative
// counts never fall) and never all sixteen (the last one is the total, above
// any rank asked for), so the count is the lowest failing lane.
template <class V, class T>
__attribute__((always_inline)) inline int BinOfRank(const V& cumulative, T rank)
{
    const auto below = cumulative <= rank;  // all ones in the lanes where it holds
#if defined(__SSE2__)
    unsigned long long mask = 0;
    for (std::size_t k = 0; k < sizeof(V) / 16; ++k) {
        __m128i part;
        std::memcpy(&part, reinterpret_cast<const char*>(&below) + 16 * k, 16);
        mask |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(part))) << (16 * k);
    }
    return __builtin_ctzll(~mask) / int(sizeof(T));
#else
    int n = 0;
    for (int j = 0; j < kBins; ++j)
        n += below[j] != 0;
    return n;
#endif
}

// Every counter holds at most the window's pixel count, which T must hold.
// Always inlined, so that each caller below compiles it for its own target.
template <class T>
__attribute__((always_inline)) inline void MedianTiles(int r, const BytePlane& src, BytePlane& dst)
{
    using V = typename Counts16<T>::type;
    // step[b]: 1 in counters b to 15, the change of a cumulative count when
    // one pixel of bin b enters.
    V step[kBins];
    for (int b = 0; b < kBins; ++b)
        for (int j = 0; j < kBins; ++j)
            step[b][j] = T(j >= b ? 1 : 0);

    const int rows = src.Rows(), cols = src.Cols();
    const int tile = std::max(kTile, 2 * r);
    for (int t0 = 0; t0 < cols; t0 += tile) {
        const int t1 = std::min(cols, t0 + tile);
        const int c0 = std::max(0, t0 - r), c1 = std::min(cols, t1 + r);  // input columns [c0, c1)
        const int nc = c1 - c0;
        // Fine counts of coarse bin b, column c: F[b * nc + c], so one bin's
        // columns lie side by side for the window sums; coarse counts of
        // column c: K[c].
        const ZeroedBlock fine(std::size_t(nc) * kBins * sizeof(V)), coarse(std::size_t(nc) * sizeof(V));
        V* const F = static_cast<V*>(fine.data);
        V* const K = static_cast<V*>(coarse.data);
        auto addRow = [&](int v) {
            const unsigned char* p = src.Row(v) + c0;
            for (int c = 0; c < nc; ++c) {
                F[std::size_t(p[c] >> 4) * nc + c] += step[p[c] & 15];
                K[c] += step[p[c] >> 4];
            }
        };
        auto removeRow = [&](int v) {
            const unsigned char* p = src.Row(v) + c0;
            for (int c = 0; c < nc; ++c) {
                F[std::size_t(p[c] >> 4) * nc + c] -= step[p[c] & 15];
                K[c] -= step[p[c] >> 4];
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
                out[x] = static_cast<unsigned char>(b * kBins + BinOfRank(fb, rank));
            }
        }
    }
}

void MedianTilesBaseline(int r, const BytePlane& src, BytePlane& dst, bool wide)
{
    if (wide)
        MedianTiles<std::uint32_t>(r, src, dst);
    else
        MedianTiles<std::uint16_t>(r, src, dst);
}

#if defined(__x86_64__)
// Integer work only, so the AVX2 build gives the same bytes. Chosen at run
// time rather than through an ifunc, whose resolver would run before the
// sanitizers' runtimes are up.
__attribute__((target("avx2"))) void MedianTilesAvx2(int r, const BytePlane& src, BytePlane& dst, bool wide)
{
    if (wide)
        MedianTiles<std::uint32_t>(r, src, dst);
    else
        MedianTiles<std::uint16_t>(r, src, dst);
}
#endif

void RunMedianTiles(int r, const BytePlane& src, BytePlane& dst, bool wide)
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return MedianTilesAvx2(r, src, dst, wide);
#endif
    MedianTilesBaseline(r, src, dst, wide);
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
    RunMedianTiles(r, src, dst, window > std::numeric_limits<std::uint16_t>::max());
    return dst;
}

BytePlane SquareMedianConstantTimeWide(int radius, const BytePlane& src)
{
    const int rows = src.Rows(), cols = src.Cols();
    BytePlane dst(rows, cols);
    if (!dst.Empty())
        RunMedianTiles(std::min(radius, std::max(rows, cols)), src, dst, true);
    return dst;
}

}  // namespace Effect::FilterDetail
