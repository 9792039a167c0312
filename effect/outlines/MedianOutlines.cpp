#include "effect/outlines/MedianOutlines.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "effect/core/Bands.h"
#include "effect/core/Blend.h"
#include "effect/core/BlendKernels.h"
#include "effect/core/ByteConvert.h"
#include "effect/core/CurrentHost.h"
#include "effect/core/Geometry.h"
#include "effect/filters/Medians.h"
#include "effect/filters/RankFilters.h"
#include "effect/outlines/OutlineImages.h"

namespace Effect {
namespace {

// Where the surroundings' maximum is below this the pixel takes that maximum
// (0, 1 or 2) instead of its dodge, so near-black areas stay black.
constexpr int kNearBlack = 3;

// The per-pixel steps after the filters depend only on the pixel's grey y
// and its surroundings' maximum x: the dodge of y by x, the near-black
// select, and the soft light of the result with itself (a contrast curve
// fixing 0, 127, 128 and 255). The blends are run once over every (y, x)
// pair (row y, column x of the table) and the planes are looked up in it.
BytePlane DodgeContrastTable()
{
    BytePlane y(256, 256), x(256, 256);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            y(i, j) = static_cast<unsigned char>(i);
            x(i, j) = static_cast<unsigned char>(j);
        }
    BytePlane d = BlendDodge(y, x);
    EvalSelectBelowScalar(d, x, x, d, kNearBlack);
    return BlendSoftLight(d, d);
}

// The chain on one grey plane: median, maximum of the median, then the
// per-pixel steps.
BytePlane OutlineChain(int radius, const BytePlane& y)
{
    BytePlane x = MedianFilterBanded(radius, y);
    HostCheckInterrupt();
    x = MaxFilterBanded(radius, x);
    HostCheckInterrupt();
    const BytePlane table = DodgeContrastTable();
    BytePlane d(y.Rows(), y.Cols());
    const std::size_t cols = std::size_t(y.Cols());
    RunRowRanges(y.Rows(), [&](int begin, int end) {
        const unsigned char* py = y.Row(begin);
        const unsigned char* px = x.Row(begin);
        unsigned char* out = d.Row(begin);
        const unsigned char* t = table.Data();
        for (std::size_t i = 0, n = std::size_t(end - begin) * cols; i < n; ++i)
            out[i] = t[std::size_t(py[i]) << 8 | px[i]];
    });
    return d;
}

// The padded square of the turned pass: the picture at (r0, c0) in a zero
// square of side S, with a one-pixel frame repeating its edges and corners.
struct PaddedSquare {
    int side, r0, c0;
};

PaddedSquare PlanSquare(int rows, int cols)
{
    const float diagonal = std::sqrt(float(rows) * float(rows) + float(cols) * float(cols));
    const int e = TruncToInt(diagonal + 0.5f, 0, INT_MAX - 5);
    const int side = e % 2 == 0 ? e + 5 : e + 4;  // always odd
    const int m = (side - 1) / 2;
    return {side, m + 1 - rows / 2, m + 1 - cols / 2};
}

BytePlane PadIntoSquare(const BytePlane& y, const PaddedSquare& sq)
{
    const int h = y.Rows(), w = y.Cols();
    BytePlane p(sq.side, sq.side);
    // Square row k holds picture row k - r0, clamped into the picture on the
    // frame rows, and nothing outside them.
    RunRowRanges(sq.side, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            unsigned char* out = p.Row(k);
            const int i = k - sq.r0;
            if (i < -1 || i > h) {
                std::memset(out, 0, std::size_t(sq.side));
                continue;
            }
            const unsigned char* in = y.Row(std::clamp(i, 0, h - 1));
            std::memset(out, 0, std::size_t(sq.c0 - 1));
            out[sq.c0 - 1] = in[0];
            std::memcpy(out + sq.c0, in, std::size_t(w));
            out[sq.c0 + w] = in[w - 1];
            std::memset(out + sq.c0 + w + 1, 0, std::size_t(sq.side - (sq.c0 + w + 1)));
        }
    });
    return p;
}

// The chain on the picture turned by 45 degrees and turned back, averaged
// into rows 2 .. H - 1 of the single pass d.
void AddTurnedPass(int radius, BytePlane&& y, BytePlane& d)
{
    const int h = y.Rows(), w = y.Cols();
    const PaddedSquare sq = PlanSquare(h, w);
    std::unique_ptr<ByteImage> a;
    {
        const ByteImage square = AdoptPlanes(sq.side, sq.side, PadIntoSquare(y, sq));
        y = BytePlane();
        a = RotateBanded(square, 45.0f);
    }
    a->channel[0] = OutlineChain(radius, a->channel[0]);
    const std::unique_ptr<ByteImage> b = RotateBanded(*a, -45.0f);
    a.reset();
    // The turned-back picture is read two rows lower and one column further
    // right than where it was placed. For a picture only a few columns wide
    // and an odd number of rows tall that window ends one row below the
    // square; such a row keeps its single-pass value, like rows 0 and 1.
    const BytePlane& q = b->channel[0];
    const int lastRow = std::min(h, sq.side - sq.r0 - 2);
    RunRowRanges(std::max(lastRow - 2, 0), [&](int begin, int end) {
        for (int i = begin + 2; i < end + 2; ++i) {
            unsigned char* out = d.Row(i);
            const unsigned char* in = q.Row(sq.r0 + 2 + i) + sq.c0 + 1;
            // 0.5 D + 0.5 Q + 0.5, truncated: exact in integers.
            for (int j = 0; j < w; ++j)
                out[j] = static_cast<unsigned char>((out[j] + in[j] + 1) >> 1);
        }
    });
}

}  // namespace

ByteImage DetectMedianOutlines(int radius, const ByteImage& image, int quality)
{
    BytePlane y = BandedLuma601Plane(image);
    HostCheckInterrupt();
    BytePlane d = OutlineChain(radius, y);
    if (quality == kOutlineHigh && !d.Empty())
        AddTurnedPass(radius, std::move(y), d);
    return AdoptPlanes(image.width, image.height, std::move(d));
}

}  // namespace Effect
