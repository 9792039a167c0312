#include "effect/outlines/MedianOutlines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/Bands.h"
#include "effect/core/Blend.h"
#include "effect/core/BlendKernels.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CpuFeatures.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Geometry.h"
#include "effect/core/RowChunks.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RankFilters.h"
#include "effect/outlines/OutlineImages.h"

namespace Effect {
namespace {

// Where the surroundings' maximum is below this the pixel takes that maximum
// (0, 1 or 2) instead of its dodge, so near-black areas stay black.
constexpr int kNearBlack = 3;

// The per-pixel steps after the filters depend only on the pixel's grey y
// and its surroundings' maximum x: the dodge of y by x, the near-black
// select, and the soft light of the result with itself (a contrast curve
// fixing 0, 127, 128 and 255). The blends are run once over every (y, x)
// pair (row y, column x of the table) and the planes are looked up in it.
BytePlane DodgeContrastTable()
{
    BytePlane y(256, 256), x(256, 256);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            y(i, j) = static_cast<unsigned char>(i);
            x(i, j) = static_cast<unsigned char>(j);
        }
    BytePlane d = BlendDodge(y, x);
    EvalSelectBelowScalar(d, x, x, d, kNearBlack);
    return BlendSoftLight(d, d);
}

// The per-pixel steps of rows [begin, end): out = table[y, x].
void LookUpRows(const BytePlane& table, const BytePlane& y, const BytePlane& x, BytePlane& out, int begin, int end)
{
    const std::size_t cols = std::size_t(y.Cols());
    const unsigned char* py = y.Row(begin);
    const unsigned char* px = x.Row(begin);
    unsigned char* o = out.Row(begin);
    const unsigned char* t = table.Data();
    for (std::size_t i = 0, n = std::size_t(end - begin) * cols; i < n; ++i)
        o[i] = t[std::size_t(py[i]) << 8 | px[i]];
}

// The chain on one grey plane: median, maximum of the median, then the
// per-pixel steps, in bands on the host's threads.
BytePlane OutlineChain(int radius, const BytePlane& y, const BytePlane& table)
{
    BytePlane x = MedianFilterBanded(radius, y);
    HostCheckInterrupt();
    x = MaxFilterBanded(radius, x);
    HostCheckInterrupt();
    BytePlane d(y.Rows(), y.Cols());
    RunRowRanges(y.Rows(), [&](int begin, int end) { LookUpRows(table, y, x, d, begin, end); });
    return d;
}

// The padded square of the turned pass, laid out for the whole picture: side
// S (always odd) and the square row and column of the picture's first pixel.
// The picture lies in it with a one-pixel frame repeating its edges and
// corners, 0 beyond.
struct PaddedSquare {
    int side, r0, c0;
};

PaddedSquare PlanSquare(int rows, int cols)
{
    const float diagonal = std::sqrt(float(rows) * float(rows) + float(cols) * float(cols));
    const int e = TruncToInt(diagonal + 0.5f, 0, INT_MAX - 5);
    const int side = e % 2 == 0 ? e + 5 : e + 4;
    const int m = (side - 1) / 2;
    return {side, m + 1 - rows / 2, m + 1 - cols / 2};
}

// A plane lying at (top, left) of the S x S square, which is 0 elsewhere:
// the part of the square a tile holds.
struct SquarePart {
    const BytePlane& plane;
    int top, left, side;

