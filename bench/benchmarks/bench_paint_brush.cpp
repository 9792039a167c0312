// Benchmarks of the painting kinds on the deviation-weighted brush chain
// (Gouache and Bristle, High and Fast) and of Resize, which High quality
// enlarges and shrinks through, on the 24-megapixel picture.
//   BM_PaintGouacheHigh/brush/threads ... at the settings' defaults otherwise;
//   BM_Resize/sampler/percent/threads: 100 bilinear or 101 bicubic, 200
//   doubles the picture, 50 halves it.
// With ZINTRA_BENCH_RGB_PPM set, the picture is also written to that file, so
// tools/bench_paint_brush.py can time OpenCV's resize on the very same one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/core/Geometry.h"
#include "effect/paint/Bristle.h"
#include "effect/paint/Gouache.h"

namespace {

using namespace Effect;

void WriteRgbPpm(const char* path)
{
    const ByteImage& rgb = Bench::Picture24();
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        throw std::runtime_error("cannot write the benchmark picture");
    std::fprintf(f, "P6\n%d %d\n255\n", rgb.width, rgb.height);
    std::vector<unsigned char> row(std::size_t(rgb.width) * 3);
    for (int y = 0; y < rgb.height; ++y) {
        for (int x = 0; x < rgb.width; ++x)
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + std::size_t(c)] = rgb.channel[c](y, x);
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

// Gouache: Preblur 8 (+ 2), Presharpen 0.75 (+ 1), Postsharpen 0.25 (+ 1).
template <ByteImage (*Paint)(int, float, int, float, const ByteImage&)>
void RunGouache(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        ByteImage out = Paint(10, 1.75f, int(state.range(0)), 1.25f, rgb);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}

// Bristle: Presharpen 5 (x 10 + 1), Postsharpen 0.5 (+ 1).
template <ByteImage (*Paint)(float, int, float, const ByteImage&)>
void RunBristle(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        ByteImage out = Paint(51.0f, int(state.range(0)), 1.5f, rgb);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}

void RunResize(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(2)));
    const int width = int(rgb.width * state.range(1) / 100), height = int(rgb.height * state.range(1) / 100);
    for (auto _ : state) {
        auto out = Resize(rgb, width, height, int(state.range(0)));
        benchmark::DoNotOptimize(out->channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

const bool registered = [] {
    if (const char* path = std::getenv("ZINTRA_BENCH_RGB_PPM"))
        WriteRgbPpm(path);
    const std::pair<const char*, void (*)(benchmark::State&)> kinds[] = {
        {"BM_PaintGouacheHigh", RunGouache<PaintGouacheHigh>},
        {"BM_PaintGouacheFast", RunGouache<PaintGouacheFast>},
        {"BM_PaintBristleHigh", RunBristle<PaintBristleHigh>},
        {"BM_PaintBristleFast", RunBristle<PaintBristleFast>},
    };
    // Brush 3 is the settings' default; 10 a broad brush.
    for (const auto& [name, fn] : kinds)
        benchmark::RegisterBenchmark(name, fn)
            ->Args({3, 1})
            ->Args({3, 8})
            ->Args({10, 1})
            ->Args({10, 8})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    auto* resize = benchmark::RegisterBenchmark("BM_Resize", RunResize);
    for (const int sampler : {kSampleBilinear, kSampleBicubic})
        for (const int percent : {200, 50})
            for (const int threads : {1, 8})
                resize->Args({sampler, percent, threads});
    resize->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
