// Interleaved images to planes and back, extra channels and the final mix.
#include "app/PlanePixels.h"

#include <string>

#include "effect/core/ByteConvert.h"
#include "host/system/Exception.h"

namespace Zintra {

namespace {

// True only when the planes have exactly the rectangle's width and height; the code below assumes
// plane rows of planes.cols bytes.
bool PlanesFit(const PlanarImage& planes, const Rect& rect)
{
    return planes.cols == rect.Width() && planes.rows == rect.Height();
}

// Text for the size errors, e.g. "640 x 480 planes for a region of 512 x 512 pixels".
std::string SizeText(const PlanarImage& planes, const Rect& rect)
{
    return std::to_string(planes.cols) + " x " + std::to_string(planes.rows) + " planes for a region of " +
           std::to_string(rect.Width()) + " x " + std::to_string(rect.Height()) + " pixels";
}

// The plane that receives (or gives) channel i.
unsigned char* PlaneOf(const PlanarImage& planes, int i)
{
    // Channels 0 to 2 go to red, green and blue; channel 3 on, or a colour channel whose plane is
    // null, falls back to grey, which may itself be null.
    unsigned char* colour = i == 0 ? planes.red : i == 1 ? planes.green : i == 2 ? planes.blue : nullptr;
    return colour ? colour : planes.grey;
}

void RequireInside(const Rect& outer, const Rect& inner)
{
    if (!Rect::Contains(outer, inner))
        throw QV::Exception("The rendered region does not cover the tile it was rendered for.");
}

// Calls f(sourcePixel, targetPixel) for every pixel of targetRect.
template <class F>
void ForEachPixel(const unsigned char* s, std::int64_t sq, std::int64_t sr, unsigned char* t, std::int64_t tq,
                  std::int64_t tr, const Rect& sourceRect, const Rect& targetRect, F f)
{
    // s addresses sourceRect's top-left and t targetRect's, so the source walk starts dy rows and
    // dx pixels in; e.g. a source at (100, 50) and a target at (110, 60) start ten rows and ten
    // pixels into s.
    RequireInside(sourceRect, targetRect);
    const std::int64_t dx = std::int64_t(targetRect.x0) - sourceRect.x0;
    const std::int64_t dy = std::int64_t(targetRect.y0) - sourceRect.y0;
    for (std::int64_t y = 0; y < targetRect.Height(); ++y) {
        const unsigned char* sp = s + (y + dy) * sr + dx * sq;
        unsigned char* tp = t + y * tr;
        for (std::int64_t x = 0; x < targetRect.Width(); ++x, sp += sq, tp += tq)
            f(sp, tp);
    }
}

}  // namespace

void DeinterleaveToPlanes(const unsigned char* p, int b, std::int64_t q, std::int64_t r, int n, const Rect& rect,
                          const PlanarImage& planes)
{
    if (!PlanesFit(planes, rect))
        throw QV::Exception("Cannot split the picture into " + SizeText(planes, rect) + ".");
    const std::int64_t cols = planes.cols;
    // Below three channels only channel 0 is read, into grey; with three or more every channel is
    // read through PlaneOf.
    const int channels = n >= 3 ? n : 1;
    for (int i = 0; i < channels; ++i) {
        unsigned char* d = n >= 3 ? PlaneOf(planes, i) : planes.grey;
        if (!d)
            continue;
        for (std::int64_t k = 0; k < planes.rows; ++k) {
            // Channel i sits i * b bytes into each pixel, row k starts k * r bytes in, and pixels
            // are q bytes apart.
            const unsigned char* src = p + i * b + k * r;
            unsigned char* dst = d + k * cols;
            for (std::int64_t j = 0; j < cols; ++j)
                dst[j] = src[j * q];
        }
    }
}

void CheckPlanesForImage(const PlanarImage& planes, int n, const Rect& planesRect, const Rect& targetRect)
{
    if (!PlanesFit(planes, planesRect))
        throw QV::Exception("The style returned " + SizeText(planes, planesRect) + ".");
    RequireInside(planesRect, targetRect);
    // A one- or two-channel target with no grey plane is mixed from colour, and that mix reads all
    // three colour planes.
    if (n < 3 && !planes.grey && (!planes.red || !planes.green || !planes.blue))
        throw QV::Exception("The style returned no picture.");
}

PlanarImage PlaneRows(const PlanarImage& planes, std::int64_t first, std::int64_t end)
{
    // The copy shares the buffers: only the pointers move, by first * cols bytes (first 4 of 100
    // columns moves them 400), and cols stays.
    PlanarImage rows = planes;
    rows.rows = static_cast<int>(end - first);
    for (unsigned char** p : {&rows.red, &rows.green, &rows.blue, &rows.grey})
        if (*p)
            *p += first * planes.cols;
    return rows;
}

void WritePlanesToImage(const PlanarImage& planes, unsigned char* t, int b, std::int64_t q, std::int64_t r, int n,
                        const Rect& planesRect, const Rect& targetRect)
{
    CheckPlanesForImage(planes, n, planesRect, targetRect);
    const std::int64_t cols = planes.cols;
    const std::int64_t dx = std::int64_t(targetRect.x0) - planesRect.x0;
    const std::int64_t dy = std::int64_t(targetRect.y0) - planesRect.y0;
    const std::int64_t w = targetRect.Width(), h = targetRect.Height();
    // A colour result into a grey target: e.g. R 100, G 200, B 50 gives (300 + 1200 + 50) / 10 =
    // 155; all 255 gives 255, so the byte never overflows.
    if (n < 3 && !planes.grey) {
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                // e indexes the planes, whose rows are cols wide, at the target pixel shifted by
                // the target's offset inside planesRect.
                const std::int64_t e = (y + dy) * cols + x + dx;
                t[y * r + x * q] =
                    static_cast<unsigned char>((3 * planes.red[e] + 6 * planes.green[e] + planes.blue[e]) / 10);
            }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const unsigned char* plane = PlaneOf(planes, i);
        for (std::int64_t y = 0; y < h; ++y) {
            unsigned char* tp = t + i * b + y * r;
            // plane is null only when grey is null too, since PlaneOf falls back to it; the
            // channel is then filled with 255.
            const unsigned char* pp = plane ? plane + (y + dy) * cols + dx : nullptr;
            for (std::int64_t x = 0; x < w; ++x)
                tp[x * q] = pp ? pp[x] : 255;
        }
    }
}

