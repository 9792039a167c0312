/*
 * Converts between byte RGB images and the planes of other colour models: weighted luma, channel
 * maximum, HSV and BT.709 YCbCr. It also recombines an image with a new luma. Each entry point
 * first validates its inputs with the local Require helpers, which throw std::invalid_argument,
 * and then walks rows through raw row pointers. LumaPlane runs sixteen pixels at a time under
 * AVX-512 when allowed, and a scalar loop handles the rest of each row. RGBToHSV and HSVToRGB
 * share their scales: hue in degrees, saturation 0..1 and value 0..255.
 */
#include "effect/core/Colour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/core/ByteConvert.h"
#include "effect/core/CpuFeatures.h"
#include "effect/core/Evaluators.h"

namespace Effect {
namespace {

void RequireColour(const ByteImage& img)
{
    if (img.channelCount < 3)
        throw std::invalid_argument("a colour image needs three channels");
}

void RequirePlaneOf(const ByteImage& img, const BytePlane& p)
{
    if (p.Rows() != img.height || p.Cols() != img.width)
        throw std::invalid_argument("plane extent does not match the image");
}

void RequireSameSize(const FloatImage& first, const FloatImage& a, const FloatImage& b)
{
    // The first image is checked against its own extent too, so only its channel count can fail
    // there. Later code reads only channel 0 of each image.
    for (const FloatImage* img : {&first, &a, &b})
        if (img->channelCount < 1 || img->width != first.width || img->height != first.height)
            throw std::invalid_argument("channel images of different sizes");
}

#if defined(__x86_64__)
ZINTRA_AVX512_QUIET_BEGIN
// Pixels [0, count - count % 16) of a row of LumaPlane, sixteen at a time in
// the same single-precision steps; the value is never NaN, so RoundToByte is
// + 0.5, clamped to [0, 255] and truncated.
ZINTRA_AVX512 inline __m512 Floats16(const unsigned char* p)
{
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

ZINTRA_AVX512 int LumaRow16(const unsigned char* r, const unsigned char* g, const unsigned char* b, int count,
                            const float (&w)[3], unsigned char* out)
{
    const __m512 w0 = _mm512_set1_ps(w[0]), w1 = _mm512_set1_ps(w[1]), w2 = _mm512_set1_ps(w[2]);
    const __m512 half = _mm512_set1_ps(0.5f), top = _mm512_set1_ps(255.0f), zero = _mm512_setzero_ps();
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        // Multiplies and adds are separate and in the scalar grouping, so each lane rounds at the
        // same steps. Clamping to [0, 255] before truncation matches RoundToByte for any non-NaN
        // sum.
        const __m512 v = _mm512_add_ps(
            _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(w0, Floats16(r + x)), _mm512_mul_ps(w1, Floats16(g + x))),
                          _mm512_mul_ps(w2, Floats16(b + x))),
            half);
        const __m512i bytes = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(v, zero), top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm512_cvtepi32_epi8(bytes));
    }
    // The returned count is a multiple of sixteen, and the scalar loop continues from it.
    return x;
}
ZINTRA_AVX512_QUIET_END
#endif

BytePlane LumaPlane(const ByteImage& image, const float (&w)[3])
{
    if (image.mode == "L")
        return image.channel[0];
    RequireColour(image);
    // (wR x R + wG x G) + wB x B in single precision, rounded to a byte: the
    // weighted sum and the byte conversion fused into one pass, with no float
    // planes in between.
    BytePlane luma(image.height, image.width);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* r = image.channel[0].Row(y);
        const unsigned char* g = image.channel[1].Row(y);
        const unsigned char* b = image.channel[2].Row(y);
        unsigned char* out = luma.Row(y);
        int x = 0;
#if defined(__x86_64__)
        if (UseAvx512())
            x = LumaRow16(r, g, b, image.width, w, out);
#endif
        // For example, weights {0.5, 0.25, 0.25} with r = 200, g = 100 and b = 0 give (100 + 25) +
        // 0 + 0.5 = 125.5, stored as 125.
        for (; x < image.width; ++x)
            out[x] = RoundToByte((w[0] * float(r[x]) + w[1] * float(g[x])) + w[2] * float(b[x]));
    }
    return luma;
}

}  // namespace

