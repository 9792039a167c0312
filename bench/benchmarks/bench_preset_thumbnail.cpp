// A preset thumbnail from a 12-megapixel sample: through the reduction to
// about a megapixel that the save uses, and, for comparison, the sample
// rendered at its full size. At 1 and 8 threads; the default look and the
// Gouache kind (among the slowest).
#include <benchmark/benchmark.h>
#include <wx/image.h>

#include "app/ZintHost.h"
#include "app/window/PresetThumbnail.h"
#include "plugin/ParameterIndex.h"

namespace {

namespace P = Plugin::ParamIndex;
using QV::Host::App::Image;

const wxImage& Sample12()
{
    static const wxImage sample = [] {
        const auto photo = Zintra::LoadImageFile(ZINTRA_SAMPLE);
        return photo ? photo->Scale(4000, 3000, wxIMAGE_QUALITY_HIGH) : wxImage(4000, 3000);
    }();
    return sample;
}

class ThumbnailHost : public Zintra::ZintHost {
public:
    ThumbnailHost(std::uint64_t threads, int roto)
    {
        SetThreadCount(threads);
        EnsureParameters(0);
        if (roto >= 0)
            GetCurrentParameters()->SetIntRaw(roto, P::Roto);
    }
};

void BM_PresetThumbnail(benchmark::State& state)
{
    const wxImage& sample = Sample12();
    ThumbnailHost host(std::uint64_t(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Zintra::RenderThumbnailImage(host, *host.GetCurrentParameters(), sample).GetData());
}

// The same sample rendered whole at scale 1, as an unbounded thumbnail would.
void BM_PresetThumbnailFullSize(benchmark::State& state)
{
    const wxImage& sample = Sample12();
    ThumbnailHost host(std::uint64_t(state.range(0)), int(state.range(1)));
    Image source(&host), target(&host), scratch(&host);
    source.Allocate(sample.GetWidth(), sample.GetHeight(), 8);
    source.FromWxImage(sample);
    for (auto _ : state) {
        target.CopyFormat(source);
        host.RenderRegion(*host.GetCurrentParameters(), source, target, scratch, nullptr);
        benchmark::DoNotOptimize(target.Origin());
    }
}

}  // namespace

BENCHMARK(BM_PresetThumbnail)
    ->ArgsProduct({{1, 8}, {-1, P::RotoGouache}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PresetThumbnailFullSize)
    ->ArgsProduct({{1, 8}, {-1, P::RotoGouache}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
