#pragma once
// Internal helpers of the filter kernels: argument checks, the effective
// radius and the band-worker plumbing over effect/core/Bands.h.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Plane.h"

namespace Effect::FilterDetail {

inline void RequireRadius(int radius)
{
    if (radius < 0)
        throw std::invalid_argument("negative filter radius");
}

// A radius beyond the plane's larger extent clips to the same windows; the
// kernels work with this one so no index arithmetic can overflow.
inline int EffectiveRadius(int radius, int rows, int cols) { return std::min(radius, std::max(rows, cols)); }

// The halo a driver hands to the band rule: the radius, but never more than
// the rows (which already forces a single band).
inline int Halo(int radius, int rows) { return std::max(0, std::min(radius, rows)); }

// A band-parallel driver for kernels that can fill any range of rows of their
// result, reading their windows in place from the whole input (clipped to the
// whole plane): fill(dst, firstRow, endRow) runs for chunks of rows handed to
// the plan's threads as they become free (RunBalancedRowChunks, chunks sized
// for a window of `halo` rows above and below), so no thread waits on a band
// whose rows cost more, and nothing copies its input or recomputes halo rows.
template <class Out, class Fill>
Plane<Out> FillInBandsWith(const BandPlan& plan, int halo, int rows, int cols, Fill&& fill)
{
    Plane<Out> dst(rows, cols);
    RunBalancedRowChunks(plan, rows, halo, [&](int y0, int y1) { fill(dst, y0, y1); });
    return dst;
}

template <class Out, class Fill>
Plane<Out> FillInBands(int radius, int rows, int cols, Fill&& fill)
{
    const int halo = Halo(radius, rows);
    return FillInBandsWith<Out>(PlanBandsForCurrentHost(rows, halo), halo, rows, cols, std::forward<Fill>(fill));
}

// One band of a worker whose record points at packed planes: borrows the
// whole planes and runs the shared band step of Bands.h.
template <class Out, class Kernel, class... In>
void WorkerBand(Plugin::Host* host, std::uint64_t band, std::uint64_t bands, int rowsPerBand, int halo, int rows,
                int cols, Out* dst, Kernel&& kernel, const In*... in)
{
    HostScope scope(host);
    const BandPlan plan{int(bands), rowsPerBand};
    Plane<Out> out = Plane<Out>::Borrow(dst, rows, cols);
    RunOneBand(plan, Halo(halo, rows), int(band), kernel, out, Plane<In>::Borrow(in, rows, cols)...);
}

}  // namespace Effect::FilterDetail
