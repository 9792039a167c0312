#include "effect/outlines/Halftone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "effect/core/Bands.h"
#include "effect/core/ByteConvert.h"

namespace Effect {
namespace {

void RequireCell(int n, int maxCell)
{
    if (n < kHalftoneMinCell || n > maxCell)
        throw std::invalid_argument("halftone cell size out of range");
}

// Modulo taken downward: -1 mod 5 is 4.
inline int FloorMod(int a, int n) noexcept
{
    const int m = a % n;
    return m < 0 ? m + n : m;
}

// The cell grid of one screen: the matrix and the map from an image point to
// its cell column u and row v.
class ScreenGrid {
public:
    ScreenGrid(int n, float angle)
        : n_(n), straight_(angle == 0.0f), theta_(angle * 3.1415927f / 180.0f), matrix_(HalftoneThresholds(n))
    {
    }

    int Cell() const noexcept { return n_; }
    bool Straight() const noexcept { return straight_; }
    const unsigned char* MatrixRow(int v) const noexcept { return matrix_.data() + std::size_t(v) * n_; }

    // The threshold at image point (X, Y) on the turned grid: the point is
    // turned by theta about the image origin through its polar form and
    // rounded half up, in single precision.
    unsigned char TurnedThreshold(int X, int Y) const noexcept
    {
        const float fx = float(X), fy = float(Y);
        const float rho = std::sqrt(fx * fx + fy * fy);
        const float phi = std::atan2(fy, fx);
        const float cx = std::floor(std::cos(phi + theta_) * rho + 0.5f);
        const float cy = std::floor(std::sin(phi + theta_) * rho + 0.5f);
        constexpr int kBound = 1 << 30;  // far beyond any picture; NaN goes to -kBound
        const int u = FloorMod(TruncToInt(cx, -kBound, kBound), n_);
        const int v = FloorMod(TruncToInt(cy, -kBound, kBound), n_);
        return MatrixRow(v)[u];
    }

    // Screens `count` samples of one row at image row Y from image column X0:
    // out[k] = 1 where in[k >> shift] reaches the threshold (shift 1 reads
    // each source sample twice, for the doubled grid), else 0.
    void ScreenRow(const unsigned char* in, int shift, int Y, int X0, int count, unsigned char* out) const noexcept
    {
        if (straight_) {
            const unsigned char* m = MatrixRow(FloorMod(Y, n_));
            int u = FloorMod(X0, n_);
            for (int k = 0; k < count; ++k) {
                out[k] = in[k >> shift] >= m[u] ? 1 : 0;
                if (++u == n_)
                    u = 0;
            }
            return;
        }
        for (int k = 0; k < count; ++k)
            out[k] = in[k >> shift] >= TurnedThreshold(X0 + k, Y) ? 1 : 0;
    }

private:
    int n_;
    bool straight_;
    float theta_;
    std::vector<unsigned char> matrix_;
};

void FastRows(const BytePlane& src, const ScreenGrid& grid, int tileTop, int tileLeft, BytePlane& dst, int y0,
              int y1)
{
    const int cols = src.Cols();
    for (int y = y0; y < y1; ++y) {
        unsigned char* out = dst.Row(y);
        grid.ScreenRow(src.Row(y), 0, tileTop + y, tileLeft, cols, out);
        for (int x = 0; x < cols; ++x)
            out[x] = out[x] ? 255 : 0;
    }
}

// Output row y is the bilinear reduction of doubled rows 2y - 1 and 2y and
// columns 2x - 1 and 2x (index -1 read as 0), each weighted one half: with
// samples of 0 and 255 only the count of paper samples matters.
void HighRows(const BytePlane& src, const ScreenGrid& grid, int tileTop, int tileLeft, BytePlane& dst, int y0,
              int y1)
{
    static constexpr std::array<unsigned char, 5> kLevel = {0, 63, 127, 191, 255};
    const int cols = src.Cols(), wide = 2 * cols;
    std::vector<unsigned char> upper(static_cast<std::size_t>(wide)), lower(static_cast<std::size_t>(wide));
    for (int y = y0; y < y1; ++y) {
        const int r0 = std::max(2 * y - 1, 0), r1 = 2 * y;
        grid.ScreenRow(src.Row(r0 >> 1), 1, 2 * tileTop + r0, 2 * tileLeft, wide, upper.data());
        grid.ScreenRow(src.Row(y), 1, 2 * tileTop + r1, 2 * tileLeft, wide, lower.data());
        unsigned char* out = dst.Row(y);
        for (int x = 0; x < cols; ++x) {
            const int c0 = std::max(2 * x - 1, 0), c1 = 2 * x;
            out[x] = kLevel[upper[c0] + upper[c1] + lower[c0] + lower[c1]];
        }
    }
}

// Rows [y0, y1) of the screen of the whole plane.
void ScreenRows(const BytePlane& src, float angle, int cell, int quality, int tileTop, int tileLeft, BytePlane& dst,
                int y0, int y1)
{
    if (quality == 0)
        FastRows(src, ScreenGrid(cell, angle), tileTop, tileLeft, dst, y0, y1);
    else
        HighRows(src, ScreenGrid(2 * cell, angle), tileTop, tileLeft, dst, y0, y1);
}

}  // namespace

std::vector<unsigned char> HalftoneThresholds(int n)
{
    RequireCell(n, 2 * kHalftoneMaxCell);
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    std::vector<float> spot(cells);
    for (int i = 0; i < n; ++i) {
        const float ti = ((float(i) / (float(n) - 1.0f)) - 0.5f) * 2.0f;
        for (int j = 0; j < n; ++j) {
            const float tj = ((float(j) / (float(n) - 1.0f)) - 0.5f) * 2.0f;
            spot[std::size_t(i) * n + j] = 1.0f - (tj * tj + ti * ti);
        }
    }
    // Row-major order already ranks equal spots by row, then column.
    std::vector<int> order(cells);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spot[a] < spot[b]; });
    std::vector<unsigned char> matrix(cells);
    const float denominator = float(n * n) + 1.0f;
    for (std::size_t r = 0; r < cells; ++r)
        matrix[order[r]] = RoundToByte((float(r) + 1.0f) / denominator * 255.0f);
    return matrix;
}

