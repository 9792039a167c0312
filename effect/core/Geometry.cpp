#include "effect/core/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"

namespace Effect {
namespace {

// The source's channel planes (rows packed) and size, read once per warp.
struct Source {
    const unsigned char* channel[4];
    int channels, width, height;

    explicit Source(const ByteImage& img) : channels(img.channelCount), width(img.width), height(img.height)
    {
        for (int c = 0; c < channels; ++c)
            channel[c] = img.channel[c].Data();
    }
};

// Where a point lands among the pixel centres: (x, y) shifted by half a pixel,
// its floor (from -1, left of the first centre) and the fraction.
struct CentreCell {
    int ix, iy;
    float fx, fy;
};

// False for a point outside the source; the negated test also turns away NaN,
// which every comparison would otherwise let through.
inline bool Locate(const Source& s, float x, float y, CentreCell& cell) noexcept
{
    if (!(x >= 0.0f && x < float(s.width) && y >= 0.0f && y < float(s.height)))
        return false;
    const float xs = x - 0.5f, ys = y - 0.5f;
    // The floor: xs and ys lie in [-0.5, size), so only [-0.5, 0) goes to -1.
    cell.ix = xs < 0.0f ? -1 : TruncToInt(xs, 0, s.width - 1);
    cell.iy = ys < 0.0f ? -1 : TruncToInt(ys, 0, s.height - 1);
    cell.fx = xs - float(cell.ix);
    cell.fy = ys - float(cell.iy);
    return true;
}

inline int Clamp(int v, int hi) noexcept { return std::min(std::max(v, 0), hi); }

// One value per channel into out; false (nothing written) outside the source.
inline bool Bilinear(const Source& s, float x, float y, unsigned char* out) noexcept
{
    CentreCell p;
    if (!Locate(s, x, y, p))
        return false;
    const std::size_t w = std::size_t(s.width);
    const std::size_t c0 = std::size_t(Clamp(p.ix, s.width - 1)), c1 = std::size_t(Clamp(p.ix + 1, s.width - 1));
    const std::size_t up = std::size_t(Clamp(p.iy, s.height - 1)) * w;
    const std::size_t down = std::size_t(Clamp(p.iy + 1, s.height - 1)) * w;
    for (int ch = 0; ch < s.channels; ++ch) {
        const unsigned char* a = s.channel[ch] + up;
        const unsigned char* b = s.channel[ch] + down;
        const float top = float(a[c1] - a[c0]) * p.fx + float(a[c0]);
        const float bottom = float(b[c1] - b[c0]) * p.fx + float(b[c0]);
        out[ch] = TruncToByte(top + (bottom - top) * p.fy);  // clamps to 0..255, no rounding
    }
    return true;
}

// Cubic convolution with a = -1 through four samples, at t in [0, 1) past p1.
inline float Cubic(int p0, int p1, int p2, int p3, float t) noexcept
{
    const int a = p1 - p0 - p2 + p3, b = 2 * (p0 - p1) + p2 - p3, c = p2 - p0;
    return ((float(a) * t + float(b)) * t + float(c)) * t + float(p1);
}

inline float Cubic(float r0, float r1, float r2, float r3, float t) noexcept
{
    const float a = r1 - r0 - r2 + r3, b = 2.0f * (r0 - r1) + r2 - r3, c = r2 - r0;
    return ((a * t + b) * t + c) * t + r1;
}

inline bool Bicubic(const Source& s, float x, float y, unsigned char* out) noexcept
{
    CentreCell p;
    if (!Locate(s, x, y, p))
        return false;
    std::size_t cs[4], rs[4];
    for (int k = 0; k < 4; ++k) {
        cs[k] = std::size_t(Clamp(p.ix - 1 + k, s.width - 1));
        rs[k] = std::size_t(Clamp(p.iy - 1 + k, s.height - 1)) * std::size_t(s.width);
    }
    for (int ch = 0; ch < s.channels; ++ch) {
        float r[4];
        for (int k = 0; k < 4; ++k) {
            const unsigned char* row = s.channel[ch] + rs[k];
            r[k] = Cubic(row[cs[0]], row[cs[1]], row[cs[2]], row[cs[3]], p.fx);
        }
        out[ch] = TruncToByte(Cubic(r[0], r[1], r[2], r[3], p.fy));
    }
    return true;
}

using Sampler = bool (*)(const Source&, float, float, unsigned char*) noexcept;

template <Sampler Sample>
int SampleInto(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    unsigned char v[4];
    if (!Sample(Source(src), x, y, v))
        return 0;
    for (int ch = 0; ch < src.channelCount; ++ch)
        dst.channel[ch](row, col) = v[ch];
    return 1;
}

// Rows [rowBegin, rowEnd) of the warp, each pixel mapped from its own row
// and column, so any split into row ranges gives the same bytes.
template <Sampler Sample>
void Warp(const ByteImage& src, ByteImage& dst, int cols, int rowBegin, int rowEnd, const AffineMatrix& m)
{
    const Source s(src);
    const int n = std::min(cols, dst.width), r = std::min(rowEnd, dst.height);
    // Square tiles keep the source rows a turned tile reads in cache. Every
    // pixel is computed on its own, so the order changes no value.
    constexpr int kTile = 64;
    for (int i0 = rowBegin; i0 < r; i0 += kTile) {
        for (int j0 = 0; j0 < n; j0 += kTile) {
            const int i1 = std::min(i0 + kTile, r), j1 = std::min(j0 + kTile, n);
            for (int i = i0; i < i1; ++i) {
                unsigned char* out[4];
                for (int ch = 0; ch < s.channels; ++ch)
                    out[ch] = dst.channel[ch].Row(i);
                for (int j = j0; j < j1; ++j) {
                    float x, y;
                    AffineMapCallback(x, y, j, i, m);
                    unsigned char v[4] = {0, 0, 0, 0};
                    Sample(s, x, y, v);
                    for (int ch = 0; ch < s.channels; ++ch)
                        out[ch][j] = v[ch];
                }
            }
        }
    }
}

}  // namespace

int SampleBilinear(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    return SampleInto<Bilinear>(src, dst, col, row, x, y);
}

int SampleBicubic(const ByteImage& src, ByteImage& dst, int col, int row, float x, float y)
{
    return SampleInto<Bicubic>(src, dst, col, row, x, y);
}

int WarpAffine(const ByteImage& src, ByteImage& dst, int cols, int rows, int sampler, const AffineMatrix& m)
{
    if (src.mode != dst.mode)
        return -1;
    if (sampler == kSampleBicubic)
        Warp<Bicubic>(src, dst, cols, 0, rows, m);
    else
        Warp<Bilinear>(src, dst, cols, 0, rows, m);
    return 0;
}

int ResizeNearest(const ByteImage& src, ByteImage& dst, int cols, int rows)
{
    if (src.mode != dst.mode)
        return -1;
    const int n = std::min(cols, dst.width), r = std::min(rows, dst.height);
    if (n <= 0 || r <= 0)
        return 0;
    const bool hasPixels = src.width > 0 && src.height > 0;
    // In integers: a step accumulated in float drifts, and for a large
    // enlargement lands its last columns past the source.
    IntPlane sourceCol(1, n);
    for (int j = 0; j < n; ++j)
        sourceCol(0, j) = int(std::int64_t(j) * src.width / cols);
    for (int i = 0; i < r; ++i) {
        const int sourceRow = int(std::int64_t(i) * src.height / rows);
        for (int ch = 0; ch < src.channelCount; ++ch) {
            unsigned char* out = dst.channel[ch].Row(i);
            if (!hasPixels) {
                std::fill_n(out, n, 0);
                continue;
            }
            const unsigned char* in = src.channel[ch].Row(sourceRow);
            for (int j = 0; j < n; ++j)
                out[j] = in[sourceCol(0, j)];
        }
    }
    return 0;
}

std::unique_ptr<ByteImage> Resize(const ByteImage& src, int width, int height, int sampler)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative destination size");
    auto out = std::make_unique<ByteImage>(src.mode, width, height);
    if (width == 0 || height == 0)
        return out;
    // Destination pixel (i, j) reads the source at (j x W / W', i x H / H').
    AffineMatrix m;
    m.m1 = float(src.width) / float(width);
    m.m5 = float(src.height) / float(height);
    const int status = sampler == kSampleNearest ? ResizeNearest(src, *out, width, height)
                                                 : WarpAffine(src, *out, width, height, sampler, m);
    if (status != 0)
        return nullptr;
    return out;
}

