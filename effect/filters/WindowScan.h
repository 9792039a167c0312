#pragma once
// The sliding-window scan shared by the histogram kernels (square and
// diamond medians, range-limited means, modes, the deviation map).
//
// The window of pixel (y, x) is every in-plane position within the shape
// (square: |dx| <= r and |dy| <= r; diamond: |dx| + |dy| <= r), clipped to the
// plane, never padded. The scan visits the plane in serpentine order (a row
// left to right, the next right to left) so that every move of the window,
// the step down included, is one pixel: it adds the positions that enter the
// window, removes those that leave and reads the result at each pixel. Planes
// of any size work alike: near an edge the entering or leaving line is simply
// shorter or empty.
//
// The kernel supplies an accumulator:
//   void Reset();                       empty window
//   void Add(unsigned char v);          a counted value enters
//   void Remove(unsigned char v);       a counted value leaves
//   Out Read(int y, int x, int n);      the output of pixel (y, x), whose
//                                       window holds n positions
#include <algorithm>
#include <array>
#include <cstdint>

#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

enum class WindowShape { Square, Diamond };

// The radius beyond which a larger one changes no clipped window.
inline int ScanRadius(WindowShape shape, int radius, int rows, int cols)
{
    const long long reach = shape == WindowShape::Square ? std::max(rows, cols) : (long long)rows + cols;
    return int(std::min<long long>(radius, reach));
}

template <WindowShape Shape, class Acc, class Out>
void ScanWindows(const BytePlane& counted, int radius, Acc& acc, Plane<Out>& dst)
{
    const int rows = counted.Rows(), cols = counted.Cols();
    if (rows == 0 || cols == 0)
        return;
    const int r = ScanRadius(Shape, radius, rows, cols);
    const unsigned char* const base = counted.Data();
    const std::ptrdiff_t stride = cols;
    // Half extent of the window across the offset d along the other axis.
    auto half = [r](int d) { return Shape == WindowShape::Square ? r : r - (d < 0 ? -d : d); };

    int n = 0;
    acc.Reset();
    for (int v = 0; v <= std::min(rows - 1, r); ++v)
        for (int u = 0; u <= std::min(cols - 1, half(v)); ++u, ++n)
            acc.Add(base[v * stride + u]);

    // One column of the window entering or leaving at column u, for centre row y.
    auto column = [&](int y, int u, bool add) {
        if (u < 0 || u >= cols)
            return;
        if constexpr (Shape == WindowShape::Square) {
            const int v0 = std::max(0, y - r), v1 = std::min(rows - 1, y + r);
            const unsigned char* p = base + v0 * stride + u;
            if (add)
                for (int v = v0; v <= v1; ++v, p += stride)
                    acc.Add(*p);
            else
                for (int v = v0; v <= v1; ++v, p += stride)
                    acc.Remove(*p);
            n += add ? v1 - v0 + 1 : -(v1 - v0 + 1);
        }
    };
    // Moves the centre from (y, x) to (y, x + dir).
    auto stepAcross = [&](int y, int x, int dir) {
        if constexpr (Shape == WindowShape::Square) {
            column(y, dir > 0 ? x + r + 1 : x - r - 1, true);
            column(y, dir > 0 ? x - r : x + r, false);
        } else {
            for (int v = std::max(0, y - r); v <= std::min(rows - 1, y + r); ++v) {
                const int w = half(v - y);
                const int in = dir > 0 ? x + w + 1 : x - w - 1, out = dir > 0 ? x - w : x + w;
                if (in >= 0 && in < cols) {
                    acc.Add(base[v * stride + in]);
                    ++n;
                }
                if (out >= 0 && out < cols) {
                    acc.Remove(base[v * stride + out]);
                    --n;
                }
            }
        }
    };
    // Moves the centre from (y, x) to (y + 1, x).
    auto stepDown = [&](int y, int x) {
        const int u0 = std::max(0, x - r), u1 = std::min(cols - 1, x + r);
        for (int u = u0; u <= u1; ++u) {
            const int w = half(u - x);
            const int in = y + w + 1, out = y - w;
            if (in < rows) {
                acc.Add(base[in * stride + u]);
                ++n;
            }
            if (out >= 0) {
                acc.Remove(base[out * stride + u]);
                --n;
            }
        }
    };

    for (int y = 0; y < rows; ++y) {
        Out* const o = dst.Row(y);
        if (y % 2 == 0) {
            for (int x = 0;; ++x) {
                o[x] = acc.Read(y, x, n);
                if (x == cols - 1)
                    break;
                stepAcross(y, x, +1);
            }
            if (y + 1 < rows)
                stepDown(y, cols - 1);
        } else {
            for (int x = cols - 1;; --x) {
                o[x] = acc.Read(y, x, n);
                if (x == 0)
                    break;
                stepAcross(y, x, -1);
            }
            if (y + 1 < rows)
                stepDown(y, 0);
        }
    }
}

// A 256-bin histogram of the counted values with the smallest and largest
// level present, for accumulators that read between them. The bounds only
// widen on Add; Tighten() walks them in over emptied bins before a read (the
// window is never empty there).
struct LevelHistogram {
    std::array<int, 256> count;
    int lo, hi;

    void Reset()
    {
        count.fill(0);
        lo = 255;
        hi = 0;
    }
    void Add(unsigned char v)
    {
        ++count[v];
        lo = std::min(lo, int(v));
        hi = std::max(hi, int(v));
    }
    void Remove(unsigned char v) { --count[v]; }
    void Tighten()
    {
        while (count[std::size_t(lo)] == 0)
            ++lo;
        while (count[std::size_t(hi)] == 0)
            --hi;
    }
};

}  // namespace Effect::FilterDetail