BytePlane ChannelMaxPlane(const ByteImage& rgb)
{
    RequireColour(rgb);
    const BytePlane& r = rgb.channel[0];
    const BytePlane& g = rgb.channel[1];
    const BytePlane& b = rgb.channel[2];
    // The running plane starts as a copy of red and goes through EvalSelectGreater with blue, then
    // with green.
    BytePlane m = r;
    m = EvalSelectGreater(b, m, b, m);
    m = EvalSelectGreater(g, m, g, m);
    return m;
}

ByteImage ChannelMaxImage(const ByteImage& rgb) { return ByteImage("L", rgb.width, rgb.height, ChannelMaxPlane(rgb)); }

FloatImage RGBToHSV(const ByteImage& rgb)
{
    RequireColour(rgb);
    const int rows = rgb.height, cols = rgb.width;
    FloatPlane H(rows, cols), S(rows, cols), V(rows, cols);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* pr = rgb.channel[0].Row(y);
        const unsigned char* pg = rgb.channel[1].Row(y);
        const unsigned char* pb = rgb.channel[2].Row(y);
        float* ph = H.Row(y);
        float* ps = S.Row(y);
        float* pv = V.Row(y);
        for (int x = 0; x < cols; ++x) {
            const int r = pr[x], g = pg[x], b = pb[x];
            const float v = float(std::max({r, g, b}));
            const float n = float(std::min({r, g, b}));
            // Black has v = 0 and gets saturation 0, which avoids dividing by zero. Every grey
            // also gets s = 0 and therefore hue 0.
            const float s = v > 0.0f ? (v - n) / v : 0.0f;
            // d is nonzero whenever s is, since then v > n. The channel difference divided by 255
            // and then by d is the offset within a 60-degree sector.
            const float d = (v - n) / 255.0f;
            float h = 0.0f;
            if (s != 0.0f) {
                if (float(r) == v)
                    h = (float(g - b) / 255.0f) / d;
                else if (float(g) == v)
                    h = (float(b - r) / 255.0f) / d + 2.0f;
                else
                    h = (float(r - g) / 255.0f) / d + 4.0f;
            }
            float hue = h * 60.0f;
            // Only the red sector can go negative. For example, r = 255, g = 0, b = 128 gives h
            // about -0.502 and a hue about -30.1, which wraps to about 329.9.
            if (hue < 0.0f)
                hue = hue + 360.0f;
            ph[x] = hue;
            ps[x] = s;
            pv[x] = v;
        }
    }
    return FloatImage("HSV", cols, rows, H, S, V);
}

ByteImage HSVToRGB(const FloatImage& hue, const FloatImage& saturation, const FloatImage& value)
{
    RequireSameSize(hue, saturation, value);
    const int rows = hue.height, cols = hue.width;
    FloatPlane R(rows, cols), G(rows, cols), B(rows, cols);
    for (int y = 0; y < rows; ++y) {
        const float* ph = hue.channel[0].Row(y);
        const float* ps = saturation.channel[0].Row(y);
        const float* pv = value.channel[0].Row(y);
        float* pr = R.Row(y);
        float* pg = G.Row(y);
        float* pb = B.Row(y);
        for (int x = 0; x < cols; ++x) {
            const float s = ps[x], v = pv[x];
            float r, g, b;
            if (s == 0.0f) {
                r = g = b = v;
            } else {
                float hh = ph[x];
                // Without this, 360 would give i = 6 and f = 0 and take the last branch, producing
                // a different colour than hue 0.
                if (hh == 360.0f)
                    hh = 0.0f;
                const float h = hh / 60.0f;
                const float i = std::floor(h);
                const float f = h - i;
                const float p = (1.0f - s) * v;
                const float q = (1.0f - f * s) * v;
                const float t = (1.0f - (1.0f - f) * s) * v;
                // i picks the 60-degree sector, and any i other than 0 to 4 takes the last branch.
                // For example, hue 240 with s = 1 and v = 255 gives i = 4, p = t = 0 and the
                // colour (0, 0, 255).
                if (i == 0.0f) {
                    r = v, g = t, b = p;
                } else if (i == 1.0f) {
                    r = q, g = v, b = p;
                } else if (i == 2.0f) {
                    r = p, g = v, b = t;
                } else if (i == 3.0f) {
                    r = p, g = q, b = v;
                } else if (i == 4.0f) {
                    r = t, g = p, b = v;
                } else {
                    r = v, g = p, b = q;
                }
            }
            pr[x] = r;
            pg[x] = g;
            pb[x] = b;
        }
    }
    // Values stay in float until this point, so each channel is rounded once, through
    // RoundToBytePlane.
    return ByteImage("RGB", cols, rows, RoundToBytePlane(R), RoundToBytePlane(G), RoundToBytePlane(B));
}

