// Benchmarks of the blur stages on the 24-megapixel picture, at 1 and 8
// threads. With ZINTRA_BENCH_GREY_PGM set, the picture's grey plane is also
// written there (binary PGM) so an outside yardstick can run on the very same
// pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/benchmarks/BenchPicture.h"
#include "effect/filters/BlurStages.h"
#include "effect/filters/Supersmart.h"

namespace {

using namespace Effect;

// Writes to a side file and renames it over the path only once everything is written, so the path
// never holds a partial PGM; any failure removes the side file and throws.
void WriteGreyPgm(const std::string& path)
{
    const BytePlane& grey = Bench::Grey24();
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + tmp);
    // The binary PGM header gives width before height (here 6000 then 4000) and then the maximum
    // of 255. The body is the plane's bytes, written in one block and checked against its full
    // size.
    bool ok = std::fprintf(f, "P5\n%d %d\n255\n", grey.Cols(), grey.Rows()) > 0 &&
              std::fwrite(grey.Data(), 1, grey.Size(), f) == grey.Size();
    // fclose comes first in the expression so the file is closed even when an earlier write
    // failed; with ok first, short-circuiting would skip the close.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

using Driver = ByteImage (*)(int, int, const ByteImage&);

// Times one driver call per iteration, with the same 8 and 15 for every driver, under a host that
// has the argument's thread count. Items are pixels, 24,000,000 per iteration.
void RunDriver(benchmark::State& state, Driver driver)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    for (auto _ : state) {
        ByteImage out = driver(8, 15, rgb);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}

void RunSupersmartApplyRGB(benchmark::State& state)
{
    const ByteImage& rgb = Bench::Picture24();
    Bench::BenchHost host(std::uint64_t(state.range(0)));
    const float pairs[6] = {};  // none given: each channel measures its own
    for (auto _ : state) {
        // The blur group's defaults: Blurring 25 %, Test Radius 5, Blur Radius 10.
        ByteImage out = SupersmartApplyRGB(pairs, 0.25f, 5, 10, rgb);
        benchmark::DoNotOptimize(out.channel[0].Data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(rgb.pixelCount));
}

// Runs during static initialisation, before main: it writes the PGM when the variable is set, then
// registers every benchmark. An exception from the write escapes a static initialiser and so ends
// the program.
const bool registered = [] {
    if (const char* path = std::getenv("ZINTRA_BENCH_GREY_PGM"))
        WriteGreyPgm(path);
    const std::pair<const char*, Driver> drivers[] = {
        {"BM_BlurGaussianHighLuma", BlurGaussianHighLuma}, {"BM_BlurGaussianHighRGB", BlurGaussianHighRGB},
        {"BM_BlurGaussianFastLuma", BlurGaussianFastLuma}, {"BM_BlurGaussianFastRGB", BlurGaussianFastRGB},
        {"BM_BlurBoxHighLuma", BlurBoxHighLuma},           {"BM_BlurBoxHighRGB", BlurBoxHighRGB},
        {"BM_BlurBoxFastLuma", BlurBoxFastLuma},           {"BM_BlurBoxFastRGB", BlurBoxFastRGB},
    };
    // Radius 8, threshold 15 throughout.
    for (const auto& [name, driver] : drivers)
        benchmark::RegisterBenchmark(name, [d = driver](benchmark::State& s) { RunDriver(s, d); })
            ->Arg(1)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // Registered on its own because its signature does not fit Driver.
    benchmark::RegisterBenchmark("BM_SupersmartApplyRGB", RunSupersmartApplyRGB)
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The value is never read; the variable exists only so that the lambda runs.
    return true;
}();

}  // namespace
