#include "effect/outlines/MedianOutlines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/Blend.h"
#include "effect/core/BlendKernels.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Geometry.h"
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

// The chain on one grey plane: median, maximum of the median, then the
// per-pixel steps.
BytePlane OutlineChain(int radius, const BytePlane& y)
{
    BytePlane x = MedianFilterBanded(radius, y);
    HostCheckInterrupt();
    x = MaxFilterBanded(radius, x);
    HostCheckInterrupt();
    const BytePlane table = DodgeContrastTable();
    BytePlane d(y.Rows(), y.Cols());
    const std::size_t cols = std::size_t(y.Cols());
    RunRowRanges(y.Rows(), [&](int begin, int end) {
        const unsigned char* py = y.Row(begin);
        const unsigned char* px = x.Row(begin);
        unsigned char* out = d.Row(begin);
        const unsigned char* t = table.Data();
        for (std::size_t i = 0, n = std::size_t(end - begin) * cols; i < n; ++i)
            out[i] = t[std::size_t(py[i]) << 8 | px[i]];
    });
    return d;
}

// The turned grid, fixed in the picture: grid point (u, v) lies at picture
// point F(u, v), and picture point (col, row) at grid point G(col, row), both
// with pixel centres at k + 0.5 and the picture's top-left corner at 0 (so
// grid point (0, 0) sits on the centre of the picture's first pixel). Every
// point is computed from picture and grid indices alone, never from a tile's
// own, so all tiles sample one lattice and get the same floats.
struct TurnedGrid {
    AffineMatrix forward;  // (u, v) -> picture
    AffineMatrix back;     // picture -> grid
};

TurnedGrid MakeTurnedGrid()
{
    const float t = 45.0f * -3.1415927f / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    return {{0.5f, c, s, 0.5f, -s, c}, {0.5f, c, -s, 0.5f, s, c}};
}

// A plane lying at (top, left) of an unbounded plane that is 0 elsewhere.
struct PlacedPlane {
    const BytePlane& plane;
    int top, left;

    int At(int r, int c) const
    {
        r -= top;
        c -= left;
        return r < 0 || c < 0 || r >= plane.Rows() || c >= plane.Cols() ? 0 : plane(r, c);
    }
};

// Bilinear between the four pixel centres around (x, y), truncated. The floor
// and fraction are taken in the unbounded plane's coordinates, so where the
// plane is placed changes no value.
unsigned char SampleAt(const PlacedPlane& p, float x, float y)
{
    const float xs = x - 0.5f, ys = y - 0.5f;
    const float fx0 = std::floor(xs), fy0 = std::floor(ys);
    const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
    const float fx = xs - fx0, fy = ys - fy0;
    const int a0 = p.At(iy, ix), a1 = p.At(iy, ix + 1), b0 = p.At(iy + 1, ix), b1 = p.At(iy + 1, ix + 1);
    const float top = float(a1 - a0) * fx + float(a0);
    const float bottom = float(b1 - b0) * fx + float(b0);
    return TruncToByte(top + (bottom - top) * fy);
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

// Grid rows [v0, v1) and columns [u0, u1): the turned points that the kept
// rows read back, widened by the filters' reach.
struct GridWindow {
    int u0, u1, v0, v1;
};

GridWindow WindowFor(const AffineMatrix& back, int rowBegin, int rowEnd, int colBegin, int colEnd, int reach)
{
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (int r : {rowBegin, rowEnd})
        for (int c : {colBegin, colEnd}) {
            float x, y;
            AffineMapCallback(x, y, c, r, back);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    // Two grid steps of slack on each side cover the bilinear neighbours and
    // any rounding of the corners.
    const int pad = reach + 2;
    return {int(std::floor(x0)) - pad, int(std::ceil(x1)) + pad + 1, int(std::floor(y0)) - pad,
            int(std::ceil(y1)) + pad + 1};
}

// The chain on the picture turned by 45 degrees and turned back, averaged
// into the rows of d at picture row 2 or below. Pixel (row, col) of the
// picture takes the turned-back value at (row + 2, col + 1).
void AddTurnedPass(int radius, BytePlane&& y, BytePlane& d, PictureOrigin origin)
{
    const int h = y.Rows(), w = y.Cols();
    const int first = std::max(0, 2 - origin.top);
    if (first >= h)
        return;
    const TurnedGrid grid = MakeTurnedGrid();
    const GridWindow g = WindowFor(grid.back, origin.top + first + 2, origin.top + h + 1, origin.left + 1,
                                   origin.left + w, 2 * radius);
    BytePlane a(g.v1 - g.v0, g.u1 - g.u0);
    {
        const BytePlane framed = Framed(y);
        y = BytePlane();
        const PlacedPlane source{framed, origin.top - 1, origin.left - 1};
        RunRowRanges(a.Rows(), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                unsigned char* out = a.Row(i);
                for (int j = 0; j < a.Cols(); ++j) {
                    float px, py;
                    AffineMapCallback(px, py, g.u0 + j, g.v0 + i, grid.forward);
                    out[j] = SampleAt(source, px, py);
                }
            }
        });
    }
    a = OutlineChain(radius, a);
    const PlacedPlane turned{a, g.v0, g.u0};
    RunRowRanges(h - first, [&](int begin, int end) {
        for (int i = begin + first; i < end + first; ++i) {
            unsigned char* out = d.Row(i);
            for (int j = 0; j < w; ++j) {
                float gx, gy;
                AffineMapCallback(gx, gy, origin.left + j + 1, origin.top + i + 2, grid.back);
                // 0.5 D + 0.5 Q + 0.5, truncated: exact in integers.
                out[j] = static_cast<unsigned char>((out[j] + SampleAt(turned, gx, gy) + 1) >> 1);
            }
        }
    });
}

}  // namespace

ByteImage DetectMedianOutlines(int radius, const ByteImage& image, int quality, PictureOrigin origin)
{
    BytePlane y = BandedLuma601Plane(image);
    HostCheckInterrupt();
    BytePlane d = OutlineChain(radius, y);
    if (quality == kOutlineHigh && !d.Empty())
        AddTurnedPass(radius, std::move(y), d, origin);
    return AdoptPlanes(image.width, image.height, std::move(d));
}

int MedianOutlineReach(int radius, int quality)
{
    if (quality != kOutlineHigh)
        return 2 * radius;
    return std::max(2 * radius, int(std::ceil(3.0 + std::sqrt(2.0) * (2.0 * radius + 1.0))));
}

}  // namespace Effect
