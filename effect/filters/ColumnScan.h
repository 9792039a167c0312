#pragma once
// The sliding-window scan shared by the square-window histogram kernels
// (median, range-limited means, modes, the deviation map).
//
// The window of pixel (y, x) is the (2r + 1) x (2r + 1) square clipped to the
// plane. The plane is cut into tiles of output columns; within a tile every
// input column keeps a summary of its pixels in the current window's rows,
// and moving down a row adds the entering row's pixel to each column and
// removes the leaving row's. Along a row the window is the sum of its
// columns' summaries: each step right adds the entering column and removes
// the leaving one. Edges need no case of their own: near them the window
// simply holds fewer rows or columns, and the kernel is told how many pixels
// it holds.
//
// The kernel supplies a policy saying what it keeps, adds, removes and reads:
//   void BeginTile(int columns);            zeroed summaries for the tile's input columns
//   void AddPixel(int c, unsigned char v);  column c gains a pixel of value v
//   void RemovePixel(int c, unsigned char v);
//   void BeginRow();                        the window is empty
//   void AddColumn(int c);                  the window gains column c
//   void RemoveColumn(int c);
//   Out Read(int y, int x, int n, int w0, int w1);
//                                           output of pixel (y, x), whose window
//                                           holds n pixels in columns w0..w1
//                                           (tile-relative, as c above)
// and may supply
//   void FinishRow(Out* out, int count);    called after a row's count outputs
//                                           (out: the first), to rewrite them
//                                           together
// or, in place of BeginRow, AddColumn, RemoveColumn and Read,
//   void ScanRow(const RowSpan& span, Out* out);
//                                           the whole of a row's steps, so that
//                                           the window can live in registers
// The methods are meant to be inlined; RunColumnScan compiles the scan once
// for AVX2 and once for the baseline and picks one at run time (the work is
// integer counting, or the same single-precision operations, so both give the
// same bytes).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "effect/core/CpuFeatures.h"
#include "effect/core/Plane.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define ZINTRA_INLINE __attribute__((always_inline)) inline

