#pragma once
// The band-parallel rule shared by every kernel driver: cut a plane into
// horizontal bands, one per host thread, run each band with a halo of extra
// rows on its own thread, and keep only the rows the band owns, so the result
// is exactly the whole-plane result.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "effect/core/CurrentHost.h"
#include "effect/core/Plane.h"

namespace Effect {

struct BandPlan {
    int count = 1;        // number of bands, at least 1, never above the row count
    int rowsPerBand = 0;  // rows of every band but the last, which takes the rest
};

// Rows of one band: it reads [inBegin, inEnd) and delivers [outBegin, outEnd),
// which lie at rows [outBegin - inBegin, outEnd - inBegin) of what it reads.
struct BandRows {
    int inBegin, inEnd, outBegin, outEnd;
};

// The band count for `rows` rows, a halo of `halo` rows and `threads`
// threads. The count starts at the thread count (at most the row count) and
// drops while a band would not be taller than twice its halo.
BandPlan PlanBands(int rows, int halo, std::uint64_t threads) noexcept;

// The same with the current host's thread count.
BandPlan PlanBandsForCurrentHost(int rows, int halo);

BandRows BandRowsFor(const BandPlan& plan, int rows, int halo, int band) noexcept;

// What one band of a run laid out by `plan` does: runs `kernel` on the band's
// rows plus halo of every input (borrowed in place) and copies the rows the
// band owns into `dst`. The band workers of the filters call it with the
// planes of their job records; RunBandsWith calls it through its own worker.
template <class Out, class Kernel, class In0, class... In>
void RunOneBand(const BandPlan& plan, int halo, int band, Kernel&& kernel, Plane<Out>& dst, const Plane<In0>& in0,
                const Plane<In>&... in)
{
    const int rows = dst.Rows();
    const BandRows b = BandRowsFor(plan, rows, halo, band);
    Plane<Out> out = kernel(in0.RowsView(b.inBegin, b.inEnd), in.RowsView(b.inBegin, b.inEnd)...);
    if (out.Rows() != b.inEnd - b.inBegin || out.Cols() != dst.Cols())
        throw std::logic_error("band kernel returned a plane of the wrong extent");
    const int skip = b.outBegin - b.inBegin;
    dst.RowsView(b.outBegin, b.outEnd).CopyFrom(out.RowsView(skip, skip + b.outEnd - b.outBegin));
}

namespace detail {

template <class Out, class Kernel, class... In>
struct BandRun {
    const BandPlan& plan;
    int halo;
    Kernel& kernel;
    std::tuple<const Plane<In>&...> inputs;
    Plane<Out>& dst;