FloatImage RGBToYCbCr709(const ByteImage& rgb)
{
    RequireColour(rgb);
    FloatImage out("HSV", rgb.width, rgb.height);
    for (int y = 0; y < rgb.height; ++y) {
        const unsigned char* src[3] = {rgb.channel[0].Row(y), rgb.channel[1].Row(y), rgb.channel[2].Row(y)};
        float* dst[3] = {out.channel[0].Row(y), out.channel[1].Row(y), out.channel[2].Row(y)};
        for (int x = 0; x < rgb.width; ++x) {
            // Channels 0, 1 and 2 receive the luma, Cb and Cr of each pixel's conversion.
            const YCbCr709 p = RGBToYCbCr709Pixel(src[0][x], src[1][x], src[2][x]);
            dst[0][x] = p.luma;
            dst[1][x] = p.cb;
            dst[2][x] = p.cr;
        }
    }
    return out;
}

ByteImage YCbCr709ToRGB(const FloatImage& luma, const FloatImage& cb, const FloatImage& cr)
{
    RequireSameSize(luma, cb, cr);
    ByteImage out("RGB", luma.width, luma.height);
    for (int y = 0; y < luma.height; ++y) {
        const float* l = luma.channel[0].Row(y);
        const float* b = cb.channel[0].Row(y);
        const float* r = cr.channel[0].Row(y);
        unsigned char* dst[3] = {out.channel[0].Row(y), out.channel[1].Row(y), out.channel[2].Row(y)};
        for (int x = 0; x < luma.width; ++x)
            YCbCr709ToRGBPixel(l[x], b[x], r[x], dst[0][x], dst[1][x], dst[2][x]);
    }
    return out;
}

BytePlane Luma601Plane(const ByteImage& image) { return LumaPlane(image, kLuma601); }

ByteImage Luma601Image(const ByteImage& image)
{
    return ByteImage("L", image.width, image.height, Luma601Plane(image));
}

BytePlane Luma709Plane(const ByteImage& image) { return LumaPlane(image, kLuma709); }

ByteImage LuminosityRecombine(const ByteImage& rgb, const BytePlane& oldLuma, const BytePlane& newLuma)
{
    RequireColour(rgb);
    RequirePlaneOf(rgb, oldLuma);
    RequirePlaneOf(rgb, newLuma);
    const int rows = rgb.height, cols = rgb.width;
    ByteImage out("RGB", cols, rows);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* src[3] = {rgb.channel[0].Row(y), rgb.channel[1].Row(y), rgb.channel[2].Row(y)};
        unsigned char* dst[3] = {out.channel[0].Row(y), out.channel[1].Row(y), out.channel[2].Row(y)};
        const unsigned char* po = oldLuma.Row(y);
        const unsigned char* pn = newLuma.Row(y);
        for (int x = 0; x < cols; ++x) {
            const int n = pn[x];
            // d is the luma shift, added equally to all three channels. For example, source (10,
            // 50, 200) with old luma 60 and new luma 20 gives d = -40 and (-30, 10, 160).
            const int d = n - int(po[x]);
            int c[3] = {src[0][x] + d, src[1][x] + d, src[2][x] + d};
            const int lo = std::min({c[0], c[1], c[2]});
            const int hi = std::max({c[0], c[1], c[2]});
            // If any channel goes negative, all three are scaled about n so that the lowest lands
            // at 0. n - lo is positive because n >= 0 > lo, and the example becomes (0, 16, 76).
            if (lo < 0) {
                for (int& v : c)
                    v = int(TruncToByte(float((v - n) * n) / float(n - lo) + float(n) + 0.5f));
            }
            // Likewise, if any channel exceeds 255, the channels are scaled about n so that the
            // highest lands at 255. hi - n is positive because n <= 255 < hi.
            if (hi > 255) {
                for (int& v : c)
                    v = int(TruncToByte(float((v - n) * (255 - n)) / float(hi - n) + float(n) + 0.5f));
            }
            // Every c now fits a byte. Either neither branch ran, so all lie in 0..255, or all
            // three passed through TruncToByte.
            for (int i = 0; i < 3; ++i)
                dst[i][x] = static_cast<unsigned char>(c[i]);
        }
    }
    return out;
}

}  // namespace Effect