namespace Effect::FilterDetail {

// Sixteen counters added, subtracted or compared as one. Aligned as their
// elements (heap blocks and the stack need not honour a vector-sized
// alignment; unaligned loads cost nothing extra) and free to alias them, so a
// run of these can be read as plain counters.
typedef std::uint16_t Counts16x16 __attribute__((vector_size(32), aligned(2), may_alias));
typedef std::uint32_t Counts16x32 __attribute__((vector_size(64), aligned(4), may_alias));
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

// Zeroed heap storage for column summaries, kept from tile to tile.
struct ZeroedBlock {
    void* data = nullptr;
    std::size_t capacity = 0;
    ZeroedBlock() = default;
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;
    ~ZeroedBlock() { ::operator delete(data); }
    template <class V>
    V* Reset(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(V);
        if (bytes > capacity) {
            ::operator delete(data);
            data = nullptr;
            capacity = 0;
            data = ::operator new(bytes);
            capacity = bytes;
        }
        std::memset(data, 0, bytes);
        return static_cast<V*>(data);
    }
};

// Counters that hold any window of the plane at this radius: 16 bits when the
// largest window has at most 65535 pixels.
inline bool NeedsWideCounters(int radius, int rows, int cols)
{
    const long long window = std::min<long long>(rows, 2LL * radius + 1) * std::min<long long>(cols, 2LL * radius + 1);
    return window > 65535;
}

// One row of a tile for a policy's ScanRow: outputs x of [x0, x1) of row y;
// the window of x0 holds the tile-relative columns w0..w1; each step right
// gains column x + r and loses column x - r - 1 where they are in the plane
// (tile-relative: minus c0).
struct RowSpan {
    int y, x0, x1, w0, w1, c0, r, cols;
    int Entering(int x) const { return x + r < cols ? x + r - c0 : -1; }
    int Leaving(int x) const { return x - r - 1 >= 0 ? x - r - 1 - c0 : -1; }
};

constexpr int kColumnTile = 512;  // output columns per tile: the summaries stay in cache

// A policy may set its own tile width (static constexpr int kColumnTile).
template <class Policy>
constexpr int ColumnTileOf()
{
    if constexpr (requires { Policy::kColumnTile; })
        return Policy::kColumnTile;
    else
        return kColumnTile;
}

template <class Policy, class Out>
ZINTRA_INLINE void ScanColumns(const BytePlane& counted, int r, Policy& policy, Plane<Out>& dst, int y0, int y1)
{
    const int rows = counted.Rows(), cols = counted.Cols();
    const int tile = std::max(ColumnTileOf<Policy>(), 2 * r);
    for (int t0 = 0; t0 < cols; t0 += tile) {
        const int t1 = std::min(cols, t0 + tile);
        const int c0 = std::max(0, t0 - r), c1 = std::min(cols, t1 + r);  // input columns [c0, c1)
        const int nc = c1 - c0;
        policy.BeginTile(nc);
        for (int v = std::max(0, y0 - r); v <= std::min(rows - 1, y0 + r); ++v) {
            const unsigned char* p = counted.Row(v) + c0;
            for (int c = 0; c < nc; ++c)
                policy.AddPixel(c, p[c]);
        }
        for (int y = y0; y < y1; ++y) {
            if (y > y0 && y + r < rows && y - r - 1 >= 0) {
                // Both in one pass over the columns.
                const unsigned char* p = counted.Row(y + r) + c0;
                const unsigned char* q = counted.Row(y - r - 1) + c0;
                // The next row's entering and leaving pixels, fetched ahead:
                // a tile's stretch of a row is a few cache lines a plane's
                // width away from the last, which the hardware does not
                // foresee.
                if (y + r + 1 < rows)
                    for (int c = 0; c < nc; c += 64) {
                        __builtin_prefetch(counted.Row(y + r + 1) + c0 + c);
                        __builtin_prefetch(counted.Row(y - r) + c0 + c);
                    }
                for (int c = 0; c < nc; ++c) {
                    policy.AddPixel(c, p[c]);
                    policy.RemovePixel(c, q[c]);
                }
            } else if (y > y0) {
                if (y + r < rows) {
                    const unsigned char* p = counted.Row(y + r) + c0;
                    for (int c = 0; c < nc; ++c)
                        policy.AddPixel(c, p[c]);
                }
                if (y - r - 1 >= 0) {
                    const unsigned char* p = counted.Row(y - r - 1) + c0;
                    for (int c = 0; c < nc; ++c)
                        policy.RemovePixel(c, p[c]);
                }
            }
            int w0 = std::max(0, t0 - r) - c0, w1 = std::min(cols - 1, t0 + r) - c0;
            Out* const out = dst.Row(y);
            if constexpr (requires { policy.ScanRow(RowSpan{}, out); }) {
                policy.ScanRow(RowSpan{y, t0, t1, w0, w1, c0, r, cols}, out);
            } else {
                const int nr = std::min(rows - 1, y + r) - std::max(0, y - r) + 1;
                policy.BeginRow();
                for (int c = w0; c <= w1; ++c)
                    policy.AddColumn(c);
                for (int x = t0; x < t1; ++x) {
                    if (x > t0) {
                        if (x + r < cols)
                            policy.AddColumn(++w1);
                        if (x - r - 1 >= 0)
                            policy.RemoveColumn(w0++);
                    }
                    out[x] = policy.Read(y, x, nr * (w1 - w0 + 1), w0, w1);
                }
            }
            if constexpr (requires { policy.FinishRow(out, 0); })
                policy.FinishRow(out + t0, t1 - t0);
        }
    }
}

template <class Policy, class Out>
void ScanColumnsBaseline(const BytePlane& counted, int r, Policy& policy, Plane<Out>& dst, int y0, int y1)
{
    ScanColumns(counted, r, policy, dst, y0, y1);
}

#if defined(__x86_64__)
// Chosen at run time rather than through an ifunc, whose resolver would run
// before the sanitizers' runtimes are up.
template <class Policy, class Out>
__attribute__((target("avx2"))) void ScanColumnsAvx2(const BytePlane& counted, int r, Policy& policy,
                                                     Plane<Out>& dst, int y0, int y1)
{
    ScanColumns(counted, r, policy, dst, y0, y1);
}

// Policies for the AVX-512 scan mark the methods that use its intrinsics
// ZINTRA_AVX512 without always_inline (a function of another target cannot
// take them inline), and the scan flattens every call into itself, so they
// are inlined all the same.
// The scan for a policy written with AVX-512 intrinsics; the caller checks
// UseAvx512() and that the plane is not empty.
template <class Policy, class Out>
ZINTRA_AVX512 __attribute__((flatten)) void ScanColumnsAvx512(const BytePlane& counted, int r, Policy& policy,
                                                              Plane<Out>& dst, int y0, int y1)
{
    ScanColumns(counted, r, policy, dst, y0, y1);
}
#endif

// Runs the scan over `counted` with radius r (at most the plane's larger
// extent), writing rows [y0, y1) of dst (the extent of counted); windows are
// clipped to the whole plane, so separate row ranges give the bytes of one
// run over all rows.
template <class Policy, class Out>
void RunColumnScan(const BytePlane& counted, int r, Policy& policy, Plane<Out>& dst, int y0, int y1)
{
    if (counted.Empty() || y0 >= y1)
        return;
#if defined(__x86_64__)
    if (UseAvx2())
        return ScanColumnsAvx2(counted, r, policy, dst, y0, y1);
#endif
    ScanColumnsBaseline(counted, r, policy, dst, y0, y1);
}

// The number of cumulative counters at or below `rank`: the bin that holds
// the value of that rank. The counters that pass form a prefix (cumulative
// counts never fall) and never all sixteen (the last one is a total above any
// rank asked for), so the count is the lowest failing lane.
template <class T>
ZINTRA_INLINE int BinOfRank(const typename Counts16<T>::type& cumulative, T rank)
{
    using V = typename Counts16<T>::type;  // named here: a deduced V would lose the alignment attribute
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
    for (int j = 0; j < 16; ++j)
        n += below[j] != 0;
    return n;
#endif
}

// The window's full histogram of 256 levels, kept as the sum of the columns'
// histograms, with a coarse histogram of 16 levels (high nibble) to find the
// lowest and highest level present. Counters of type T (16 or 32 bits).
template <class T>
struct WindowBins {
    using V = typename Counts16<T>::type;
    static constexpr int kStride = 17;  // per column: 16 fine vectors, then the coarse one

