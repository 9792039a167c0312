// Benchmarks of the window kernels on the 24-megapixel grey plane, through
// their banded drivers. Arguments: radius, threads. tools/bench_filters.py
// sets these against OpenCV on the same plane.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RangeMeanFilters.h"
#include "effect/filters/RankFilters.h"
#include "effect/filters/Smoothers.h"

namespace {

using namespace Effect;

// Runs fn on the 24-megapixel grey plane, with the radius from the first argument and the host's
// thread count from the second. The host lives for every iteration. fn's result must offer Data(),
// and items count 24,000,000 pixels per iteration.
template <class Fn>
void RunOnGrey(benchmark::State& state, Fn&& fn)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        auto out = fn(int(state.range(0)), grey);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(grey.Size()));
}

void BM_MedianFilter(benchmark::State& s) { RunOnGrey(s, MedianFilterBanded); }
// Arguments are {radius, threads}: radii 1, 2 and 10 at both thread counts, and 8, 32 and 64 at 8
// threads only.
BENCHMARK(BM_MedianFilter)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({10, 1})
    ->Args({10, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Args({8, 8})
    ->Args({32, 8})
    ->Args({64, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// These drivers already take (radius, plane), so they are passed without a lambda.
void BM_MaxFilter(benchmark::State& s) { RunOnGrey(s, MaxFilterBanded); }
void BM_MinFilter(benchmark::State& s) { RunOnGrey(s, MinFilterBanded); }
void BM_BoxMeanFilter(benchmark::State& s) { RunOnGrey(s, BoxMeanFilterBanded); }
BENCHMARK(BM_MaxFilter)->Args({10, 1})->Args({10, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinFilter)->Args({10, 1})->Args({10, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxMeanFilter)->Args({10, 1})->Args({10, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernels without a speed goal, at 1 and 8 threads, for the record.
void BM_DiamondMedianFilter(benchmark::State& s) { RunOnGrey(s, DiamondMedianFilterBanded); }
void BM_ModeFilter(benchmark::State& s) { RunOnGrey(s, ModeFilterBanded); }
// Lambdas adapt drivers that take more parameters by fixing the extra ones; the 15 here and the 0
// below stay the same for every run.
void BM_RangeMeanFilter2D(benchmark::State& s)
{
    RunOnGrey(s, [](int r, const BytePlane& p) { return RangeMeanFilter2DBanded(r, p, 15); });
}
void BM_RangeMeanFilter1D(benchmark::State& s)
{
    RunOnGrey(s, [](int r, const BytePlane& p) { return RangeMeanFilter1DBanded(r, p, 15, 0); });
}
void BM_SelectiveModeFilter(benchmark::State& s)
{
    // The grey plane is passed for both plane parameters.
    RunOnGrey(s, [](int r, const BytePlane& p) { return SelectiveModeFilterBanded(r, p, p, 15); });
}
void BM_MeanAbsDeviationMap(benchmark::State& s)
{
    RunOnGrey(s, [](int r, const BytePlane& p) { return MeanAbsDeviationMapBanded(r, p, p); });
}
// Fits the (radius, plane) form directly and is registered at radius 3.
void BM_SmoothBinomial(benchmark::State& s) { RunOnGrey(s, SmoothBinomialBanded); }
// The radius argument is ignored, so this is registered with 0 and one thread only.
void BM_Gaussian5x5(benchmark::State& s)
{
    RunOnGrey(s, [](int, const BytePlane& p) { return Gaussian5x5(p); });
}
BENCHMARK(BM_DiamondMedianFilter)->Args({5, 1})->Args({5, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModeFilter)->Args({5, 1})->Args({5, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RangeMeanFilter2D)->Args({3, 1})->Args({3, 8})->Args({8, 1})->Args({8, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RangeMeanFilter1D)->Args({8, 1})->Args({8, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectiveModeFilter)->Args({5, 1})->Args({5, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
// Radii 1 and 5, each at 1 and 8 threads.
BENCHMARK(BM_MeanAbsDeviationMap)->Args({1, 1})->Args({1, 8})->Args({5, 1})->Args({5, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothBinomial)->Args({3, 1})->Args({3, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gaussian5x5)->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
