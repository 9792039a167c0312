// Benchmarks of the effect core: the band-parallel machinery itself.
#include <benchmark/benchmark.h>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/Colour.h"

namespace {

using namespace Effect;

// A 3 x 3 box mean (clipped at the edges) of rows [y0, y1) of src into the
// same rows of dst: a cheap kernel with a halo of 1, so the benchmark
// measures the band machinery and memory traffic.
void Box3Rows(const BytePlane& src, BytePlane& dst, int y0, int y1)
{
    const int rows = src.Rows(), cols = src.Cols();
    for (int y = y0; y < y1; ++y) {
        const unsigned char* up = src.Row(y > 0 ? y - 1 : y);
        const unsigned char* mid = src.Row(y);
        const unsigned char* down = src.Row(y + 1 < rows ? y + 1 : y);
        unsigned char* out = dst.Row(y);
        for (int x = 0; x < cols; ++x) {
            const int l = x > 0 ? x - 1 : x, r = x + 1 < cols ? x + 1 : x;
            const int s = up[l] + up[x] + up[r] + mid[l] + mid[x] + mid[r] + down[l] + down[x] + down[r];
            out[x] = static_cast<unsigned char>(s / 9);
        }
    }
}

BytePlane Box3(const BytePlane& src)
{
    BytePlane dst(src.Rows(), src.Cols());
    Box3Rows(src, dst, 0, src.Rows());
    return dst;
}

// The band kernel reading its halo in place and writing its own rows of the
// shared destination (the form the window kernels use).
void BM_BandKernel3x3(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        BytePlane out(grey.Rows(), grey.Cols());
        RunBandRowRanges(PlanBandsForCurrentHost(grey.Rows(), 1), grey.Rows(),
                         [&](int y0, int y1) { Box3Rows(grey, out, y0, y1); });
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(grey.Size()));
}
BENCHMARK(BM_BandKernel3x3)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same kernel through the copying protocol: each band filters its rows
// plus halo into a plane of its own and hands back the rows it owns.
void BM_BandKernel3x3Copying(benchmark::State& state)
{
    const BytePlane& grey = Bench::Grey24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        BytePlane out = RunBands<unsigned char>(1, Box3, grey);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(grey.Size()));
}
BENCHMARK(BM_BandKernel3x3Copying)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A per-pixel operation spread over row ranges: BT.709 luma of each row.
void BM_PerPixelLuma(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        BytePlane out(rgb.height, rgb.width);
        RunRowRanges(rgb.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const unsigned char *r = rgb.channel[0].Row(y), *g = rgb.channel[1].Row(y),
                                    *b = rgb.channel[2].Row(y);
                unsigned char* o = out.Row(y);
                for (int x = 0; x < rgb.width; ++x)
                    o[x] = RoundToByte((kLuma709[0] * float(r[x]) + kLuma709[1] * float(g[x])) +
                                       kLuma709[2] * float(b[x]));
            }
        });
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}
BENCHMARK(BM_PerPixelLuma)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole-plane conversions on one thread, for reference.
void BM_Luma601Plane(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Luma601Plane(rgb).Data());
}
BENCHMARK(BM_Luma601Plane)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of one parallel run round trip: 8 bands that do nothing.
void BM_RunParallelEmpty8(benchmark::State& state)
{
    Bench::BenchHost host(8);
    auto noop = [](Plugin::Host*, const void*, std::uint64_t, std::uint64_t, void*) { return 0; };
    for (auto _ : state)
        RequireHost().RunParallel(noop, nullptr, 8);
}
BENCHMARK(BM_RunParallelEmpty8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