    ZeroedBlock block;
    V* columns = nullptr;
    V fine[16] = {};
    V coarse = {};

    ZINTRA_INLINE void BeginTile(int nc) { columns = block.Reset<V>(std::size_t(nc) * kStride); }
    ZINTRA_INLINE void AddPixel(int c, unsigned char v)
    {
        V* col = columns + std::size_t(c) * kStride;
        ++col[v >> 4][v & 15];
        ++col[16][v >> 4];
    }
    ZINTRA_INLINE void RemovePixel(int c, unsigned char v)
    {
        V* col = columns + std::size_t(c) * kStride;
        --col[v >> 4][v & 15];
        --col[16][v >> 4];
    }
    ZINTRA_INLINE void BeginRow()
    {
        for (int k = 0; k < 16; ++k)  // by index: a deduced range type would lose the alignment attribute
            fine[k] = V{};
        coarse = V{};
    }
    ZINTRA_INLINE void AddColumn(int c)
    {
        const V* col = columns + std::size_t(c) * kStride;
        for (int k = 0; k < 16; ++k)
            fine[k] += col[k];
        coarse += col[16];
    }
    ZINTRA_INLINE void RemoveColumn(int c)
    {
        const V* col = columns + std::size_t(c) * kStride;
        for (int k = 0; k < 16; ++k)
            fine[k] -= col[k];
        coarse -= col[16];
    }

    // The counters of the 256 levels.
    ZINTRA_INLINE const T* Count() const { return reinterpret_cast<const T*>(fine); }

    // Lowest and highest level present (the window is never empty).
    ZINTRA_INLINE int Lowest() const
    {
        const T* const c = reinterpret_cast<const T*>(&coarse);
        int b = 0;
        while (c[b] == 0)
            ++b;
        const T* f = Count() + 16 * b;
        int i = 0;
        while (f[i] == 0)
            ++i;
        return 16 * b + i;
    }
    ZINTRA_INLINE int Highest() const
    {
        const T* const c = reinterpret_cast<const T*>(&coarse);
        int b = 15;
        while (c[b] == 0)
            --b;
        const T* f = Count() + 16 * b;
        int i = 15;
        while (f[i] == 0)
            --i;
        return 16 * b + i;
    }

    // The most frequent level of lo..hi (ties: the lowest), or -1 when none is
    // present.
    ZINTRA_INLINE int Mode(int lo, int hi) const
    {
        const T* const count = Count();
        T best = 0;
        int level = -1;
        for (int i = lo; i <= hi; ++i)
            if (count[i] > best) {
                best = count[i];
                level = i;
            }
        return level;
    }

    // The sum of |level - centre| over the window's pixels.
    ZINTRA_INLINE std::int64_t AbsDeviationSum(int centre) const
    {
        using Sum = std::conditional_t<sizeof(T) == 2, std::int32_t, std::int64_t>;
        const T* const count = Count();
        const int hi = Highest();
        Sum d = 0;
        for (int v = Lowest(); v <= hi; ++v)
            d += Sum(count[v]) * (v < centre ? centre - v : v - centre);
        return d;
    }
};

// A policy over WindowBins whose output is read(y, x, n, bins).
template <class T, class ReadFn>
struct BinsPolicy : WindowBins<T> {
    ReadFn read;
    explicit BinsPolicy(ReadFn fn) : read(fn) {}
    ZINTRA_INLINE auto Read(int y, int x, int n, int, int) { return read(y, x, n, static_cast<const WindowBins<T>&>(*this)); }
};

// Runs read(y, x, n, const WindowBins<T>&) at every pixel of rows [y0, y1)
// for a square window of radius r over `counted`, with counters wide enough
// for its windows. The reader is a generic callable (it is called with both
// counter widths).
template <class Out, class ReadFn>
void ScanSquareBins(const BytePlane& counted, int radius, Plane<Out>& dst, int y0, int y1, ReadFn read)
{
    const int r = std::min(radius, std::max(counted.Rows(), counted.Cols()));
    if (NeedsWideCounters(r, counted.Rows(), counted.Cols())) {
        BinsPolicy<std::uint32_t, ReadFn> policy(read);
        RunColumnScan(counted, r, policy, dst, y0, y1);
    } else {
        BinsPolicy<std::uint16_t, ReadFn> policy(read);
        RunColumnScan(counted, r, policy, dst, y0, y1);
    }
}

}  // namespace Effect::FilterDetail

#undef ZINTRA_INLINE
