#pragma once
// The stipple overlay: a picture drawn as scattered ink dots, many in dark
// areas and few in light ones. Each of three planes is lightened by an
// offset, dithered against a fixed noise field on a copy enlarged twice
// (bicubic), reduced back and cut into ink and paper; a pixel is ink only
// where all three planes put a dot. Dots above one pixel are then stamped as
// antialiased discs. The result is an overlay mask: 255 paper, 0 full ink.
//
// The noise is keyed to the position in the whole picture, and every band and
// tile carries the rows and columns its resampling reaches, so the mask of a
// pixel is the same in any tile and for any thread count.
#include <cstdint>

#include "effect/core/EffectImage.h"
#include "effect/core/Plane.h"
#include "effect/core/PluginHost.h"

namespace Effect {

// The noise value (below 2^24) of a doubled-grid index.
std::uint32_t StippleHash(std::uint32_t index) noexcept;

// The noise index of doubled-grid position (row, col) of a plane whose first
// row and column lie at image row tileTop and column tileLeft. All unsigned
// 32-bit arithmetic (wrapping), so no picture size overflows; the row stride
// is fullWidth although the grid is doubled.
inline std::uint32_t StippleIndex(int row, int col, std::uint32_t seed, int tileTop, int tileLeft,
                                  int fullWidth) noexcept
{
    return (std::uint32_t(row) + 2u * std::uint32_t(tileTop)) * std::uint32_t(fullWidth) + seed +
           2u * std::uint32_t(tileLeft) + std::uint32_t(col);
}

// Rows (and columns) of the input around a pixel that the dithering reaches:
// the bicubic doubling and halving read source rows y - 3 to y + 2.
inline constexpr int kStippleResampleReach = 3;

// The tile margin of the mask for a Dot Size: the resampling's reach plus
// the radius of the stamped dots.
inline int StippleTileMargin(int dotSize) { return kStippleResampleReach + (dotSize > 1 ? dotSize - 1 : 0); }

// The noise seeds of the green and blue planes, derived from the red one.
struct StippleSeeds {
    std::uint32_t red, green, blue;
};
StippleSeeds DeriveStippleSeeds(std::uint32_t seed) noexcept;

// The ink threshold: floor(spread x thresholdFactor + level) + 0.5, held in
// 1.5 .. 253.5. The offset that lightens each plane: densityFactor x spread.
// A spread of exactly 0 reads as 15 in both.
float StippleThreshold(float level, float spread, float thresholdFactor) noexcept;
float StippleOffset(float spread, float densityFactor) noexcept;

// Each sample plus offset, clamped to 0..255 and rounded.
BytePlane OffsetStipplePlane(const BytePlane& plane, float offset);

// Dithers the plane against the noise on the bicubic doubling and reduces it
// back (bicubic).
BytePlane PlaceStippleDots(const BytePlane& plane, std::uint32_t seed, int tileTop, int tileLeft, int fullWidth);

// Widens every 0 of the plane into the antialiased disc stamp of radius a
// (a >= 1; std::invalid_argument otherwise), taking the minimum where stamps
// meet. Stamp cells outside the plane are skipped.
BytePlane RoundStippleDots(int a, const BytePlane& plane);

// The mask. level and spread: the prepare pass's brightness statistics
// (spread 0 reads as 15); densityFactor (1 - density) x 7.5; thresholdFactor
// Thresh x 10 - 5.5; dotSize >= 1 (std::invalid_argument otherwise). red,
// green and blue are single-channel images of one size (the same image three
// times for a grey picture), whose first row and column lie at image row
// tileTop and column tileLeft of a picture fullWidth wide. Returns "L".
ByteImage RenderStipple(float level, float spread, float densityFactor, float thresholdFactor, int dotSize,
                        std::uint32_t seed, int tileTop, int tileLeft, int fullWidth, const ByteImage& red,
                        const ByteImage& green, const ByteImage& blue);

// The band record of the dithering stage.
struct StippleBandJob {
    int rows;
    int cols;
    const unsigned char* red;
    const unsigned char* green;
    const unsigned char* blue;
    float offset;
    float threshold;
    std::uint32_t seed;
    int tileTop;
    int tileLeft;
    int fullWidth;
    unsigned char* redOut;
    unsigned char* greenOut;
    unsigned char* blueOut;
    int rowsPerBand;
};

// Band worker of the dithering stage: dithers its rows plus
// kStippleResampleReach rows around them (clipped to the plane), given their
// image row, and writes its own rows of the three destinations.
int StippleBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);

// Band worker of the dot stamping: a PlainBandJob with radius = a (the halo).
int RoundDotsBandWorker(Plugin::Host* host, const void* ignored, std::uint64_t band, std::uint64_t bands, void* job);

}  // namespace Effect
