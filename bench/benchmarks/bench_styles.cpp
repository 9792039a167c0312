// Every style at its default settings on a 12-megapixel picture: prepare pass
// and render of the whole picture as one tile, at 1 and 8 threads. The default
// look is the Roto style as the effect starts (Flat Shaded with Comic lines);
// the other styles change only the choice that selects them.
#include <benchmark/benchmark.h>

#include <optional>

#include "bench/benchmarks/BenchPicture.h"
#include "host/param/Parameters.h"
#include "plugin/ParameterIndex.h"
#include "plugin/ZintraPlugin.h"

namespace {

// The top 6000 x 2000 rows of the 24-megapixel picture: 12 megapixels,
// rows packed as a planes record wants them.
constexpr int kWidth = Bench::kBenchWidth, kHeight = 2000;
namespace P = Plugin::ParamIndex;

// roto unset keeps the defaults; outlinesOnly turns that style on.
void RunStyle(benchmark::State& state, std::optional<int> roto, bool outlinesOnly)
{
    const Effect::ByteImage& picture = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    QV::Host::Param::Parameters set;
    Plugin::ZintraPlugin(&set, nullptr, &set).DefineParameters();
    if (roto)
        set.SetIntRaw(*roto, P::Roto);
    if (outlinesOnly)
        set.SetBoolRaw(true, P::OutlinesOnly);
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
        const Plugin::PlanarImage r = plugin.RenderStyle(prepass, planes, index, 1.0f, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(r.rows);
        for (unsigned char* p : {r.red, r.green, r.blue, r.grey})
            Effect::CurrentHost()->Free(p);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void BM_DefaultStyle(benchmark::State& s) { RunStyle(s, std::nullopt, false); }
void BM_GothStyle(benchmark::State& s) { RunStyle(s, P::RotoGoth, false); }
void BM_BlacklightEdgesStyle(benchmark::State& s) { RunStyle(s, P::RotoBlacklightEdges, false); }
void BM_HeatVisionStyle(benchmark::State& s) { RunStyle(s, P::RotoHeatVision, false); }
void BM_OutlinesOnlyStyle(benchmark::State& s) { RunStyle(s, P::RotoNoRoto, true); }

}  // namespace

BENCHMARK(BM_DefaultStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GothStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BlacklightEdgesStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HeatVisionStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OutlinesOnlyStyle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
