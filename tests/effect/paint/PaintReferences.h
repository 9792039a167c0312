/*
 * Plain reference forms of the painting kernels, where each output pixel is gathered again from
 * its clipped window and sorted. The painting kinds mostly share one path: GreyOf takes the plane
 * to paint, a chain of reference filters runs on it, Strength blends or extrapolates the painted
 * plane against the unfiltered grey, and ResultOf puts the colour back with LuminosityRecombine
 * for "RGB" or wraps the plane as "L". PaintAirbrush instead works on the float BT.709 luma and
 * rebuilds colour from the original chroma with YCbCr709ToRGB. SelectiveMedian and its square and
 * line forms back the FlatShaded chain.
 */
#pragma once
// Plain forms of the painting kernels for the tests: every output pixel
// gathered afresh from its clipped window and sorted.
#include <algorithm>
#include <vector>

#include "effect/core/Plane.h"

namespace PaintRef {

using Effect::BytePlane;

// The candidates of the window rows [y - ry, y + ry] x columns [x - rx, x + rx]
// (clipped) within t of guide(y, x): their lower median, lo when there are none.
inline unsigned char SelectiveMedianAt(const BytePlane& guide, const BytePlane& work, int y, int x, int ry, int rx,
                                       int t)
{
    // The candidate range is the guide value ± t, clipped to 0..255. For example, guide 10 with t
    // 20 gives the range 0..30.
    const int c = guide(y, x);
    const int lo = std::max(c - t, 0), hi = std::min(c + t, 255);
    std::vector<unsigned char> sel;
    // The window is clipped at the plane's edges, so border pixels draw from fewer candidates.
    for (int v = std::max(0, y - ry); v <= std::min(work.Rows() - 1, y + ry); ++v)
        for (int u = std::max(0, x - rx); u <= std::min(work.Cols() - 1, x + rx); ++u)
            if (work(v, u) >= lo && work(v, u) <= hi)
                sel.push_back(work(v, u));
    // When no work pixel in the window falls in the range, the result is the lower bound lo and
    // not the guide value.
    if (sel.empty())
        return static_cast<unsigned char>(lo);
    std::sort(sel.begin(), sel.end());
    // Taking index (size − 1) / 2 gives the lower median: with four candidates it takes the second
    // smallest.
    return sel[(sel.size() - 1) / 2];
}

inline BytePlane SelectiveMedian(int ry, int rx, const BytePlane& guide, const BytePlane& work, int t)
{
    BytePlane out(guide.Rows(), guide.Cols());
    for (int y = 0; y < guide.Rows(); ++y)
        for (int x = 0; x < guide.Cols(); ++x)
            out(y, x) = SelectiveMedianAt(guide, work, y, x, ry, rx, t);
    return out;
}

inline BytePlane SelectiveMedianSquare(int r, const BytePlane& guide, const BytePlane& work, int t)
{
    return SelectiveMedian(r, r, guide, work, t);
}

inline BytePlane SelectiveMedianLine(int r, const BytePlane& guide, const BytePlane& work, int t, int horizontal)
{
    // A nonzero horizontal value gives a window one row high and 2r + 1 columns wide. Zero gives
    // the vertical form.
    return horizontal ? SelectiveMedian(0, r, guide, work, t) : SelectiveMedian(r, 0, guide, work, t);
}

}  // namespace PaintRef

#include <cmath>
#include <string>

#include "effect/core/Colour.h"
#include "effect/core/EffectImage.h"
#include "tests/effect/filters/ReferenceFilters.h"

namespace PaintRef {

using Effect::ByteImage;
using Effect::FloatPlane;

// The grey plane a painting kind works on: the BT.709 luma of "RGB", channel
// 0 of anything else.
inline BytePlane GreyOf(const ByteImage& image)
{
    return image.mode == "RGB" ? Effect::Luma709Plane(image) : image.channel[0];
}

// The kind's result from its unfiltered grey plane and its painted one.
inline ByteImage ResultOf(const ByteImage& image, const BytePlane& grey, const BytePlane& painted)
{
    if (image.mode == "RGB")
        return Effect::LuminosityRecombine(image, grey, painted);
    return ByteImage("L", image.width, image.height, painted);
}

// The strength rule step by step, with a float plane for the extrapolation.
inline BytePlane Strength(const BytePlane& f, const BytePlane& l, float x)
{
    // A strength of exactly 1 returns the painted plane unchanged.
    BytePlane out = f;
    if (x < 1.0f) {
        // Below 1, the result mixes the unfiltered and painted planes and rounds half up. With l =
        // 100, f = 200 and x = 0.25, the mix is 75 + 50 = 125.
        const float w = 1.0f - x;
        for (std::size_t i = 0; i < out.Size(); ++i)
            out.Data()[i] =
                static_cast<unsigned char>(std::trunc(float(l.Data()[i]) * w + float(f.Data()[i]) * x + 0.5f));
    } else if (x > 1.0f) {
        // Above 1, the result extrapolates from l through f, then clamps and rounds. With l = 100,
        // f = 200 and x = 2, the value is 300, which clamps to 255.
        FloatPlane g(f.Rows(), f.Cols());
        for (std::size_t i = 0; i < g.Size(); ++i)
            g.Data()[i] = (float(f.Data()[i]) - float(l.Data()[i])) * x + float(l.Data()[i]);
        for (std::size_t i = 0; i < g.Size(); ++i)
            g.Data()[i] = std::max(0.0f, std::min(255.0f, g.Data()[i]));
        for (std::size_t i = 0; i < g.Size(); ++i)
            out.Data()[i] = static_cast<unsigned char>(std::trunc(g.Data()[i] + 0.5f));
    }
    return out;
}

inline BytePlane CrackChain(int flatness, int simplicity, int crackSize, const BytePlane& base)
{
    BytePlane w = base;
    // The base plane guides every pass while w carries the filtered result forward. Pass k widens
    // both the flatness and the simplicity by k.
    for (int k = 0; k < crackSize; ++k)
        w = Ref::SelectiveModeFilter(flatness + k, base, w, simplicity + k);
    return w;
}

inline ByteImage PaintCrackle(int flatness, int simplicity, int crackSize, float strength, const ByteImage& image)
{
    const BytePlane grey = GreyOf(image);
    return ResultOf(image, grey, Strength(CrackChain(flatness, simplicity, crackSize, grey), grey, strength));
}

}  // namespace PaintRef

