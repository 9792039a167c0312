#include "effect/core/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CpuFeatures.h"

#define ZINTRA_INLINE __attribute__((always_inline)) inline
#define ZINTRA_INLINE_LAMBDA __attribute__((always_inline))

namespace Effect {
namespace {

// The source's channel planes (rows packed) and size, read once per warp.
struct Source {
    const unsigned char* channel[4];
    int channels, width, height;

    explicit Source(const ByteImage& img) : channels(img.channelCount), width(img.width), height(img.height)
    {
        for (int c = 0; c < channels; ++c)
            channel[c] = img.channel[c].Data();
    }
};

// Where a point lands among the pixel centres: (x, y) shifted by half a pixel,
// its floor (from -1, left of the first centre) and the fraction.
struct CentreCell {
    int ix, iy;
    float fx, fy;
};

// False for a point outside the source; the negated test also turns away NaN,
// which every comparison would otherwise let through.
inline bool Locate(const Source& s, float x, float y, CentreCell& cell) noexcept
{
    if (!(x >= 0.0f && x < float(s.width) && y >= 0.0f && y < float(s.height)))
        return false;
    const float xs = x - 0.5f, ys = y - 0.5f;
    // The floor: xs and ys lie in [-0.5, size), so only [-0.5, 0) goes to -1.
    cell.ix = xs < 0.0f ? -1 : TruncToInt(xs, 0, s.width - 1);
    cell.iy = ys < 0.0f ? -1 : TruncToInt(ys, 0, s.height - 1);
    cell.fx = xs - float(cell.ix);
    cell.fy = ys - float(cell.iy);
    return true;
}

inline int Clamp(int v, int hi) noexcept { return std::min(std::max(v, 0), hi); }

// One value per channel into out; false (nothing written) outside the source.
inline bool Bilinear(const Source& s, float x, float y, unsigned char* out) noexcept
{
    CentreCell p;
    if (!Locate(s, x, y, p))
        return false;
    const std::size_t w = std::size_t(s.width);
    const std::size_t c0 = std::size_t(Clamp(p.ix, s.width - 1)), c1 = std::size_t(Clamp(p.ix + 1, s.width - 1));
    const std::size_t up = std::size_t(Clamp(p.iy, s.height - 1)) * w;
    const std::size_t down = std::size_t(Clamp(p.iy + 1, s.height - 1)) * w;
    for (int ch = 0; ch < s.channels; ++ch) {
        const unsigned char* a = s.channel[ch] + up;
        const unsigned char* b = s.channel[ch] + down;
        const float top = float(a[c1] - a[c0]) * p.fx + float(a[c0]);
        const float bottom = float(b[c1] - b[c0]) * p.fx + float(b[c0]);
        out[ch] = TruncToByte(top + (bottom - top) * p.fy);  // clamps to 0..255, no rounding
    }
    return true;
}

inline bool Bicubic(const Source& s, float x, float y, unsigned char* out) noexcept
{
    CentreCell p;
    if (!Locate(s, x, y, p))
        return false;
    std::size_t cs[4], rs[4];
    for (int k = 0; k < 4; ++k) {
        cs[k] = std::size_t(Clamp(p.ix - 1 + k, s.width - 1));
        rs[k] = std::size_t(Clamp(p.iy - 1 + k, s.height - 1)) * std::size_t(s.width);
    }
    for (int ch = 0; ch < s.channels; ++ch) {
        float r[4];
        for (int k = 0; k < 4; ++k) {
            const unsigned char* row = s.channel[ch] + rs[k];
            r[k] = CubicThrough(row[cs[0]], row[cs[1]], row[cs[2]], row[cs[3]], p.fx);
        }
        out[ch] = TruncToByte(CubicThrough(r[0], r[1], r[2], r[3], p.fy));
    }
    return true;
}

using Sampler = bool (*)(const Source&, float, float, unsigned char*) noexcept;

template <Sampler Sample>
int SampleInto(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    unsigned char v[4];
    if (!Sample(Source(src), x, y, v))
        return 0;
    for (int ch = 0; ch < src.channelCount; ++ch)
        dst.channel[ch](row, col) = v[ch];
    return 1;
}

// Rows [rowBegin, rowEnd) of the warp, each pixel mapped from its own row
// and column, so any split into row ranges gives the same bytes.
template <Sampler Sample>
void Warp(const ByteImage& src, ByteImage& dst, int cols, int rowBegin, int rowEnd, const AffineMatrix& m)
{
    const Source s(src);
    const int n = std::min(cols, dst.width), r = std::min(rowEnd, dst.height);
    // Square tiles keep the source rows a turned tile reads in cache. Every
    // pixel is computed on its own, so the order changes no value.
    constexpr int kTile = 64;
    for (int i0 = rowBegin; i0 < r; i0 += kTile) {
        for (int j0 = 0; j0 < n; j0 += kTile) {
            const int i1 = std::min(i0 + kTile, r), j1 = std::min(j0 + kTile, n);
            for (int i = i0; i < i1; ++i) {
                unsigned char* out[4];
                for (int ch = 0; ch < s.channels; ++ch)
                    out[ch] = dst.channel[ch].Row(i);
                for (int j = j0; j < j1; ++j) {
                    float x, y;
                    AffineMapCallback(x, y, j, i, m);
                    unsigned char v[4] = {0, 0, 0, 0};
                    Sample(s, x, y, v);
                    for (int ch = 0; ch < s.channels; ++ch)
                        out[ch][j] = v[ch];
                }
            }
        }
    }
}

// ---- Resize: the warp of an axis-aligned scale, computed separably ----
//
// With m = (0, W / W', 0, 0, 0, H / H') the source point of destination pixel
// (i, j) is (j x m1, i x m5) exactly (the other terms of the map add zeros),
// so each column's floor and fraction, and each row's, are found once. The
// samplers' first stage runs along a source row and depends only on that row
// and the destination column: it is computed once per source row into a row
// of floats, and every destination row that reads the source row reuses it.
// Its integer part (the cubic's coefficients, or the line's slope and start,
// from the clamped taps around a floor) depends only on the row and the
// floor, and is made once per floor before the columns read it. The second
// stage combines the rows with the row's fraction. Every single-precision
// operation is the samplers' own, in their order, so the bytes are the warp's.

// One axis of Locate: the floor of the shifted coordinate (-1 left of the
// first centre), the taps floor - 1 .. floor + 2 clamped to the source, and
// the fraction.
struct AxisTaps {
    int floor;
    int tap[4];
    float f;
};

// The destinations of an axis of `size` source pixels read at k x step for
// k < count. The points grow with k, so those inside form a prefix; returns
// its length.
int LocateAxis(int size, int count, float step, AxisTaps* taps) noexcept
{
    for (int k = 0; k < count; ++k) {
        const float x = float(k) * step;
        if (!(x >= 0.0f && x < float(size)))
            return k;
        const float xs = x - 0.5f;
        const int ix = xs < 0.0f ? -1 : TruncToInt(xs, 0, size - 1);
        taps[k].floor = ix;
        for (int t = 0; t < 4; ++t)
            taps[k].tap[t] = Clamp(ix - 1 + t, size - 1);
        taps[k].f = xs - float(ix);
    }
    return count;
}

// The integer part of the first stage for every floor of a source row of w
// pixels: at slot floor + 1 (0 .. w), UseCubic: the cubic's a, b, c and p1;
// otherwise the line's slope p[c1] - p[c0] and start p[c0].
template <bool UseCubic>
ZINTRA_INLINE void RowCoefficients(const unsigned char* in, int w, float* co)
{
    constexpr int k = UseCubic ? 4 : 2;
    auto set = [co](int slot, int p0, int p1, int p2, int p3) ZINTRA_INLINE_LAMBDA {
        float* c = co + std::size_t(slot) * k;
        if constexpr (UseCubic) {
            c[0] = float(p1 - p0 - p2 + p3);
            c[1] = float(2 * (p0 - p1) + p2 - p3);
            c[2] = float(p2 - p0);
            c[3] = float(p1);
        } else {
            c[0] = float(p2 - p1);
            c[1] = float(p1);
        }
    };
    auto clamped = [&](int slot) ZINTRA_INLINE_LAMBDA {
        const int ix = slot - 1;
        auto at = [&](int x) ZINTRA_INLINE_LAMBDA { return int(in[Clamp(x, w - 1)]); };
        set(slot, at(ix - 1), at(ix), at(ix + 1), at(ix + 2));
    };
    // Slots whose taps all lie inside the row read it directly.
    const int lo = UseCubic ? 2 : 1, hi = UseCubic ? w - 2 : w - 1;
    int slot = 0;
    for (; slot <= w && slot < lo; ++slot)
        clamped(slot);
    for (; slot <= hi; ++slot) {
        const unsigned char* p = in + (slot - 1);
        set(slot, UseCubic ? p[-1] : 0, p[0], p[1], UseCubic ? p[2] : 0);
    }
    for (; slot <= w; ++slot)
        clamped(slot);
}

// Up to four horizontally sampled source rows, found by their index: the
// destination rows of a band read source rows in increasing order, each
// within a run of (at most) four consecutive ones, so slot index % 4 never
// holds a row still wanted when it is replaced.
template <class T>
class SampledRows {
public:
    explicit SampledRows(int cols) : rows_(4, cols) {}
    void Clear() { tag_[0] = tag_[1] = tag_[2] = tag_[3] = -1; }
    template <class Fill>
    ZINTRA_INLINE const T* Get(int row, Fill&& fill)
    {
        const int slot = row & 3;
        if (tag_[slot] != row) {
            fill(row, rows_.Row(slot));
            tag_[slot] = row;
        }
        return rows_.Row(slot);
    }

private:
    Plane<T> rows_;
    int tag_[4] = {-1, -1, -1, -1};
};

// Per destination column inside the source: its taps, and its coefficient
// slot (floor + 1) and fraction, one array each. `shared`: the columns
// outnumber the source pixels, so a floor's coefficients serve several
// columns and are made once per floor.
struct ColumnTaps {
    const AxisTaps* taps;
    IntPlane slot;
    FloatPlane f;
    int inside;
    bool shared;
};

template <bool UseCubic>
ZINTRA_INLINE void ResizeRowsBody(const ByteImage& src, ByteImage& dst, const ColumnTaps& columns,
                                  const AxisTaps* rowTaps, int rowsInside, int rowBegin, int rowEnd)
{
    constexpr int k = UseCubic ? 4 : 2;
    const int cols = dst.width, inside = columns.inside;
    SampledRows<float> cache(inside);
    FloatPlane coefficients(1, columns.shared ? (src.width + 1) * k : 0);
    const int* slots = columns.slot.Data();
    const float* fractions = columns.f.Data();
    for (int ch = 0; ch < src.channelCount; ++ch) {
        const BytePlane& in = src.channel[ch];
        cache.Clear();
        auto fill = [&](int row, float* out) ZINTRA_INLINE_LAMBDA {
            const unsigned char* p = in.Row(row);
            if (!columns.shared) {
                // Fewer columns than source pixels: each column's own taps.
                for (int j = 0; j < inside; ++j) {
                    const int* tap = columns.taps[j].tap;
                    const float t = fractions[j];
                    if constexpr (UseCubic)
                        out[j] = CubicThrough(int(p[tap[0]]), int(p[tap[1]]), int(p[tap[2]]), int(p[tap[3]]), t);
                    else
                        out[j] = float(p[tap[2]] - p[tap[1]]) * t + float(p[tap[1]]);
                }
                return;
            }
            float* co = coefficients.Data();
            RowCoefficients<UseCubic>(p, src.width, co);
            for (int j = 0; j < inside; ++j) {
                const float* c = co + std::size_t(slots[j]) * k;
                const float t = fractions[j];
                if constexpr (UseCubic)
                    out[j] = ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
                else
                    out[j] = c[0] * t + c[1];
            }
        };
        for (int i = rowBegin; i < rowEnd; ++i) {
            unsigned char* out = dst.channel[ch].Row(i);
            if (i >= rowsInside) {
                std::fill_n(out, cols, 0);
                continue;
            }
            const AxisTaps& r = rowTaps[i];
            const float t = r.f;
            if constexpr (UseCubic) {
                const float* r0 = cache.Get(r.tap[0], fill);
                const float* r1 = cache.Get(r.tap[1], fill);
                const float* r2 = cache.Get(r.tap[2], fill);
                const float* r3 = cache.Get(r.tap[3], fill);
                for (int j = 0; j < inside; ++j)
                    out[j] = TruncToByte(CubicThrough(r0[j], r1[j], r2[j], r3[j], t));
            } else {
                const float* top = cache.Get(r.tap[1], fill);
                const float* bottom = cache.Get(r.tap[2], fill);
                for (int j = 0; j < inside; ++j)
                    out[j] = TruncToByte(top[j] + (bottom[j] - top[j]) * t);
            }
            std::fill(out + inside, out + cols, 0);
        }
    }
}

// The body compiled once for AVX2 and once for the baseline, picked at run
// time: the same single-precision operations either way, so the same bytes.
template <bool UseCubic>
void ResizeRowsBaseline(const ByteImage& src, ByteImage& dst, const ColumnTaps& columns, const AxisTaps* rowTaps,
                        int rowsInside, int rowBegin, int rowEnd)
{
    ResizeRowsBody<UseCubic>(src, dst, columns, rowTaps, rowsInside, rowBegin, rowEnd);
}

#if defined(__x86_64__)
template <bool UseCubic>
__attribute__((target("avx2"))) void ResizeRowsAvx2(const ByteImage& src, ByteImage& dst, const ColumnTaps& columns,
                                                    const AxisTaps* rowTaps, int rowsInside, int rowBegin,
                                                    int rowEnd)
{
    ResizeRowsBody<UseCubic>(src, dst, columns, rowTaps, rowsInside, rowBegin, rowEnd);
}
#endif

template <bool UseCubic>
void ResizeRows(const ByteImage& src, ByteImage& dst, const ColumnTaps& columns, const AxisTaps* rowTaps,
                int rowsInside, int rowBegin, int rowEnd)
{
#if defined(__x86_64__)
    if (UseAvx2())
        return ResizeRowsAvx2<UseCubic>(src, dst, columns, rowTaps, rowsInside, rowBegin, rowEnd);
#endif
    ResizeRowsBaseline<UseCubic>(src, dst, columns, rowTaps, rowsInside, rowBegin, rowEnd);
}

// Bilinear halving: every point lies halfway between two pixel centres on
// both axes (the first row and column pair the edge pixel with itself), so
// each float step of the sampler is exact and its value is the quarter of
// the sum of the four pixels; truncated, the sum shifted down by two.
void HalveBilinear(const ByteImage& src, ByteImage& dst)
{
    const int cols = dst.width, rows = dst.height;
    RunRowRanges(rows, [&](int begin, int end) {
        for (int ch = 0; ch < src.channelCount; ++ch)
            for (int i = begin; i < end; ++i) {
                const unsigned char* up = src.channel[ch].Row(std::max(2 * i - 1, 0));
                const unsigned char* down = src.channel[ch].Row(2 * i);
                unsigned char* out = dst.channel[ch].Row(i);
                out[0] = static_cast<unsigned char>((2 * up[0] + 2 * down[0]) >> 2);
                int j = 1;
#if defined(__SSE2__)
                // Eight outputs from sixteen bytes of each row: the pixel
                // pairs (2j - 1, 2j) are the 16-bit lanes, split into their
                // low and high bytes and summed.
                const __m128i low = _mm_set1_epi16(0x00FF);
                for (; j + 8 <= cols; j += 8) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + 2 * j - 1));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + 2 * j - 1));
                    __m128i sum = _mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8));
                    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
                    sum = _mm_srli_epi16(sum, 2);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(sum, sum));
                }
