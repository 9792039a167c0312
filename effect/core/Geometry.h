#pragma once
// Resampling and rotation of byte images by inverse mapping: every
// destination pixel is mapped through an affine map to a point of the source
// and a sampler reads the source there. A point outside the source, or one
// that is not a number, gives 0 in every channel.
//
// Source coordinates are in pixels, x along columns and y along rows; pixel
// (r, c) covers [c, c + 1) x [r, r + 1), so its centre is (c + 0.5, r + 0.5).
#include <memory>

#include "effect/core/EffectImage.h"

namespace Effect {

// Destination pixel (row i, column j) maps to the source point
// x = (j x m1 + m0) + i x m2, y = (j x m4 + m3) + i x m5, in single precision.
struct AffineMatrix {
    float m0 = 0.0f;  // x offset
    float m1 = 0.0f;  // x per column
    float m2 = 0.0f;  // x per row
    float m3 = 0.0f;  // y offset
    float m4 = 0.0f;  // y per column
    float m5 = 0.0f;  // y per row
};

// The source point of destination pixel (row, col): the mapping of every warp.
inline void AffineMapCallback(float& x, float& y, int col, int row, const AffineMatrix& m) noexcept
{
    const float fc = float(col), fr = float(row);
    x = (fc * m.m1 + m.m0) + fr * m.m2;
    y = (fc * m.m4 + m.m3) + fr * m.m5;
}

// Cubic convolution with a = -1 through four samples, at t in [0, 1) past
// p1, in the bicubic sampler's own order of single-precision operations: a
// resampling written for one fixed scale calls these to give the sampler's
// bytes. The first form takes the samples of a row, the second the row
// values it gave.
inline float CubicThrough(int p0, int p1, int p2, int p3, float t) noexcept
{
    const int a = p1 - p0 - p2 + p3, b = 2 * (p0 - p1) + p2 - p3, c = p2 - p0;
    return ((float(a) * t + float(b)) * t + float(c)) * t + float(p1);
}

inline float CubicThrough(float r0, float r1, float r2, float r3, float t) noexcept
{
    const float a = r1 - r0 - r2 + r3, b = 2.0f * (r0 - r1) + r2 - r3, c = r2 - r0;
    return ((a * t + b) * t + c) * t + r1;
}

// Sampler codes: nearest is known to Resize only; any code but 0 and 101
// samples bilinearly.
inline constexpr int kSampleNearest = 0;
inline constexpr int kSampleBilinear = 100;
inline constexpr int kSampleBicubic = 101;

// Read the source at (x, y) and write one value into every channel of dst at
// (row, col): 1, or 0 with nothing written when the point is outside the
// source or not finite. Both clamp to 0..255 and truncate (no rounding).
// Bilinear between the four nearest pixel centres; bicubic is cubic
// convolution with a = -1 over the 4 x 4 nearest, so it can overshoot a step
// until the clamp. Neighbours beyond the edge repeat the edge pixels.
int SampleBilinear(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y);
int SampleBicubic(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y);

// Fills rows [0, min(rows, dst.height)) and columns [0, min(cols, dst.width))
// of dst by sampling src through m (bicubic for 101, else bilinear). Returns
// 0, or -1 with nothing written when the two modes differ.
int WarpAffine(const ByteImage& src, ByteImage& dst, int cols, int rows, int sampler, const AffineMatrix& m);

// Nearest neighbour for a cols x rows destination: column j takes source
// column j x W / cols and row i source row i x H / rows, in integers. Fills
// the same region as WarpAffine; returns 0, or -1 with nothing written when
// the two modes differ.
int ResizeNearest(const ByteImage& src, ByteImage& dst, int cols, int rows);

// A copy of src of width x height in src's mode, read at the scaled top-left
// corner of each destination pixel (not its centre): sampler 0 nearest, 101
// bicubic, any other bilinear. Null on a mode mismatch. A negative size throws
// std::invalid_argument; a zero size gives an empty image.
std::unique_ptr<ByteImage> Resize(const ByteImage& src, int width, int height, int sampler);

// The map Rotate samples a w x h source through for `degrees`: a pass that
// turns only part of a picture maps its pixels through it to read the points
// the whole rotation would.
AffineMatrix RotationMatrix(int w, int h, float degrees);

// src turned about its centre by `degrees`, counter-clockwise as displayed,
// within the same size, sampled bilinearly; corners from outside are 0. The
// destination is measured from its exact centre, the source from its integer
// centre (width / 2, height / 2). Null on a mode mismatch.
std::unique_ptr<ByteImage> Rotate(const ByteImage& src, float degrees);
// Rotate in row bands on the current host's threads: the same bytes (every
// pixel is mapped on its own), never null.
std::unique_ptr<ByteImage> RotateBanded(const ByteImage& src, float degrees);

}  // namespace Effect
