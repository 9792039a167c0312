#pragma once
// The sliding-window scan of the diamond-window kernels (the diamond median).
//
// The window of pixel (y, x) is every in-plane position with
// |dx| + |dy| <= r, clipped to the plane, never padded. The scan visits the
// plane in serpentine order (a row left to right, the next right to left) so
// that every move of the window, the step down included, is one pixel: it
// adds the positions that enter the window, removes those that leave and
// reads the result at each pixel. Planes of any size work alike: near an edge
// the entering or leaving positions are simply fewer. A scan can cover any
// range of rows, its windows still clipped to the whole plane, so bands of a
// shared plane fill their own rows in place. (The square windows
// have a scan of their own over column summaries, in ColumnScan.h.)
//
// The kernel supplies an accumulator:
//   void Reset();                       empty window
//   void Add(unsigned char v);          a counted value enters
//   void Remove(unsigned char v);       a counted value leaves
//   Out Read(int y, int x, int n);      the output of pixel (y, x), whose
//                                       window holds n positions
#include <algorithm>
#include <cstddef>

#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

// The radius beyond which a larger one changes no clipped diamond.
inline int DiamondRadius(int radius, int rows, int cols)
{
    return int(std::min<long long>(radius, (long long)rows + cols));
}

// Rows [y0, y1) of dst (counted's extent); the whole plane by default.
template <class Acc, class Out>
void ScanDiamonds(const BytePlane& counted, int radius, Acc& acc, Plane<Out>& dst, int y0 = 0, int y1 = -1)
{
    const int rows = counted.Rows(), cols = counted.Cols();
    if (y1 < 0)
        y1 = rows;
    if (rows == 0 || cols == 0 || y0 >= y1)
        return;
    const int r = DiamondRadius(radius, rows, cols);
    const unsigned char* const base = counted.Data();
    const std::ptrdiff_t stride = cols;
    // Half extent of the diamond across the offset d along the other axis.
    auto half = [r](int d) { return r - (d < 0 ? -d : d); };

    // The window of (y0, 0).
    int n = 0;
    acc.Reset();
    for (int v = std::max(0, y0 - r); v <= std::min(rows - 1, y0 + r); ++v)
        for (int u = 0; u <= std::min(cols - 1, half(v - y0)); ++u, ++n)
            acc.Add(base[v * stride + u]);

    // Moves the centre from (y, x) to (y, x + dir): per row, one position
    // enters at one tip of the diamond and one leaves at the other.
    auto stepAcross = [&](int y, int x, int dir) {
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
    };
    // Moves the centre from (y, x) to (y + 1, x), the same by columns.
    auto stepDown = [&](int y, int x) {
        for (int u = std::max(0, x - r); u <= std::min(cols - 1, x + r); ++u) {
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

    for (int y = y0; y < y1; ++y) {
        Out* const o = dst.Row(y);
        if ((y - y0) % 2 == 0) {
            for (int x = 0;; ++x) {
                o[x] = acc.Read(y, x, n);
                if (x == cols - 1)
                    break;
                stepAcross(y, x, +1);
            }
            if (y + 1 < y1)
                stepDown(y, cols - 1);
        } else {
            for (int x = cols - 1;; --x) {
                o[x] = acc.Read(y, x, n);
                if (x == 0)
                    break;
                stepAcross(y, x, -1);
            }
            if (y + 1 < y1)
                stepDown(y, 0);
        }
    }
}

}  // namespace Effect::FilterDetail