void CopyExtraChannels(const unsigned char* s, int sb, std::int64_t sq, std::int64_t sr, unsigned char* t, int tb,
                       std::int64_t tq, std::int64_t tr, int n, const Rect& sourceRect, const Rect& targetRect)
{
    // The channels after the colour ones: 1 of two, 3 on of four or more; one or three channels
    // have none, e.g. n = 3 gives first = 3 and returns.
    const int first = n == 2 ? 1 : n >= 4 ? 3 : n;
    if (first >= n)
        return;
    ForEachPixel(s, sq, sr, t, tq, tr, sourceRect, targetRect, [&](const unsigned char* sp, unsigned char* tp) {
        for (int c = first; c < n; ++c)
            tp[c * tb] = sp[c * sb];
    });
}

void BlendWithOriginal(const unsigned char* s, int sb, std::int64_t sq, std::int64_t sr, unsigned char* t, int tb,
                       std::int64_t tq, std::int64_t tr, int n, const Rect& sourceRect, const Rect& targetRect,
                       float f)
{
    // Written so that NaN, which fails every comparison, is skipped together with zero and
    // negative fractions.
    if (!(f > 0.0f))
        return;
    const float g = 1.0f - f;
    ForEachPixel(s, sq, sr, t, tq, tr, sourceRect, targetRect, [&](const unsigned char* sp, unsigned char* tp) {
        for (int c = 0; c < n; ++c) {
            // e.g. f = 0.25, source 200, result 100: 50 + 75 = 125.
            const float mixed = static_cast<float>(sp[c * sb]) * f + static_cast<float>(tp[c * tb]) * g;
            tp[c * tb] = Effect::TruncToByte(mixed);
        }
    });
}

}  // namespace Zintra