#endif
                for (; j < cols; ++j)
                    out[j] = static_cast<unsigned char>((up[2 * j - 1] + up[2 * j] + down[2 * j - 1] + down[2 * j]) >> 2);
            }
    });
}

// The second stage of the exact bicubic scales from rows of first-stage
// values times 8: on a source centre (onCentre) the row's own value, else the
// cubic at 1/2 through the four rows, 5 (r1 + r2) - (r0 + r3), times 64.
// Truncated and clamped as the sampler does: a shift, then a saturating pack
// (at or below 0 gives 0, 255 and above 255).
void CubicRowToBytes(const std::int16_t* const r[4], bool onCentre, unsigned char* out, int cols)
{
    const int shift = onCentre ? 3 : 6;
    int j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= cols; j += 16) {
        __m128i v[2];
        for (int half = 0; half < 2; ++half) {
            const int at = j + 8 * half;
            auto load = [&](int t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[t] + at)); };
            if (onCentre) {
                v[half] = _mm_srai_epi16(load(0), 3);
            } else {
                // In 16 bits: the sum lies within -10200 .. 26520.
                const __m128i inner = _mm_add_epi16(load(1), load(2));
                const __m128i sum = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(inner, 2), inner),
                                                  _mm_add_epi16(load(0), load(3)));
                v[half] = _mm_srai_epi16(sum, 6);
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v[0], v[1]));
    }
