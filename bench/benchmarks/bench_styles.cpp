// The default look (the Roto style at the effect's default settings: Flat
// Shaded with Comic lines) on a 12-megapixel picture, prepare pass and
// render of the whole picture as one tile, at 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/benchmarks/BenchPicture.h"
#include "host/param/Parameters.h"
#include "plugin/ZintraPlugin.h"

namespace {

// The top 6000 x 2000 rows of the 24-megapixel picture: 12 megapixels,
// rows packed as a planes record wants them.
constexpr int kWidth = Bench::kBenchWidth, kHeight = 2000;

void BM_DefaultStyle(benchmark::State& state)
{
    const Effect::ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    QV::Host::Param::Parameters set;
    Plugin::ZintraPlugin(&set, nullptr, &set).DefineParameters();
    const Plugin::ZintraPlugin plugin(&set, Effect::CurrentHost());
    Plugin::PlanarImage planes;
    planes.red = const_cast<unsigned char*>(picture.channel[0].Data());
    planes.green = const_cast<unsigned char*>(picture.channel[1].Data());
    planes.blue = const_cast<unsigned char*>(picture.channel[2].Data());
    planes.rows = kHeight;
    planes.cols = kWidth;
    for (auto _ : state) {
        Plugin::PrepassData prepass;
        std::uint64_t index = 0;
        plugin.PrepareStyle(prepass, planes, index, 1.0f);
        index = 0;
        const Plugin::PlanarImage r = plugin.RenderStyle(prepass, planes, index, 1.0f, 0, 0, kWidth);
        benchmark::DoNotOptimize(r.red);
        for (unsigned char* p : {r.red, r.green, r.blue, r.grey})
            Effect::CurrentHost()->Free(p);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(BM_DefaultStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