namespace PaintRef {

inline ByteImage FlatShaded(bool square, int flatness, int simplicity, float strength, const ByteImage& image)
{
    const BytePlane grey = GreyOf(image);
    BytePlane w = grey;
    // The chain always runs eight passes, widening by i each time. The line form alternates
    // vertical windows on even passes with horizontal ones on odd passes.
    for (int i = 0; i < 8; ++i)
        w = square ? SelectiveMedianSquare(flatness + i, grey, w, simplicity + i)
                   : SelectiveMedianLine(flatness + i, grey, w, simplicity + i, i % 2);
    return ResultOf(image, grey, Strength(w, grey, strength));
}

inline ByteImage PaintDroplet(int brush, float strength, const ByteImage& image)
{
    const BytePlane grey = GreyOf(image);
    BytePlane w = grey;
    for (int i = 0; i < 4; ++i)
        w = Ref::ModeFilter(brush, w);
    w = Ref::MedianFilter(brush, w);
    // Non-"RGB" input gets a second median pass that "RGB" input does not.
    if (image.mode != "RGB")
        w = Ref::MedianFilter(brush, w);
    w = Strength(w, grey, strength);
    const BytePlane box = Ref::BoxMeanFilter(1, w);
    for (std::size_t i = 0; i < w.Size(); ++i)
        w.Data()[i] = static_cast<unsigned char>(std::trunc(0.5f * w.Data()[i] + 0.5f * box.Data()[i] + 0.5f));
    return ResultOf(image, grey, w);
}

// Four stages of rank filter + box mean; dilateFirst: max, min, min, max.
inline BytePlane AirbrushOrder(bool dilateFirst, int c, BytePlane p)
{
    for (int stage = 0; stage < 4; ++stage) {
        // With dilateFirst, stages 0 and 3 take the max filter and stages 1 and 2 the min filter.
        // Without it, the order flips to min, max, max, min. Each stage is followed by a box mean.
        const bool max = (stage == 0 || stage == 3) == dilateFirst;
        p = Ref::BoxMeanFilter(c, max ? Ref::MaxFilter(c, p) : Ref::MinFilter(c, p));
    }
    return p;
}

inline ByteImage PaintAirbrush(int c, float d, float e, const ByteImage& image)
{
    const int rows = image.height, cols = image.width;
    const bool rgb = image.mode == "RGB";
    Effect::FloatImage ycc;
    FloatPlane b(rows, cols);
    BytePlane p(rows, cols);
    if (rgb) {
        ycc = Effect::RGBToYCbCr709(image);
        b = ycc.channel[0];
        for (std::size_t i = 0; i < p.Size(); ++i)
            p.Data()[i] = static_cast<unsigned char>(std::trunc(b.Data()[i]));
    } else {
        p = image.channel[0];
        for (std::size_t i = 0; i < p.Size(); ++i)
            b.Data()[i] = float(p.Data()[i]);
    }
    const BytePlane dil = AirbrushOrder(true, c, p), ero = AirbrushOrder(false, c, p);
    FloatPlane m(rows, cols);
    for (std::size_t i = 0; i < m.Size(); ++i) {
        // With d of exactly 1 the eroded plane is used as it is. Otherwise the result starts from
        // the dilated plane: d = 0 keeps it, 0 < d < 1 interpolates toward the eroded plane
        // without a clamp, and d outside [0, 1] extrapolates with a clamp. For dil 100, ero 160
        // and d 0.5, the result is 130.
        float v = float(d == 1.0f ? ero.Data()[i] : dil.Data()[i]);
        if (d > 0.0f && d < 1.0f)
            v = (float(ero.Data()[i]) - v) * d + v;
        else if (d < 0.0f || d > 1.0f)
            v = std::max(0.0f, std::min(255.0f, (float(ero.Data()[i]) - v) * d + v));
        // The e step scales the result's distance from the original luma. With v = 130, b = 100
        // and e = 2, the result is 160.
        if (e != 1.0f)
            v = std::max(0.0f, std::min(255.0f, (v - b.Data()[i]) * e + b.Data()[i]));
        m.Data()[i] = v;
    }
    // "RGB" output rebuilds colour from the new float luma and the original chroma. Grey output
    // rounds half up to bytes.
    if (rgb)
        return Effect::YCbCr709ToRGB(Effect::FloatImage("L", cols, rows, m), Effect::FloatImage("L", cols, rows, ycc.channel[1]),
                                     Effect::FloatImage("L", cols, rows, ycc.channel[2]));
    BytePlane out(rows, cols);
    for (std::size_t i = 0; i < out.Size(); ++i)
        out.Data()[i] = static_cast<unsigned char>(std::trunc(m.Data()[i] + 0.5f));
    return ByteImage("L", cols, rows, out);
}

}  // namespace PaintRef