#endif
    for (; j < cols; ++j) {
        const int v = onCentre ? int(r[0][j]) : 5 * (int(r[1][j]) + int(r[2][j])) - (int(r[0][j]) + int(r[3][j]));
        out[j] = static_cast<unsigned char>(v <= 0 ? 0 : v >= (255 << shift) ? 255 : v >> shift);
    }
}

inline int ClampTo(int v, int size) { return std::min(std::max(v, 0), size - 1); }

// Bicubic halving: every fraction is 1/2 again, and the cubic's steps at 1/2
// are exact in single precision for byte samples (a row value is a multiple
// of 1/8 below 2^11, the final value a multiple of 1/64 below 2^14). At
// t = 1/2 the cubic through p0 .. p3 is (5 (p1 + p2) - (p0 + p3)) / 8, so a
// row value times 8 and the final value times 64 are these integer sums;
// truncated and clamped as the sampler does, the value is the sum shifted
// down by six.
void HalveBicubic(const ByteImage& src, ByteImage& dst)
{
    const int cols = dst.width, w = src.width, h = src.height;
    RunRowRanges(dst.height, [&src, &dst, cols, w, h](int begin, int end) {
        SampledRows<std::int16_t> eighths(cols);  // source rows sampled along their length, times 8
        for (int ch = 0; ch < src.channelCount; ++ch) {
            eighths.Clear();
            auto fill = [&](int row, std::int16_t* e) {
                const unsigned char* p = src.channel[ch].Row(row);
                auto at = [&](int x) { return int(p[ClampTo(x, w)]); };
                auto clamped = [&](int j) {
                    e[j] = std::int16_t(5 * (at(2 * j - 1) + at(2 * j)) - (at(2 * j - 2) + at(2 * j + 1)));
                };
                int j = 0;
                for (; j < cols && j < 1; ++j)
                    clamped(j);
#if defined(__SSE2__)
                // Eight outputs from the sixteen bytes at 2j - 2 (the pairs
                // p0, p1 as 16-bit lanes) and the sixteen at 2j (p2, p3).
                const __m128i low = _mm_set1_epi16(0x00FF);
                for (; j + 8 <= cols && 2 * j + 16 <= w; j += 8) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j - 2));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j));
                    const __m128i inner = _mm_add_epi16(_mm_srli_epi16(a, 8), _mm_and_si128(b, low));
                    const __m128i outer = _mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(b, 8));
                    const __m128i sum = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(inner, 2), inner), outer);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + j), sum);
                }
