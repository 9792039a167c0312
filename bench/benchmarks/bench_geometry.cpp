// Benchmarks of the image geometry and the gamma curve on the 24-megapixel
// picture. Resize and Rotate run on the calling thread; the gamma curve runs
// in bands, at 1 and 8 threads, one run per colour channel.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/core/GammaCurve.h"
#include "effect/core/Geometry.h"

namespace {

using namespace Effect;

void BM_ResizeBilinearX2(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(1);
    for (auto _ : state) {
        auto out = Resize(rgb, 2 * rgb.width, 2 * rgb.height, kSampleBilinear);
        benchmark::DoNotOptimize(out->channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount) * 4);
}
BENCHMARK(BM_ResizeBilinearX2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate45(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(1);
    for (auto _ : state) {
        auto out = Rotate(rgb, 45.0f);
        benchmark::DoNotOptimize(out->channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}
BENCHMARK(BM_Rotate45)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GammaCurve(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        for (int c = 0; c < rgb.channelCount; ++c) {
            BytePlane out = GammaCurve(rgb.channel[c], 2.2);
            benchmark::DoNotOptimize(out.Data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}
BENCHMARK(BM_GammaCurve)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
