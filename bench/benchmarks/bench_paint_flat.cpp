// Benchmarks of the flattening painting kinds on the 24-megapixel picture at
// their default settings, at 1 and 8 threads (second argument), with the
// selective-median kernels alone for the record.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/core/Bands.h"
#include "effect/paint/Airbrush.h"
#include "effect/paint/Crackle.h"
#include "effect/paint/Droplet.h"
#include "effect/paint/FlatShaded.h"
#include "effect/paint/SelectiveMedians.h"

namespace {

using namespace Effect;

template <class Fn>
void RunOnPicture(benchmark::State& state, Fn&& fn)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        auto out = fn(picture);
        benchmark::DoNotOptimize(&out);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(picture.width) * picture.height);
}

void BM_FlatShadedHigh(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return FlatShadedHigh(10, 20, 1.0f, p); });
}
void BM_FlatShadedFast(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return FlatShadedFast(10, 20, 1.0f, p); });
}
void BM_PaintCrackle(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return PaintCrackle(10, 10, 5, 1.0f, p); });
}
void BM_CrackLineMask(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return CrackLineMask(5, 5, 8, p); });
}
void BM_PaintDroplet(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return PaintDroplet(3, 0.85f, p); });
}
// Light mix 40 % (one order) and 50 % (both orders).
void BM_PaintAirbrush(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return PaintAirbrush(8, 0.0f, -1.5f, p); });
}
void BM_PaintAirbrushMixed(benchmark::State& s)
{
    RunOnPicture(s, [](const ByteImage& p) { return PaintAirbrush(8, 0.5f, -1.5f, p); });
}

// The CPU column counts every thread of the process: against the real time
// it shows how much of the 8-thread run the threads really ran in parallel
// (on a busy machine the real-time ratio alone understates the split).
#define PAINT_BENCH(fn) \
    BENCHMARK(fn)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
PAINT_BENCH(BM_FlatShadedHigh);
PAINT_BENCH(BM_FlatShadedFast);
PAINT_BENCH(BM_PaintCrackle);
PAINT_BENCH(BM_CrackLineMask);
PAINT_BENCH(BM_PaintDroplet);
PAINT_BENCH(BM_PaintAirbrush);
PAINT_BENCH(BM_PaintAirbrushMixed);

// One pass of each selective median on the grey plane as its own guide
// (arguments: radius, threads), through the banded drivers.
void BM_SelectiveMedianHistogram(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    const int r = int(state.range(0));
    for (auto _ : state) {
        BytePlane out = SelectiveMedianHistogramBanded(PlanBandsForCurrentHost(grey.Rows(), r), r, grey, grey, 20);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(grey.Size()));
}
void BM_SelectiveMedianQuickselect(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    const int r = int(state.range(0));
    for (auto _ : state) {
        for (int horizontal : {0, 1}) {
            const BandPlan plan = PlanBandsForCurrentHost(grey.Rows(), horizontal ? 0 : r);
            BytePlane out = SelectiveMedianQuickselectBanded(plan, r, grey, grey, 20, horizontal);
            benchmark::DoNotOptimize(out.Data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * std::int64_t(grey.Size()));
}
BENCHMARK(BM_SelectiveMedianHistogram)
    ->Args({10, 1})
    ->Args({10, 8})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_SelectiveMedianQuickselect)
    ->Args({10, 1})
    ->Args({10, 8})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