    int At(int r, int c) const
    {
        r -= top;
        c -= left;
        return r < 0 || c < 0 || r >= plane.Rows() || c >= plane.Cols() ? 0 : plane(r, c);
    }
};

// The rotation's bilinear read of the square at (x, y), as Rotate samples
// it: 0 outside the square, neighbours beyond its edge clamped onto it, the
// result truncated.
unsigned char SampleAt(const SquarePart& p, float x, float y)
{
    const float side = float(p.side);
    if (!(x >= 0.0f && x < side && y >= 0.0f && y < side))
        return 0;
    const float xs = x - 0.5f, ys = y - 0.5f;
    const float fx0 = std::floor(xs), fy0 = std::floor(ys);
    const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
    const float fx = xs - fx0, fy = ys - fy0;
    const int c0 = std::max(ix, 0), c1 = std::min(ix + 1, p.side - 1);
    const int r0 = std::max(iy, 0), r1 = std::min(iy + 1, p.side - 1);
    const int a0 = p.At(r0, c0), a1 = p.At(r0, c1), b0 = p.At(r1, c0), b1 = p.At(r1, c1);
    const float top = float(a1 - a0) * fx + float(a0);
    const float bottom = float(b1 - b0) * fx + float(b0);
    return TruncToByte(top + (bottom - top) * fy);
}

#if defined(__x86_64__)
ZINTRA_AVX512_QUIET_BEGIN
// SampleAt of the sixteen points that m maps columns col..col+15 of `row`
// to, in its own order of single-precision operations, into out; false, with
// nothing written, where a neighbour inside the plane lies within its last
// three bytes (a read takes four), for SampleAt to do.
ZINTRA_AVX512 bool SampleSixteen(const SquarePart& p, const AffineMatrix& m, int col, int row, unsigned char* out)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 fc = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(col), lanes));
    const float fr = float(row);
    const __m512 x = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(fc, _mm512_set1_ps(m.m1)), _mm512_set1_ps(m.m0)),
                                   _mm512_set1_ps(fr * m.m2));
    const __m512 y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(fc, _mm512_set1_ps(m.m4)), _mm512_set1_ps(m.m3)),
                                   _mm512_set1_ps(fr * m.m5));
    const __m512 zero = _mm512_setzero_ps(), side = _mm512_set1_ps(float(p.side));
    const __mmask16 inSquare = _mm512_cmp_ps_mask(x, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(x, side, _CMP_LT_OQ) &
                               _mm512_cmp_ps_mask(y, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(y, side, _CMP_LT_OQ);
    const __m512 xs = _mm512_sub_ps(x, _mm512_set1_ps(0.5f)), ys = _mm512_sub_ps(y, _mm512_set1_ps(0.5f));
    const __m512 fx0 = _mm512_roundscale_ps(xs, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 fy0 = _mm512_roundscale_ps(ys, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    // Square rows and columns of the top-left neighbour (-1 to S - 1 inside
    // the square; lanes outside it are masked off).
    const __m512i r = _mm512_cvttps_epi32(fy0), c = _mm512_cvttps_epi32(fx0);
    const __m512i lo = _mm512_setzero_si512(), hi = _mm512_set1_epi32(p.side - 1);
    const int rows = p.plane.Rows(), cols = p.plane.Cols();
    const __m512i last = _mm512_set1_epi32(int(p.plane.Size()) - 4);  // the last byte a read may start at
    // Each neighbour, clamped onto the square: its byte where it lies inside
    // the plane, else 0.
    __m512i tap[2][2];
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            const __m512i rr = _mm512_sub_epi32(
                _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(r, _mm512_set1_epi32(dr)), lo), hi),
                _mm512_set1_epi32(p.top));
            const __m512i cc = _mm512_sub_epi32(
                _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(c, _mm512_set1_epi32(dc)), lo), hi),
                _mm512_set1_epi32(p.left));
            const __mmask16 inside = inSquare & _mm512_cmpge_epi32_mask(rr, lo) &
                                     _mm512_cmplt_epi32_mask(rr, _mm512_set1_epi32(rows)) &
                                     _mm512_cmpge_epi32_mask(cc, lo) &
                                     _mm512_cmplt_epi32_mask(cc, _mm512_set1_epi32(cols));
            const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(rr, _mm512_set1_epi32(cols)), cc);
            if (_mm512_mask_cmpgt_epi32_mask(inside, at, last))
                return false;
            tap[dr][dc] = _mm512_and_si512(
                _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside, at, p.plane.Data(), 1),
                _mm512_set1_epi32(0xFF));
        }
    const __m512i a0 = tap[0][0], a1 = tap[0][1], b0 = tap[1][0], b1 = tap[1][1];
    const __m512 fx = _mm512_sub_ps(xs, fx0), fy = _mm512_sub_ps(ys, fy0);
    const __m512 top = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(a1, a0)), fx),
                                     _mm512_cvtepi32_ps(a0));
    const __m512 bottom = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(b1, b0)), fx),
                                        _mm512_cvtepi32_ps(b0));
    const __m512 v = _mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), fy));
    // TruncToByte: at most 0 gives 0, 255 or more 255 (no NaN can arise);
    // points outside the square give 0.
    const __m512 clamped = _mm512_maskz_min_ps(inSquare, _mm512_max_ps(v, zero), _mm512_set1_ps(255.0f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(clamped)));
    return true;
}
ZINTRA_AVX512_QUIET_END
#endif

// SampleAt of the points that m maps columns col..col+count-1 of `row` to,
// into out.
void SampleEach(const SquarePart& p, const AffineMatrix& m, int col, int row, int count, unsigned char* out)
{
    for (int j = 0; j < count; ++j) {
        float x, y;
        AffineMapCallback(x, y, col + j, row, m);
        out[j] = SampleAt(p, x, y);
    }
}

// The same, sixteen at a time where AVX-512 is used.
void SampleRow(const SquarePart& p, const AffineMatrix& m, int col, int row, int count, unsigned char* out)
{
    int j = 0;
#if defined(__x86_64__)
    if (UseAvx512())
        for (; j + 16 <= count; j += 16)
            if (!SampleSixteen(p, m, col + j, row, out + j))
                SampleEach(p, m, col + j, row, 16, out + j);
#endif
    SampleEach(p, m, col + j, row, count - j, out + j);
}

