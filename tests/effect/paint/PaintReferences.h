#pragma once
// Plain forms of the painting kernels for the tests: every output pixel
// gathered afresh from its clipped window and sorted.
#include <algorithm>
#include <vector>

#include "effect/core/Plane.h"

namespace PaintRef {

using Effect::BytePlane;

// The candidates of the window rows [y - ry, y + ry] x columns [x - rx, x + rx]
// (clipped) within t of guide(y, x): their lower median, lo when there are none.
inline unsigned char SelectiveMedianAt(const BytePlane& guide, const BytePlane& work, int y, int x, int ry, int rx,
                                       int t)
{
    const int c = guide(y, x);
    const int lo = std::max(c - t, 0), hi = std::min(c + t, 255);
    std::vector<unsigned char> sel;
    for (int v = std::max(0, y - ry); v <= std::min(work.Rows() - 1, y + ry); ++v)
        for (int u = std::max(0, x - rx); u <= std::min(work.Cols() - 1, x + rx); ++u)
            if (work(v, u) >= lo && work(v, u) <= hi)
                sel.push_back(work(v, u));
    if (sel.empty())
        return static_cast<unsigned char>(lo);
    std::sort(sel.begin(), sel.end());
    return sel[(sel.size() - 1) / 2];
}

inline BytePlane SelectiveMedian(int ry, int rx, const BytePlane& guide, const BytePlane& work, int t)
{
    BytePlane out(guide.Rows(), guide.Cols());
    for (int y = 0; y < guide.Rows(); ++y)
        for (int x = 0; x < guide.Cols(); ++x)
            out(y, x) = SelectiveMedianAt(guide, work, y, x, ry, rx, t);
    return out;
}

inline BytePlane SelectiveMedianSquare(int r, const BytePlane& guide, const BytePlane& work, int t)
{
    return SelectiveMedian(r, r, guide, work, t);
}

inline BytePlane SelectiveMedianLine(int r, const BytePlane& guide, const BytePlane& work, int t, int horizontal)
{
    return horizontal ? SelectiveMedian(0, r, guide, work, t) : SelectiveMedian(r, 0, guide, work, t);
}

}  // namespace PaintRef