#endif
                for (; j < cols && 2 * j + 1 < w; ++j)
                    e[j] = std::int16_t(5 * (p[2 * j - 1] + p[2 * j]) - (p[2 * j - 2] + p[2 * j + 1]));
                for (; j < cols; ++j)
                    clamped(j);
            };
            for (int i = begin; i < end; ++i) {
                // Rows 2i - 2 .. 2i + 1 around the point 2i - 1/2, clamped.
                const std::int16_t* r[4];
                for (int t = 0; t < 4; ++t)
                    r[t] = eighths.Get(ClampTo(2 * i - 2 + t, h), fill);
                CubicRowToBytes(r, false, dst.channel[ch].Row(i), cols);
            }
        }
    });
}

// Bilinear doubling: every point lies on a pixel centre or halfway between
// two on each axis (fraction 0 or 1/2; the first row and column pair the
// edge pixel with itself), so again every float step is exact. Along a row
// the sampler's first stage is half the pixel doubled or half the sum of two
// neighbours; down the columns the value is a half or a quarter of such sums,
// and truncated it is the sum shifted down. With a and b the source rows
// above and below the point (the same row for odd destination rows, which
// lie on a centre): column 2l takes (a[l - 1] + a[l] + b[l - 1] + b[l]) >> 2
// and column 2l + 1 takes (a[l] + b[l]) >> 1, l - 1 clamped to 0.
void DoubleBilinear(const ByteImage& src, ByteImage& dst)
{
    const int half = src.width, rows = dst.height;
    RunRowRanges(rows, [&src, &dst, half](int begin, int end) {
        for (int ch = 0; ch < src.channelCount; ++ch)
            for (int i = begin; i < end; ++i) {
                const int k = i / 2;
                const unsigned char* a = src.channel[ch].Row(i % 2 ? k : std::max(k - 1, 0));
                const unsigned char* b = src.channel[ch].Row(k);
                unsigned char* out = dst.channel[ch].Row(i);
                out[0] = static_cast<unsigned char>((a[0] + b[0]) >> 1);
                out[1] = out[0];
                int l = 1;
#if defined(__SSE2__)
                // Sixteen source columns give 32 outputs: the sums in 16-bit
                // lanes, the even and odd columns packed and interleaved.
                const __m128i zero = _mm_setzero_si128();
                for (; l + 16 <= half; l += 16) {
                    const __m128i ap = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l - 1));
                    const __m128i ac = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l));
                    const __m128i bp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l - 1));
                    const __m128i bc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l));
                    __m128i even[2], odd[2];
                    for (int h = 0; h < 2; ++h) {
                        auto widen = [&](__m128i v) {
                            return h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
                        };
                        const __m128i centre = _mm_add_epi16(widen(ac), widen(bc));
                        even[h] = _mm_srli_epi16(_mm_add_epi16(centre, _mm_add_epi16(widen(ap), widen(bp))), 2);
                        odd[h] = _mm_srli_epi16(centre, 1);
                    }
                    const __m128i e = _mm_packus_epi16(even[0], even[1]), o = _mm_packus_epi16(odd[0], odd[1]);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * l), _mm_unpacklo_epi8(e, o));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * l + 16), _mm_unpackhi_epi8(e, o));
                }