// The plane with a one-pixel frame repeating its edges and corners.
BytePlane Framed(const BytePlane& y)
{
    const int h = y.Rows(), w = y.Cols();
    BytePlane p(h + 2, w + 2);
    RunRowRanges(h + 2, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const unsigned char* in = y.Row(std::clamp(k - 1, 0, h - 1));
            unsigned char* out = p.Row(k);
            out[0] = in[0];
            std::memcpy(out + 1, in, std::size_t(w));
            out[w + 1] = in[w - 1];
        }
    });
    return p;
}

// Turned rows [v0, v1) and columns [u0, u1) of the square.
struct GridWindow {
    int u0, u1, v0, v1;
};

// The turned-back reads of the kept pixels: every kept pixel reads the turned
// square's bilinear neighbours of its point, and those points fill the
// parallelogram `corner` spans (the images of the kept rectangle's corners,
// in order around it).
struct ReadArea {
    double x[4], y[4];

    // The columns read on turned rows [v0, v1), widened by `slack` steps: a
    // row v is read from points with y in [v - 0.5, v + 1.5), column u from
    // points with x in [u - 0.5, u + 1.5).
    std::pair<int, int> Columns(int v0, int v1, int slack) const
    {
        const double lo = v0 - 0.5 - slack, hi = v1 + 0.5 + slack;
        double x0 = INFINITY, x1 = -INFINITY;
        auto take = [&](double x) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        };
        for (int k = 0; k < 4; ++k) {
            const double ax = x[k], ay = y[k], bx = x[(k + 1) % 4], by = y[(k + 1) % 4];
            if (ay >= lo && ay <= hi)
                take(ax);
            for (double line : {lo, hi})
                if ((ay - line) * (by - line) < 0.0)
                    take(ax + (bx - ax) * (line - ay) / (by - ay));
        }
        if (!(x0 <= x1))
            return {0, 0};
        return {int(std::floor(x0 - 1.5)) - slack, int(std::ceil(x1 + 0.5)) + slack + 1};
    }
};

// Turned rows whose chain one strip job computes (before the filters' reach).
int StripRows(int radius) { return std::max(64, 8 * radius); }

