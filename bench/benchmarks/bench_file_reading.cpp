// Reading a 24-megapixel photograph from a JPEG and from an LZW TIFF, as
// the viewer reads it (the header read that gives the picture's size when
// the file is chosen, then the picture decoded and brought to the scale
// that fits a 1280 x 800 view) and as the render reads it (decoded whole at
// full scale, outside preview mode). The files are made once per run from
// a test photograph tiled to 6000 x 4000, so that they hold a photograph's
// detail throughout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPicture.h"
#include "app/ZintHost.h"
#include "host/app/Image.h"
#include "host/files/FreeImageFiles.h"
#include "host/system/ThreadTeam.h"

namespace {

using QV::Host::App::Image;
using QV::Host::Files::Bitmap;

// 1280 x 800 over 6000 x 4000.
constexpr float kFitScale = 0.2f;

enum FileKind { kJpeg, kLzwTiff };

// The file of `kind`, made on first use; empty when it could not be made.
const std::string& Photo24(FileKind kind)
{
    static const std::array<std::string, 2> paths = [] {
        const auto folder = std::filesystem::temp_directory_path();
        const std::string jpeg = (folder / "zintra_bench_read_24mp.jpg").string();
        const std::string tiff = (folder / "zintra_bench_read_24mp_lzw.tif").string();
        const Bitmap tiled = Bench::TiledPhoto24();
        const bool made = tiled && FreeImage_Save(FIF_JPEG, tiled.get(), jpeg.c_str(), 90) &&
                          FreeImage_Save(FIF_TIFF, tiled.get(), tiff.c_str(), TIFF_LZW);
        return made ? std::array<std::string, 2>{jpeg, tiff} : std::array<std::string, 2>{};
    }();
    return paths[std::size_t(kind)];
}

// A host whose file is the one of `kind`, in preview mode or not; none,
// the benchmark skipped, when the file could not be made.
std::unique_ptr<Zintra::ZintHost> HostReading(benchmark::State& state, FileKind kind, bool preview)
{
    const std::string& path = Photo24(kind);
    if (path.empty()) {
        state.SkipWithError("the 24-megapixel file could not be made from " ZINTRA_BENCH_PHOTO);
        return nullptr;
    }
    auto host = std::make_unique<Zintra::ZintHost>();
    host->EnsureParameters(0);
    host->AddFile(wxString::FromUTF8(path));
    host->OnFileSelected();
    host->SetPreviewMode(preview);
    return host;
}

void BM_FileReadInViewer(benchmark::State& state, FileKind kind)
{
    auto host = HostReading(state, kind, true);
    if (!host)
        return;
    for (auto _ : state) {
        const QV::Host::System::ThreadTeamScope team(host->GetThreadCount());
        host->ReadImageInfo(0);
        Image source(host.get());
        source.LoadFile(0, kFitScale, true);
        benchmark::DoNotOptimize(source.Origin());
    }
}
BENCHMARK_CAPTURE(BM_FileReadInViewer, jpeg, kJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_FileReadInViewer, lzw_tiff, kLzwTiff)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_FileReadInRender(benchmark::State& state, FileKind kind)
{
    auto host = HostReading(state, kind, false);
    if (!host)
        return;
    for (auto _ : state) {
        const QV::Host::System::ThreadTeamScope team(host->GetThreadCount());
        Image source(host.get());
        source.LoadFile(0, 1.0f, true);
        benchmark::DoNotOptimize(source.Origin());
    }
}
BENCHMARK_CAPTURE(BM_FileReadInRender, jpeg, kJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_FileReadInRender, lzw_tiff, kLzwTiff)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