#endif
                for (; l < half; ++l) {
                    out[2 * l] = static_cast<unsigned char>((a[l - 1] + a[l] + b[l - 1] + b[l]) >> 2);
                    out[2 * l + 1] = static_cast<unsigned char>((a[l] + b[l]) >> 1);
                }
            }
    });
}

// Bicubic doubling: as for the bilinear doubling the fractions are 0 and 1/2
// only. At 0 the cubic is its second sample; at 1/2 it is the sum of the
// halving, (5 (p1 + p2) - (p0 + p3)) / 8, each step exact in single precision.
// Along a row, times 8: column 2l takes 5 (p[l - 1] + p[l]) - (p[l - 2] +
// p[l + 1]) and column 2l + 1 takes 8 p[l] (indices clamped). Down the
// columns row 2k + 1 is the row value of source row k, and row 2k combines
// rows k - 2 .. k + 1 by the same sum; the value times 8 or times 64 is an
// integer, truncated and clamped as the sampler does by a shift and a
// saturating pack.
void DoubleBicubic(const ByteImage& src, ByteImage& dst)
{
    const int w = src.width, h = src.height, cols = dst.width;
    RunRowRanges(dst.height, [&src, &dst, w, h, cols](int begin, int end) {
        SampledRows<std::int16_t> eighths(cols);  // source rows sampled along their length, times 8
        for (int ch = 0; ch < src.channelCount; ++ch) {
            eighths.Clear();
            auto fill = [&](int row, std::int16_t* e) {
                const unsigned char* p = src.channel[ch].Row(row);
                auto at = [&](int x) { return int(p[ClampTo(x, w)]); };
                auto both = [&](int l) {
                    e[2 * l] = std::int16_t(5 * (at(l - 1) + at(l)) - (at(l - 2) + at(l + 1)));
                    e[2 * l + 1] = std::int16_t(8 * p[l]);
                };
                int l = 0;
                for (; l < w && l < 2; ++l)
                    both(l);
#if defined(__SSE2__)
                // Sixteen source columns give 32 values: the sums in 16-bit
                // lanes, the even and odd columns interleaved.
                const __m128i zero = _mm_setzero_si128();
                for (; l + 17 <= w; l += 16) {
                    const __m128i q[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + l - 2)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + l - 1)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + l)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + l + 1))};
                    for (int half = 0; half < 2; ++half) {
                        __m128i v[4];
                        for (int t = 0; t < 4; ++t)
                            v[t] = half == 0 ? _mm_unpacklo_epi8(q[t], zero) : _mm_unpackhi_epi8(q[t], zero);
                        const __m128i inner = _mm_add_epi16(v[1], v[2]);
                        const __m128i even = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(inner, 2), inner),
                                                           _mm_add_epi16(v[0], v[3]));
                        const __m128i odd = _mm_slli_epi16(v[2], 3);
                        __m128i* out = reinterpret_cast<__m128i*>(e + 2 * (l + 8 * half));
                        _mm_storeu_si128(out, _mm_unpacklo_epi16(even, odd));
                        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(even, odd));
                    }
                }
