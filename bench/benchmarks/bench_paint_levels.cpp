// Benchmarks of the prepared painting kinds on the 24-megapixel picture, at
// 1 and 8 threads: the Flat Detailed palette and painting (argument temporal
// 0 or 1), the Poster Paint level tables and painting, and the Poster Paint
// smoothing alone (argument: iterations).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/paint/FlatDetailedApply.h"
#include "effect/paint/FlatDetailedPalette.h"
#include "effect/paint/PosterPaint.h"
#include "effect/paint/PosterPaintLevels.h"
#include "effect/paint/PosterSmooth.h"

namespace {

using namespace Effect;

// The same level goes to the palette build and to the apply, so the palette built before
// BM_FlatDetailedApply matches the painting it serves.
constexpr float kLevel = 118.3f;
// The paint counts size the level tables: with 6, each has 5 thresholds and 6 levels.
constexpr int kPaint1 = 6, kPaint2 = 6, kRadius = 4;
constexpr float kBlend = 0.5f, kContrast = 0.5f, kForeground = 0.5f;

// Every benchmark here counts the pixels of the 24-megapixel picture per iteration, including the
// grey-plane smoothing.
void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * std::int64_t(Bench::Picture24().pixelCount));
}

// The palette is filled in place, so one object can be rebuilt on each iteration.
void BuildPalette(bool temporal, FlatDetailedPalette& palette, const ByteImage& picture)
{
    if (temporal)
        FlatDetailedPaletteTemporal(kLevel, palette, picture);
    else
        FlatDetailedPaletteBuild(kLevel, palette, picture);
}

void BM_FlatDetailedPalette(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    // The palette sits outside the loop, so each iteration rebuilds into the same storage.
    FlatDetailedPalette palette;
    for (auto _ : state) {
        BuildPalette(state.range(0) != 0, palette, picture);
        benchmark::DoNotOptimize(palette.bytes.data());
    }
    SetPixels(state);
}

void BM_FlatDetailedApply(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    const bool temporal = state.range(0) != 0;
    FlatDetailedPalette palette;
    // The palette is built once, with the same temporal flag as the apply, so only the painting is
    // timed.
    BuildPalette(temporal, palette, picture);
    for (auto _ : state) {
        ByteImage out = temporal ? FlatDetailedApplyTemporal(kLevel, palette, picture)
                                 : FlatDetailedApply(kLevel, palette, picture);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    SetPixels(state);
}

// Owns the level arrays that PosterPaintLevelTables reaches through raw pointers. Those pointers
// refer to this object's own vectors.
struct Tables {
    std::vector<std::int32_t> t1 = std::vector<std::int32_t>(kPaint1 - 1), l1 = std::vector<std::int32_t>(kPaint1),
                              t2 = std::vector<std::int32_t>(kPaint2 - 1), l2 = std::vector<std::int32_t>(kPaint2);
    // This member is declared after the vectors, so they exist before their data() pointers are
    // taken.
    PosterPaintLevelTables tables{t1.data(), l1.data(), t2.data(), l2.data()};
    void Prepare(const ByteImage& picture)
    {
        PreparePosterPaintLevels(kPaint1, kPaint2, kBlend, kContrast, tables, picture);
    }
};

// Times the table preparation alone. The only argument is the thread count.
void BM_PosterPaintLevels(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    Tables t;
    for (auto _ : state) {
        t.Prepare(picture);
        benchmark::DoNotOptimize(t.tables.deviationMaximum);
    }
    SetPixels(state);
}

void BM_PaintPosterPaint(benchmark::State& state)
{
    const ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    Tables t;
    // The tables are prepared once, before the loop, so only the painting is timed.
    t.Prepare(picture);
    for (auto _ : state) {
        ByteImage out = PaintPosterPaint(kPaint1, kPaint2, kBlend, kForeground, kRadius, kContrast, t.tables, picture);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    SetPixels(state);
}

// The first argument is the smoothing iterations and the second the thread count.
void BM_PosterSmooth(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(1)));
    for (auto _ : state) {
        BytePlane out = PosterSmoothBanded(int(state.range(0)), grey);
        benchmark::DoNotOptimize(out.Data());
    }
    SetPixels(state);
}

// ArgNames labels the arguments in the report as temporal and threads.
BENCHMARK(BM_FlatDetailedPalette)
    ->ArgNames({"temporal", "threads"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FlatDetailedApply)
    ->ArgNames({"temporal", "threads"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PosterPaintLevels)->ArgNames({"threads"})->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintPosterPaint)->ArgNames({"threads"})->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// The default brush radius, 4, doubles as the iteration count. Twenty iterations at 8 threads show
// how the time grows with the count.
BENCHMARK(BM_PosterSmooth)
    ->ArgNames({"iterations", "threads"})
    ->Args({kRadius, 1})
    ->Args({kRadius, 8})
    ->Args({20, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