BytePlane HalftoneScreen(const BytePlane& plane, float angle, int cell, int quality, int tileTop, int tileLeft)
{
    RequireCell(cell, kHalftoneMaxCell);
    BytePlane out(plane.Rows(), plane.Cols());
    ScreenRows(plane, angle, cell, quality, tileTop, tileLeft, out, 0, plane.Rows());
    return out;
}

int HalftoneChannelBandWorker(Plugin::Host* host, const void*, std::uint64_t band, std::uint64_t bands, void* data)
{
    HostScope scope(host);
    const auto& job = *static_cast<const HalftoneBandJob*>(data);
    const BandRows rows = BandRowsFor(BandPlan{int(bands), job.rowsPerBand}, job.rows, 0, int(band));
    const BytePlane src = BytePlane::Borrow(job.src, job.rows, job.cols);
    BytePlane dst = BytePlane::Borrow(job.dst, job.rows, job.cols);
    ScreenRows(src, job.angle, job.cell, job.quality, job.tileTop, job.tileLeft, dst, rows.outBegin, rows.outEnd);
    return 0;
}

BytePlane HalftoneScreenBanded(const BytePlane& plane, float angle, int cell, int quality, int tileTop,
                               int tileLeft)
{
    RequireCell(cell, kHalftoneMaxCell);
    const BandPlan plan = PlanBandsForCurrentHost(plane.Rows(), HalftoneReach(quality));
    if (plan.count <= 1)
        return HalftoneScreen(plane, angle, cell, quality, tileTop, tileLeft);
    BytePlane out(plane.Rows(), plane.Cols());
    HalftoneBandJob job{plane.Rows(), plane.Cols(), plane.Data(), angle,      cell,
                        quality,      tileTop,      tileLeft,     out.Data(), plan.rowsPerBand};
    RequireHost().RunParallel(&HalftoneChannelBandWorker, &job, std::uint64_t(plan.count));
    return out;
}

}  // namespace Effect