#endif
                for (; l < w; ++l)
                    both(l);
            };
            for (int i = begin; i < end; ++i) {
                // Row 2k + 1 lies on source row k; row 2k halfway, between
                // rows k - 2 .. k + 1.
                const int k = i / 2;
                const std::int16_t* r[4];
                for (int t = 0; t < 4; ++t)
                    r[t] = i % 2 ? (t == 0 ? eighths.Get(k, fill) : nullptr)
                                 : eighths.Get(ClampTo(k - 2 + t, h), fill);
                CubicRowToBytes(r, i % 2 != 0, dst.channel[ch].Row(i), cols);
            }
        }
    });
}

// The warp of Resize for a sampler other than nearest, in row bands on the
// current host's threads.
void ResizeSeparable(const ByteImage& src, ByteImage& dst, bool cubic, const AffineMatrix& m)
{
    const int cols = dst.width, rows = dst.height;
    if (src.width == 2 * cols && src.height == 2 * rows)
        return cubic ? HalveBicubic(src, dst) : HalveBilinear(src, dst);
    if (cols == 2 * src.width && rows == 2 * src.height && src.width > 0 && src.height > 0)
        return cubic ? DoubleBicubic(src, dst) : DoubleBilinear(src, dst);
    Plane<AxisTaps> colTaps(1, cols), rowTaps(1, rows);
    ColumnTaps columns{colTaps.Data(), IntPlane(1, cols), FloatPlane(1, cols), 0, false};
    columns.inside = LocateAxis(src.width, cols, m.m1, colTaps.Data());
    columns.shared = columns.inside > src.width;
    for (int j = 0; j < columns.inside; ++j) {
        columns.slot(0, j) = colTaps(0, j).floor + 1;
        columns.f(0, j) = colTaps(0, j).f;
    }
    // No column inside (an empty source): every row is black and no source
    // row is read.
    const int rowsInside = columns.inside == 0 ? 0 : LocateAxis(src.height, rows, m.m5, rowTaps.Data());
    RunRowRanges(rows, [&](int begin, int end) {
        if (cubic)
            ResizeRows<true>(src, dst, columns, rowTaps.Data(), rowsInside, begin, end);
        else
            ResizeRows<false>(src, dst, columns, rowTaps.Data(), rowsInside, begin, end);
    });
}

}  // namespace

