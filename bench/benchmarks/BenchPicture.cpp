/*
 * Supplies the benchmarks' shared pictures. The sample JPEG is loaded once, converted to 24 bits,
 * rescaled to the benchmark size and copied into a three-channel byte image. A grey plane is then
 * derived from that image. Both accessors read one lazily built object. TiledPhoto24 instead
 * builds a new bitmap on each call by tiling a PNG photo across the benchmark size.
 */
#include "bench/benchmarks/BenchPicture.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "effect/core/Colour.h"
#include "host/system/FreeImageHeader.h"

namespace Bench {
namespace {

struct Pictures {
    BenchAppHost app;
    Plugin::HostQV<BenchAppHost> host{&app};
    std::unique_ptr<Effect::ByteImage> rgb;
    std::unique_ptr<Effect::BytePlane> grey;

    // Throws when the sample cannot be read or rescaled; the intermediate FreeImage bitmaps are
    // unloaded before the second check, so no failure path leaves them loaded.
    Pictures()
    {
        Effect::HostScope scope(&host);
        FreeImage_Initialise(FALSE);
        FIBITMAP* raw = FreeImage_Load(FIF_JPEG, ZINTRA_SAMPLE, 0);
        if (!raw)
            throw std::runtime_error("cannot read " ZINTRA_SAMPLE);
        FIBITMAP* rgb24 = FreeImage_ConvertTo24Bits(raw);
        FIBITMAP* big = FreeImage_Rescale(rgb24, kBenchWidth, kBenchHeight, FILTER_BICUBIC);
        FreeImage_Unload(raw);
        FreeImage_Unload(rgb24);
        if (!big)
            throw std::runtime_error("cannot make the benchmark picture");
        rgb = std::make_unique<Effect::ByteImage>("RGB", kBenchWidth, kBenchHeight);
        for (int y = 0; y < kBenchHeight; ++y) {
            const BYTE* row = FreeImage_GetScanLine(big, kBenchHeight - 1 - y);
            for (int x = 0; x < kBenchWidth; ++x) {
                // The FI_RGBA_* offsets give each channel's byte position in the platform's pixel
                // order, so channel 0 is always red.
                rgb->channel[0](y, x) = row[3 * x + FI_RGBA_RED];
                rgb->channel[1](y, x) = row[3 * x + FI_RGBA_GREEN];
                rgb->channel[2](y, x) = row[3 * x + FI_RGBA_BLUE];
            }
        }
        FreeImage_Unload(big);
        FreeImage_DeInitialise();
        // Derived from the finished rgb image, so it must come after the copy loop.
        grey = std::make_unique<Effect::BytePlane>(Effect::Luma601Plane(*rgb));
    }
};

Pictures& Shared()
{
    // A function-local static is built by the first caller; if its constructor throws, the next
    // call tries again.
    static Pictures pictures;
    return pictures;
}

}  // namespace

const Effect::ByteImage& Picture24() { return *Shared().rgb; }
const Effect::BytePlane& Grey24() { return *Shared().grey; }

QV::Host::Files::Bitmap TiledPhoto24()
{
    using QV::Host::Files::Bitmap;
    Bitmap photo(FreeImage_Load(FIF_PNG, ZINTRA_BENCH_PHOTO, 0));
    // A PNG that cannot be read yields an empty Bitmap and no tiling.
    if (!photo)
        return Bitmap();
    Bitmap rgb(FreeImage_ConvertTo24Bits(photo.get()));
    Bitmap tiled(FreeImage_Allocate(kBenchWidth, kBenchHeight, 24));
    const int w = int(FreeImage_GetWidth(rgb.get())), h = int(FreeImage_GetHeight(rgb.get()));
    // Tiles step by the photo's own size and are clipped at the edges. For example, a 600-wide
    // photo across a 1000-wide picture pastes a 600-wide piece at x = 0 and a 400-wide piece at x
    // = 600.
    for (int y = 0; y < kBenchHeight; y += h)
        for (int x = 0; x < kBenchWidth; x += w) {
            Bitmap piece(
                FreeImage_Copy(rgb.get(), 0, 0, std::min(w, kBenchWidth - x), std::min(h, kBenchHeight - y)));
            // An alpha of 256 lies above FreeImage's 0 to 255 blend range, so the piece is pasted
            // without blending.
            FreeImage_Paste(tiled.get(), piece.get(), x, y, 256);
        }
    return tiled;
}

}  // namespace Bench
