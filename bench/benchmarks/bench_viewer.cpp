// The live preview of a 24-megapixel photograph fitted to a 1280 x 800 view,
// through the product host and its effect: the first preview (file read at
// the fitted scale, prepare pass, render) and the re-render after a
// parameter change, each against the full-resolution render of the same
// photograph (its source already loaded, nothing saved, its parallel runs
// served by one team of threads as in the file render).
#include <benchmark/benchmark.h>
#include <wx/gdicmn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ZintHost.h"
#include "host/files/FreeImageFiles.h"
#include "host/app/TileGrid.h"
#include "host/system/ThreadTeam.h"
#include "host/viewer/AppViewer.h"
#include "plugin/ParameterIndex.h"

namespace {

using QV::Host::App::Image;
using QV::Host::App::Rect;
namespace P = Plugin::ParamIndex;

// The sample stretched to 6000 x 4000 and saved as a JPEG once per run.
const std::string& Photo24()
{
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "zintra_bench_viewer_24mp.jpg";
        QV::Host::Files::Bitmap sample(FreeImage_Load(FIF_JPEG, ZINTRA_SAMPLE, 0));
        QV::Host::Files::Bitmap large(FreeImage_Rescale(sample.get(), 6000, 4000, FILTER_BILINEAR));
        FreeImage_Save(FIF_JPEG, large.get(), file.string().c_str(), JPEG_QUALITYSUPERB);
        return file.string();
    }();
    return path;
}

std::unique_ptr<Zintra::ZintHost> NewHost()
{
    auto host = std::make_unique<Zintra::ZintHost>();
    host->EnsureParameters(0);
    host->AddFile(wxString::FromUTF8(Photo24()));
    host->OnFileSelected();
    return host;
}

// One step of an entry away from its value, within its range.
void Nudge(QV::Host::Param::Parameters& set, std::uint64_t index)
{
    const auto& e = set.Entry(index);
    if (e.kind == QV::Host::Param::ParamKind::Int) {
        const int v = set.GetIntRaw(index);
        set.SetIntRaw(v > e.hardMin.x.AsInt() ? v - 1 : v + 1, index);
    } else {
        const double v = set.GetFloatRaw(index);
        set.SetFloatRaw(v > e.hardMin.x.AsDouble() ? v - 1 : v + 1, index);
    }
}

void BM_ViewerFullRender(benchmark::State& state)
{
    auto host = NewHost();
    host->SetPreviewMode(false);
    Image source(host.get());
    source.LoadFile(0, 1.0f, true);
    const Rect picture = source.GetRect();
    auto& set = *host->GetCurrentParameters();
    for (auto _ : state) {
        // A changed setting each time, so the prepare pass runs as in a batch,
        // and one team of threads for the render, as the file render has.
        const QV::Host::System::ThreadTeamScope team(host->GetThreadCount());
        Nudge(set, P::Flatness);
        host->SetPreviewScale(1.0f);
        host->PrepareRender(set, picture);
        host->SetupRender(set, picture);
        std::int64_t tw = 256, th = 256;
        host->GetTileSize(picture, tw, th);
        Image result(host.get());
        result.CopyFormat(source);
        Image scratch(host.get());
        for (const Rect& tile : QV::Host::App::TileGrid(picture, tw, th)) {
            Image view(host.get());
            view.View(result, tile);
            host->RenderTile(set, source, view, scratch, nullptr);
        }
        benchmark::DoNotOptimize(result.Origin());
    }
}
BENCHMARK(BM_ViewerFullRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ViewerFirstPreview(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto host = NewHost();
        state.ResumeTiming();
        QV::Host::App::Viewer viewer(host.get(), host->GetCurrentParameters(), nullptr);
        viewer.StartWorker();
        wxRect view(0, 0, 1280, 800);
        viewer.Update(view);
        viewer.WaitIdle();
        if (viewer.IsFailed() || !viewer.Result().Origin())
            state.SkipWithError("the preview failed");
        viewer.StopWorker(true);
    }
}
BENCHMARK(BM_ViewerFirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Arg 0: "Blend With Original" (read by the tile render only); arg 1:
// Flatness (read by the prepare pass too, which then runs again).
void BM_ViewerRerenderAfterChange(benchmark::State& state)
{
    auto host = NewHost();
    QV::Host::App::Viewer viewer(host.get(), host->GetCurrentParameters(), nullptr);
    viewer.StartWorker();
    wxRect view(0, 0, 1280, 800);
    viewer.Update(view);
    viewer.WaitIdle();
    const std::uint64_t index = state.range(0) == 0 ? Zintra::kBlendWithOriginal : std::uint64_t(P::Flatness);
    for (auto _ : state) {
        Nudge(viewer.CurrentSet(), index);
        viewer.ParametersChanged();
        wxRect again(0, 0, 1280, 800);
        viewer.Update(again);
        viewer.WaitIdle();
        if (viewer.IsFailed())
            state.SkipWithError("the preview failed");
    }
    viewer.StopWorker(true);
}
BENCHMARK(BM_ViewerRerenderAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {

// The part of the first preview that reads the file: the whole photograph
// decoded and brought to the fitted scale (0.2).
void BM_ViewerLoadAtFitScale(benchmark::State& state)
{
    auto host = NewHost();
    host->SetPreviewMode(true);
    for (auto _ : state) {
        Image source(host.get());
        source.LoadFile(0, 0.2f, true);
        benchmark::DoNotOptimize(source.Origin());
    }
}
BENCHMARK(BM_ViewerLoadAtFitScale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