int SampleBilinear(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    return SampleInto<Bilinear>(src, dst, col, row, x, y);
}

int SampleBicubic(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    return SampleInto<Bicubic>(src, dst, col, row, x, y);
}

int WarpAffine(const ByteImage& src, ByteImage& dst, int cols, int rows, int sampler, const AffineMatrix& m)
{
    if (src.mode != dst.mode)
        return -1;
    if (sampler == kSampleBicubic)
        Warp<Bicubic>(src, dst, cols, 0, rows, m);
    else
        Warp<Bilinear>(src, dst, cols, 0, rows, m);
    return 0;
}

int ResizeNearest(const ByteImage& src, ByteImage& dst, int cols, int rows)
{
    if (src.mode != dst.mode)
        return -1;
    const int n = std::min(cols, dst.width), r = std::min(rows, dst.height);
    if (n <= 0 || r <= 0)
        return 0;
    const bool hasPixels = src.width > 0 && src.height > 0;
    // In integers: a step accumulated in float drifts, and for a large
    // enlargement lands its last columns past the source.
    IntPlane sourceCol(1, n);
    for (int j = 0; j < n; ++j)
        sourceCol(0, j) = int(std::int64_t(j) * src.width / cols);
    for (int i = 0; i < r; ++i) {
        const int sourceRow = int(std::int64_t(i) * src.height / rows);
        for (int ch = 0; ch < src.channelCount; ++ch) {
            unsigned char* out = dst.channel[ch].Row(i);
            if (!hasPixels) {
                std::fill_n(out, n, 0);
                continue;
            }
            const unsigned char* in = src.channel[ch].Row(sourceRow);
            for (int j = 0; j < n; ++j)
                out[j] = in[sourceCol(0, j)];
        }
    }
    return 0;
}

