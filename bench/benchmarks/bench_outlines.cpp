// Benchmarks of the outline kernels on the 24-megapixel picture.
// DetectMedianOutlines arguments: quality (0 Fast, 1 High), threads; the
// radius is the default outline thickness.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/outlines/MedianOutlines.h"

namespace {

using namespace Effect;

constexpr int kThickness = 2;

void BM_DetectMedianOutlines(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        ByteImage out = DetectMedianOutlines(kThickness, picture, int(state.range(0)));
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(picture.pixelCount));
}
BENCHMARK(BM_DetectMedianOutlines)
    ->ArgNames({"quality", "threads"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
