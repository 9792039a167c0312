// Benchmarks of the outline kernels on the 24-megapixel picture.
// DetectMedianOutlines arguments: quality (0 Fast, 1 High), threads; the
// radius is the default outline thickness. The soft edge drivers and the tone
// curve take the thread count only.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/outlines/MedianOutlines.h"
#include "effect/outlines/OutlineStrength.h"
#include "effect/outlines/ToneMasks.h"

namespace {

using namespace Effect;

// Passed as DetectMedianOutlines' first argument throughout; Edges also uses one more than this.
constexpr int kThickness = 2;

// The first argument is the quality, passed straight to DetectMedianOutlines, and the second is
// the host's thread count; items are the picture's pixels.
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

// The outline images at the default thickness and one more, made once.
struct SoftEdgeInputs {
    // a is made at kThickness and b at kThickness + 1, both at the Fast quality.
    ByteImage a, b;
};

const SoftEdgeInputs& Edges()
{
    // Made on the first call under an 8-thread host that lasts only for the construction. The
    // benchmarks call Edges before their timed loop, so this cost is never timed.
    static const SoftEdgeInputs edges = [] {
        Bench::BenchHost host(8);
        return SoftEdgeInputs{DetectMedianOutlines(kThickness, Bench::Picture24(), kOutlineFast),
                              DetectMedianOutlines(kThickness + 1, Bench::Picture24(), kOutlineFast)};
    }();
    return edges;
}

// Strength 0.6, the overlays' default.
constexpr float kP1 = 12.0f - ((1.0f - 0.6f) * 20.0f) / 3.0f;
// With strength 0.6: 1 - 0.6 = 0.4, so kP1 = 12 - 8 / 3 ≈ 9.33 and kP2 = 11 - 4 = 7.
constexpr float kP2 = 11.0f - (1.0f - 0.6f) * 10.0f;

void BM_OutlineStrengthParallel(benchmark::State& state)
{
    const SoftEdgeInputs& e = Edges();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        ByteImage out = OutlineStrengthParallel(kP1, kP2, e.a, e.b);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(e.a.pixelCount));
}

void BM_OutlineDarkenParallelRGB(benchmark::State& state)
{
    const SoftEdgeInputs& e = Edges();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        // Edges has already made the picture, so this call inside the loop only fetches it.
        ByteImage out = OutlineDarkenParallel(kP1, kP2, Bench::Picture24(), e.a, e.b);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(e.a.pixelCount));
}

void BM_ToneCurveForLinesRGB(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        ByteImage out = ToneCurveForLines(135.99998f, {110.0f, 30.0f}, picture);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(picture.pixelCount));
}

// ArgName labels the single argument in the results as the thread count.
BENCHMARK(BM_OutlineStrengthParallel)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutlineDarkenParallelRGB)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneCurveForLinesRGB)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
