// Benchmarks of the line, screen and stroke overlays on the 24-megapixel
// picture. The second argument of each is the thread count.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/filters/Medians.h"
#include "effect/outlines/ConteStrokes.h"
#include "effect/outlines/Halftone.h"
#include "effect/outlines/MarkerEdges.h"
#include "effect/outlines/Scratchboard.h"
#include "effect/outlines/Stipple.h"

namespace {

using namespace Effect;

// Inputs derived from the picture once, with storage from a host of their own
// that lives for the whole run.
struct OverlayInputs {
    Bench::BenchAppHost app;
    Plugin::HostQV<Bench::BenchAppHost> host{&app};
    std::unique_ptr<BytePlane> patches;         // flat tonal patches, as the crack chain leaves them
    std::vector<ByteImage> channels;            // the picture's R, G, B as "L" images
    std::unique_ptr<ByteImage> dark, light;     // two stroke layers over the picture

    OverlayInputs()
    {
        const ByteImage& picture = Bench::Picture24();
        HostScope scope(&host);
        app.SetThreadCount(0);
        BytePlane smooth = MedianFilterBanded(3, Bench::Grey24());
        for (std::size_t i = 0; i < smooth.Size(); ++i)
            smooth.Data()[i] = static_cast<unsigned char>(smooth.Data()[i] / 24 * 24);
        patches = std::make_unique<BytePlane>(std::move(smooth));
        channels = picture.SplitChannels();
        dark = std::make_unique<ByteImage>(picture);
        light = std::make_unique<ByteImage>(picture);
        // Strokes on a grid: the dark layer darkens every 7th row and column,
        // the light one lightens every 5th, so all four merge cases occur.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    if (y % 7 == 0 || x % 7 == 0)
                        dark->channel[c](y, x) = static_cast<unsigned char>(dark->channel[c](y, x) / 2);
                    if (y % 5 == 0 || x % 5 == 0)
                        light->channel[c](y, x) =
                            static_cast<unsigned char>(255 - (255 - light->channel[c](y, x)) / 2);
                }
    }
};

OverlayInputs& Inputs()
{
    static OverlayInputs inputs;
    return inputs;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * std::int64_t(Bench::kBenchWidth) * Bench::kBenchHeight);
}

// Arguments: thickness, threads.
void BM_MarkerEdges(benchmark::State& state)
{
    const BytePlane& patches = *Inputs().patches;
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        BytePlane m = MarkerEdges(int(state.range(0)), 10, patches);
        benchmark::DoNotOptimize(m.Data());
    }
    Report(state);
}
BENCHMARK(BM_MarkerEdges)->Args({1, 1})->Args({3, 1})->Args({3, 8})->Args({8, 8})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: dot size, threads.
void BM_RenderStipple(benchmark::State& state)
{
    const auto& ch = Inputs().channels;
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        ByteImage m = RenderStipple(120, 30, 3.75f, -0.5f, int(state.range(0)), 0x77777777u, 0, 0,
                                    Bench::kBenchWidth, ch[0], ch[1], ch[2]);
        benchmark::DoNotOptimize(m.channel[0].Data());
    }
    Report(state);
}
BENCHMARK(BM_RenderStipple)->Args({1, 1})->Args({1, 8})->Args({3, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: quality, angle, threads.
void BM_HalftoneScreen(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(2)));
    for (auto _ : state) {
        BytePlane m = HalftoneScreenBanded(grey, float(state.range(1)), 7, int(state.range(0)), 0, 0);
        benchmark::DoNotOptimize(m.Data());
    }
    Report(state);
}
BENCHMARK(BM_HalftoneScreen)
    ->Args({0, 0, 1})
    ->Args({0, 45, 1})
    ->Args({0, 45, 8})
    ->Args({1, 0, 8})
    ->Args({1, 45, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: style (0 Rough, 1 Smooth), threads; focus 3.
void BM_RenderScratchboard(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        ByteImage m = RenderScratchboard(127.5f, int(state.range(0)), 0.0136f, 3, picture);
        benchmark::DoNotOptimize(m.channel[0].Data());
    }
    Report(state);
}
BENCHMARK(BM_RenderScratchboard)->Args({0, 1})->Args({0, 8})->Args({1, 8})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: threads. The dark layer is merged in place, so each run starts
// from a fresh copy made outside the timing.
void BM_MergeConteStrokes(benchmark::State& state)
{
    const OverlayInputs& in = Inputs();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ByteImage dark(*in.dark);
        state.ResumeTiming();
        MergeConteStrokes(dark, *in.light, Bench::Picture24());
        benchmark::DoNotOptimize(dark.channel[0].Data());
    }
    Report(state);
}
BENCHMARK(BM_MergeConteStrokes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