namespace {

AffineMatrix RotationMatrix(int w, int h, float degrees)
{
    const float t = degrees * -3.1415927f / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    const float cx = float(w / 2), cy = float(h / 2), wf = float(w), hf = float(h);
    AffineMatrix m;
    m.m0 = cx - (hf * s * 0.5f + wf * c * 0.5f);
    m.m1 = c;
    m.m2 = s;
    m.m3 = (wf * s * 0.5f - hf * c * 0.5f) + cy;
    m.m4 = -s;
    m.m5 = c;
    return m;
}

}  // namespace

std::unique_ptr<ByteImage> Rotate(const ByteImage& src, float degrees)
{
    const int w = src.width, h = src.height;
    auto out = std::make_unique<ByteImage>(src.mode, w, h);
    if (WarpAffine(src, *out, w, h, kSampleBilinear, RotationMatrix(w, h, degrees)) != 0)
        return nullptr;
    return out;
}

std::unique_ptr<ByteImage> RotateBanded(const ByteImage& src, float degrees)
{
    const int w = src.width, h = src.height;
    auto out = std::make_unique<ByteImage>(src.mode, w, h);
    const AffineMatrix m = RotationMatrix(w, h, degrees);
    RunRowRanges(h, [&](int begin, int end) { Warp<Bilinear>(src, *out, w, begin, end, m); });
    return out;
}

}  // namespace Effect
