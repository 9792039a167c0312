#pragma once
// What every benchmark needs: a host to run effect code on, with a settable
// thread count, and the 24-megapixel picture (6000 x 4000) made once per run
// by resampling the bundled sample photograph, and a test photograph tiled
// to that size for the file benchmarks.
#include <cstdint>

#include "effect/core/CurrentHost.h"
#include "effect/core/EffectImage.h"
#include "host/files/FreeImageFiles.h"
#include "host/system/HostQV.h"
#include "host/system/Thread.h"

namespace Bench {

struct BenchAppHost : QV::Host::System::Host {
    void Tick(int, std::uint64_t, std::uint64_t) {}
    void Progress(int, std::uint64_t, std::uint64_t) {}
};

// Installs a host with `threads` threads on the calling thread.
class BenchHost {
public:
    explicit BenchHost(std::uint64_t threads) : adapter_(&app_), scope_(&adapter_) { app_.SetThreadCount(threads); }

private:
    BenchAppHost app_;
    Plugin::HostQV<BenchAppHost> adapter_;
    Effect::HostScope scope_;
};

inline constexpr int kBenchWidth = 6000;
inline constexpr int kBenchHeight = 4000;

// The 24-megapixel "RGB" picture and its BT.601 grey plane. Made on first
// use; its storage belongs to a host kept for the whole run.
const Effect::ByteImage& Picture24();
const Effect::BytePlane& Grey24();

// The test photograph ZINTRA_BENCH_PHOTO tiled to 6000 x 4000 (10 x 10 tiles
// of 600 x 400) as a 24-bit bitmap, so that a file of it holds a
// photograph's detail throughout; empty when it cannot be read.
QV::Host::Files::Bitmap TiledPhoto24();

}  // namespace Bench