std::unique_ptr<ByteImage> Resize(const ByteImage& src, int width, int height, int sampler)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative destination size");
    auto out = std::make_unique<ByteImage>(src.mode, width, height);
    if (width == 0 || height == 0)
        return out;
    // Destination pixel (i, j) reads the source at (j x W / W', i x H / H').
    AffineMatrix m;
    m.m1 = float(src.width) / float(width);
    m.m5 = float(src.height) / float(height);
    if (sampler == kSampleNearest) {
        if (ResizeNearest(src, *out, width, height) != 0)
            return nullptr;
        return out;
    }
    // The result has the source's mode, so the warp cannot refuse it; it
    // runs separably, giving the bytes of WarpAffine with m.
    ResizeSeparable(src, *out, sampler == kSampleBicubic, m);
    return out;
}

AffineMatrix RotationMatrix(int w, int h, float degrees)
{
    const float t = degrees * -3.1415927f / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    const float cx = float(w / 2), cy = float(h / 2), wf = float(w), hf = float(h);
    AffineMatrix m;
    m.m0 = cx - (hf * s * 0.5f + wf * c * 0.5f);
    m.m1 = c;
    m.m2 = s;
    m.m3 = (wf * s * 0.5f - hf * c * 0.5f) + cy;
    m.m4 = -s;
    m.m5 = c;
    return m;
}

std::unique_ptr<ByteImage> Rotate(const ByteImage& src, float degrees)
{
    const int w = src.width, h = src.height;
    auto out = std::make_unique<ByteImage>(src.mode, w, h);
    if (WarpAffine(src, *out, w, h, kSampleBilinear, RotationMatrix(w, h, degrees)) != 0)
        return nullptr;
    return out;
}

std::unique_ptr<ByteImage> RotateBanded(const ByteImage& src, float degrees)
{
    const int w = src.width, h = src.height;
    auto out = std::make_unique<ByteImage>(src.mode, w, h);
    const AffineMatrix m = RotationMatrix(w, h, degrees);
    RunRowRanges(h, [&](int begin, int end) { Warp<Bilinear>(src, *out, w, begin, end, m); });
    return out;
}

}  // namespace Effect

#undef ZINTRA_INLINE
#undef ZINTRA_INLINE_LAMBDA
