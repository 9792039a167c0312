#pragma once
// Soft outline edges from two outline images of DetectMedianOutlines, one at
// the overlay's thickness r (A) and one at r + 1 (B): power curves with the
// exponents p1 (on A) and p2 (on B) push every grey below white toward black,
// A is given more contrast by a soft light with itself, the two are averaged
// and light samples are smoothed by a three-tap mean.
//
// OutlineStrength gives that edge as an "L" mask (255 no line). OutlineDarken
// multiplies both curved edges into the image's brightness (the grey of an
// "L" image, the HSV value max(R, G, B) of an "RGB" one) before they are
// averaged, and returns the darkened image in the image's mode; for "RGB"
// the new value is rounded to a byte and put back with the pixel's hue and
// saturation. Any mode but "RGB" is read through its first plane as grey.
//
// The kernels run on the calling thread; the Parallel drivers split the rows
// into bands with a halo of one row (the reach of the three-tap mean) on the
// current host's threads and give the same bytes for every thread count.
// Inputs must share one size (std::invalid_argument otherwise).
#include <cstdint>

#include "effect/core/EffectImage.h"
#include "effect/core/PluginHost.h"

namespace Effect {

ByteImage OutlineStrength(float p1, float p2, const ByteImage& a, const ByteImage& b);
ByteImage OutlineDarken(float p1, float p2, const ByteImage& image, const ByteImage& a, const ByteImage& b);

ByteImage OutlineStrengthParallel(float p1, float p2, const ByteImage& a, const ByteImage& b);
ByteImage OutlineDarkenParallel(float p1, float p2, const ByteImage& image, const ByteImage& a, const ByteImage& b);

// Band jobs: packed planes of rows x cols bytes. Band i of n owns rows
// [i x rowsPerBand, (i + 1) x rowsPerBand), the last band up to `rows`, and
// reads one row more on each side where the plane has it.
struct OutlineStrengthBandJob {
    int rows;
    int cols;
    float p1;
    float p2;
    const unsigned char* a;
    const unsigned char* b;
    unsigned char* dst;
    int rowsPerBand;
};

// `src` is the grey plane darkened: an "L" image's plane, or the channel
// maximum of an "RGB" image.
struct OutlineDarkenBandJob {
    int rows;
    int cols;
    float p1;
    float p2;
    const unsigned char* src;
    const unsigned char* a;
    const unsigned char* b;
    unsigned char* dst;
    int rowsPerBand;
};

int OutlineStrengthBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                              void* job);
int OutlineDarkenBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands,
                            void* job);

}  // namespace Effect