// The chain on the picture turned by 45 degrees inside the padded square and
// turned back, averaged into the rows of d from picture row 2 on. A pixel at
// picture (row, col) takes the turned-back square's value at square row
// r0 + row + 2 and column c0 + col + 1, which makes up for where the two
// rotations put the square's centre.
//
// Only the turned points that the kept pixels read back are computed: the
// square is cut into strips of rows, and each strip runs the chain on its own
// window (the columns its rows read, widened by the filters' reach of
// 2 radius on every side and kept inside the footprint of every point read),
// so its planes stay in cache and the strips' different widths are shared out
// as threads come free. A strip's points lie 2 radius or more inside its
// window wherever the window does not end at the square's edge, so their
// windows are clipped exactly as over the whole square and they get the bytes
// of one chain over it; a tile thus gets the whole picture's values wherever
// the square parts it reads lie inside its plane.
void AddTurnedPass(int radius, BytePlane&& y, BytePlane& d, PictureOrigin origin, const BytePlane& table)
{
    const int h = y.Rows(), w = y.Cols();
    const int pictureRows = origin.pictureRows > 0 ? origin.pictureRows : origin.top + h;
    const int pictureCols = origin.pictureCols > 0 ? origin.pictureCols : origin.left + w;
    const PaddedSquare sq = PlanSquare(pictureRows, pictureCols);
    // Picture rows 0 and 1 keep the single pass, and so does a row whose
    // turned-back value would lie below the square (the last row of a picture
    // only a few columns wide and an odd number of rows tall).
    const int first = std::max(0, 2 - origin.top);
    const int end = std::min(h, std::min(pictureRows, sq.side - sq.r0 - 2) - origin.top);
    if (first >= end)
        return;
    const AffineMatrix forward = RotationMatrix(sq.side, sq.side, 45.0f);
    const AffineMatrix back = RotationMatrix(sq.side, sq.side, -45.0f);
    const int reach = 2 * radius;
    // The kept pixels' points as square indices (col, row) and their read area.
    const int x0 = sq.c0 + origin.left + 1, x1 = x0 + w - 1;
    const int y0 = sq.r0 + origin.top + first + 2, y1 = sq.r0 + origin.top + end + 1;
    ReadArea area;
    const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
        float gx, gy;
        AffineMapCallback(gx, gy, corners[k][0], corners[k][1], back);
        area.x[k] = gx;
        area.y[k] = gy;
    }
    // The footprint inside the square: every point read, two steps of slack
    // for the bilinear neighbours and any rounding of the corners, and the
    // filters' reach.
    const double* ys = area.y;
    const int pad = reach + 2;
    GridWindow g;
    g.v0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))) - pad);
    g.v1 = std::min(sq.side, int(std::ceil(*std::max_element(ys, ys + 4))) + pad + 1);
    {
        const std::pair<int, int> all = area.Columns(g.v0, g.v1, 0);
        g.u0 = std::max(0, all.first - pad);
        g.u1 = std::min(sq.side, all.second + pad);
    }
    if (g.v0 >= g.v1 || g.u0 >= g.u1)
        return;

    const BytePlane framed = Framed(y);
    y = BytePlane();
    const SquarePart source{framed, sq.r0 + origin.top - 1, sq.c0 + origin.left - 1, sq.side};
    // The turned chain's result over the footprint; a strip fills the part
    // its rows read, and nothing reads the rest.
    BytePlane turned(g.v1 - g.v0, g.u1 - g.u0);
    const int stripRows = StripRows(radius);
    const int strips = (turned.Rows() + stripRows - 1) / stripRows;
    auto runStrip = [&](int k) {
        const int v0 = g.v0 + k * stripRows, v1 = std::min(g.v1, v0 + stripRows);
        const std::pair<int, int> cols = area.Columns(v0, v1, 2);
        const int u0 = std::max(g.u0, cols.first), u1 = std::min(g.u1, cols.second);
        if (u0 >= u1)
            return;
        const GridWindow in{std::max(g.u0, u0 - reach), std::min(g.u1, u1 + reach), std::max(g.v0, v0 - reach),
                            std::min(g.v1, v1 + reach)};
        BytePlane a(in.v1 - in.v0, in.u1 - in.u0);
        for (int i = 0; i < a.Rows(); ++i)
            SampleRow(source, forward, in.u0, in.v0 + i, a.Cols(), a.Row(i));
        const BytePlane x = MaxFilter(radius, MedianFilter(radius, a));
        // The per-pixel steps on the strip's own points, into the footprint.
        const int top = v0 - in.v0, left = u0 - in.u0;
        for (int i = 0; i < v1 - v0; ++i) {
            const unsigned char* pa = a.Row(top + i) + left;
            const unsigned char* px = x.Row(top + i) + left;
            unsigned char* o = turned.Row(v0 - g.v0 + i) + (u0 - g.u0);
            for (int j = 0; j < u1 - u0; ++j)
                o[j] = table.Data()[std::size_t(pa[j]) << 8 | px[j]];
        }
    };
    // Each strip runs its whole chain while its planes are in cache, so the
    // turned pass's two cancellation checks come after each half of the
    // strips rather than after its median and its maximum (which would keep
    // every strip's planes between the two filters, all fresh memory).
    RunIndexedAsThreadsFree(strips / 2, runStrip);
    HostCheckInterrupt();
    RunIndexedAsThreadsFree(strips - strips / 2, [&](int k) { runStrip(strips / 2 + k); });
    HostCheckInterrupt();

    const SquarePart result{turned, g.v0, g.u0, sq.side};
    RunRowRanges(end - first, [&](int begin, int stop) {
        std::vector<unsigned char> q(static_cast<std::size_t>(w));
        for (int i = begin + first; i < stop + first; ++i) {
            unsigned char* out = d.Row(i);
            SampleRow(result, back, x0, sq.r0 + origin.top + i + 2, w, q.data());
            // 0.5 D + 0.5 Q + 0.5, truncated: exact in integers.
            for (int j = 0; j < w; ++j)
                out[j] = static_cast<unsigned char>((out[j] + q[std::size_t(j)] + 1) >> 1);
        }
    });
}

}  // namespace

ByteImage DetectMedianOutlines(int radius, const ByteImage& image, int quality, PictureOrigin origin)
{
    BytePlane y = BandedLuma601Plane(image);
    HostCheckInterrupt();
    const BytePlane table = DodgeContrastTable();
    BytePlane d = OutlineChain(radius, y, table);
    if (quality == kOutlineHigh && !d.Empty())
        AddTurnedPass(radius, std::move(y), d, origin, table);
    return AdoptPlanes(image.width, image.height, std::move(d));
}

int MedianOutlineReach(int radius, int quality)
{
    if (quality != kOutlineHigh)
        return 2 * radius;
    // The bound is never a whole number; the slack covers the rounding of the
    // single-precision points.
    return std::max(2 * radius, int(std::floor(std::sqrt(8.0) * (radius + 1.0) + 0.05)));
}

}  // namespace Effect
