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
#include "effect/core/Colour.h"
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

// The chain on one grey plane: median, maximum of the median, the plane
// dodged by that maximum, the near-black select, and the soft light of the
// result with itself (a contrast curve fixing 0, 127, 128 and 255).
BytePlane OutlineChain(int radius, const BytePlane& y)
{
    BytePlane x = MedianFilterBanded(radius, y);
    HostCheckInterrupt();
    x = MaxFilterBanded(radius, x);
    HostCheckInterrupt();
    BytePlane d(y.Rows(), y.Cols());
    // Per pixel from here: each band runs the blends on its own rows.
    RunRowRanges(y.Rows(), [&](int begin, int end) {
        const BytePlane yb = y.RowsView(begin, end), xb = x.RowsView(begin, end);
        BytePlane db = BlendDodge(yb, xb);
        EvalSelectBelowScalar(db, xb, xb, db, kNearBlack);
        d.RowsView(begin, end).CopyFrom(BlendSoftLight(db, db));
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
    BytePlane p(sq.side, sq.side, 0);
    auto placeRow = [&](int squareRow, int imageRow) {
        unsigned char* out = p.Row(squareRow) + sq.c0;
        const unsigned char* in = y.Row(imageRow);
        std::memcpy(out, in, std::size_t(w));
        out[-1] = in[0];
        out[w] = in[w - 1];
    };
    placeRow(sq.r0 - 1, 0);
    for (int i = 0; i < h; ++i)
        placeRow(sq.r0 + i, i);
    placeRow(sq.r0 + h, h - 1);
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
    BytePlane y = Luma601Plane(image);
    HostCheckInterrupt();
    BytePlane d = OutlineChain(radius, y);
    if (quality == kOutlineHigh && !d.Empty())
        AddTurnedPass(radius, std::move(y), d);
    return AdoptPlanes(image.width, image.height, std::move(d));
}

}  // namespace Effect