    static int Worker(Plugin::Host* host, const void*, std::uint64_t index, std::uint64_t, void* data)
    {
        HostScope scope(host);
        auto& run = *static_cast<BandRun*>(data);
        std::apply([&](const auto&... in) { RunOneBand(run.plan, run.halo, int(index), run.kernel, run.dst, in...); },
                   run.inputs);
        return 0;
    }
};

}  // namespace detail

// Runs `kernel` over the input planes in bands laid out by `plan`. The kernel
// is called with one read-only plane per input (the band's rows plus halo,
// borrowed in place) and returns a plane of the same extent; its top and
// bottom rows are the band's edges. With one band the kernel runs once on the
// whole planes on the calling thread.
template <class Out, class Kernel, class In0, class... In>
Plane<Out> RunBandsWith(const BandPlan& plan, int halo, Kernel&& kernel, const Plane<In0>& in0,
                        const Plane<In>&... in)
{
    RequireSameExtent(in0, in...);
    if (plan.count <= 1)
        return kernel(in0, in...);
    Plane<Out> dst(in0.Rows(), in0.Cols());
    detail::BandRun<Out, std::remove_reference_t<Kernel>, In0, In...> run{plan, halo, kernel, {in0, in...}, dst};
    RequireHost().RunParallel(&decltype(run)::Worker, &run, std::uint64_t(plan.count));
    return dst;
}

// The same with the band count chosen for the current host.
template <class Out, class Kernel, class In0, class... In>
Plane<Out> RunBands(int halo, Kernel&& kernel, const Plane<In0>& in0, const Plane<In>&... in)
{
    return RunBandsWith<Out>(PlanBandsForCurrentHost(in0.Rows(), halo), halo, std::forward<Kernel>(kernel), in0,
                             in...);
}

// Row ranges over the bands of `plan`: fn(firstRow, endRow) runs once per
// band for the rows the band owns, in parallel on the current host's threads
// (one band: on the calling thread). For kernels that read the rows around
// their band in place from the shared input and write only their own rows of
// a shared output, so no band copies or recomputes a halo; the plan still
// comes from PlanBands with the kernel's halo.
template <class Fn>
void RunBandRowRanges(const BandPlan& plan, int rows, Fn&& fn)
{
    struct Job {
        BandPlan plan;
        int rows;
        std::remove_reference_t<Fn>& fn;
        static int Worker(Plugin::Host* host, const void*, std::uint64_t index, std::uint64_t, void* data)
        {
            HostScope scope(host);
            auto& job = *static_cast<Job*>(data);
            const BandRows b = BandRowsFor(job.plan, job.rows, 0, int(index));
            job.fn(b.outBegin, b.outEnd);
            return 0;
        }
    };
    if (plan.count <= 1) {
        if (rows > 0)
            fn(0, rows);
        return;
    }
    Job job{plan, rows, fn};
    RequireHost().RunParallel(&Job::Worker, &job, std::uint64_t(plan.count));
}

// The chunks of a balanced run, handed out guided: each takes its share of
// the rows still left (a 2 x threads-th), never fewer than one window of the
// halo (2 halo + 1 rows, at least 4), so the first chunks are large and cost
// little to start, and the last are small, so no thread waits long for the
// others at the end. Chunking pays only where at least two windows a thread
// fit; otherwise the bands of the plan run.
struct ChunkPlan {
    bool chunked = false;
    int shortest = 0;  // rows of the smallest chunk (the last may have fewer)
    int share = 1;     // a chunk takes the rows left divided by this
};
ChunkPlan PlanRowChunks(const BandPlan& plan, int rows, int halo) noexcept;
// The end of the chunk that starts at row `begin` (< rows).
inline int ChunkEnd(const ChunkPlan& chunks, int begin, int rows) noexcept
{
    const int left = rows - begin;
    const int take = std::max(chunks.shortest, (left + chunks.share - 1) / chunks.share);
    // A remainder shorter than the smallest chunk joins this one.
    return left - take < chunks.shortest ? rows : begin + take;
}

// The rows of `plan` in chunks handed out in order, each to the first of the
// plan's plan.count threads to finish its previous chunk: for kernels whose
// cost per row follows the picture, where equal bands leave threads waiting
// for the slowest. fn(firstRow, endRow) runs once per chunk, in parallel, under
// the same contract as RunBandRowRanges (it reads in place and writes only its
// own rows), so the bytes are those of any other split. Where chunking does
// not pay (see PlanRowChunks) the bands of the plan run instead. After a
// chunk throws, the threads take no further chunk.
template <class Fn>
void RunBalancedRowChunks(const BandPlan& plan, int rows, int halo, Fn&& fn)
{
    const ChunkPlan chunks = PlanRowChunks(plan, rows, halo);
    if (!chunks.chunked)
        return RunBandRowRanges(plan, rows, std::forward<Fn>(fn));
    struct Job {
        ChunkPlan chunks;
        int rows;
        std::remove_reference_t<Fn>& fn;
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        // Claims the next chunk: false when none is left.
        bool Claim(int& begin, int& end)
        {
            begin = next.load();
            do {
                if (begin >= rows)
                    return false;
                end = ChunkEnd(chunks, begin, rows);
            } while (!next.compare_exchange_weak(begin, end));
            return true;
        }
        static int Worker(Plugin::Host* host, const void*, std::uint64_t, std::uint64_t, void* data)
        {
            HostScope scope(host);
            auto& job = *static_cast<Job*>(data);
            int begin = 0, end = 0;
            while (!job.failed.load() && job.Claim(begin, end)) {
                try {
                    job.fn(begin, end);
                } catch (...) {
                    job.failed.store(true);
                    throw;
                }
            }
            return 0;
        }
    };
    Job job{chunks, rows, fn};
    RequireHost().RunParallel(&Job::Worker, &job, std::uint64_t(plan.count));
}

// Per-row work with no halo: fn(firstRow, endRow) runs for disjoint row
// ranges covering [0, rows), in parallel on the current host's threads. The
// ranges are balanced chunks: per-row work is mostly memory traffic, whose
// cost differs between threads (a fresh page, a thread that starts late), so
// threads that finish early take over rows of the others.
template <class Fn>
void RunRowRanges(int rows, Fn&& fn)
{
    RunBalancedRowChunks(PlanBandsForCurrentHost(rows, 0), rows, 0, std::forward<Fn>(fn));
}

}  // namespace Effect
